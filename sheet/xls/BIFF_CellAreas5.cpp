/*
 * Keeps lists of cell rectangles and edits them as blocks of cells are copied, deleted, clipped or
 * moved. Bounds are inclusive on all four sides. Most edits test each area against the block, then
 * cut it with Intersection for the part inside and AreaPiecesOutside for the rest, and shift the
 * result with ShiftClip. TCellAreas97 may split an area into several, while TSolidCellAreas97
 * refuses an edit that would break one up. TMergedAreaIndex is separate from the lists: it answers
 * whether a block touches an area added to it, without walking them all.
 */
#include "sheet/xls/BIFF_CellAreas5.h"


#include <algorithm>
#include <utility>
#include <stdexcept>

namespace {

constexpr const char* kPartOfMerged = "Can not change part of a merged cell";

struct TBlock {
    int32_t Col1, Row1, Col2, Row2;
};

// The ranges share a cell when the larger start is not past the smaller end, in both directions.
// Columns 1 to 3 and 3 to 5 meet in column 3; 1 to 3 and 4 to 6 do not.
bool Meets(const TCellArea97& a, const TBlock& b)
{
    return std::max(a.Col1, b.Col1) <= std::min(a.Col2, b.Col2) &&
           std::max(a.Row1, b.Row1) <= std::min(a.Row2, b.Row2);
}

// Gives a proper area only when Meets holds; otherwise a start lies past its end. The Id of a is
// not carried over.
TCellArea97 Intersection(const TCellArea97& a, const TBlock& b)
{
    TCellArea97 r;
    r.Col1 = std::max(a.Col1, b.Col1);
    r.Row1 = std::max(a.Row1, b.Row1);
    r.Col2 = std::min(a.Col2, b.Col2);
    r.Row2 = std::min(a.Row2, b.Row2);
    return r;
}

bool Inside(const TCellArea97& a, const TBlock& b)
{
    return a.Col1 >= b.Col1 && a.Col2 <= b.Col2 && a.Row1 >= b.Row1 && a.Row2 <= b.Row2;
}

// Shifts by the deltas and clips to the sheet; false when nothing stays on it.
bool ShiftClip(TCellArea97& a, int32_t dCol, int32_t dRow)
{
    // Summed in 64 bits so that a large delta can't overflow.
    int64_t c1 = int64_t(a.Col1) + dCol, r1 = int64_t(a.Row1) + dRow;
    int64_t c2 = int64_t(a.Col2) + dCol, r2 = int64_t(a.Row2) + dRow;
    // Tested before a is written, so a false return leaves it unchanged. Columns 250 to 254
    // shifted by 3 become 253 to 257 and are clipped to 253 to 255; shifted by 6 they are gone.
    if (c1 > 255 || r1 > 65535 || c2 < 0 || r2 < 0)
        return false;
    a.Col1 = int32_t(std::max<int64_t>(c1, 0));
    a.Row1 = int32_t(std::max<int64_t>(r1, 0));
    a.Col2 = int32_t(std::min<int64_t>(c2, 255));
    a.Row2 = int32_t(std::min<int64_t>(r2, 65535));
    return true;
}

} // namespace

// Cuts the block out of a and returns the remaining zero to four rectangles, which don't overlap.
// The strips above and below take the full width, the side strips only the shared rows. For
// columns and rows 0 to 4 with a block at 1 to 2 both ways, that is row 0, rows 3 to 4, then
// column 0 and columns 3 to 4 in rows 1 to 2. The area must meet the block, or the strips come out
// wrong.
std::vector<TCellArea97> AreaPiecesOutside(const TCellArea97& a, int32_t col1, int32_t row1, int32_t col2,
                                           int32_t row2)
{
    std::vector<TCellArea97> out;
    auto piece = [&](int32_t c1, int32_t r1, int32_t c2, int32_t r2) {
        TCellArea97 p;
        p.Col1 = c1;
        p.Row1 = r1;
        p.Col2 = c2;
        p.Row2 = r2;
        out.push_back(p);
    };
    if (a.Row1 < row1)
        piece(a.Col1, a.Row1, a.Col2, row1 - 1);
    if (a.Row2 > row2)
        piece(a.Col1, row2 + 1, a.Col2, a.Row2);
    const int32_t r1 = std::max(a.Row1, row1), r2 = std::min(a.Row2, row2);
    if (a.Col1 < col1)
        piece(a.Col1, r1, col1 - 1, r2);
    if (a.Col2 > col2)
        piece(col2 + 1, r1, a.Col2, r2);
    return out;
}

// ---------------------------------------------------------------- base list

TCellArea97 TBaseCellAreas97::NewArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    TCellArea97 a;
    a.Id = FNextId++;
    a.Col1 = col1;
    a.Row1 = row1;
    a.Col2 = col2;
    a.Row2 = row2;
    return a;
}

TCellArea97* TBaseCellAreas97::Add()
{
    return AddArea(0, 0, 0, 0);
}

// The returned pointer refers into the list's own storage; a later add or removal can invalidate
// it.
TCellArea97* TBaseCellAreas97::AddArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    FItems.push_back(NewArea(col1, row1, col2, row2));
    return &FItems.back();
}

// The eight bytes are four little-endian words in the order first row, last row, first column,
// last column, which is why the indexes are reordered for AddArea.
TCellArea97* TBaseCellAreas97::AddRef8(const uint8_t* ref)
{
    auto w = [ref](int i) { return int32_t(ref[2 * i] | (ref[2 * i + 1] << 8)); };
    return AddArea(w(2), w(0), w(3), w(1));
}

void TBaseCellAreas97::Assign(TBaseCellAreas97& target, const TBaseCellAreas97& source)
{
    // Without this test, clearing the target would also empty the source.
    if (&target == &source)
        return;
    target.FItems.clear();
    target.FItems.reserve(source.FItems.size());
    // Goes through AddArea, so the copies get fresh ids from the target's counter.
    for (const TCellArea97& a : source.FItems)
        target.AddArea(a.Col1, a.Row1, a.Col2, a.Row2);
}

bool TBaseCellAreas97::Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const
{
    const TBlock b{col1, row1, col2, row2};
    for (const TCellArea97& a : FItems)
        if (Meets(a, b))
            return true;
    return false;
}

// The index must be within the list; it is not checked.
void TBaseCellAreas97::Delete(int32_t index)
{
    FItems.erase(FItems.begin() + index);
}

void TBaseCellAreas97::CopyCells(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}

// ---------------------------------------------------------------- overlapping areas

bool TCellAreas97::Join(const TCellArea97& n)
{
    // Coordinates as the file's unsigned 16-bit words.
    auto u = [](int32_t v) { return int32_t(uint16_t(v)); };
    const int32_t nc1 = u(n.Col1), nr1 = u(n.Row1), nc2 = u(n.Col2), nr2 = u(n.Row2);
    for (TCellArea97& a : FItems) {
        if (nc1 >= a.Col1 && nc2 <= a.Col2 && nr1 >= a.Row1 && nr2 <= a.Row2)
            return true;
        if (a.Col1 == nc1 && a.Col2 == nc2) {
            // The - 1 lets directly adjacent areas join: rows 2 to 4 joined to rows 5 to 8 give 2
            // to 8. The containment test above has already failed, so n starts above this area.
            if (nr2 >= a.Row1 - 1 && nr2 <= a.Row2) {
                a.Row1 = nr1;
                return true;
            }
            // The mirrored case below: rows 9 to 12 joined to rows 5 to 8 give 5 to 12.
            if (nr1 >= a.Row1 && nr1 <= a.Row2 + 1) {
                a.Row2 = nr2;
                return true;
            }
        }
        if (a.Row1 == nr1 && a.Row2 == nr2) {
            if (nc2 >= a.Col1 - 1 && nc2 <= a.Col2) {
                a.Col1 = nc1;
                return true;
            }
            if (nc1 >= a.Col1 && nc1 <= a.Col2 + 1) {
                a.Col2 = nc2;
                return true;
            }
        }
    }
    return false;
}

// When no area can absorb the copy, its cells are first cut out of the existing areas, so the new
// area doesn't overlap them.
void TCellAreas97::AddCopied(const TCellArea97& a)
{
    if (Join(a))
        return;
    DeleteCells(a.Col1, a.Row1, a.Col2, a.Row2);
    AddArea(a.Col1, a.Row1, a.Col2, a.Row2);
}

void TCellAreas97::CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow)
{
    const TBlock b{col1, row1, col2, row2};
    // Only the areas there before the copy take part: the copies are collected first.
    std::vector<TCellArea97> copies;
    for (const TCellArea97& a : FItems) {
        if (!Meets(a, b))
            continue;
        TCellArea97 c = Intersection(a, b);
        if (ShiftClip(c, dCol, dRow))
            copies.push_back(c);
    }
    for (const TCellArea97& c : copies)
        AddCopied(c);
}

// Areas that meet the block are replaced by their pieces, which get new ids and stand at the end
// of the list; untouched areas keep their id and relative order.
void TCellAreas97::DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    const TBlock b{col1, row1, col2, row2};
    // Kept areas close up in place; the pieces follow them.
    std::vector<TCellArea97> pieces;
    size_t kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i) {
        if (!Meets(FItems[i], b)) {
            FItems[kept++] = FItems[i];
            continue;
        }
        for (const TCellArea97& p : AreaPiecesOutside(FItems[i], col1, row1, col2, row2))
            pieces.push_back(p);
    }
    // Cuts off the leftover tail before the pieces are appended behind the kept areas.
    FItems.resize(kept);
    for (const TCellArea97& p : pieces)
        AddArea(p.Col1, p.Row1, p.Col2, p.Row2);
}

// The counterpart of DeleteCells: only what lies inside the block remains. An area can't split
// here, so it keeps its id and just its bounds shrink.
void TCellAreas97::ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    const TBlock b{col1, row1, col2, row2};
    size_t kept = 0;
    for (size_t k = 0; k < FItems.size(); ++k) {
        TCellArea97 a = FItems[k];
        if (!Meets(a, b))
            continue;
        const TCellArea97 i = Intersection(a, b);
        a.Col1 = i.Col1;
        a.Row1 = i.Row1;
        a.Col2 = i.Col2;
        a.Row2 = i.Row2;
        FItems[kept++] = a;
    }
    FItems.resize(kept);
}

void TCellAreas97::Move(int32_t dCol, int32_t dRow)
{
    size_t kept = 0;
    for (size_t k = 0; k < FItems.size(); ++k) {
        TCellArea97 a = FItems[k];
        // An area pushed wholly off the sheet is dropped; one partly off is clipped.
        if (ShiftClip(a, dCol, dRow))
            FItems[kept++] = a;
    }
    FItems.resize(kept);
}

// Splits each area that meets the block into the pieces that stay and the part that moves.
void TCellAreas97::MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow)
{
    const TBlock b{col1, row1, col2, row2};
    std::vector<TCellArea97> pieces, moved;
    size_t kept = 0;
    for (size_t k = 0; k < FItems.size(); ++k) {
        const TCellArea97 a = FItems[k];
        if (!Meets(a, b)) {
            FItems[kept++] = a;
            continue;
        }
        for (const TCellArea97& p : AreaPiecesOutside(a, col1, row1, col2, row2))
            pieces.push_back(p);
        TCellArea97 m = Intersection(a, b);
        if (ShiftClip(m, dCol, dRow))
            moved.push_back(m);
    }
    FItems.resize(kept);
    // The staying pieces go in before the moved parts, so that AddCopied can join or cut against
    // them. Moving columns 0 to 1 of a one-row area 0 to 4 by 3 leaves 2 to 4; the moved part 3 to
    // 4 lies inside that and adds nothing.
    for (const TCellArea97& p : pieces)
        AddArea(p.Col1, p.Row1, p.Col2, p.Row2);
    for (const TCellArea97& m : moved)
        AddCopied(m);
}

// ---------------------------------------------------------------- non-overlapping areas

void TSolidCellAreas97::DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    const TBlock b{col1, row1, col2, row2};
    // Every area is checked before any changes, so a refusal leaves the list as it was.
    std::vector<std::pair<size_t, TCellArea97>> cuts;
    std::vector<bool> drop(FItems.size(), false);
    for (size_t i = 0; i < FItems.size(); ++i) {
        const TCellArea97& a = FItems[i];
        if (!Meets(a, b))
            continue;
        if (Inside(a, b)) {
            drop[i] = true;
            continue;
        }
        std::vector<TCellArea97> pieces = AreaPiecesOutside(a, col1, row1, col2, row2);
        if (pieces.size() > 1)
            throw std::runtime_error(kPartOfMerged);
        // There is exactly one piece here: the area meets the block without lying inside it, so at
        // least one side sticks out.
        cuts.emplace_back(i, pieces.front());
    }
    // The stored indexes are positions in the uncompacted list, so the cuts are written before the
    // dropped areas are closed up.
    for (const auto& [i, p] : cuts) {
        FItems[i].Col1 = p.Col1;
        FItems[i].Row1 = p.Row1;
        FItems[i].Col2 = p.Col2;
        FItems[i].Row2 = p.Row2;
    }
    size_t kept = 0;
    for (size_t i = 0; i < FItems.size(); ++i)
        if (!drop[i])
            FItems[kept++] = FItems[i];
    FItems.resize(kept);
}

void TSolidCellAreas97::Move(int32_t, int32_t)
{
    throw std::runtime_error("TSolidCellAreas.Move not implemented");
}

void TSolidCellAreas97::MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow)
{
    auto strictlyInside = [](const TCellArea97& a, int32_t c, int32_t r) {
        return c > a.Col1 && c < a.Col2 && r > a.Row1 && r < a.Row2;
    };
    // All areas are tested before the first change, so a refusal leaves the list as it was. A
    // block corner on an area's border doesn't count as inside.
    for (const TCellArea97& a : FItems)
        if (strictlyInside(a, col1, row1) || strictlyInside(a, col2, row1) || strictlyInside(a, col1, row2) ||
            strictlyInside(a, col2, row2))
            throw std::runtime_error(kPartOfMerged);
    auto inCols = [&](int32_t c) { return c >= col1 && c <= col2; };
    auto inRows = [&](int32_t r) { return r >= row1 && r <= row2; };
    size_t kept = 0;
    for (size_t k = 0; k < FItems.size(); ++k) {
        TCellArea97 a = FItems[k];
        const int32_t c1 = a.Col1, c2 = a.Col2, r1 = a.Row1, r2 = a.Row2;
        if (inCols(c1))
            a.Col1 += dCol;
        if (inCols(c2))
            a.Col2 += dCol;
        if (inRows(r1))
            a.Row1 += dRow;
        if (inRows(r2))
            a.Row2 += dRow;
        if (a.Col2 >= a.Col1 && a.Row2 >= a.Row1)
            FItems[kept++] = a;
    }
    FItems.resize(kept);
}

// Unlike the overlapping lists, this copies the whole area even if only part of it meets the
// block: columns 1 to 3 with a block on column 3 and a shift of 10 give 11 to 13.
void TMergedCells::CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow)
{
    const TBlock b{col1, row1, col2, row2};
    // The count is fixed beforehand so that copies appended in the loop are not copied again.
    const size_t n = FItems.size();
    for (size_t i = 0; i < n; ++i) {
        if (!Meets(FItems[i], b))
            continue;
        // A copy by value, because AddArea may move the list's storage.
        TCellArea97 c = FItems[i];
        if (ShiftClip(c, dCol, dRow))
            AddArea(c.Col1, c.Row1, c.Col2, c.Row2);
    }
}

// ---------------------------------------------------------------- selection

void TSelectedAreas::Clear()
{
    TCellAreas97::Clear();
    AddArea(0, 0, 0, 0);
    ActiveCol = ActiveRow = 0;
}

void TSelectedAreas::SetActiveCell(int32_t col, int32_t row)
{
    TCellAreas97::Clear();
    AddArea(col, row, col, row);
    ActiveCol = col;
    ActiveRow = row;
}

// ---------------------------------------------------------------- merged-area index

namespace {

constexpr int32_t kLastGridRow = 0xFFFF;

bool AnyCommon(const std::array<uint64_t, 4>& a, const std::array<uint64_t, 4>& b)
{
    return ((a[0] & b[0]) | (a[1] & b[1]) | (a[2] & b[2]) | (a[3] & b[3])) != 0;
}

void Merge(std::array<uint64_t, 4>& into, const std::array<uint64_t, 4>& from)
{
    for (size_t k = 0; k < 4; ++k)
        into[k] |= from[k];
}

} // namespace

// Builds a 256-bit set with one bit per column, 64 to a word: column 70 is bit 6 of word 1.
// Columns outside 0 to 255 are cut off, and a range wholly outside gives an empty set that meets
// nothing.
TMergedAreaIndex::TMask TMergedAreaIndex::Columns(int32_t col1, int32_t col2)
{
    TMask m{};
    col1 = std::max(col1, 0);
    col2 = std::min(col2, 255);
    for (int32_t c = col1; c <= col2; ++c)
        m[static_cast<size_t>(c >> 6)] |= uint64_t(1) << (c & 63);
    return m;
}

bool TMergedAreaIndex::Meets(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const
{
    row1 = std::max(row1, 0);
    row2 = std::min(row2, kLastGridRow);
    if (row1 > row2 || col1 > col2 || FNodes.empty())
        return false;
    return Meets(1, 0, kLastGridRow, row1, row2, Columns(col1, col2));
}

// Walks a binary tree of row ranges: node 1 covers all rows, and nodes 2n and 2n + 1 cover the
// halves of node n. The asked rows must overlap lo to hi, which the callers ensure.
bool TMergedAreaIndex::Meets(uint32_t node, int32_t lo, int32_t hi, int32_t row1, int32_t row2,
                             const TMask& cols) const
{
    auto it = FNodes.find(node);
    if (it == FNodes.end())
        return false; // nothing was added within these rows
    // An area in Cover spans all rows of this node, so a shared column is enough for a hit. This
    // must be tested before going down, because Add creates no nodes below a covered one for that
    // area.
    if (AnyCommon(it->second.Cover, cols))
        return true;
    // All rows of the node are asked for, so an area anywhere within them counts, and Any settles
    // it without going down. A single-row node always ends here at the latest.
    if (row1 <= lo && hi <= row2)
        return AnyCommon(it->second.Any, cols);
    const int32_t mid = lo + (hi - lo) / 2;
    return (row1 <= mid && Meets(2 * node, lo, mid, row1, row2, cols)) ||
           (row2 > mid && Meets(2 * node + 1, mid + 1, hi, row1, row2, cols));
}

void TMergedAreaIndex::Add(int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    row1 = std::max(row1, 0);
    row2 = std::min(row2, kLastGridRow);
    if (row1 > row2 || col1 > col2)
        return;
    Add(1, 0, kLastGridRow, row1, row2, Columns(col1, col2));
}

// Records the columns in Any on every node passed, and in Cover where the area spans the whole
// node. Rows 0 to 32767 end at node 2; a later question about row 10 goes from the root to node 2
// and finds the columns in its Cover, while one about row 40000 looks for node 3 and finds none.
void TMergedAreaIndex::Add(uint32_t node, int32_t lo, int32_t hi, int32_t row1, int32_t row2, const TMask& cols)
{
    // Creates the node with empty sets if it isn't there yet, so the tree holds only ranges that
    // some area touches.
    TNode& n = FNodes[node];
    Merge(n.Any, cols);
    if (row1 <= lo && hi <= row2) {
        Merge(n.Cover, cols);
        return;
    }
    const int32_t mid = lo + (hi - lo) / 2;
    if (row1 <= mid)
        Add(2 * node, lo, mid, row1, row2, cols);
    if (row2 > mid)
        Add(2 * node + 1, mid + 1, hi, row1, row2, cols);
}
