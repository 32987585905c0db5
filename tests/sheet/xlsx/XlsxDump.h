// Prints the cells of a loaded workbook in the reference script's "cells" form.
#pragma once

#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"

#include <charconv>
#include <string>

namespace xlsxtest {

inline std::string EscText(const std::string& s)
{
    std::string o;
    for (char c : s) {
        if (c == '\\') o += "\\\\";
        else if (c == '\n') o += "\\n";
        else if (c == '\r') o += "\\r";
        else if (c == '\t') o += "\\t";
        else o += c;
    }
    return o;
}

inline std::string NumText(double d)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, r.ptr);
    // Written like Python's repr: integral values keep a ".0".
    if (s.find_first_of(".eEn") == std::string::npos)
        s += ".0";
    return s;
}

// One sheet: "ref \t kind \t value" per non-empty cell, row by row.
inline std::string DumpSheet(TXLSXWorkbook& wb, TXLSXSheet& sh)
{
    std::string out = "== " + sh.Name + "\n";
    TXLSCellMMU& c = *sh.Cells;
    if (!c.BeginRows(0))
        return out;
    do {
        c.ResetColumn();
        while (c.NextCell()) {
            TXLSCellLocator l = c.CurrentCell();
            std::string kind, text;
            switch (c.CellType(l)) {
            case xctFloat: kind = "n"; text = NumText(c.GetNumber(l)); break;
            case xctFloatFormula: kind = "n"; text = NumText(c.GetFormulaNumber(l)); break;
            case xctString: kind = "s"; text = c.GetSSTText(l); break;
            case xctStringFormula: kind = "s"; text = c.GetFormulaString(l); break;
            case xctBoolean: kind = "b"; text = c.GetBoolean(l) ? "1" : "0"; break;
            case xctBooleanFormula: kind = "b"; text = c.GetFormulaBoolean(l) ? "1" : "0"; break;
            case xctError: kind = "e"; text = Xc12CellErrorNames[c.GetErrorCode(l) % 9]; break;
            case xctErrorFormula: kind = "e"; text = Xc12CellErrorNames[c.GetFormulaError(l) % 9]; break;
            default: continue;
            }
            if (kind == "s" && text.empty())
                continue;
            out += FormatCellRef(c.CurrentCol(), c.CurrentRow()) + "\t" + kind + "\t" + EscText(text) + "\n";
        }
    } while (c.NextRow());
    return out;
}

} // namespace xlsxtest
