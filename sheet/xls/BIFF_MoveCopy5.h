// What the sheet-level collections of the BIFF side share: the cell-edit
// operations that reach their areas, an owning collection of such items, a view of
// one record the reader hands over, and a bounded reader over its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A collection item that follows cells being copied, deleted, clipped or moved.
class TCollectionItemMoveCopy {
public:
    virtual ~TCollectionItemMoveCopy() = default;
    virtual bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const = 0;
    virtual void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) = 0;
    virtual void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual void ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual void Move(int32_t dCol, int32_t dRow) = 0;
    virtual void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) = 0;
};

// An owning, ordered collection of such items.
template <class T>
class TCollectionMoveCopy {
public:
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    T* GetItems(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    T* operator[](int32_t index) const { return GetItems(index); }
    void Delete(int32_t index) { FItems.erase(FItems.begin() + index); }
    // Drops the items from index on (what a failed read added).
    void Truncate(int32_t count)
    {
        if (count >= 0 && size_t(count) < FItems.size())
            FItems.resize(size_t(count));
    }
    virtual void Clear() { FItems.clear(); }
    virtual ~TCollectionMoveCopy() = default;

protected:
    std::vector<std::unique_ptr<T>> FItems;
};

// One BIFF record as the reader found it: id, data and length.
struct TBiffRecordRef {
    uint16_t Id = 0;
    const uint8_t* Data = nullptr;
    uint16_t Length = 0;
};

using TBiffWarn = std::function<void(const std::string&)>;

class TFormulaHandler;
class TBaseCellAreas97;

// BIFF8 tokens of a validation or conditional-format rule to text (names through
// the handler when there is one). Their relative references count from the
// top-left cell of the rule's first range.
std::string DecodeAreaFormula(TFormulaHandler* handler, const std::vector<uint8_t>& tokens,
                              const TBaseCellAreas97* areas);

// Reads the bytes of one record front to back; a claim past its end raises
// "<what> runs past the end of its <record> record" instead of reading on.
class TBiffRecordCursor {
public:
    TBiffRecordCursor(const uint8_t* data, size_t length, const char* record)
        : FData(data), FLength(length), FRecord(record)
    {
    }
    size_t Pos() const { return FPos; }
    size_t Left() const { return FLength - FPos; }
    const uint8_t* Ptr() const { return FData + FPos; }
    void Need(size_t n, const char* what) const
    {
        if (n > FLength - FPos)
            throw std::runtime_error(std::string(what) + " runs past the end of its " + FRecord + " record (" +
                                     std::to_string(n) + " bytes at offset " + std::to_string(FPos) + ", " +
                                     std::to_string(FLength) + " in the record)");
    }
    const uint8_t* Take(size_t n, const char* what)
    {
        Need(n, what);
        const uint8_t* p = FData + FPos;
        FPos += n;
        return p;
    }
    uint8_t U8(const char* what) { return *Take(1, what); }
    uint16_t U16(const char* what)
    {
        const uint8_t* p = Take(2, what);
        return uint16_t(p[0] | (p[1] << 8));
    }
    uint32_t U32(const char* what)
    {
        const uint8_t* p = Take(4, what);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }

private:
    const uint8_t* FData;
    size_t FLength;
    const char* FRecord;
    size_t FPos = 0;
};
