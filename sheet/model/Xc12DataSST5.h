// The shared-string table of a workbook: every text cell stores an index
// into it. Each text is kept once as one compact heap record (UTF-8 bytes,
// optional rich-text font runs) with the number of cells that refer to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sheet/model/Xc12Common5.h"
#include "sheet/model/Xc12Utils5.h"

class TXc12DataStyleSheet;

// String-to-integer hash with chained buckets; among equal keys the one
// added last is found. Keys are views: the caller keeps their bytes alive
// until Clear (the shared-string table hashes its own entries' text, so a
// string is held once, not once more as a key). The buckets are allocated at
// the first Add: a workbook that is only read never pays for them.
class TStringHash {
public:
    explicit TStringHash(uint32_t bucketCount);
    virtual ~TStringHash();
    TStringHash(const TStringHash&) = delete;
    TStringHash& operator=(const TStringHash&) = delete;
    void Add(std::string_view key, int32_t value);
    // The value of the key, or -1.
    int32_t ValueOf(std::string_view key) const;
    void Clear();
    // Empties the hash and gives it a new number of buckets.
    void SetBucketCount(uint32_t bucketCount);
    uint32_t BucketCount() const { return FBucketCount; }
    virtual uint32_t HashOf(std::string_view key) const;

private:
    struct TItem {
        TItem* Next;
        std::string_view Key;
        int32_t Value;
    };
    // The link that points at the item with the key, or at the chain's end.
    TItem* const* Find(std::string_view key) const;
    uint32_t FBucketCount;
    size_t FCount = 0;
    std::vector<TItem*> FBuckets; // empty, or FBucketCount of them
};

class TXc12DataSST : public TXc12Data {
public:
    explicit TXc12DataSST(TXc12DataStyleSheet* styleSheet);
    ~TXc12DataSST() override;
    TXc12DataSST(const TXc12DataSST&) = delete;
    TXc12DataSST& operator=(const TXc12DataSST&) = delete;

    // Index of an equal plain entry, or of a new one. Texts are kept as
    // given (no escaping).
    int32_t AddOrFindString(std::string_view text);
    // Appends without look-up; returns the index.
    int32_t AddString(std::string_view text);
    // Appends count Latin-1 bytes / count UTF-16 units as one entry.
    int32_t AddString8(int32_t count, const void* bytes);
    int32_t AddString16(int32_t count, const char16_t* units);
    // Appends a rich entry with a copy of the runs (use counts unchanged).
    int32_t AddFormattedString(std::string_view text, const TXc12DynFontRunArray& runs);

    // "Index out of range" outside 0..Count()-1.
    std::string GetItemText(int32_t index) const;
    std::string_view GetItemView(int32_t index) const;
    // One more cell refers to the entry; "Index out of range" / "SST String is Nil".
    void UseString(int32_t index);
    int32_t GetRefCount(int32_t index) const;
    bool IsRichText(int32_t index) const;
    TXc12DynFontRunArray GetFontRuns(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(FEntries.size()); }
    int64_t Capacity() const { return static_cast<int64_t>(FEntries.capacity()); }

    void RebuildHash();
    void Clear();
    // Kept for the container, which records the file version's convention.
    void SetEscapingOff(bool value) { FEscapingOff = value; }
    bool GetEscapingOff() const { return FEscapingOff; }

private:
    uint8_t* Entry(int32_t index) const; // checked
    int32_t Append(std::string_view utf8, const TXc12FontRun* runs, uint32_t runCount);

    TStringHash FHash{65535};
    bool FHashValid = false;
    TXc12DataStyleSheet* FStyleSheet;
    std::vector<uint8_t*> FEntries;
    bool FEscapingOff = false;
};
