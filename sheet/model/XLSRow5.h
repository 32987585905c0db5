// Rows of a worksheet for the access layer: one formatting object that is
// pointed at a row and writes its cell format into the row header.
#pragma once

#include <cstdint>
#include <memory>

#include "sheet/model/XLSFormattedObj5.h"

class TXLSRows;

class TXLSRow : public TXLSFormattedObj {
public:
    // Starts on row 0 with the first cell format (XF 0).
    TXLSRow(TXLSRows* owner, TXc12DataStyleSheet* styleSheet);
    TXLSRows* GetOwner() const { return FOwner; }
    int32_t GetRow() const { return FRow; }
    void SetRow(int32_t row) { FRow = row; }
    // Stores the edited XF as the row's format (the row is created when
    // absent); the format it replaces gives back its use.
    void ApplyXF() override;
    // The cell format the row carries now (XF 0 when the row has no header
    // or no format); nullptr when the style sheet has no cell formats.
    TXc12XF* GetRowXF() const;

private:
    TXLSRows* FOwner;
    int32_t FRow = 0;
};

class TXLSRows {
public:
    // styleSheet and cells: not owned.
    TXLSRows(TXc12DataStyleSheet* styleSheet, TXLSCellMMU* cells);
    // The one row object, pointed at a row.
    TXLSRow* GetItems(int32_t row) {
        FRow->SetRow(row);
        return FRow.get();
    }
    TXLSRow* operator[](int32_t row) { return GetItems(row); }
    TXc12DataStyleSheet* GetStyleSheet() const { return FStyleSheet; }
    TXLSCellMMU* GetCells() const { return FCells; }

private:
    TXc12DataStyleSheet* FStyleSheet;
    std::unique_ptr<TXLSRow> FRow;
    TXLSCellMMU* FCells;
};
