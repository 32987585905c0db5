// Cell notes of a sheet with their authors. Notes are found by cell through
// a flat hash index, so placing drawing shapes on many notes stays linear and
// a note costs no index node of its own.
#pragma once

#include "core/UInlineVector.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sheet/model/Xc12Common5.h"
#include "sheet/model/Xc12Utils5.h"

class TXc12DataStyleSheet;
class TXc12Comments;

class TXc12Author : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    const std::string& GetName() const { return FName; }
    void SetName(const std::string& v) { FName = v; }
    void CalcHash() override { Hash = 0; HashValid = true; }
    bool IsEqual(const TXLSStyleObject* other) const override;

private:
    std::string FName;
};

class TXc12Authors : public TXLSTypedStyleList<TXc12Author> {
public:
    void AddDefaults() override {}
    TXc12Author* AddAuthor(const std::string& name);
    // Name equal ignoring the case of A-Z; nullptr when none.
    TXc12Author* Find(const std::string& name) const;
};

struct TXc12PhoneticRun {
    int32_t FirstChar = 0, LastChar = 0;
    std::string Text;
};

// A note's font runs, in order and contiguous: the first in the note itself
// (most notes have one), more on the heap.
using TXc12NoteRuns = TInlineVector<TXc12FontRun, 1>;

class TXc12Comment : public TXc12Data {
public:
    explicit TXc12Comment(TXc12Comments* owner) : FOwner(owner) {}
    ~TXc12Comment() override;
    TXc12Comment(const TXc12Comment&) = delete;
    TXc12Comment& operator=(const TXc12Comment&) = delete;
    // Position setters; the first value set also becomes the anchor.
    TXc12Comment* SetCol(int32_t col);
    TXc12Comment* SetRow(int32_t row);
    int32_t GetCol() const { return FCol; }
    int32_t GetRow() const { return FRow; }
    int32_t AnchorCol() const { return FAnchorCol; }
    int32_t AnchorRow() const { return FAnchorRow; }
    void SetAuthor(TXc12Author* author) { FAuthor = author; FAuthorId = author ? author->Index : -1; }
    // The raw author index while the author list is not read yet.
    void SetAuthorId(int32_t id) { FAuthorId = id; FAuthor = nullptr; }
    int32_t GetAuthorId() const { return FAuthorId; }
    TXc12Author* GetAuthor() const { return FAuthor; }
    TXc12FontRun* AddRun();
    void ClearRuns();
    // Gives the note a hidden shape of the default size with the next shape
    // number. Only the number is kept; the VML text is produced on reading,
    // since a workbook may hold tens of thousands of notes.
    void MakeDefaultShape();
    // The note's drawing shape as VML text; empty when it has none.
    std::string GetShape() const;
    bool HasShape() const { return FDefaultShapeNo != 0 || !FShape.empty(); }
    // A shape read from a file, kept as given (replaces a default one).
    void SetShape(std::string vml) {
        FShape = std::move(vml);
        FDefaultShapeNo = 0;
    }

    std::string Text;
    TXc12NoteRuns Runs;
    std::vector<TXc12PhoneticRun> PhoneticRuns;
    std::string Guid;
    int32_t BoxAnchor[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    uint32_t FillColor = 0xFFFFE1;

private:
    friend class TXc12Comments;
    friend class TXc12CommentIndex;
    TXc12Comments* FOwner;
    int32_t FCol = 0, FRow = 0, FAnchorCol = -1, FAnchorRow = -1;
    TXc12Author* FAuthor = nullptr;
    int32_t FAuthorId = -1;
    uint64_t FPlaced = 0;        // when it came to its cell: the first of a cell is found
    int32_t FDefaultShapeNo = 0; // > 0: the default shape with this number
    std::string FShape;          // a shape read from a file
};

// Notes by cell (col, row): open addressing with linear probing over a flat
// table of (cell, note) slots, at most half full with the removed ones
// counted. A cell may hold several notes; the one placed there first is found.
// Eight rows of a column form a group whose cells have neighbouring home
// slots, so that notes down a column share cache lines; the group's place
// comes from a mix of its column and row with a seed drawn for the process,
// so that no file can choose cells that pile up in one place.
class TXc12CommentIndex {
public:
    TXc12CommentIndex();
    // True when another live note is indexed at the cell.
    bool Insert(TXc12Comment* note, int32_t col, int32_t row);
    // Asks for the cell's first slot to be brought into the cache: a loop
    // over many notes calls it a few notes ahead of its look-ups.
    void Prefetch(int32_t col, int32_t row) const {
        if (!FSlots.empty()) __builtin_prefetch(&FSlots[Home(col, row)]);
    }
    // Takes out the note's slot under the cell it is indexed at.
    void Erase(const TXc12Comment* note, int32_t col, int32_t row);
    TXc12Comment* Find(int32_t col, int32_t row) const;
    // Room for `count` notes in all, so that adding them rebuilds nothing.
    void Reserve(size_t count);
    void Clear();
    // The longest run of taken slots (live or removed): what a look-up may
    // have to walk at worst.
    size_t LongestRun() const;

private:
    struct TSlot {
        int32_t Col = 0, Row = 0;
        TXc12Comment* Note = nullptr; // nullptr: free; Removed(): taken out
    };
    static TXc12Comment* Removed();
    size_t Home(int32_t col, int32_t row) const {
        // The group (column, row / 8) is one-to-one in 61 bits; mixed with the
        // seed so that every bit of it moves every bit of the place.
        uint64_t g = (uint64_t(uint32_t(col)) << 29 | uint32_t(row) >> 3) ^ FSeed;
        g ^= g >> 33;
        g *= 0xff51afd7ed558ccdull;
        g ^= g >> 33;
        g *= 0xc4ceb9fe1a85ec53ull;
        g ^= g >> 33;
        return size_t((g >> FShift) << 3 | (uint32_t(row) & 7u));
    }
    void Rebuild(size_t capacity);
    std::vector<TSlot> FSlots;
    size_t FUsed = 0;    // live slots
    size_t FRemoved = 0; // removed slots
    int FShift = 64;     // 64 - log2(capacity / 8): the group's place
    uint64_t FSeed;
};

class TXc12Comments {
public:
    explicit TXc12Comments(TXc12DataStyleSheet* styleSheet) : FStyleSheet(styleSheet) {}
    ~TXc12Comments();
    TXc12Comment* Add();
    // A note placed on a cell (and anchored there) from the start, as Add
    // followed by SetCol and SetRow leaves it, indexed once.
    TXc12Comment* Add(int32_t col, int32_t row);
    // The same, telling in one look-up whether an older note held the cell.
    TXc12Comment* Add(int32_t col, int32_t row, bool& cellHeld);
    // See TXc12CommentIndex::Prefetch.
    void Prefetch(int32_t col, int32_t row) const { FByCell.Prefetch(col, row); }
    // See TXc12CommentIndex::LongestRun.
    size_t IndexLongestRun() const { return FByCell.LongestRun(); }
    // The first note at the cell; nullptr when none.
    TXc12Comment* Find(int32_t col, int32_t row) const;
    TXc12Comment* GetItems(int32_t index) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    // Room for `count` notes in all: a reader that knows how many notes
    // follow adds them without growing the list and its index step by step.
    void Reserve(int32_t count);
    // Frees the note at a position (its font runs are released).
    void Delete(int32_t index);
    void Clear();
    TXc12Authors* GetAuthors() { return &FAuthors; }
    TXc12DataStyleSheet* StyleSheet() const { return FStyleSheet; }

private:
    friend class TXc12Comment;
    void Moved(TXc12Comment* c, int32_t oldCol, int32_t oldRow);
    TXc12DataStyleSheet* FStyleSheet;
    std::vector<TXc12Comment*> FItems; // in the blocks, in list order
    void Index(TXc12Comment* c);
    // A new note in a free place of the blocks, appended to the list.
    TXc12Comment* NewNote();
    void DestroyAll();
    // Notes live in blocks of kBlock that the list owns, so their addresses
    // stay put and many notes cost few heap blocks; the place of a deleted
    // note is taken by the next one.
    static constexpr size_t kBlock = 64;
    struct TBlock {
        alignas(TXc12Comment) unsigned char Bytes[kBlock * sizeof(TXc12Comment)];
    };
    std::vector<std::unique_ptr<TBlock>> FBlocks;
    size_t FBlockUsed = kBlock; // places taken in the last block
    std::vector<TXc12Comment*> FFree;
    TXc12CommentIndex FByCell;
    uint64_t FPlacements = 0; // notes placed on cells so far
    TXc12Authors FAuthors;
};
