// A vector of plain values (bytes, text runs) that keeps its first N items in
// room of its own and moves to the heap only beyond them: an object made by
// the thousand (a drawing's note with its text body and runs, a cell note with
// its one font run) then costs no heap block for what nearly every one holds.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <type_traits>
#include <vector>

template <typename T, size_t N>
class TInlineVector {
    static_assert(std::is_trivially_copyable_v<T> && std::is_default_constructible_v<T>,
                  "TInlineVector holds plain values");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    TInlineVector() = default;
    TInlineVector(size_t count, const T& value) { assign(count, value); }
    TInlineVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    TInlineVector(const TInlineVector& other) { assign(other.begin(), other.end()); }
    TInlineVector& operator=(const TInlineVector& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    ~TInlineVector() { Free(); }

    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    size_t capacity() const { return FCap; }
    T* data() { return FData; }
    const T* data() const { return FData; }
    T* begin() { return FData; }
    T* end() { return FData + FSize; }
    const T* begin() const { return FData; }
    const T* end() const { return FData + FSize; }
    T& operator[](size_t i) { return FData[i]; }
    const T& operator[](size_t i) const { return FData[i]; }
    T& at(size_t i)
    {
        if (i >= FSize)
            throw std::out_of_range("TInlineVector index out of range");
        return FData[i];
    }
    const T& at(size_t i) const { return const_cast<TInlineVector*>(this)->at(i); }
    T& back() { return FData[FSize - 1]; }

    void clear() { FSize = 0; }
    void reserve(size_t count)
    {
        if (count <= FCap)
            return;
        if (count > UINT32_MAX)
            throw std::length_error("TInlineVector grows past its limit");
        T* data = new T[count];
        if (FSize)
            std::memcpy(static_cast<void*>(data), FData, FSize * sizeof(T));
        Free();
        FData = data;
        FCap = uint32_t(count);
    }
    void resize(size_t count, const T& value = T())
    {
        const T item = value; // may be one of ours, and growing frees them
        if (count > FCap)
            reserve(std::max<size_t>(count, 2 * size_t(FCap)));
        for (size_t i = FSize; i < count; ++i)
            FData[i] = item;
        FSize = uint32_t(count);
    }
    void assign(size_t count, const T& value)
    {
        FSize = 0;
        resize(count, value);
    }
    template <typename It>
        requires(!std::is_integral_v<It>)
    void assign(It first, It last)
    {
        const auto count = size_t(std::distance(first, last));
        FSize = 0;
        reserve(count);
        std::copy(first, last, FData);
        FSize = uint32_t(count);
    }
    void push_back(const T& value)
    {
        const T item = value; // may be one of ours, and growing frees them
        emplace_back() = item;
    }
    // A new value-initialised item at the end.
    T& emplace_back()
    {
        if (FSize == FCap)
            reserve(2 * size_t(FCap));
        T& item = FData[FSize++];
        item = T();
        return item;
    }
    std::vector<T> ToVector() const { return std::vector<T>(begin(), end()); }
    operator std::vector<T>() const { return ToVector(); }
    friend bool operator==(const TInlineVector& a, const TInlineVector& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    void Free()
    {
        if (FData != FRoom)
            delete[] FData;
    }
    T FRoom[N]{};
    T* FData = FRoom;
    uint32_t FSize = 0;
    uint32_t FCap = N;
};
