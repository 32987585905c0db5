// The tables (list objects) of a sheet with their columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/Xc12DataAutofilter5.h"

struct TXc12TableFormula {
    bool Array = false;
    std::string Formula;
};

struct TXc12XmlColumnPr {
    int32_t MapId = 0;
    std::string XPath;
    bool Denormalized = false;
    uint8_t XmlDataType = 0;
};

// The format ids are held as text here, while Id and QueryTableFieldId are numbers.
struct TXc12TableColumn {
    int32_t Id = 0;
    std::string UniqueName, Name;
    uint8_t TotalsRowFunction = 0;
    std::string TotalsRowLabel;
    int32_t QueryTableFieldId = 0;
    std::string HeaderRowDxfId, DataDxfId, TotalsRowDxfId, HeaderRowCellStyle, DataCellStyle, TotalsRowCellStyle;
    TXc12TableFormula CalculatedColumnFormula, TotalsRowFormula;
    TXc12XmlColumnPr XmlColumnPr;
};
using TXc12TableColumns = TXc12RecordList<TXc12TableColumn>;

struct TXc12TableStyleInfo {
    std::string Name;
    bool ShowFirstColumn = false, ShowLastColumn = false, ShowRowStripes = false, ShowColumnStripes = false;
};

class TXc12Table {
public:
    // Reset runs after the member initialisers and overrides them, so a changed default has to be
    // changed in both places.
    TXc12Table() { Reset(); }
    void Reset();
    // Both corners are inclusive: with columns 1 to 3 and rows 2 to 5, cell (3, 5) is inside and
    // (4, 5) is not. Header and totals rows inside Ref count as well, and a Ref whose first column
    // or row exceeds its last contains no cell.
    bool ContainsCell(int32_t col, int32_t row) const {
        return col >= Ref.Col1 && col <= Ref.Col2 && row >= Ref.Row1 && row <= Ref.Row2;
    }
    int32_t Id = 0;
    std::string Name, DisplayName, Comment;
    TXc12AreaRec Ref;
    uint8_t TableType = 0;
    int32_t HeaderRowCount = 1;
    bool InsertRow = false, InsertRowShift = false;
    int32_t TotalsRowCount = 0;
    bool TotalsRowShown = true, Published = false;
    std::string HeaderRowDxfId, DataDxfId, TotalsRowDxfId, HeaderRowBorderDxfId, TableBorderDxfId,
        TotalsRowBorderDxfId, HeaderRowCellStyle, DataCellStyle, TotalsRowCellStyle;
    int32_t ConnectionId = 0;
    TXc12AutoFilter AutoFilter;
    TXc12SortState SortState;
    TXc12TableColumns Columns;
    TXc12TableStyleInfo StyleInfo;
    // Reset clears this text but leaves QueryTable alone.
    std::string ExtLst; // extension list, XML text
    std::string QueryTable; // the table's query-table part, XML text ("" when none)
};

class TXc12Tables : public TXc12RecordList<TXc12Table> {
public:
    // Case-insensitive; -1 when none.
    int32_t Find(const std::string& name) const;
    // Index of the first table whose Ref contains the cell, or -1; if ranges overlap, the earlier
    // table in the list hides the later one.
    int32_t IndexOfCell(int32_t col, int32_t row) const;
    // Index within its table of the first column named so (apostrophe
    // escapes removed, case-insensitive); -1 when none.
    int32_t FindColumn(const std::string& name) const;
};
