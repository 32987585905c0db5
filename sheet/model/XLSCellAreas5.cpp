/*
 * Keeps lists of cell rectangles and edits them as blocks of cells are copied, moved, deleted or
 * clipped. All edges are inclusive and 0-based. The edits rest on a few helpers: IntersectAreas
 * finds the shared part, SplitArea gives what is left around a block, and Shifted moves a
 * rectangle. TCellAreas may cut an area into pieces and join neighbours, whereas TSolidCellAreas
 * keeps each area whole and raises or sets Failure where an edit would break one. The lists own
 * their areas, so a pointer handed out lives only until an edit removes that area.
 */
#include "sheet/model/XLSCellAreas5.h"

#include <algorithm>
#include <stdexcept>

#include "sheet/model/XLSUtils5.h"

namespace {

// Adds in 64 bits and clamps to half the int32_t range, so that a large offset can not overflow,
// nor a later step of one row or column. The result may lie off the sheet; callers clip or test it
// where that matters.
TXc12AreaRec Shifted(const TXc12AreaRec& a, int32_t colOffs, int32_t rowOffs) {
    auto add = [](int32_t v, int32_t d) {
        int64_t s = static_cast<int64_t>(v) + d;
        return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN / 2, INT32_MAX / 2));
    };
    return MakeAreaRec(add(a.Col1, colOffs), add(a.Row1, rowOffs), add(a.Col2, colOffs), add(a.Row2, rowOffs));
}

bool Inside(const TXc12AreaRec& inner, const TXc12AreaRec& outer) {
    return inner.Col1 >= outer.Col1 && inner.Col2 <= outer.Col2 && inner.Row1 >= outer.Row1 &&
           inner.Row2 <= outer.Row2;
}

bool InSheet(const TXc12AreaRec& a) { return IsValidArea(a.Col1, a.Row1, a.Col2, a.Row2); }

[[noreturn]] void MergedCellError() { throw std::runtime_error("Can not change part of a merged cell"); }

void Assign(TCellArea* area, const TXc12AreaRec& r) { area->SetArea(r.Col1, r.Row1, r.Col2, r.Row2); }

} // namespace

// Returns true when the areas share at least one cell. Columns and rows 0..2 against 2..4 share
// the single cell (2, 2). When it returns false, out has still been written, but with an inverted
// rectangle that must not be used.
bool IntersectAreas(const TXc12AreaRec& a, const TXc12AreaRec& b, TXc12AreaRec& out) {
    out = MakeAreaRec(std::max(a.Col1, b.Col1), std::max(a.Row1, b.Row1), std::min(a.Col2, b.Col2),
                      std::min(a.Row2, b.Row2));
    return out.Row2 >= out.Row1 && out.Col2 >= out.Col1;
}

bool ClipAreaToSheet(TXc12AreaRec& a) {
    // An area wholly off the sheet is refused before the clamping, which would otherwise turn its
    // edges round. It is left unchanged then.
    if (a.Col1 > XLS_MAXCOL || a.Row1 > XLS_MAXROW || a.Col2 < 0 || a.Row2 < 0) return false;
    a.Col1 = std::max(a.Col1, 0);
    a.Row1 = std::max(a.Row1, 0);
    a.Col2 = std::min(a.Col2, XLS_MAXCOL);
    a.Row2 = std::min(a.Row2, XLS_MAXROW);
    return true;
}

// Gives the parts of a outside b, none when b covers a; the two must overlap. The strips above and
// below take a's full width, those at the sides only the shared rows, so no pieces overlap. With a
// at columns and rows 0..4 and b at 1..2, the pieces are row 0, rows 3..4, then column 0 and
// columns 3..4 in rows 1..2.
std::vector<TXc12AreaRec> SplitArea(const TXc12AreaRec& a, const TXc12AreaRec& b) {
    std::vector<TXc12AreaRec> pieces;
    if (a.Row1 < b.Row1) pieces.push_back(MakeAreaRec(a.Col1, a.Row1, a.Col2, b.Row1 - 1));
    if (a.Row2 > b.Row2) pieces.push_back(MakeAreaRec(a.Col1, b.Row2 + 1, a.Col2, a.Row2));
    int32_t r1 = std::max(a.Row1, b.Row1), r2 = std::min(a.Row2, b.Row2);
    if (a.Col1 < b.Col1) pieces.push_back(MakeAreaRec(a.Col1, r1, b.Col1 - 1, r2));
    if (a.Col2 > b.Col2) pieces.push_back(MakeAreaRec(b.Col2 + 1, r1, a.Col2, r2));
    return pieces;
}

void TCellArea::SetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    SetCol1(col1);
    SetRow1(row1);
    SetCol2(col2);
    SetRow2(row2);
}

// ================================================================ TBaseCellAreas

TCellArea* TBaseCellAreas::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

// CreateArea makes the item, and the list owns it. The returned pointer stays good while the list
// grows, since only the owning pointers are moved, not the areas.
TCellArea* TBaseCellAreas::Add() {
    FItems.push_back(CreateArea());
    return FItems.back().get();
}

TCellArea* TBaseCellAreas::AddCell(int32_t col, int32_t row) { return AddArea(col, row, col, row); }

TCellArea* TBaseCellAreas::AddArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TCellArea* a = Add();
    a->SetArea(col1, row1, col2, row2);
    return a;
}

TCellArea* TBaseCellAreas::AddAreaRec(const TXc12AreaRec& r) { return AddArea(r.Col1, r.Row1, r.Col2, r.Row2); }

TCellArea* TBaseCellAreas::AddAreaText(std::string_view text) {
    int32_t c1, r1, c2, r2;
    if (text.size() > 1 && text.find(':', 1) != std::string_view::npos) {
        if (!ParseAreaRef(text, c1, r1, r2, c2)) return nullptr;
    } else {
        // A single cell may carry a sheet prefix, which is dropped: "Sheet1!B2" is read as "B2"
        // and becomes an area of one cell. Text that does not parse adds nothing.
        size_t bang = text.find('!');
        std::string_view cell = (bang != std::string_view::npos && bang > 0) ? text.substr(bang + 1) : text;
        if (!ParseCellRefIgnoreAbs(cell, c1, r1)) return nullptr;
        c2 = c1;
        r2 = r1;
    }
    return AddArea(c1, r1, c2, r2);
}

bool TBaseCellAreas::SetAreasText(std::string_view text) {
    // The old areas are gone even if the new text does not parse. A bad piece makes the result
    // false, but the pieces around it are still added.
    Clear();
    bool ok = true;
    size_t pos = 0;
    // The last piece ends at the text's size, which puts pos one past it and ends the loop. Empty
    // pieces, as from a doubled separator or an empty text, are skipped without counting as
    // errors.
    while (pos <= text.size()) {
        size_t end = text.find(Separator, pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view piece = text.substr(pos, end - pos);
        if (!piece.empty() && !AddAreaText(piece)) ok = false;
        pos = end + 1;
    }
    return ok;
}

std::string TBaseCellAreas::GetAreasText() const {
    std::string s;
    for (const auto& a : FItems) {
        if (!s.empty()) s += Separator;
        s += FormatCellRef(a->GetCol1(), a->GetRow1());
        // An area of one cell is written as a single reference, without a colon.
        if (a->GetCol1() != a->GetCol2() || a->GetRow1() != a->GetRow2())
            s += ":" + FormatCellRef(a->GetCol2(), a->GetRow2());
    }
    return s;
}

// Finds an area with exactly these edges, -1 when there is none; one that merely contains them
// does not match.
int32_t TBaseCellAreas::IndexOfArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    for (int32_t i = 0; i < Count(); ++i) {
        const TCellArea* a = FItems[static_cast<size_t>(i)].get();
        if (a->GetCol1() == col1 && a->GetRow1() == row1 && a->GetCol2() == col2 && a->GetRow2() == row2) return i;
    }
    return -1;
}

// Where areas overlap, the first in list order wins.
int32_t TBaseCellAreas::IndexOfCell(int32_t col, int32_t row) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (FItems[static_cast<size_t>(i)]->Contains(col, row)) return i;
    return -1;
}

bool TBaseCellAreas::Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    for (const auto& a : FItems)
        if (IntersectAreas(a->AsRec(), b, x)) return true;
    return false;
}

void TBaseCellAreas::Delete(int32_t index) {
    // Called only for its index check, ahead of the erase.
    GetItems(index);
    FItems.erase(FItems.begin() + index);
}

// ================================================================ TCellAreas

bool TCellAreas::Extend(const TXc12AreaRec& r) {
    // Tries to take r into an area already there, without adding an item. That works when the area
    // holds r, or when both have the same columns (or rows) and r overlaps or touches one end. An
    // area at rows 2..5 takes in rows 0..1 of the same columns and becomes 0..5. If r reaches past
    // both ends the area is not grown, and false leaves the work to the caller.
    for (auto& item : FItems) {
        TXc12AreaRec a = item->AsRec();
        if (Inside(r, a)) return true;
        if (a.Col1 == r.Col1 && a.Col2 == r.Col2) {
            if (r.Row2 >= a.Row1 - 1 && r.Row2 <= a.Row2) {
                item->SetRow1(std::min(a.Row1, r.Row1));
                return true;
            }
            if (r.Row1 >= a.Row1 && r.Row1 <= a.Row2 + 1) {
                item->SetRow2(std::max(a.Row2, r.Row2));
                return true;
            }
        } else if (a.Row1 == r.Row1 && a.Row2 == r.Row2) {
            if (r.Col2 >= a.Col1 - 1 && r.Col2 <= a.Col2) {
                item->SetCol1(std::min(a.Col1, r.Col1));
                return true;
            }
            if (r.Col1 >= a.Col1 && r.Col1 <= a.Col2 + 1) {
                item->SetCol2(std::max(a.Col2, r.Col2));
                return true;
            }
        }
    }
    return false;
}

void TCellAreas::PlaceTarget(TXc12AreaRec t) {
    // A target wholly off the sheet is dropped, one partly off is cut to it.
    if (!ClipAreaToSheet(t)) return;
    if (Extend(t)) return;
    // When no area could take the target in, its cells are first cut out of the areas there, so
    // that the new one overlaps none of them.
    DeleteCells(t.Col1, t.Row1, t.Col2, t.Row2);
    AddAreaRec(t);
}

void TCellAreas::DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    std::vector<std::unique_ptr<TCellArea>> kept;
    // Pieces are collected apart, because adding them at once would grow FItems while the loop
    // runs over it. They end up behind the untouched areas as new items, so a pointer to a cut
    // area is no longer valid.
    std::vector<TXc12AreaRec> pieces;
    for (auto& item : FItems) {
        TXc12AreaRec a = item->AsRec();
        if (IntersectAreas(a, b, x)) {
            for (const auto& p : SplitArea(a, b)) pieces.push_back(p);
        } else {
            kept.push_back(std::move(item));
        }
    }
    FItems = std::move(kept);
    for (const auto& p : pieces) AddAreaRec(p);
}

void TCellAreas::CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                           int32_t rowOffs) {
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    // All targets are worked out before the first is placed: PlaceTarget changes FItems, and a
    // fresh copy lying in the source block must not be copied again.
    std::vector<TXc12AreaRec> targets;
    for (const auto& item : FItems)
        if (IntersectAreas(item->AsRec(), b, x)) targets.push_back(Shifted(x, colOffs, rowOffs));
    for (const auto& t : targets) PlaceTarget(t);
}

void TCellAreas::MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                           int32_t rowOffs) {
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    // The loop walks a snapshot of pointers, since its steps erase and add items in FItems. A
    // pointer is looked up in the list before it is followed, as placing an earlier target may
    // have destroyed its area.
    std::vector<TCellArea*> originals;
    for (const auto& item : FItems) originals.push_back(item.get());
    for (TCellArea* area : originals) {
        auto it = std::find_if(FItems.begin(), FItems.end(), [&](const auto& p) { return p.get() == area; });
        if (it == FItems.end()) continue; // absorbed by an earlier step
        TXc12AreaRec a = area->AsRec();
        if (!IntersectAreas(a, b, x)) continue;
        // The remainder is taken and put back before the target is placed, so the target may
        // overlap its own source. With rows 0..3 and a block of rows 2..3 moved down by 1, rows
        // 0..1 stay and rows 3..4 are placed.
        std::vector<TXc12AreaRec> pieces = SplitArea(a, b);
        FItems.erase(it);
        for (const auto& p : pieces) AddAreaRec(p);
        PlaceTarget(Shifted(x, colOffs, rowOffs));
    }
}

// Cuts each area to its part within the block and drops those outside it. Returns the last area
// kept, or null when none is left.
TCellArea* TCellAreas::ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    std::vector<std::unique_ptr<TCellArea>> kept;
    for (auto& item : FItems) {
        if (IntersectAreas(item->AsRec(), b, x)) {
            Assign(item.get(), x);
            kept.push_back(std::move(item));
        }
    }
    FItems = std::move(kept);
    return FItems.empty() ? nullptr : FItems.back().get();
}

void TCellAreas::Move(int32_t colOffs, int32_t rowOffs) {
    std::vector<std::unique_ptr<TCellArea>> kept;
    for (auto& item : FItems) {
        TXc12AreaRec t = Shifted(item->AsRec(), colOffs, rowOffs);
        // What is pushed off the sheet is lost for good: columns 0..3 moved by -2 become 0..1, and
        // moving back by 2 gives 2..3.
        if (!ClipAreaToSheet(t)) continue;
        Assign(item.get(), t);
        kept.push_back(std::move(item));
    }
    FItems = std::move(kept);
}

// ================================================================ TSolidCellAreas

void TSolidCellAreas::CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                                int32_t rowOffs) {
    if (colOffs == 0 && rowOffs == 0) return;
    Failure = false;
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    std::vector<TXc12AreaRec> targets;
    for (const auto& item : FItems) {
        TXc12AreaRec a = item->AsRec();
        // Only an area wholly within the block is copied, and one whose target would leave the
        // sheet is skipped rather than clipped.
        if (!Inside(a, b)) continue;
        TXc12AreaRec t = Shifted(a, colOffs, rowOffs);
        if (InSheet(t)) targets.push_back(t);
    }
    // All targets are tested before any is added, so a clash sets Failure and leaves the list as
    // it was. The sources count too: rows 0..1 copied down by 1 clash with themselves at row 1.
    for (const auto& t : targets)
        for (const auto& item : FItems)
            if (IntersectAreas(item->AsRec(), t, x)) {
                Failure = true;
                return;
            }
    for (const auto& t : targets) AddAreaRec(t);
}

void TSolidCellAreas::DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TXc12AreaRec b = MakeAreaRec(col1, row1, col2, row2), x;
    for (size_t i = 0; i < FItems.size();) {
        TXc12AreaRec a = FItems[i]->AsRec();
        if (Inside(a, b)) {
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
            // The next item has moved into place i, so i must not advance.
            continue;
        }
        if (IntersectAreas(a, b, x)) {
            std::vector<TXc12AreaRec> pieces = SplitArea(a, b);
            // A cut area has to stay one rectangle. Columns 0..3 less a block over columns 2..5 of
            // all its rows leave columns 0..1; a block through the middle or at a corner leaves
            // several pieces and raises.
            if (pieces.size() != 1) MergedCellError();
            Assign(FItems[i].get(), pieces[0]);
        }
        ++i;
    }
}

// Unlike the one in TCellAreas, this joins instead of cutting: the areas that overlap the block
// are replaced by one new area spanning them and the block. A block at columns 1..3 of row 0 and
// an area at columns 0..1, rows 0..1 become columns 0..3, rows 0..1. The result is never null, as
// an area is added even when nothing overlaps.
TCellArea* TSolidCellAreas::ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TXc12AreaRec u = MakeAreaRec(col1, row1, col2, row2), x;
    std::vector<std::unique_ptr<TCellArea>> kept;
    for (auto& item : FItems) {
        TXc12AreaRec a = item->AsRec();
        if (IntersectAreas(a, MakeAreaRec(col1, row1, col2, row2), x)) {
            u.Col1 = std::min(u.Col1, a.Col1);
            u.Row1 = std::min(u.Row1, a.Row1);
            u.Col2 = std::max(u.Col2, a.Col2);
            u.Row2 = std::max(u.Row2, a.Row2);
        } else {
            kept.push_back(std::move(item));
        }
    }
    FItems = std::move(kept);
    return AddAreaRec(u);
}

void TSolidCellAreas::Move(int32_t, int32_t) { throw std::runtime_error("TSolidCellAreas.Move not implemented"); }

void TSolidCellAreas::MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs,
                                int32_t rowOffs) {
    // Corners are tested for all areas before any is changed. Only a corner strictly inside
    // raises: for an area at columns and rows 0..2 that is the cell (1, 1), while a corner on its
    // border passes.
    const int32_t corners[4][2] = {{col1, row1}, {col2, row1}, {col1, row2}, {col2, row2}};
    for (const auto& item : FItems) {
        TXc12AreaRec a = item->AsRec();
        for (const auto& c : corners)
            if (c[0] > a.Col1 && c[0] < a.Col2 && c[1] > a.Row1 && c[1] < a.Row2) MergedCellError();
    }
    auto within = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
    std::vector<std::unique_ptr<TCellArea>> kept;
    for (auto& item : FItems) {
        TXc12AreaRec a = item->AsRec(), n = a;
        // An edge moves only for an area whose other dimension lies in the
        // block: a block beside an area must not drag its rows or columns.
        const bool colsIn = a.Col1 >= col1 && a.Col2 <= col2;
        const bool rowsIn = a.Row1 >= row1 && a.Row2 <= row2;
        // Each edge is tested on its own against the old position in a, so an area can move or
        // stretch. For a block at columns 2..5 moved by 1 that spans the area's rows, columns 3..4
        // become 4..5, while columns 0..3 become 0..4.
        if (rowsIn && within(a.Col1, col1, col2)) n.Col1 = a.Col1 + colOffs;
        if (colsIn && within(a.Row1, row1, row2)) n.Row1 = a.Row1 + rowOffs;
        if (rowsIn && (within(a.Col2, col1, col2) || (a.Col2 == col1 + colOffs && col1 + colOffs <= col2)))
            n.Col2 = a.Col2 + colOffs;
        if (colsIn && (within(a.Row2, row1, row2) || (a.Row2 == row1 + rowOffs && row1 + rowOffs <= row2)))
            n.Row2 = a.Row2 + rowOffs;
        // An area whose edges have crossed is dropped: if columns 2..3 have only their right edge
        // in the block, a move by -2 would give 2..1.
        if (n.Col2 < n.Col1 || n.Row2 < n.Row1) continue;
        Assign(item.get(), n);
        kept.push_back(std::move(item));
    }
    FItems = std::move(kept);
}

// ================================================================ references

bool TCellRef::SetRef(std::string_view text) {
    // Parsed into locals first, so that a text that does not parse leaves Col and Row as they
    // were.
    int32_t c, r;
    if (!ParseCellRefIgnoreAbs(text, c, r)) return false;
    Col = c;
    Row = r;
    return true;
}

TCellRef* TCellRefs::Add(std::string_view text) {
    auto ref = std::make_unique<TCellRef>();
    // The reference joins the list only once it has parsed; otherwise it is freed here and the
    // caller gets null.
    if (!ref->SetRef(text)) return nullptr;
    FItems.push_back(std::move(ref));
    return FItems.back().get();
}

TCellRef* TCellRefs::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}
