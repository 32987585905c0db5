// Storage engine under the per-sheet cell store: the cells of a sheet are
// packed byte vectors, one per row, in blocks of 256 rows. It knows nothing
// of cell kinds: an item's size comes from the item-size table indexed by
// the item's type byte, which the cell store fills.
//
// Row vector (little-endian, unaligned):
//   0  u16  slot count: highest column holding an item + 1
//   2  i32  offset of the last run from the vector start (6 + H when empty)
//   6  H    row header (contents defined by the cell store)
//   6+H     runs in column order from column 0
// Runs:
//   skip byte      bit 7 set, bits 0-6 = 1..127 empty columns
//   fixed run      count 1..127, type (bit 7 clear), count items of the type
//   variable item  count 1, type | 0x80, u16 length L, L bytes; a length of
//                  0xFFFF means a u32 length follows before the data
//
// Writing a cell left of a row's last one, or into a row that is not the
// block's last vector, moves bytes: the row is repacked, the rest of the block
// shifted. Done for every cell, a row filled right to left (or rows filled in
// turn, column by column) would cost time in the square of the cells. Once a
// block is past a few kilobytes such writes wait in the block's pending list
// instead and are merged in one pass: when the block is next read, or when the
// list has grown as large as the block itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

constexpr int32_t MMU_ROWS_PER_BLOCK = 256;
constexpr uint16_t MMU_LONG_ITEM = 0xFFFF;

// "Index out of range" when the type is above 255.
void SetItemSize(int32_t type, int32_t size);
int32_t GetItemSize(uint8_t type);
// Sets the row-header size H and its default bytes (H at most 32).
void SetRowHeaderTemplate(int32_t size, const uint8_t* bytes);
int32_t RowHeaderSize();

// Length and data of a variable item, given the pointer to its length field.
uint32_t VarItemLength(const uint8_t* lengthField);
const uint8_t* VarItemData(const uint8_t* lengthField);
uint8_t* VarItemData(uint8_t* lengthField);

// Items written out of order into a block, in the order written; a later item
// for the same cell replaces an earlier one and the vector's own.
struct TXLSMMUPending {
    struct TEntry {
        int32_t Col;
        uint32_t Offset; // into Data: the item bytes (a variable item: its length field and data)
        uint32_t Size;
        uint8_t Slot;    // row within the block
        uint8_t Type;    // type byte; 0x80 set for a variable item
    };
    std::vector<TEntry> Entries;
    std::vector<uint8_t> Data;
    int64_t Bytes() const {
        return static_cast<int64_t>(Entries.capacity() * sizeof(TEntry) + Data.capacity());
    }
};

struct TXLSMMUBlock {
    TXLSMMUBlock() { Offsets.fill(-1); }
    ~TXLSMMUBlock();
    TXLSMMUBlock(TXLSMMUBlock&& other) noexcept;
    TXLSMMUBlock& operator=(TXLSMMUBlock&& other) noexcept;
    TXLSMMUBlock(const TXLSMMUBlock&) = delete;
    TXLSMMUBlock& operator=(const TXLSMMUBlock&) = delete;
    // Frees the buffer; all rows absent.
    void Clear();
    // Gives back unused capacity (merging what is pending first).
    void Compact();
    // Packs the pending items into the row vectors: one pass over the block.
    // The buffer is new afterwards, and the vectors lie in row order.
    void MergePending();

    int64_t UsedBytes = 0;
    int64_t Capacity = 0;
    uint8_t* Buffer = nullptr;
    std::array<int32_t, MMU_ROWS_PER_BLOCK> Offsets;
    std::unique_ptr<TXLSMMUPending> Pending;
    uint64_t Merges = 0; // counts MergePending, so that cursors over the old buffer know they are stale
};

class TXLSMMUBlockManager;

// Walks the runs of one vector; remembers the last run so that reading a
// row left to right does not restart at column 0 for every cell.
class TXLSMMUVectorIterator {
public:
    void Reset(const uint8_t* vector);
    // The item at a column and its type byte; nullptr for an empty column or
    // one beyond the row. In a skip run col becomes the last column of it.
    const uint8_t* LocateColumn(int32_t& col, uint8_t& type);
    // The first item at or after col (col set to where it was found).
    const uint8_t* FindNext(int32_t& col, uint8_t& type);
    // The vector's last item (in the row's highest column, col set to it) from the
    // run the header points to, without a walk; nullptr for an empty vector.
    const uint8_t* LastItem(int32_t& col, uint8_t& type) const;

private:
    const uint8_t* FVector = nullptr;
    const uint8_t* FRun = nullptr; // current run
    int32_t FRunCol = 0;           // first column of the current run
};

// Unpacks one row into one slot per column and packs it again.
class TXLSMMURebuildVector {
public:
    void Unpack(const uint8_t* vector);
    // Replaces column col with a fresh entry; returns its item bytes.
    void SetFixed(int32_t col, uint8_t type);
    void SetVariable(int32_t col, uint8_t type, uint32_t length);
    int64_t PackedSize() const;
    // Writes the runs behind the vector's header; returns the item pointer of
    // column col (for a variable item: its length field).
    uint8_t* Pack(uint8_t* vector, int32_t col);
    int32_t SlotCount() const { return static_cast<int32_t>(FSlots.size()); }

private:
    void SetSlot(int32_t col, int32_t offset);
    std::vector<uint8_t> FData;
    std::vector<int32_t> FSlots; // offset into FData, -1 = empty
};

class TXLSMMUBlockManager {
public:
    void SetCurrentBlock(TXLSMMUBlock* block);
    TXLSMMUBlock* CurrentBlock() const { return FBlock; }

    uint8_t* AddFixedItem(int32_t rowSlot, int32_t col, uint8_t type) {
        FRowSlot = rowSlot;
        return AddItem(col, type, false, 0);
    }
    // Returns the item's length field (already set); data follows it.
    uint8_t* AddVariableItem(int32_t rowSlot, int32_t col, uint32_t length, uint8_t type);
    void SelectRow(int32_t rowSlot);
    uint8_t* GetVector(int32_t rowSlot);
    uint8_t* FindRowHeader(int32_t rowSlot);
    uint8_t* GetOrCreateRowHeader(int32_t rowSlot);
    const uint8_t* LocateItem(int32_t rowSlot, int32_t col, uint8_t& type) {
        TXLSMMUVectorIterator* it = RowIterator(rowSlot);
        return it ? it->LocateColumn(col, type) : nullptr;
    }
    const uint8_t* FindNextItem(int32_t rowSlot, int32_t& col, uint8_t& type) {
        TXLSMMUVectorIterator* it = RowIterator(rowSlot);
        return it ? it->FindNext(col, type) : nullptr;
    }
    // From rowSlot up to 255 the first present row (made current); its
    // vector, or nullptr with rowSlot = -1.
    uint8_t* NextRow(int32_t& rowSlot);

private:
    // Makes the pending items of the current block part of its vectors
    // before anything reads them.
    void Settle() {
        if (FBlock && FBlock->Pending) MergePending();
    }
    void MergePending();
    // Keeps an item written out of order in the block's pending list.
    uint8_t* AddPending(int32_t col, uint8_t runType, int64_t itemBytes, bool variable, uint32_t length);
    // Small and called for every cell read or written: kept in the header.
    uint8_t* Vector() const {
        if (!FBlock || FRowSlot < 0 || FRowSlot >= MMU_ROWS_PER_BLOCK || !FBlock->Buffer) return nullptr;
        const int32_t off = FBlock->Offsets[static_cast<size_t>(FRowSlot)];
        return off < 0 ? nullptr : FBlock->Buffer + off;
    }
    // The iterator over the row's vector (restarted when the row or its vector
    // changed); nullptr when the row has none.
    TXLSMMUVectorIterator* RowIterator(int32_t rowSlot) {
        Settle();
        FRowSlot = rowSlot;
        const uint8_t* v = Vector();
        if (!v) return nullptr;
        if (v != FIterVector || FIterGeneration != FGeneration || FIterMerges != FBlock->Merges) {
            FIterator.Reset(v);
            FIterVector = v;
            FIterGeneration = FGeneration;
            FIterMerges = FBlock->Merges;
        }
        return &FIterator;
    }
    uint8_t* AppendBytes(int64_t n);
    void ResizeVector(int64_t oldSize, int64_t newSize);
    void Reserve(int64_t needed) {
        if (needed > FBlock->Capacity) Grow(needed);
    }
    void Grow(int64_t needed);
    uint8_t* EnsureVector();
    uint8_t* AddItem(int32_t col, uint8_t type, bool variable, uint32_t length);

    TXLSMMUBlock* FBlock = nullptr;
    int32_t FRowSlot = -1;
    TXLSMMUVectorIterator FIterator;
    const uint8_t* FIterVector = nullptr;
    uint64_t FGeneration = 0;
    uint64_t FIterGeneration = ~0ull;
    uint64_t FIterMerges = 0;
    TXLSMMURebuildVector FRebuild;
};

// Helpers over one vector.
uint16_t VectorSlotCount(const uint8_t* vector);
int64_t VectorSize(const uint8_t* vector);
int64_t RunSize(const uint8_t* run);
int32_t SkipByteCount(int32_t n);
