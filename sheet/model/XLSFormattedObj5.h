// Formatting objects of the sheet access layer: each edits one cell format
// (XF) of the style sheet and writes it to its target (a cell, a row or a
// column) with ApplyXF.
#pragma once

#include <cstdint>

class TXc12DataStyleSheet;
class TXc12XF;
class TXLSCellMMU;

class TXLSFormattedObj {
public:
    // styleSheet: not owned.
    explicit TXLSFormattedObj(TXc12DataStyleSheet* styleSheet) : FStyleSheet(styleSheet) {}
    virtual ~TXLSFormattedObj() = default;

    TXc12DataStyleSheet* GetStyleSheet() const { return FStyleSheet; }
    // The cell format being edited (not owned); nullptr when none.
    TXc12XF* GetXF() const { return FXF; }
    void SetXF(TXc12XF* xf) { FXF = xf; }
    // Writes the edited cell format to the target.
    virtual void ApplyXF() {}

protected:
    // The position of the edited XF among the cell formats; raises when it is
    // not one of them or lies beyond what a cell can refer to.
    int32_t EditedXFIndex() const;

    TXc12DataStyleSheet* FStyleSheet;
    TXc12XF* FXF = nullptr;
};

// The formatted-cell placeholder each worksheet keeps.
class TXLSFormattedCell {};

// The formatting object of one cell.
class TXLSCell : public TXLSFormattedObj {
public:
    TXLSCell(TXc12DataStyleSheet* styleSheet, TXLSCellMMU* cells) : TXLSFormattedObj(styleSheet), FCells(cells) {}
    // Selects the cell; a position outside the sheet makes the reference invalid.
    void SetCell(int32_t col, int32_t row) {
        FCol = col;
        FRow = row;
    }
    int32_t GetCol() const { return FCol; }
    int32_t GetRow() const { return FRow; }
    bool IsValidRef() const;
    TXLSCellMMU* GetCells() const { return FCells; }
    // Stores the edited XF as the cell's style; an absent cell becomes a
    // blank cell with that style. Nothing without a valid reference or XF.
    void ApplyXF() override;

private:
    TXLSCellMMU* FCells;
    int32_t FCol = -1, FRow = -1;
};
