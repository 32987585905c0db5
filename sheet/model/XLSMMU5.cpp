#include "sheet/model/XLSMMU5.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

namespace {

std::array<int32_t, 256> ItemSizes{};
int32_t HeaderSize = 0;
std::array<uint8_t, 32> HeaderTemplate{};

constexpr int64_t MaxBlockBytes = std::numeric_limits<int32_t>::max();
// Below these a block takes out-of-order writes at once: moving a few
// kilobytes, or repacking a row of a few hundred columns (unpacked one slot a
// column, gaps included), costs less than keeping the items aside.
constexpr int64_t StageFromBytes = 4096;
constexpr int32_t StageFromSlots = 512;
// A row of at most this many bytes at the block's end takes a cell left of all
// of its own in place: only the row's bytes move (a row filled right to left).
constexpr int64_t PrependMaxBytes = 2048;
// Pending items are merged at the latest when they take this many bytes or
// MergeFactor times the block's, whichever is more: each merge then costs at
// most a constant per pending byte. A pending item takes some 18 bytes against
// the 2 to 10 of a packed cell, so a smaller factor would merge a growing row
// again and again for little gain.
constexpr int64_t MergeFromBytes = 262144;
constexpr int64_t MergeFactor = 4;

uint16_t ReadU16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void WriteU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void WriteI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void WriteU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

int32_t FirstRunOffset() { return 6 + HeaderSize; }

// Bytes of a variable item's length field for a data length.
int32_t LengthFieldSize(uint32_t length) { return length < MMU_LONG_ITEM ? 2 : 6; }

void WriteLengthField(uint8_t* p, uint32_t length) {
    if (length < MMU_LONG_ITEM) {
        WriteU16(p, static_cast<uint16_t>(length));
    } else {
        WriteU16(p, MMU_LONG_ITEM);
        WriteU32(p + 2, length);
    }
}

uint8_t* WriteSkipBytes(uint8_t* p, int32_t n) {
    while (n >= 127) {
        *p++ = 0xFF;
        n -= 127;
    }
    if (n > 0) *p++ = static_cast<uint8_t>(0x80 | n);
    return p;
}

// Columns covered by a run.
int32_t RunColumns(const uint8_t* run) {
    if (run[0] & 0x80) return run[0] & 0x7F;
    if (run[1] & 0x80) return 1;
    return run[0];
}

int32_t LastRunOffset(const uint8_t* v) { return ReadI32(v + 2); }

// Clears n bytes; a fixed item is a few bytes, too few for a library call.
void ZeroSmall(uint8_t* p, int64_t n) {
    const uint64_t z = 0;
    if (n >= 8 && n <= 16) {
        std::memcpy(p, &z, 8);
        std::memcpy(p + n - 8, &z, 8);
    } else if (n >= 4 && n < 8) {
        std::memcpy(p, &z, 4);
        std::memcpy(p + n - 4, &z, 4);
    } else if (n >= 2 && n < 4) {
        std::memcpy(p, &z, 2);
        std::memcpy(p + n - 2, &z, 2);
    } else if (n == 1) {
        *p = 0;
    } else if (n > 16) {
        std::memset(p, 0, static_cast<size_t>(n));
    }
}

} // namespace

void SetItemSize(int32_t type, int32_t size) {
    if (type < 0 || type > 255) throw std::runtime_error("Index out of range");
    ItemSizes[static_cast<size_t>(type)] = size;
}

int32_t GetItemSize(uint8_t type) { return ItemSizes[type]; }

void SetRowHeaderTemplate(int32_t size, const uint8_t* bytes) {
    if (size < 0 || size > static_cast<int32_t>(HeaderTemplate.size()))
        throw std::runtime_error("Row header size " + std::to_string(size) + " is not supported");
    HeaderSize = size;
    HeaderTemplate.fill(0);
    if (size > 0) std::memcpy(HeaderTemplate.data(), bytes, static_cast<size_t>(size));
}

int32_t RowHeaderSize() { return HeaderSize; }

uint32_t VarItemLength(const uint8_t* lf) {
    uint16_t l = ReadU16(lf);
    return l == MMU_LONG_ITEM ? ReadU32(lf + 2) : l;
}

const uint8_t* VarItemData(const uint8_t* lf) { return lf + (ReadU16(lf) == MMU_LONG_ITEM ? 6 : 2); }
uint8_t* VarItemData(uint8_t* lf) { return lf + (ReadU16(lf) == MMU_LONG_ITEM ? 6 : 2); }

uint16_t VectorSlotCount(const uint8_t* v) { return ReadU16(v); }

int64_t RunSize(const uint8_t* run) {
    if (run[0] & 0x80) return 1;
    if (run[1] & 0x80) {
        uint32_t l = VarItemLength(run + 2);
        return 2 + LengthFieldSize(l) + static_cast<int64_t>(l);
    }
    return static_cast<int64_t>(run[0]) * ItemSizes[run[1]] + 2;
}

int64_t VectorSize(const uint8_t* v) {
    if (VectorSlotCount(v) == 0) return FirstRunOffset();
    int32_t last = LastRunOffset(v);
    return last + RunSize(v + last);
}

int32_t SkipByteCount(int32_t n) { return n <= 0 ? 0 : (n + 126) / 127; }

// ---------------------------------------------------------------- TXLSMMUBlock

TXLSMMUBlock::~TXLSMMUBlock() { std::free(Buffer); }

TXLSMMUBlock::TXLSMMUBlock(TXLSMMUBlock&& o) noexcept
    : UsedBytes(o.UsedBytes), Capacity(o.Capacity), Buffer(o.Buffer), Offsets(o.Offsets),
      Pending(std::move(o.Pending)), Merges(o.Merges) {
    o.Buffer = nullptr;
    o.UsedBytes = o.Capacity = 0;
    o.Offsets.fill(-1);
}

TXLSMMUBlock& TXLSMMUBlock::operator=(TXLSMMUBlock&& o) noexcept {
    if (this != &o) {
        std::free(Buffer);
        Buffer = o.Buffer;
        UsedBytes = o.UsedBytes;
        Capacity = o.Capacity;
        Offsets = o.Offsets;
        Pending = std::move(o.Pending);
        Merges = o.Merges;
        o.Buffer = nullptr;
        o.UsedBytes = o.Capacity = 0;
        o.Offsets.fill(-1);
    }
    return *this;
}

void TXLSMMUBlock::Clear() {
    std::free(Buffer);
    Buffer = nullptr;
    UsedBytes = Capacity = 0;
    Offsets.fill(-1);
    Pending.reset();
    ++Merges;
}

void TXLSMMUBlock::Compact() {
    if (Pending) MergePending();
    if (!Buffer || Capacity == UsedBytes || UsedBytes == 0) return;
    if (auto p = static_cast<uint8_t*>(std::realloc(Buffer, static_cast<size_t>(UsedBytes)))) {
        Buffer = p;
        Capacity = UsedBytes;
    }
}

namespace {

// A growing malloc'd buffer: the merged block is built in the memory it keeps.
class TByteBuffer {
public:
    TByteBuffer() = default;
    TByteBuffer(const TByteBuffer&) = delete;
    TByteBuffer& operator=(const TByteBuffer&) = delete;
    ~TByteBuffer() { std::free(FData); }
    void Reserve(size_t n) {
        if (n <= FCap) return;
        auto p = static_cast<uint8_t*>(std::realloc(FData, n));
        if (!p) throw std::bad_alloc();
        FData = p;
        FCap = n;
    }
    void Append(const uint8_t* bytes, size_t n) {
        if (FSize + n > FCap) Reserve(std::max(FSize + n, FCap * 2));
        std::memcpy(FData + FSize, bytes, n);
        FSize += n;
    }
    void Push(uint8_t b) { Append(&b, 1); }
    uint8_t& operator[](size_t i) { return FData[i]; }
    size_t Size() const { return FSize; }
    // Hands the bytes over, trimmed to their size.
    uint8_t* Release() {
        uint8_t* p = FSize < FCap ? static_cast<uint8_t*>(std::realloc(FData, std::max<size_t>(FSize, 1))) : FData;
        if (!p) p = FData; // a failed shrink keeps the larger buffer
        FData = nullptr;
        FSize = FCap = 0;
        return p;
    }

private:
    uint8_t* FData = nullptr;
    size_t FSize = 0, FCap = 0;
};

// Writes one row's items, given in increasing column order, as runs.
class TRunPacker {
public:
    TRunPacker(TByteBuffer& out, size_t vectorStart) : FOut(out), FStart(vectorStart) {}
    void Add(int32_t col, uint8_t type, const uint8_t* item, int64_t size) {
        const bool variable = (type & 0x80) != 0;
        if (!variable && FLastRun != NoRun && col == FNextCol && FOut[FLastRun + 1] == type && FOut[FLastRun] < 127) {
            ++FOut[FLastRun];
        } else {
            for (int32_t gap = col - FNextCol; gap > 0; gap -= 127)
                FOut.Push(static_cast<uint8_t>(0x80 | std::min(gap, 127)));
            FLastRun = FOut.Size();
            FOut.Push(1);
            FOut.Push(type);
        }
        FOut.Append(item, static_cast<size_t>(size));
        FNextCol = col + 1;
    }
    // Sets the vector's slot count and last-run offset.
    void Finish() {
        WriteU16(&FOut[FStart], static_cast<uint16_t>(FNextCol));
        WriteI32(&FOut[FStart + 2], FLastRun == NoRun ? FirstRunOffset() : static_cast<int32_t>(FLastRun - FStart));
    }

private:
    static constexpr size_t NoRun = ~size_t(0);
    TByteBuffer& FOut;
    size_t FStart;
    size_t FLastRun = NoRun;
    int32_t FNextCol = 0;
};

struct TRowItem {
    int32_t Col;
    uint8_t Type;
    const uint8_t* Item;
    int64_t Size;
};

// The items of a vector in column order.
void CollectItems(const uint8_t* v, std::vector<TRowItem>& items) {
    items.clear();
    const int32_t slots = VectorSlotCount(v);
    const uint8_t* run = v + FirstRunOffset();
    int32_t col = 0;
    while (col < slots) {
        if (run[0] & 0x80) {
            col += run[0] & 0x7F;
        } else if (run[1] & 0x80) {
            items.push_back({col, run[1], run + 2, RunSize(run) - 2});
            ++col;
        } else {
            const int32_t s = ItemSizes[run[1]];
            for (int32_t i = 0; i < run[0]; ++i) items.push_back({col + i, run[1], run + 2 + static_cast<int64_t>(i) * s, s});
            col += run[0];
        }
        run += RunSize(run);
    }
}

} // namespace

void TXLSMMUBlock::MergePending() {
    ++Merges;
    if (!Pending) return;
    if (Pending->Entries.empty() || !Buffer) {
        Pending.reset();
        return;
    }
    const TXLSMMUPending* pending = Pending.get(); // dropped only once merged: a failure loses nothing
    const auto& entries = pending->Entries;
    // Row, then column, then the order written: the last of a cell wins.
    std::vector<uint32_t> order(entries.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const auto& x = entries[a];
        const auto& y = entries[b];
        return x.Slot != y.Slot ? x.Slot < y.Slot : x.Col < y.Col;
    });
    TByteBuffer out;
    out.Reserve(static_cast<size_t>(UsedBytes) + pending->Data.size() + entries.size() * 2);
    std::array<int32_t, MMU_ROWS_PER_BLOCK> offsets;
    offsets.fill(-1);
    std::vector<TRowItem> items;
    size_t k = 0;
    for (int32_t slot = 0; slot < MMU_ROWS_PER_BLOCK; ++slot) {
        const int32_t off = Offsets[static_cast<size_t>(slot)];
        if (off < 0) continue;
        if (out.Size() > static_cast<size_t>(MaxBlockBytes))
            throw std::runtime_error("A block of 256 rows of the sheet would exceed 2 GB");
        while (k < order.size() && entries[order[k]].Slot < slot) ++k; // NEVER: items of a row without a vector
        const uint8_t* v = Buffer + off;
        const size_t start = out.Size();
        offsets[static_cast<size_t>(slot)] = static_cast<int32_t>(start);
        if (k == order.size() || entries[order[k]].Slot != slot) {
            out.Append(v, static_cast<size_t>(VectorSize(v)));
            continue;
        }
        out.Append(v, static_cast<size_t>(FirstRunOffset())); // counts (set below) and header
        CollectItems(v, items);
        TRunPacker packer(out, start);
        size_t i = 0;
        while (k < order.size() && entries[order[k]].Slot == slot) {
            const auto& e = entries[order[k]];
            // Only the last pending item of a cell counts.
            if (k + 1 < order.size() && entries[order[k + 1]].Slot == slot && entries[order[k + 1]].Col == e.Col) {
                ++k;
                continue;
            }
            for (; i < items.size() && items[i].Col < e.Col; ++i)
                packer.Add(items[i].Col, items[i].Type, items[i].Item, items[i].Size);
            if (i < items.size() && items[i].Col == e.Col) ++i; // replaced
            packer.Add(e.Col, e.Type, pending->Data.data() + e.Offset, e.Size);
            ++k;
        }
        for (; i < items.size(); ++i) packer.Add(items[i].Col, items[i].Type, items[i].Item, items[i].Size);
        packer.Finish();
    }
    if (out.Size() > static_cast<size_t>(MaxBlockBytes))
        throw std::runtime_error("A block of 256 rows of the sheet would exceed 2 GB");
    const auto size = static_cast<int64_t>(out.Size());
    std::free(Buffer);
    Buffer = out.Release();
    UsedBytes = Capacity = size;
    Offsets = offsets;
    Pending.reset();
}

// ---------------------------------------------------------------- iterator

void TXLSMMUVectorIterator::Reset(const uint8_t* vector) {
    FVector = vector;
    FRun = nullptr;
    FRunCol = 0;
}

const uint8_t* TXLSMMUVectorIterator::LocateColumn(int32_t& col, uint8_t& type) {
    if (!FVector) return nullptr;
    int32_t slots = VectorSlotCount(FVector);
    if (col < 0 || col >= slots) return nullptr;
    if (!FRun || col < FRunCol) {
        FRun = FVector + FirstRunOffset();
        FRunCol = 0;
    }
    const uint8_t* last = FVector + LastRunOffset(FVector);
    for (;;) {
        int32_t n = RunColumns(FRun);
        if (col < FRunCol + n) break;
        if (FRun >= last) return nullptr; // ALWAYS: the last run covers the last slot
        FRun += RunSize(FRun);
        FRunCol += n;
    }
    if (FRun[0] & 0x80) {
        col = FRunCol + (FRun[0] & 0x7F) - 1;
        return nullptr;
    }
    type = FRun[1];
    if (type & 0x80) return FRun + 2;
    return FRun + 2 + static_cast<int64_t>(col - FRunCol) * ItemSizes[type];
}

const uint8_t* TXLSMMUVectorIterator::FindNext(int32_t& col, uint8_t& type) {
    if (!FVector) return nullptr;
    const int32_t slots = VectorSlotCount(FVector);
    if (col < 0) col = 0;
    if (col >= slots) return nullptr;
    // One pass over the runs from the one holding col: a walk left to right
    // moves by at most one run per call.
    if (!FRun || col < FRunCol) {
        FRun = FVector + FirstRunOffset();
        FRunCol = 0;
    }
    const uint8_t* last = FVector + LastRunOffset(FVector);
    for (;;) {
        const int32_t n = RunColumns(FRun);
        if (col < FRunCol + n) {
            if (!(FRun[0] & 0x80)) {
                type = FRun[1];
                if (type & 0x80) return FRun + 2;
                return FRun + 2 + static_cast<int64_t>(col - FRunCol) * ItemSizes[type];
            }
            col = FRunCol + n; // an empty stretch: the next item is behind it
        }
        if (FRun >= last) break; // ALWAYS: the last run covers the last slot
        FRun += RunSize(FRun);
        FRunCol += n;
    }
    col = slots;
    return nullptr;
}

const uint8_t* TXLSMMUVectorIterator::LastItem(int32_t& col, uint8_t& type) const {
    if (!FVector) return nullptr;
    const int32_t slots = VectorSlotCount(FVector);
    if (slots == 0) return nullptr;
    const uint8_t* run = FVector + LastRunOffset(FVector);
    if (run[0] & 0x80) return nullptr; // NEVER: a vector ends with an item
    col = slots - 1;
    type = run[1];
    if (type & 0x80) return run + 2;
    return run + 2 + static_cast<int64_t>(run[0] - 1) * ItemSizes[type];
}

// ---------------------------------------------------------------- rebuild

void TXLSMMURebuildVector::Unpack(const uint8_t* v) {
    FData.clear();
    FSlots.clear();
    int32_t slots = VectorSlotCount(v);
    const uint8_t* run = v + FirstRunOffset();
    int32_t col = 0;
    while (col < slots) {
        if (run[0] & 0x80) {
            int32_t n = run[0] & 0x7F;
            FSlots.insert(FSlots.end(), static_cast<size_t>(n), -1);
            col += n;
        } else if (run[1] & 0x80) {
            FSlots.push_back(static_cast<int32_t>(FData.size()));
            int64_t size = RunSize(run);
            FData.insert(FData.end(), run + 1, run + size); // type, length field, data
            col += 1;
        } else {
            int32_t s = ItemSizes[run[1]];
            const uint8_t* item = run + 2;
            for (int32_t i = 0; i < run[0]; ++i, item += s) {
                FSlots.push_back(static_cast<int32_t>(FData.size()));
                FData.push_back(run[1]);
                FData.insert(FData.end(), item, item + s);
            }
            col += run[0];
        }
        run += RunSize(run);
    }
    FSlots.resize(static_cast<size_t>(slots), -1);
}

void TXLSMMURebuildVector::SetSlot(int32_t col, int32_t offset) {
    if (col >= static_cast<int32_t>(FSlots.size())) FSlots.resize(static_cast<size_t>(col) + 1, -1);
    FSlots[static_cast<size_t>(col)] = offset;
}

void TXLSMMURebuildVector::SetFixed(int32_t col, uint8_t type) {
    auto off = static_cast<int32_t>(FData.size());
    FData.push_back(type);
    FData.insert(FData.end(), static_cast<size_t>(ItemSizes[type]), 0);
    SetSlot(col, off);
}

void TXLSMMURebuildVector::SetVariable(int32_t col, uint8_t type, uint32_t length) {
    if (FData.size() + length + 8 > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        throw std::runtime_error("A row of the sheet is too large to store");
    auto off = static_cast<int32_t>(FData.size());
    FData.push_back(static_cast<uint8_t>(type | 0x80));
    uint8_t lf[6];
    WriteLengthField(lf, length);
    FData.insert(FData.end(), lf, lf + LengthFieldSize(length));
    FData.insert(FData.end(), length, 0);
    SetSlot(col, off);
}

int64_t TXLSMMURebuildVector::PackedSize() const {
    int64_t size = FirstRunOffset();
    size_t n = FSlots.size(), i = 0;
    while (i < n) {
        if (FSlots[i] < 0) {
            size_t j = i;
            while (j < n && FSlots[j] < 0) ++j;
            size += SkipByteCount(static_cast<int32_t>(j - i));
            i = j;
            continue;
        }
        uint8_t t = FData[static_cast<size_t>(FSlots[i])];
        if (t & 0x80) {
            uint32_t l = VarItemLength(&FData[static_cast<size_t>(FSlots[i]) + 1]);
            size += 2 + LengthFieldSize(l) + static_cast<int64_t>(l);
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && FSlots[j] >= 0 && FData[static_cast<size_t>(FSlots[j])] == t) ++j;
        int64_t m = static_cast<int64_t>(j - i), s = ItemSizes[t];
        size += (m / 127) * (127 * s + 2);
        if (m % 127) size += (m % 127) * s + 2;
        i = j;
    }
    return size;
}

uint8_t* TXLSMMURebuildVector::Pack(uint8_t* v, int32_t col) {
    uint8_t* p = v + FirstRunOffset();
    uint8_t* lastRun = p;
    uint8_t* result = nullptr;
    size_t n = FSlots.size(), i = 0;
    while (i < n) {
        if (FSlots[i] < 0) {
            size_t j = i;
            while (j < n && FSlots[j] < 0) ++j;
            p = WriteSkipBytes(p, static_cast<int32_t>(j - i));
            i = j;
            continue;
        }
        const uint8_t* e = &FData[static_cast<size_t>(FSlots[i])];
        uint8_t t = e[0];
        if (t & 0x80) {
            uint32_t l = VarItemLength(e + 1);
            size_t bytes = 1 + static_cast<size_t>(LengthFieldSize(l)) + l;
            lastRun = p;
            p[0] = 1;
            std::memcpy(p + 1, e, bytes);
            if (static_cast<int32_t>(i) == col) result = p + 2;
            p += 1 + bytes;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && FSlots[j] >= 0 && FData[static_cast<size_t>(FSlots[j])] == t) ++j;
        auto s = static_cast<size_t>(ItemSizes[t]);
        size_t k = i;
        while (k < j) {
            size_t cnt = std::min<size_t>(127, j - k);
            lastRun = p;
            p[0] = static_cast<uint8_t>(cnt);
            p[1] = t;
            uint8_t* item = p + 2;
            for (size_t c = 0; c < cnt; ++c, item += s) {
                std::memcpy(item, &FData[static_cast<size_t>(FSlots[k + c]) + 1], s);
                if (static_cast<int32_t>(k + c) == col) result = item;
            }
            p = item;
            k += cnt;
        }
        i = j;
    }
    WriteU16(v, static_cast<uint16_t>(n));
    WriteI32(v + 2, n == 0 ? FirstRunOffset() : static_cast<int32_t>(lastRun - v));
    return result;
}

// ---------------------------------------------------------------- block manager

void TXLSMMUBlockManager::SetCurrentBlock(TXLSMMUBlock* block) {
    FBlock = block;
    FRowSlot = -1;
    ++FGeneration;
}

void TXLSMMUBlockManager::SelectRow(int32_t rowSlot) { FRowSlot = rowSlot; }

void TXLSMMUBlockManager::MergePending() {
    FBlock->MergePending();
    ++FGeneration;
}

uint8_t* TXLSMMUBlockManager::AddPending(int32_t col, uint8_t runType, int64_t itemBytes, bool variable,
                                         uint32_t length) {
    if (!FBlock->Pending) FBlock->Pending = std::make_unique<TXLSMMUPending>();
    TXLSMMUPending& p = *FBlock->Pending;
    if (static_cast<int64_t>(p.Data.size()) + itemBytes > MaxBlockBytes)
        throw std::runtime_error("A block of 256 rows of the sheet would exceed 2 GB");
    const auto offset = static_cast<uint32_t>(p.Data.size());
    p.Data.resize(p.Data.size() + static_cast<size_t>(itemBytes)); // zeroed
    p.Entries.push_back({col, offset, static_cast<uint32_t>(itemBytes), static_cast<uint8_t>(FRowSlot), runType});
    uint8_t* item = p.Data.data() + offset;
    if (variable) WriteLengthField(item, length);
    return item;
}

void TXLSMMUBlockManager::Grow(int64_t needed) {
    if (needed > MaxBlockBytes)
        throw std::runtime_error("A block of 256 rows of the sheet would exceed 2 GB");
    int64_t cap = std::max<int64_t>({needed, FBlock->Capacity * 2, 256});
    cap = std::min<int64_t>(cap, MaxBlockBytes);
    auto p = static_cast<uint8_t*>(std::realloc(FBlock->Buffer, static_cast<size_t>(cap)));
    if (!p) throw std::bad_alloc();
    FBlock->Buffer = p;
    FBlock->Capacity = cap;
    ++FGeneration;
}

uint8_t* TXLSMMUBlockManager::AppendBytes(int64_t n) {
    Reserve(FBlock->UsedBytes + n);
    uint8_t* p = FBlock->Buffer + FBlock->UsedBytes;
    FBlock->UsedBytes += n;
    ++FGeneration;
    return p;
}

void TXLSMMUBlockManager::ResizeVector(int64_t oldSize, int64_t newSize) {
    int64_t d = newSize - oldSize;
    if (d == 0) return;
    int32_t o = FBlock->Offsets[static_cast<size_t>(FRowSlot)];
    if (d > 0) Reserve(FBlock->UsedBytes + d);
    int64_t tail = FBlock->UsedBytes - (o + oldSize);
    if (tail > 0)
        std::memmove(FBlock->Buffer + o + newSize, FBlock->Buffer + o + oldSize, static_cast<size_t>(tail));
    FBlock->UsedBytes += d;
    // Rows are appended in order by the readers: the vector that grows is
    // then the last one and no other offset moves.
    // Otherwise every vector behind this one moves by d. The row's own offset is o
    // and empty slots are -1, so "above o" picks exactly the moved ones; written
    // without branches, the loop runs on whole vector registers (this runs once per
    // cell written into a row that is not the block's last).
    if (tail > 0) {
        int32_t* offs = FBlock->Offsets.data();
        const int32_t by = static_cast<int32_t>(d);
        for (int32_t r = 0; r < MMU_ROWS_PER_BLOCK; ++r)
            offs[r] += offs[r] > o ? by : 0;
    }
    ++FGeneration;
}

uint8_t* TXLSMMUBlockManager::EnsureVector() {
    if (uint8_t* v = Vector()) return v;
    int64_t off = FBlock->UsedBytes;
    uint8_t* p = AppendBytes(FirstRunOffset());
    FBlock->Offsets[static_cast<size_t>(FRowSlot)] = static_cast<int32_t>(off);
    WriteU16(p, 0);
    WriteI32(p + 2, FirstRunOffset());
    if (HeaderSize > 0) std::memcpy(p + 6, HeaderTemplate.data(), static_cast<size_t>(HeaderSize));
    return p;
}

uint8_t* TXLSMMUBlockManager::AddItem(int32_t col, uint8_t type, bool variable, uint32_t length) {
    if (col < 0 || col > 0xFFFE) throw std::runtime_error("Column " + std::to_string(col) + " is out of range");
    if (FBlock->Pending && FBlock->Pending->Bytes() >= std::max(FBlock->UsedBytes * MergeFactor, MergeFromBytes))
        MergePending();
    uint8_t* v = Vector();
    if (!v) v = EnsureVector();
    ++FGeneration; // the row's layout changes whatever the path
    const int64_t itemBytes = variable ? LengthFieldSize(length) + static_cast<int64_t>(length) : ItemSizes[type];
    const int64_t runBytes = itemBytes + 2;
    const uint8_t runType = variable ? static_cast<uint8_t>(type | 0x80) : type;
    const int32_t sc = VectorSlotCount(v);
    const int32_t lastOff = LastRunOffset(v);
    const int64_t oldSize = sc == 0 ? FirstRunOffset() : lastOff + RunSize(v + lastOff);
    const int64_t off = FBlock->Offsets[static_cast<size_t>(FRowSlot)];
    const bool atEnd = off + oldSize == FBlock->UsedBytes;
    // Anything but an append behind the block's last item moves bytes; in a
    // block of some size it waits to be merged. (A row with pending items is
    // never the block's last one, or its pending columns lie left of its
    // last item, so an append in place cannot pass them.)
    if (col < sc && atEnd && !FBlock->Pending && oldSize <= PrependMaxBytes) {
        const uint8_t* r = v + FirstRunOffset();
        int32_t first = 0; // the row's first item column, behind the leading skip bytes
        while (r[0] & 0x80) first += *r++ & 0x7F; // ALWAYS ends: a vector ends with an item
        if (col < first) {
            const int64_t restOff = r - v;
            const uint8_t firstCount = r[0];
            const bool extend = !variable && col == first - 1 && !(r[1] & 0x80) && r[1] == type && firstCount < 127;
            const int64_t tailFrom = restOff + (extend ? 2 : 0);
            const int64_t tailTo =
                FirstRunOffset() + SkipByteCount(col) + 2 + itemBytes + (extend ? 0 : SkipByteCount(first - col - 1));
            const int64_t delta = tailTo - tailFrom; // never negative: the item takes at least the skip byte it saves
            Reserve(FBlock->UsedBytes + delta);
            FBlock->UsedBytes += delta;
            v = FBlock->Buffer + off;
            std::memmove(v + tailTo, v + tailFrom, static_cast<size_t>(oldSize - tailFrom));
            uint8_t* p = WriteSkipBytes(v + FirstRunOffset(), col);
            WriteI32(v + 2, extend && lastOff == restOff ? static_cast<int32_t>(p - v) : lastOff + static_cast<int32_t>(delta));
            p[0] = extend ? static_cast<uint8_t>(firstCount + 1) : 1;
            p[1] = runType;
            uint8_t* item = p + 2;
            if (variable) WriteLengthField(item, length);
            else ZeroSmall(item, itemBytes);
            if (!extend) WriteSkipBytes(item + itemBytes, first - col - 1);
            return item;
        }
    }
    if ((col < sc || !atEnd) &&
        (FBlock->Pending || FBlock->UsedBytes > StageFromBytes || (col < sc && sc > StageFromSlots)))
        return AddPending(col, runType, itemBytes, variable, length);

    if (col < sc) {
        FRebuild.Unpack(v);
        if (variable) FRebuild.SetVariable(col, type, length);
        else FRebuild.SetFixed(col, type);
        int64_t newSize = FRebuild.PackedSize();
        if (FBlock->Offsets[static_cast<size_t>(FRowSlot)] + newSize > MaxBlockBytes)
            throw std::runtime_error("A block of 256 rows of the sheet would exceed 2 GB");
        ResizeVector(oldSize, newSize);
        return FRebuild.Pack(Vector(), col);
    }

    // Appending behind the row's last item. Readers write rows in order, so
    // the row is normally the block's last vector and simply grows in place.
    auto grow = [&](int64_t d) {
        if (atEnd) {
            Reserve(FBlock->UsedBytes + d);
            FBlock->UsedBytes += d;
        } else {
            ResizeVector(oldSize, oldSize + d);
        }
        return FBlock->Buffer + off;
    };

    if (sc > 0 && col == sc && !variable) {
        const uint8_t* last = v + lastOff;
        if (!(last[0] & 0x80) && last[1] == type && last[0] < 127) {
            v = grow(itemBytes);
            v[lastOff] = static_cast<uint8_t>(v[lastOff] + 1);
            WriteU16(v, static_cast<uint16_t>(col + 1));
            uint8_t* item = v + oldSize;
            ZeroSmall(item, itemBytes);
            return item;
        }
    }
    const int32_t gap = col - sc; // empty columns before the new item
    v = grow(SkipByteCount(gap) + runBytes);
    uint8_t* p = WriteSkipBytes(v + oldSize, gap);
    WriteI32(v + 2, static_cast<int32_t>(p - v));
    WriteU16(v, static_cast<uint16_t>(col + 1));
    p[0] = 1;
    p[1] = runType;
    if (variable) WriteLengthField(p + 2, length);
    else ZeroSmall(p + 2, itemBytes);
    return p + 2;
}

uint8_t* TXLSMMUBlockManager::AddVariableItem(int32_t rowSlot, int32_t col, uint32_t length, uint8_t type) {
    SelectRow(rowSlot);
    return AddItem(col, static_cast<uint8_t>(type & 0x7F), true, length);
}

uint8_t* TXLSMMUBlockManager::GetVector(int32_t rowSlot) {
    Settle();
    SelectRow(rowSlot);
    return Vector();
}

uint8_t* TXLSMMUBlockManager::FindRowHeader(int32_t rowSlot) {
    SelectRow(rowSlot);
    uint8_t* v = Vector();
    return v ? v + 6 : nullptr;
}

uint8_t* TXLSMMUBlockManager::GetOrCreateRowHeader(int32_t rowSlot) {
    SelectRow(rowSlot);
    return EnsureVector() + 6;
}

uint8_t* TXLSMMUBlockManager::NextRow(int32_t& rowSlot) {
    Settle();
    if (FBlock && FBlock->Buffer) {
        for (int32_t s = std::max(rowSlot, 0); s < MMU_ROWS_PER_BLOCK; ++s) {
            if (FBlock->Offsets[static_cast<size_t>(s)] >= 0) {
                rowSlot = s;
                FRowSlot = s;
                return Vector();
            }
        }
    }
    rowSlot = -1;
    return nullptr;
}
