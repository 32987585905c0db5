// Prints the cells of a loaded workbook in the reference script's "cells" form.
#pragma once

#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

namespace xlsxtest {

// A workbook container loaded by the xlsx reader, with the load's warnings.
struct TLoaded {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    TXc12DataStyleSheet& StyleSheet = *Book.GetStyleSheet();
    TXc12DataSST& SST = *Book.GetSST();
    TXc12FileData& FileData = *Book.GetFileData();
    std::vector<std::string> Warnings;
    bool DirectRows = true; // the reader's plain rows read straight from the bytes
    size_t DirectRowsRead = 0;

    void LoadFile(const std::string& file) { Run([&](TXLSReadXLSX& r) { r.LoadFromFile(file); }); }
    void LoadStream(TXpgStream& s) { Run([&](TXLSReadXLSX& r) { r.LoadFromStream(s); }); }
    void Clear()
    {
        Book.Clear();
        Warnings.clear();
    }
    int32_t SheetCount() { return Book.GetWorksheets()->Count(); }
    TXc12DataWorksheet& GetSheet(int32_t i) { return *Book.GetWorksheets()->GetItems(i); }
    TXLSCellMMU& Cells(int32_t i) { return *GetSheet(i).GetCells(); }

private:
    template <typename F> void Run(F load)
    {
        TXLSReadXLSX r(Book);
        r.DirectRows = DirectRows;
        try {
            load(r);
        } catch (...) {
            Warnings = r.Warnings;
            DirectRowsRead = r.DirectRowsRead;
            throw;
        }
        Warnings = r.Warnings;
        DirectRowsRead = r.DirectRowsRead;
    }
};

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
inline std::string FormatKey(TXc12Manager& wb, int32_t style, const std::map<int32_t, std::string>& builtins)
{
    TXc12XFs* xfs = wb.GetStyleSheet()->GetXFs();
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
// builtins, "\t format" is appended (see FormatKey), and the sheet's state
// and merged cells come first ("#state", "#merged" lines).
inline std::string DumpSheet(TXc12Manager& wb, TXc12DataWorksheet& sh, const std::map<int32_t, std::string>* builtins = nullptr)
{
    std::string out = "== " + sh.Name + "\n";
    if (builtins) {
        static const char* const states[] = {"visible", "hidden", "veryHidden"};
        out += std::string("#state\t") + (sh.State <= 2 ? states[sh.State] : "?") + "\n";
        std::vector<std::string> merged;
        for (int32_t i = 0; i < sh.MergedCells.Count(); ++i) {
            const TCellArea& a = *sh.MergedCells[i];
            std::string ref = FormatCellRef(a.GetCol1(), a.GetRow1());
            if (a.GetCol1() != a.GetCol2() || a.GetRow1() != a.GetRow2())
                ref += ":" + FormatCellRef(a.GetCol2(), a.GetRow2());
            merged.push_back(ref);
        }
        std::sort(merged.begin(), merged.end());
        if (!merged.empty()) {
            out += "#merged\t";
            for (size_t i = 0; i < merged.size(); ++i)
                out += (i ? " " : "") + merged[i];
            out += "\n";
        }
    }
    TXLSCellMMU& c = *sh.GetCells();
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
