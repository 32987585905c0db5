/*
 * Resets a table's settings and searches a sheet's tables by name, by cell or by column name. The
 * searches are linear scans that cache nothing, so a renamed table is found under its new name at
 * once. When several entries match, the first in list order wins.
 */
#include "sheet/model/Xc12DataTable5.h"

#include "core/UStringUtil.h"

namespace {
// '' gives ', a single ' is dropped.
std::string Unquote(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\'') {
            // The size test comes first so that a closing apostrophe does not read past the end:
            // It''s gives It's, and 'Qty' gives Qty.
            if (i + 1 < s.size() && s[i + 1] == '\'') {
                out += '\'';
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out;
}
} // namespace

void TXc12Table::Reset() {
    HeaderRowCount = 1;
    InsertRow = InsertRowShift = false;
    TotalsRowCount = 0;
    TotalsRowShown = true;
    Published = false;
    TableType = 0;
    AutoFilter.Clear();
    SortState.Reset();
    Columns.Clear();
    StyleInfo = TXc12TableStyleInfo();
    ExtLst.clear();
}

int32_t TXc12Tables::Find(const std::string& name) const {
    std::string u = UpperCase(name);
    for (int32_t i = 0; i < Count(); ++i)
        if (UpperCase(GetItems(i)->Name) == u) return i;
    return -1;
}

int32_t TXc12Tables::IndexOfCell(int32_t col, int32_t row) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (GetItems(i)->ContainsCell(col, row)) return i;
    return -1;
}

// Only the searched name is unquoted; stored names are compared as they stand. The result does not
// tell which table matched.
int32_t TXc12Tables::FindColumn(const std::string& name) const {
    std::string u = UpperCase(Unquote(name));
    for (int32_t i = 0; i < Count(); ++i) {
        const TXc12TableColumns& cols = GetItems(i)->Columns;
        for (int32_t k = 0; k < cols.Count(); ++k)
            if (UpperCase(cols.GetItems(k)->Name) == u) return k;
    }
    return -1;
}
