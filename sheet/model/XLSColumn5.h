// Columns of a worksheet for the access layer: one formatting object that is
// pointed at a column and writes its cell format into the worksheet's column
// records. Every column a record covers counts one use of the record's XF.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "sheet/model/XLSFormattedObj5.h"

struct TXc12Column;
class TXc12Columns;
class TXc12DataWorksheet;
class TXLSColumns;

// Width of a column record made for a formatted column, in characters.
constexpr double XLS_DEFAULT_COLUMN_WIDTH = 9.140625;

class TXLSColumn : public TXLSFormattedObj {
public:
    // Starts on column 0 with the first cell format (XF 0).
    TXLSColumn(TXLSColumns* owner, TXc12DataStyleSheet* styleSheet);
    TXLSColumns* GetOwner() const { return FOwner; }
    int32_t GetCol() const { return FCol; }
    // The column record covering the column; nullptr when none.
    TXc12Column* GetRecord() const { return FRecord; }
    // Points the object at a column and its record.
    void SetCol(int32_t col, TXc12Column* record) {
        FCol = col;
        FRecord = record;
    }
    // Gives the column a record of its own with the edited XF (a wider
    // record is split around it), then reports the change.
    void ApplyXF() override;

private:
    TXLSColumns* FOwner;
    int32_t FCol = 0;
    TXc12Column* FRecord = nullptr;
};

// Called after a column's format changed, with the first and last column of
// its record.
using TXLSColumnChangedEvent =
    std::function<void(TXc12DataWorksheet* worksheet, TXLSColumns* columns, int32_t col1, int32_t col2)>;

class TXLSColumns {
public:
    // Every argument is kept, not owned.
    TXLSColumns(TXc12Columns* columns, TXc12DataStyleSheet* styleSheet, TXc12DataWorksheet* worksheet = nullptr);
    // The one column object, pointed at a column and the record covering it.
    TXLSColumn* GetItems(int32_t col);
    TXLSColumn* operator[](int32_t col) { return GetItems(col); }
    // The first record covering a column; nullptr when none.
    TXc12Column* FindRecord(int32_t col) const;
    TXc12Columns* GetColumns() const { return FColumns; }
    TXc12DataStyleSheet* GetStyleSheet() const { return FStyleSheet; }
    void ColumnChanged(int32_t col1, int32_t col2) {
        if (OnColumnChanged) OnColumnChanged(FWorksheet, this, col1, col2);
    }

    TXLSColumnChangedEvent OnColumnChanged;

private:
    TXc12Columns* FColumns;
    std::unique_ptr<TXLSColumn> FColumn;
    TXc12DataStyleSheet* FStyleSheet;
    TXc12DataWorksheet* FWorksheet;
};
