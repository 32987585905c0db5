/*
 * Keeps each text as one heap block and hands out its position in FEntries as the index. Adding
 * ends in Append, which builds the block; AddOrFindString asks the hash first, and RebuildHash
 * fills that on the first such call. The hash keys are views into the blocks, so a block has to
 * stay allocated while the hash can look it up. FHashValid tells whether the hash covers the plain
 * entries; while it is false, AddString leaves the hash alone. Clear gives the fonts of rich
 * entries back to the style sheet and empties everything.
 */
#include "sheet/model/Xc12DataSST5.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "sheet/model/Xc12DataStyleSheet5.h"

// Entry layout (unaligned, native byte order, one heap block):
//   0  int32  reference count
//   4  uint32 byte length n of the UTF-8 text
//   8  uint8  kind: bit 0 = characters above U+00FF, bit 3 = rich text
//   9  n      UTF-8 bytes
//   9+n       rich text only: uint32 run count, then runs (int32 first
//             character, font pointer) back to back
namespace {

constexpr size_t HeaderSize = 9;
constexpr uint8_t KindWide = 1;
constexpr uint8_t KindRich = 8;
constexpr size_t RunSize = sizeof(int32_t) + sizeof(TXc12Font*);

int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

[[noreturn]] void IndexOutOfRange() { throw std::runtime_error("Index out of range"); }

} // namespace

// ---------------------------------------------------------------- TStringHash

TStringHash::TStringHash(uint32_t bucketCount) : FBucketCount(bucketCount ? bucketCount : 1) {}

TStringHash::~TStringHash() { Clear(); }

uint32_t TStringHash::HashOf(std::string_view key) const {
    uint32_t h = 0;
    // Rotates the register left by two bits and mixes in one byte: "AB" gives 65, then 260 xor 66
    // = 326.
    for (unsigned char c : key) h = ((h << 2) | (h >> 30)) ^ c;
    return h;
}

TStringHash::TItem* const* TStringHash::Find(std::string_view key) const {
    // Needs allocated buckets, since a remainder by 0 is undefined; ValueOf therefore returns
    // early while the hash is empty.
    TItem* const* link = &FBuckets[HashOf(key) % FBuckets.size()];
    while (*link && (*link)->Key != key) link = &(*link)->Next;
    return link;
}

void TStringHash::Add(std::string_view key, int32_t value) {
    if (FBuckets.empty()) FBuckets.assign(FBucketCount, nullptr);
    TItem*& head = FBuckets[HashOf(key) % FBuckets.size()];
    // The new item goes in front of its chain, which is how a later duplicate hides an earlier
    // one.
    head = new TItem{head, key, value};
    ++FCount;
}

int32_t TStringHash::ValueOf(std::string_view key) const {
    if (FCount == 0) return -1;
    TItem* item = *Find(key);
    return item ? item->Value : -1;
}

void TStringHash::SetBucketCount(uint32_t bucketCount) {
    Clear();
    FBucketCount = bucketCount ? bucketCount : 1;
    FBuckets.clear();
    FBuckets.shrink_to_fit();
}

void TStringHash::Clear() {
    if (FCount == 0) return;
    FCount = 0;
    for (TItem*& head : FBuckets) {
        while (head) {
            TItem* next = head->Next;
            delete head;
            head = next;
        }
    }
}

// ---------------------------------------------------------------- TXc12DataSST

TXc12DataSST::TXc12DataSST(TXc12DataStyleSheet* styleSheet) : FStyleSheet(styleSheet) {}

// Frees the blocks without releasing their font runs, so the style sheet is not touched here.
TXc12DataSST::~TXc12DataSST() {
    for (uint8_t* e : FEntries) std::free(e);
}

int32_t TXc12DataSST::Append(std::string_view utf8, const TXc12FontRun* runs, uint32_t runCount) {
    // The limit keeps Count() and the indexes within int32_t.
    if (FEntries.size() >= 0x7FFFFFFF) throw std::runtime_error("The shared-string table is full");
    if (utf8.size() > 0x7FFFFFF0) throw std::runtime_error("A shared string is too long");
    bool rich = runs != nullptr;
    // With 8-byte pointers, a text of 2 bytes takes 11 bytes when plain and 11 + 4 + 2 * 12 = 39
    // with two runs.
    size_t size = HeaderSize + utf8.size() + (rich ? 4 + runCount * RunSize : 0);
    auto e = static_cast<uint8_t*>(std::malloc(size));
    if (!e) throw std::bad_alloc();
    int32_t zero = 0;
    auto len = static_cast<uint32_t>(utf8.size());
    std::memcpy(e, &zero, 4);
    std::memcpy(e + 4, &len, 4);
    e[8] = static_cast<uint8_t>((IsLatin1String(utf8) ? 0 : KindWide) | (rich ? KindRich : 0));
    if (!utf8.empty()) std::memcpy(e + HeaderSize, utf8.data(), utf8.size());
    if (rich) {
        uint8_t* p = e + HeaderSize + utf8.size();
        std::memcpy(p, &runCount, 4);
        p += 4;
        for (uint32_t i = 0; i < runCount; ++i, p += RunSize) {
            std::memcpy(p, &runs[i].FirstChar, 4);
            std::memcpy(p + 4, &runs[i].Font, sizeof(TXc12Font*));
        }
    }
    try {
        FEntries.push_back(e); // geometric growth
    } catch (...) {
        // The vector does not own the block yet, so a failed growth has to free it here.
        std::free(e);
        throw;
    }
    return static_cast<int32_t>(FEntries.size() - 1);
}

int32_t TXc12DataSST::AddString(std::string_view text) {
    int32_t i = Append(text, nullptr, 0);
    // The key must view the stored copy, not the caller's text, which may be gone by the next
    // look-up.
    if (FHashValid) FHash.Add(GetItemView(i), i);
    return i;
}

int32_t TXc12DataSST::AddString8(int32_t count, const void* bytes) {
    if (count < 0) count = 0;
    return AddString(Xc12Latin1ToUtf8(bytes, static_cast<size_t>(count)));
}

int32_t TXc12DataSST::AddString16(int32_t count, const char16_t* units) {
    if (count < 0) count = 0;
    return AddString(Xc12Utf16ToUtf8(units, static_cast<size_t>(count)));
}

int32_t TXc12DataSST::AddFormattedString(std::string_view text, const TXc12DynFontRunArray& runs) {
    // Rich entries stay out of the hash, so AddOrFindString cannot return one. Clear releases the
    // font of each run once, so matching uses have to be counted through UseFontRuns.
    return Append(text, runs.data(), static_cast<uint32_t>(runs.size()));
}

int32_t TXc12DataSST::AddOrFindString(std::string_view text) {
    if (!FHashValid) RebuildHash();
    int32_t i = FHash.ValueOf(text);
    if (i >= 0) return i;
    i = Append(text, nullptr, 0);
    FHash.Add(GetItemView(i), i);
    return i;
}

uint8_t* TXc12DataSST::Entry(int32_t index) const {
    if (index < 0 || index >= Count()) IndexOutOfRange();
    return FEntries[static_cast<size_t>(index)];
}

// The view stays valid while the table grows, because only the pointers in FEntries move; Clear
// and the destructor end it.
std::string_view TXc12DataSST::GetItemView(int32_t index) const {
    const uint8_t* e = Entry(index);
    if (!e) return {};
    return {reinterpret_cast<const char*>(e + HeaderSize), ReadU32(e + 4)};
}

std::string TXc12DataSST::GetItemText(int32_t index) const { return std::string(GetItemView(index)); }

void TXc12DataSST::UseString(int32_t index) {
    uint8_t* e = Entry(index);
    if (!e) throw std::runtime_error("SST String is Nil");
    int32_t ref = ReadI32(e) + 1;
    std::memcpy(e, &ref, 4);
}

int32_t TXc12DataSST::GetRefCount(int32_t index) const {
    const uint8_t* e = Entry(index);
    return e ? ReadI32(e) : 0;
}

bool TXc12DataSST::IsRichText(int32_t index) const {
    const uint8_t* e = Entry(index);
    return e && (e[8] & KindRich);
}

TXc12DynFontRunArray TXc12DataSST::GetFontRuns(int32_t index) const {
    TXc12DynFontRunArray runs;
    const uint8_t* e = Entry(index);
    if (!e || !(e[8] & KindRich)) return runs;
    const uint8_t* p = e + HeaderSize + ReadU32(e + 4);
    uint32_t n = ReadU32(p);
    p += 4;
    runs.resize(n);
    for (uint32_t i = 0; i < n; ++i, p += RunSize) {
        std::memcpy(&runs[i].FirstChar, p, 4);
        std::memcpy(&runs[i].Font, p + 4, sizeof(TXc12Font*));
    }
    return runs;
}

void TXc12DataSST::RebuildHash() {
    FHash.Clear();
    // Keep chains short for large tables; never fewer than 65535 buckets.
    uint32_t want = std::max<uint32_t>(65535, static_cast<uint32_t>(FEntries.size()) | 1);
    // 70000 entries ask for 70001 buckets, 100 entries for 65535. When the number is unchanged,
    // the allocated buckets are kept.
    if (want != FHash.BucketCount()) FHash.SetBucketCount(want);
    for (size_t i = 0; i < FEntries.size(); ++i) {
        const uint8_t* e = FEntries[i];
        // Rich entries are skipped, as a plain text must not be given the fonts of an equal rich
        // one.
        if (!e || (e[8] & KindRich)) continue;
        FHash.Add({reinterpret_cast<const char*>(e + HeaderSize), ReadU32(e + 4)}, static_cast<int32_t>(i));
    }
    FHashValid = true;
}

void TXc12DataSST::Clear() {
    for (size_t i = 0; i < FEntries.size(); ++i) {
        // GetFontRuns checks its index against Count(), so FEntries keeps its full length until
        // the loop is done.
        if (FStyleSheet && FEntries[i] && (FEntries[i][8] & KindRich))
            FStyleSheet->GetXFEditor()->ReleaseFontRuns(GetFontRuns(static_cast<int32_t>(i)));
        std::free(FEntries[i]);
        FEntries[i] = nullptr;
    }
    FEntries.clear();
    FEntries.shrink_to_fit();
    // The items are deleted without reading their keys, so the blocks may already be freed.
    FHash.Clear();
    FHashValid = false;
}
