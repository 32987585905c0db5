// The autofilter of a BIFF8 worksheet: per filtered column its filter with two
// conditions, read from the AUTOFILTERINFO and AUTOFILTER records (a FILTERMODE
// record brings in the AUTOFILTERINFO after it). The filters stay on the BIFF sheet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/xls/BIFF_MoveCopy5.h"

class TInternalNames;
class TInternalName;
class TSheet;
class TAutoFilters;

// Value kinds of a condition.
enum : uint8_t { afkNone = 0, afkNumber = 1, afkText = 2, afkBoolean = 3, afkError = 4 };

// One condition, from a BIFF8 DOPER.
class TAutoFilterCondition {
public:
    uint8_t Comparison = 0; // 1 <, 2 =, 3 <=, 4 >, 5 <>, 6 >=
    std::string Text;
    uint8_t Kind = afkNone;
    uint8_t BoolErr = 0;
    double Number = 0;
};

class TAutoFilter {
public:
    explicit TAutoFilter(TAutoFilters* owner) : FOwner(owner) {}
    // Decodes an AUTOFILTER record's data; a text that the record does not hold
    // raises a "runs past the end" message.
    void LoadFromRecord(const uint8_t* data, size_t length);
    TAutoFilters* Owner() const { return FOwner; }

    int32_t ControlKey = 0; // the key of its drop-down control; 0 while none is known
    uint16_t ColumnEntry = 0;
    uint16_t Options = 0;
    TAutoFilterCondition Condition1, Condition2;

private:
    TAutoFilters* FOwner;
};

class TAutoFilters {
public:
    explicit TAutoFilters(TSheet* sheet) : FSheet(sheet) {}
    ~TAutoFilters() { Clear(); }
    TAutoFilters(const TAutoFilters&) = delete;
    TAutoFilters& operator=(const TAutoFilters&) = delete;

    // The BIFF-side name list holding the sheet's _FilterDatabase name (may stay
    // unset) and the sheet number it is stored under.
    void SetNames(TInternalNames* names, int32_t sheetNumber)
    {
        FNames = names;
        FSheetNumber = sheetNumber;
    }
    // Removes the drop-down control of a given key from the sheet's control list
    // once drawings are read; unset until then.
    std::function<void(int32_t key)> DeleteControlById;

    // Reads a FILTERMODE or AUTOFILTERINFO record (first), the AUTOFILTERINFO after
    // a FILTERMODE (info, or nullptr) and the AUTOFILTER records after them. A
    // FILTERMODE without AUTOFILTERINFO gives 0 arrows. On a failure the filters this
    // call added are removed again before the error passes on.
    void LoadFromRecords(const TBiffRecordRef& first, const TBiffRecordRef* info,
                         const std::vector<TBiffRecordRef>& filters);
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // The filter of column entry index as read in column order; nullptr for none.
    TAutoFilter* GetItems(int32_t index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TSheet* Sheet() const { return FSheet; }
    uint16_t Arrows() const { return FArrows; }
    bool Reading() const { return FReading; }
    TInternalName* FilterDatabase() const { return FFilterDatabase; }

private:
    TSheet* FSheet;
    std::vector<std::unique_ptr<TAutoFilter>> FItems;
    uint16_t FArrows = 0;
    bool FReading = false;
    TInternalNames* FNames = nullptr;
    int32_t FSheetNumber = 0;
    TInternalName* FFilterDatabase = nullptr;
};
