// Prints the cells of a loaded workbook in the reference script's "cells" form.
#pragma once

#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"

#include <charconv>
#include <map>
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

// The number format of a cell as the reference script names it: the file's
// own format code, or for a built-in id the reference's text of that id
// (builtins), "General" for a built-in id it has no text for.
inline std::string FormatKey(TXLSXWorkbook& wb, int32_t style, const std::map<int32_t, std::string>& builtins)
{
    TXc12XFs* xfs = wb.StyleSheet.GetXFs();
    if (style < 0 || style >= xfs->Count())
        return "?";
    TXc12NumberFormat* nf = xfs->GetItems(style)->GetNumFmt();
    if (!nf)
        return "General";
    if (nf->GetId() >= TXc12NumberFormats::BuiltInCount || nf->IsDefined())
        return nf->GetMask();
    auto it = builtins.find(nf->GetId());
    return it == builtins.end() ? "General" : it->second;
}

// One sheet: "ref \t kind \t value" per non-empty cell, row by row; with
// builtins, "\t format" is appended (see FormatKey).
inline std::string DumpSheet(TXLSXWorkbook& wb, TXLSXSheet& sh, const std::map<int32_t, std::string>* builtins = nullptr)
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
            out += FormatCellRef(c.CurrentCol(), c.CurrentRow()) + "\t" + kind + "\t" + EscText(text);
            if (builtins)
                out += "\t" + EscText(FormatKey(wb, c.GetStyle(l), *builtins));
            out += "\n";
        }
    } while (c.NextRow());
    return out;
}

} // namespace xlsxtest
