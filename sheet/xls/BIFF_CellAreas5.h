// Lists of rectangular cell ranges on the BIFF side: the ranges of a data
// validation or a conditional format, a sheet's selection and its merged ranges,
// within the BIFF8 grid (columns 0 to 255, rows 0 to 65535), with the reshaping
// that copying, deleting, clipping and moving cells of a sheet asks of them.
//
// TCellAreas97 keeps areas that may overlap and reshapes them freely; the merged
// ranges (TSolidCellAreas97, TMergedCells) never overlap and refuse any change that
// would cut a range in parts, leaving the list unchanged when they refuse.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sheet/model/Xc12Utils5.h"

class TCellArea97 {
public:
    int32_t Id = 0;
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0; // 0-based, inclusive

    TXc12AreaRec AsAreaRec() const { return MakeAreaRec(Col1, Row1, Col2, Row2); }
};

class TBaseCellAreas97 {
public:
    TBaseCellAreas97() = default;
    virtual ~TBaseCellAreas97() = default;
    TBaseCellAreas97(const TBaseCellAreas97&) = delete;
    TBaseCellAreas97& operator=(const TBaseCellAreas97&) = delete;

    // A new area with the next id, all coordinates 0, appended. Areas are kept by
    // value: a pointer to one stays valid until the list next changes.
    TCellArea97* Add();
    // A BIFF8 cell range reference: four u16 words first row, last row, first
    // column, last column (8 bytes at ref).
    TCellArea97* AddRef8(const uint8_t* ref);
    TCellArea97* AddArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    // Empties target, then appends a copy (coordinates only, new ids) of every area
    // of source, in order.
    static void Assign(TBaseCellAreas97& target, const TBaseCellAreas97& source);
    // True when any area shares a cell with the block.
    bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;

    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TCellArea97* GetItems(int32_t index) { return &FItems.at(static_cast<size_t>(index)); }
    const TCellArea97* GetItems(int32_t index) const { return &FItems.at(static_cast<size_t>(index)); }
    TCellArea97* operator[](int32_t index) { return GetItems(index); }
    const TCellArea97* operator[](int32_t index) const { return GetItems(index); }
    void Reserve(size_t count) { FItems.reserve(count); }
    void Delete(int32_t index);
    virtual void Clear() { FItems.clear(); }

    // The cell-edit operations over the block (col1, row1, col2, row2).
    virtual void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow);
    virtual void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual void ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) = 0;
    virtual void Move(int32_t dCol, int32_t dRow) = 0;
    virtual void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) = 0;

protected:
    TCellArea97 NewArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

    std::vector<TCellArea97> FItems;
    int32_t FNextId = 0; // never decreases
};

// Areas that may overlap.
class TCellAreas97 : public TBaseCellAreas97 {
public:
    void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) override;
    void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    void ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    void Move(int32_t dCol, int32_t dRow) override;
    void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) override;

protected:
    // Widens an existing area that covers or borders the new one in a way that
    // keeps it rectangular; true when the new area needs no entry of its own.
    bool Join(const TCellArea97& area);
    // Adds an area copied to its place: joined into an existing one, or cut out of
    // all others and appended.
    void AddCopied(const TCellArea97& area);
};

// Areas that never overlap; a change that would cut one in parts is refused.
class TSolidCellAreas97 : public TBaseCellAreas97 {
public:
    void CopyCells(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) override {}
    // Raises "Can not change part of a merged cell" (nothing changed) when an area
    // would keep more than one piece.
    void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) override;
    void ClipCells(int32_t, int32_t, int32_t, int32_t) override {}
    // Raises "TSolidCellAreas.Move not implemented".
    void Move(int32_t dCol, int32_t dRow) override;
    // Raises "Can not change part of a merged cell" (nothing changed) when a corner
    // of the block lies strictly inside an area.
    void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) override;
};

// The merged ranges of a BIFF sheet.
class TMergedCells : public TSolidCellAreas97 {
public:
    // Every range meeting the block is copied whole, shifted, and appended when it
    // stays on the sheet.
    void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t dCol, int32_t dRow) override;
};

// The areas of a selection and its active cell: one area at (0, 0) after Clear.
class TSelectedAreas : public TCellAreas97 {
public:
    TSelectedAreas() { Clear(); }
    void Clear() override;
    // Keeps only the first area and makes it and the active cell (col, row).
    void SetActiveCell(int32_t col, int32_t row);
    int32_t ActiveCol = 0, ActiveRow = 0;
};

// The pieces (at most four) of an area outside a block it meets: the band above,
// the band below, then within the remaining rows the parts left and right.
std::vector<TCellArea97> AreaPiecesOutside(const TCellArea97& area, int32_t col1, int32_t row1, int32_t col2,
                                           int32_t row2);

// The cells taken by the merged areas of a sheet as they are read, to tell
// whether a new area meets one read before. Areas lie on the BIFF8 grid (columns
// 0 to 255, rows 0 to 65535). A segment tree over the rows holds per node the
// columns of the areas that cover its whole row range and of every area within
// it, as 256-bit masks; only the nodes an area touches exist, so a test and an
// addition cost some 30 nodes, whatever the number or size of the areas.
class TMergedAreaIndex {
public:
    // Whether the block shares a cell with an area added before.
    bool Meets(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const;
    void Add(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    void Clear() { FNodes.clear(); }

private:
    using TMask = std::array<uint64_t, 4>;
    struct TNode {
        TMask Cover{}; // columns of areas covering all rows of the node
        TMask Any{};   // columns of areas with a row in the node
    };
    static TMask Columns(int32_t col1, int32_t col2);
    bool Meets(uint32_t node, int32_t lo, int32_t hi, int32_t row1, int32_t row2, const TMask& cols) const;
    void Add(uint32_t node, int32_t lo, int32_t hi, int32_t row1, int32_t row2, const TMask& cols);
    std::unordered_map<uint32_t, TNode> FNodes; // heap numbering: root 1, children 2n and 2n + 1
};
