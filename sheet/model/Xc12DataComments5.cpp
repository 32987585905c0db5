/*
 * Stores a sheet's notes in blocks of raw memory and finds them by cell through a hash index.
 * Adding a note constructs it in a free place, appends it to the list, numbers the placement and
 * indexes it; changing its column or row goes back through the owner, which takes it out under the
 * old cell and indexes it under the new one. The list, the index and the free places hold bare
 * pointers into the same blocks, so a note leaves the index before it is destroyed.
 */
#include "sheet/model/Xc12DataComments5.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <chrono>
#include <new>
#include <random>
#include <string_view>

#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {
// Folds a-z only; bytes of non-ASCII UTF-8 letters must match exactly.
bool SameIgnoreAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}
// Shape numbers grow for the life of the process, across workbooks.
int32_t ShapeCounter = 0;
} // namespace

bool TXc12Author::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12Author*>(other);
    return o && SameIgnoreAsciiCase(FName, o->FName);
}

// Does not look for the name first, so a caller that wants unique authors calls Find before.
TXc12Author* TXc12Authors::AddAuthor(const std::string& name) {
    TXc12Author* a = Add();
    a->SetName(name);
    return a;
}

TXc12Author* TXc12Authors::Find(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameIgnoreAsciiCase(GetItems(i)->GetName(), name)) return GetItems(i);
    return nullptr;
}

TXc12Comment::~TXc12Comment() {
    if (FOwner && FOwner->StyleSheet() && !Runs.empty())
        FOwner->StyleSheet()->GetXFEditor()->ReleaseFontRuns(Runs.data(), static_cast<int32_t>(Runs.size()));
}

TXc12Comment* TXc12Comment::SetCol(int32_t col) {
    int32_t old = FCol;
    FCol = col;
    // Only a negative anchor is filled: after Add(), SetCol(3) and then SetCol(5) leave the anchor
    // at 3.
    if (FAnchorCol < 0) FAnchorCol = col;
    // The index still holds the note under the old column, so that is the key to take it out by.
    if (FOwner) FOwner->Moved(this, old, FRow);
    return this;
}

TXc12Comment* TXc12Comment::SetRow(int32_t row) {
    int32_t old = FRow;
    FRow = row;
    if (FAnchorRow < 0) FAnchorRow = row;
    if (FOwner) FOwner->Moved(this, FCol, old);
    return this;
}

TXc12FontRun* TXc12Comment::AddRun() {
    Runs.emplace_back();
    return &Runs.back();
}

void TXc12Comment::ClearRuns() {
    Runs.clear();
    PhoneticRuns.clear();
}

void TXc12Comment::MakeDefaultShape() {
    ++ShapeCounter;
    FDefaultShapeNo = ShapeCounter;
    FShape.clear();
    FShape.shrink_to_fit();
}

std::string TXc12Comment::GetShape() const {
    // A default number takes precedence over FShape; SetShape zeroes it so that its own text
    // shows.
    if (FDefaultShapeNo == 0) return FShape;
    static constexpr std::string_view head = "<v:shape id=\"vodka_";
    static constexpr std::string_view tail =
        "\" type=\"#_x0000_t202\" style=\"position:absolute;width:120pt;height:59.25pt;visibility:hidden\" "
        "fillcolor=\"#ffffe1\" o:insetmode=\"auto\"> <v:fill color2=\"#ffffe1\"/> "
        "<v:shadow on=\"t\" color=\"black\" obscured=\"t\"/> <v:path o:connecttype=\"none\"/> "
        "<v:textbox style=\"mso-direction-alt:auto\"> <div style=\"text-align:left\"></div> </v:textbox> "
        "<x:ClientData ObjectType=\"Note\"> <x:MoveWithCells/> <x:SizeWithCells/> "
        "<x:AutoFill>False</x:AutoFill> <x:Row>1</x:Row> <x:Column>1</x:Column> </x:ClientData> </v:shape>";
    char number[16];
    char* end = std::to_chars(number, number + sizeof number, FDefaultShapeNo).ptr;
    std::string out;
    out.reserve(head.size() + size_t(end - number) + tail.size());
    out.append(head).append(number, end).append(tail);
    return out;
}

TXc12Comment* TXc12CommentIndex::Removed() {
    // A slot's mark, never a note: an address no note can have.
    alignas(TXc12Comment) static const char mark = 0;
    // Only compared with, never dereferenced.
    return reinterpret_cast<TXc12Comment*>(const_cast<char*>(&mark));
}

namespace {
// Drawn once for the process: where the index places a cell is not known
// before it runs.
uint64_t IndexSeed() {
    static const uint64_t seed = [] {
        uint64_t s = 0;
        try {
            std::random_device device;
            s = uint64_t(device()) << 32 | device();
        } catch (const std::exception&) {
        }
        // Without a random device, the clock and an address of the process.
        s ^= uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
        s ^= uint64_t(reinterpret_cast<uintptr_t>(&s));
        return s;
    }();
    return seed;
}
} // namespace

TXc12CommentIndex::TXc12CommentIndex() : FSeed(IndexSeed()) {}

size_t TXc12CommentIndex::LongestRun() const {
    size_t longest = 0, run = 0;
    // Twice round, so that a run across the end of the table counts whole.
    for (size_t k = 0; k < 2 * FSlots.size(); ++k) {
        // With 16 slots and 14, 15 and 0 taken, the first lap ends in a run of 2 and the second
        // carries it on to 3.
        run = FSlots[k & (FSlots.size() - 1)].Note ? run + 1 : 0;
        longest = std::max(longest, std::min(run, FSlots.size()));
    }
    return longest;
}

// The capacity must be a power of two, as the mask relies on it, and at least 8. For 16 slots
// FShift becomes 63, so the mixed value picks group 0 or 1. Removed marks are dropped on the way;
// FUsed stays as it is.
void TXc12CommentIndex::Rebuild(size_t capacity) {
    std::vector<TSlot> old(capacity);
    old.swap(FSlots);
    FShift = 64 + 3; // groups of eight slots
    for (size_t c = capacity; c > 1; c >>= 1) --FShift;
    FRemoved = 0;
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& s : old)
        if (s.Note && s.Note != Removed()) {
            size_t i = Home(s.Col, s.Row);
            while (FSlots[i].Note) i = (i + 1) & mask;
            FSlots[i] = s;
        }
}

void TXc12CommentIndex::Reserve(size_t count) {
    // Seven notes fit 16 slots, eight ask for 32; the table never shrinks here.
    size_t size = 16;
    while (size < 2 * (count + 1)) size *= 2;
    if (size > FSlots.size()) Rebuild(size);
}

bool TXc12CommentIndex::Insert(TXc12Comment* note, int32_t col, int32_t row) {
    if ((FUsed + FRemoved + 1) * 2 > FSlots.size()) {
        // Twice the size, unless removed slots take most of the room.
        const size_t size = FSlots.size();
        // With 16 slots, 3 live and 5 removed, 4 * 4 <= 16 holds and the size stays; with 4 live
        // and 4 removed it becomes 32.
        Rebuild(size < 16 ? 16 : (FUsed + 1) * 4 <= size ? size : size * 2);
    }
    // The whole run from the home slot to a free one is looked at, as Find
    // does, so that a note already at the cell is seen; the new note takes
    // the first removed slot of the run, or the free one.
    const size_t mask = FSlots.size() - 1;
    size_t i = Home(col, row);
    size_t at = SIZE_MAX;
    bool held = false;
    // Ends because the check above leaves at least half of the slots free.
    for (; FSlots[i].Note; i = (i + 1) & mask) {
        const TSlot& s = FSlots[i];
        if (s.Note == Removed()) {
            if (at == SIZE_MAX) at = i;
        } else if (s.Col == col && s.Row == row) {
            held = true;
        }
    }
    if (at == SIZE_MAX) at = i;
    else --FRemoved;
    FSlots[at] = {col, row, note};
    ++FUsed;
    return held;
}

// The cell must be the one the note was indexed under, since the walk starts at its home slot and
// stops at the first free one.
void TXc12CommentIndex::Erase(const TXc12Comment* note, int32_t col, int32_t row) {
    if (FSlots.empty()) return;
    const size_t mask = FSlots.size() - 1;
    for (size_t i = Home(col, row); FSlots[i].Note; i = (i + 1) & mask)
        if (FSlots[i].Note == note) {
            // Freeing the slot instead would cut the run and hide the notes placed behind it.
            FSlots[i].Note = Removed();
            --FUsed;
            ++FRemoved;
            return;
        }
}

TXc12Comment* TXc12CommentIndex::Find(int32_t col, int32_t row) const {
    if (FSlots.empty()) return nullptr;
    const size_t mask = FSlots.size() - 1;
    TXc12Comment* first = nullptr;
    for (size_t i = Home(col, row); FSlots[i].Note; i = (i + 1) & mask) {
        const TSlot& s = FSlots[i];
        // Slot order does not tell age, as removed slots are reused and rebuilding reorders, so
        // the lowest placement number decides.
        if (s.Note != Removed() && s.Col == col && s.Row == row && (!first || s.Note->FPlaced < first->FPlaced))
            first = s.Note;
    }
    return first;
}

void TXc12CommentIndex::Clear() {
    FSlots.clear();
    FUsed = FRemoved = 0;
    // Home must not run in this state, since a shift by 64 is undefined; the look-ups test for an
    // empty table first and Insert rebuilds it.
    FShift = 64;
}

TXc12Comments::~TXc12Comments() {
    FByCell.Clear();
    DestroyAll(); // notes release their fonts before the authors go
}

TXc12Comment* TXc12Comments::NewNote() {
    if (FItems.size() == FItems.capacity()) FItems.reserve(FItems.size() * 2 + 16);
    void* at;
    // Places of deleted notes are used up before a block is opened.
    if (!FFree.empty()) {
        at = FFree.back();
        FFree.pop_back();
    } else {
        // FBlockUsed starts at kBlock, so the first note also opens a block.
        if (FBlockUsed == kBlock) {
            FBlocks.push_back(std::make_unique_for_overwrite<TBlock>());
            FBlockUsed = 0;
        }
        at = FBlocks.back()->Bytes + FBlockUsed++ * sizeof(TXc12Comment);
    }
    TXc12Comment* c = ::new (at) TXc12Comment(this);
    FItems.push_back(c); // room reserved above: does not throw
    return c;
}

void TXc12Comments::DestroyAll() {
    // The blocks are raw bytes and run no note destructors, so this must come before they are
    // freed.
    for (TXc12Comment* c : FItems) std::destroy_at(c);
    FItems.clear();
    FFree.clear();
    FBlocks.clear();
    FBlockUsed = kBlock;
}

void TXc12Comments::Index(TXc12Comment* c) {
    // A fresh number on each placement ranks a moved note behind those already at the cell, even
    // when it is set to the cell it was on.
    c->FPlaced = ++FPlacements;
    FByCell.Insert(c, c->FCol, c->FRow);
}

TXc12Comment* TXc12Comments::Add(int32_t col, int32_t row) {
    TXc12Comment* c = NewNote();
    c->FCol = c->FAnchorCol = col;
    c->FRow = c->FAnchorRow = row;
    Index(c);
    return c;
}

TXc12Comment* TXc12Comments::Add(int32_t col, int32_t row, bool& cellHeld) {
    TXc12Comment* c = NewNote();
    c->FCol = c->FAnchorCol = col;
    c->FRow = c->FAnchorRow = row;
    // Does the work of Index here because Index drops the result of Insert.
    c->FPlaced = ++FPlacements;
    cellHeld = FByCell.Insert(c, col, row);
    return c;
}

// The note is indexed at cell 0, 0 until it is moved, and its anchors stay unset at -1.
TXc12Comment* TXc12Comments::Add() {
    TXc12Comment* c = NewNote();
    Index(c);
    return c;
}

void TXc12Comments::Moved(TXc12Comment* c, int32_t oldCol, int32_t oldRow) {
    FByCell.Erase(c, oldCol, oldRow);
    Index(c);
}

TXc12Comment* TXc12Comments::Find(int32_t col, int32_t row) const {
    return FByCell.Find(col, row);
}

void TXc12Comments::Reserve(int32_t count) {
    // A negative count would turn into a huge size_t.
    if (count <= 0) return;
    FItems.reserve(size_t(count));
    FByCell.Reserve(size_t(count));
}

TXc12Comment* TXc12Comments::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)];
}

void TXc12Comments::Delete(int32_t index) {
    TXc12Comment* c = GetItems(index);
    FFree.push_back(c); // first: nothing after it throws
    // Needs the note's cell, so it runs before the note is destroyed.
    FByCell.Erase(c, c->FCol, c->FRow);
    FItems.erase(FItems.begin() + index);
    std::destroy_at(c); // its font runs are released
}

void TXc12Comments::Clear() {
    FByCell.Clear();
    DestroyAll();
    // Goes after the notes, which hold bare pointers to their authors.
    FAuthors.Clear();
}
