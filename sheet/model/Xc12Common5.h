// Base classes of the workbook model: the marker base of its parts and the
// shareable, use-counted formatting objects with their owning lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sheet/model/XLSUtils5.h"

class TXc12Data {
public:
    virtual ~TXc12Data() = default;
};

class TXLSStyleObjectList;

class TXLSStyleObject : public TIndexObject {
public:
    explicit TXLSStyleObject(TXLSStyleObjectList* owner = nullptr) : Owner(owner) {}
    TXLSStyleObject* IncUseCount() {
        ++UseCount;
        return this;
    }
    void DecUseCount() { --UseCount; }

    // Computes the hash from the object's properties, stores it, marks it valid.
    virtual void CalcHash() = 0;
    virtual bool IsEqual(const TXLSStyleObject* other) const = 0;
    // Readable multi-line description, each line indented by 2 x indent spaces.
    virtual void GetDebugText(int indent, std::string& text) const { text.clear(); }

    // The hash, computed first when not valid.
    int32_t GetHash() {
        if (!HashValid) CalcHash();
        return Hash;
    }

    bool HashValid = false;
    int32_t Hash = 0;
    bool Fixed = false;
    TXLSStyleObjectList* Owner = nullptr;
};

class TXLSIndexObjectList : public TIndexObjectList {};

class TXLSStyleObjectList : public TXLSIndexObjectList {
public:
    explicit TXLSStyleObjectList(int bucketCount = 256) {}
    // Appends the list's default entries, marked fixed.
    virtual void AddDefaults() = 0;
    // Number of leading fixed items.
    int32_t FixedCount() const;
    TXLSStyleObject* GetStyleItem(int32_t index) const {
        return static_cast<TXLSStyleObject*>(GetItems(index));
    }
    // Appends an object (its owner becomes this list); returns the position.
    int32_t AddObject(std::unique_ptr<TXLSStyleObject> object);
};

// Typed view over a style list: Items(i) cast to the list's own class.
template <class T, class Base = TXLSStyleObjectList>
class TXLSTypedStyleList : public Base {
public:
    using Base::Base;
    T* GetItems(int32_t index) const { return static_cast<T*>(TIndexObjectList::GetItems(index)); }
    T* operator[](int32_t index) const { return GetItems(index); }
    // A new item owned by this list, appended.
    T* Add() {
        auto item = std::make_unique<T>(this);
        T* raw = item.get();
        this->AddObject(std::move(item));
        return raw;
    }
};
