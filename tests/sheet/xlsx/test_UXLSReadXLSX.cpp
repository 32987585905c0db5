#include "sheet/xlsx/UXLSReadXLSX.h"

#include "sheet/xlsx/UXpgStream.h"

#include "core/ULocale.h"
#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

using xlsxtest::SplitLines;

// "kind \t value [\t format]": splits off the format ("" when absent).
std::string SplitFormat(std::string& value)
{
    size_t t1 = value.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : value.find('\t', t1 + 1);
    if (t2 == std::string::npos)
        return std::string();
    std::string fmt = value.substr(t2 + 1);
    value.resize(t2);
    return fmt;
}

// Compares one file's dump with the reference lines; returns the differences.
// With builtins, the reference lines carry each cell's number format too.
std::vector<std::string> Compare(const std::string& file, const std::string& expected, std::string* error,
                                 const std::map<int32_t, std::string>* builtins = nullptr)
{
    std::vector<std::string> diffs;
    xlsxtest::TLoaded wb;
    try {
        wb.LoadFile(file);
    } catch (const std::exception& e) {
        *error = e.what();
        return diffs;
    }
    // The container's parts: one worksheet per sheet entry (the workbook's
    // list is handed over to them), each registered with the file data.
    if (wb.Book.GetWorkbook()->Sheets.Count() != 0)
        diffs.push_back("the workbook part's sheet list was not handed over to the worksheets");
    std::map<std::string, TXc12DataWorksheet*> byName;
    for (int32_t k = 0; k < wb.SheetCount(); ++k) {
        TXc12DataWorksheet& ws = wb.GetSheet(k);
        byName[ws.Name] = &ws;
        if (ws.GetIndex() != k || ws.RId.empty())
            diffs.push_back("worksheet " + ws.Name + ": index or relationship id not set");
    }
    std::vector<std::string> exp = SplitLines(expected);
    size_t i = 0;
    if (!exp.empty() && exp[0].rfind("#book\t", 0) == 0) {
        const bool want1904 = exp[0].find("date1904=1") != std::string::npos;
        if (wb.Book.GetWorkbook()->WorkbookPr.Date1904 != want1904)
            diffs.push_back(std::string("date1904 want ") + (want1904 ? "1" : "0"));
        i = 1;
    }
    while (i < exp.size()) {
        if (exp[i].rfind("== ", 0) != 0) {
            ++i;
            continue;
        }
        std::string name = exp[i].substr(3);
        size_t blockStart = i;
        for (++i; i < exp.size() && exp[i].rfind("== ", 0) != 0; ++i) {
        }
        auto it = byName.find(name);
        if (it == byName.end()) {
            diffs.push_back("sheet " + name + " missing");
            continue;
        }
        const std::string dump = xlsxtest::DumpSheet(wb.Book, *it->second, builtins);
        {
            // Fast path: the same lines in the same order.
            std::string block;
            for (size_t k = blockStart; k < i; ++k)
                block += exp[k] + "\n";
            if (block == dump)
                continue;
        }
        std::map<std::string, std::string> want;
        for (size_t k = blockStart + 1; k < i; ++k) {
            size_t t = exp[k].find('\t');
            want[exp[k].substr(0, t)] = exp[k].substr(t + 1);
        }
        std::map<std::string, std::string> got;
        for (const auto& line : SplitLines(dump)) {
            size_t t = line.find('\t');
            if (t != std::string::npos)
                got[line.substr(0, t)] = line.substr(t + 1);
        }
        for (auto [ref, w] : want) {
            auto g = got.find(ref);
            std::string gv = g == got.end() ? "(none)" : g->second;
            std::string wantFmt = SplitFormat(w), gotFmt = SplitFormat(gv);
            bool same = gv == w;
            if (!same && g != got.end() && (w[0] == 'n' || w[0] == 'd') && gv[0] == 'n') {
                double a = std::strtod(w.c_str() + 2, nullptr), b = std::strtod(gv.c_str() + 2, nullptr);
                // Date values come back rounded to the millisecond.
                same = w[0] == 'n' ? a == b : std::fabs(a - b) * 86400000.0 <= 1.0;
            }
            if (!same)
                diffs.push_back(name + "!" + ref + " want [" + w + "] got [" + gv + "]");
            // "?": the reference could not name the format.
            if (builtins && g != got.end() && wantFmt != "?" && wantFmt != gotFmt)
                diffs.push_back(name + "!" + ref + " format want [" + wantFmt + "] got [" + gotFmt + "]");
        }
        for (const auto& [ref, g] : got)
            if (!want.count(ref))
                diffs.push_back(name + "!" + ref + " want (none) got [" + g + "]");
    }
    return diffs;
}

// Files where the reference differs for a known reason: (number of cells, why).
const std::map<std::string, std::pair<size_t, const char*>> kKnownDifferences = {
    {"misc/poi_integration_stress002.xlsx",
     {3, "openpyxl drops the values of cells covered by a merged range (B16, B53, B90 lie in A16:D16 and its "
         "copies); the file stores them and so do we"}},
};

TEST(XLSReadXLSX, CorpusValueParityWithOpenpyxl)
{
    SL2_REQUIRE_CORPUS();
    SetFormatSettings(TFormatSettings::EnUS());
    auto files = xlsxtest::CorpusXlsxFiles();
    std::string args = "cells";
    for (const auto& rel : files)
        args += " '" + sl2test::CorpusDir() + "/" + rel + "'";
    const std::string all = xlsxtest::Oracle(args);
    std::map<int32_t, std::string> builtins;
    for (const auto& line : SplitLines(xlsxtest::Oracle("builtins")))
        builtins[std::stoi(line)] = line.substr(line.find('\t') + 1);
    ASSERT_GT(builtins.size(), 20u);
    size_t compared = 0;
    for (const auto& rel : files) {
        std::string file = sl2test::CorpusDir() + "/" + rel;
        size_t at = all.find("#### " + file + "\n");
        ASSERT_NE(at, std::string::npos);
        at += 6 + file.size();
        size_t next = all.find("#### ", at);
        std::string expected = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
        if (expected.rfind("FAIL", 0) == 0) {
            // The reference cannot read it: no values to compare, but it loads.
            xlsxtest::TLoaded wb;
            EXPECT_NO_THROW(wb.LoadFile(file)) << rel;
            EXPECT_GT(wb.SheetCount(), 0) << rel;
            continue;
        }
        std::string error;
        auto diffs = Compare(file, expected, &error, &builtins);
        EXPECT_EQ(error, "") << rel;
        auto known = kKnownDifferences.find(rel);
        if (known != kKnownDifferences.end()) {
            EXPECT_EQ(diffs.size(), known->second.first) << rel << ": " << known->second.second;
            continue;
        }
        if (!diffs.empty()) {
            std::string msg;
            for (size_t k = 0; k < diffs.size() && k < 5; ++k)
                msg += "  " + diffs[k] + "\n";
            ADD_FAILURE() << rel << ": " << diffs.size() << " differences\n" << msg;
        }
        ++compared;
    }
    EXPECT_GT(compared, 140u);
}

} // namespace

namespace {

std::string Fixture(const char* name) { return std::string(SL2_TEST_DATA_DIR) + "/xlsx/" + name; }

// The same cells from three producers: shared strings, inline strings, and a
// LibreOffice round trip of the first.
TEST(XLSReadXLSX, ProducersAgree)
{
    const std::string common = "== Data\n"
                               "A1\ts\ttext\nB1\tn\t1.5\nC1\tn\t0.3\nD1\tb\t1\n"
                               "A2\td\t45351.520833333336\nB2\tn\t0.25\nC2\ts\tline1\\nline2 & <x>\nD2\tn\t3.0\n"
                               "A3\ts\ttab\\there _x000D_ literal\nA4\ts\tplain bold and red\nA5\tn\t3.0\n";
    const struct {
        const char* File;
        std::string Expected;
    } cases[] = {
        {"xw_shared.xlsx", common + "A6\tn\t0.0\n== Empty\n"},
        {"xw_inline.xlsx", common + "== Empty\n"},
        {"lo_roundtrip.xlsx", common + "A6\tn\t0.5\n== Empty\n"}, // LibreOffice recalculates the array
        {"opx_isodates.xlsx", "== Iso\nA1\td\t43832.12783564815\nA2\td\t1.0\nA3\ts\tx\nA4\tn\t42.0\n"},
        {"date1904.xlsx", "== S\nA1\td\t1.0\nB1\tn\t1.0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::string error;
        auto diffs = Compare(Fixture(c.File), c.Expected, &error);
        EXPECT_EQ(error, "");
        for (const auto& d : diffs)
            ADD_FAILURE() << d;
    }
}

// Enumeration values in other letter cases than the schema's read as the
// values they name: cell types, sheet states, a pattern type, a view type.
TEST(XLSReadXLSX, EnumerationsInAnyLetterCase)
{
    xlsxtest::TLoaded wb;
    wb.LoadFile(Fixture("anycase.xlsx"));
    ASSERT_EQ(wb.SheetCount(), 3);
    EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)),
              "== Cells\n"
              "A1\ts\talpha\nB1\tb\t1\nC1\ts\tbeta\nD1\tb\t0\nE1\ts\ttx\nF1\te\t#N/A\nG1\tn\t2.5\n"
              "H1\ts\tinline\nI1\tn\t45351.0\n");
    EXPECT_EQ(wb.GetSheet(0).State, XC12_SHEET_VISIBLE);
    EXPECT_EQ(wb.GetSheet(1).State, XC12_SHEET_VERYHIDDEN);
    EXPECT_EQ(wb.GetSheet(2).State, XC12_SHEET_HIDDEN);
    EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(1)), "== Deep\nA1\ts\tbeta\n");
    ASSERT_EQ(wb.GetSheet(0).SheetViews.Count(), 1);
    EXPECT_EQ(wb.GetSheet(0).SheetViews[0]->View, 2); // pageLayout
    EXPECT_EQ(wb.StyleSheet.GetFills()->GetItems(0)->GetPatternType(), efpNone);
    EXPECT_EQ(wb.StyleSheet.GetFills()->GetItems(1)->GetPatternType(), efpSolid);
    for (const auto& w : wb.Warnings)
        ADD_FAILURE() << "warning: " << w;
}

// The consolidation record keeps every flag of the file, startLabels too.
TEST(XLSReadXLSX, ConsolidationKeepsItsLabels)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items + "</Relationships>";
    };
    const struct {
        const char* Attrs;
        uint8_t Function, Start, Left, Top, Link;
    } cases[] = {
        {"", 8, 0, 0, 0, 0},
        {" function=\"Average\" startLabels=\"1\" leftLabels=\"true\" link=\"1\"", 0, 1, 1, 0, 1},
        {" startLabels=\"0\" topLabels=\"1\"", 8, 0, 0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Attrs);
        const std::string zip = xlsxtest::StoredPackage({
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
            {"xl/_rels/workbook.xml.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s.xml\"/>")},
            {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
            {"xl/s.xml", "<worksheet " + ns + "><sheetData/><dataConsolidate" + c.Attrs +
                             "><dataRefs count=\"1\"><dataRef ref=\"A1:B2\" sheet=\"S\"/></dataRefs></dataConsolidate></worksheet>"},
        });
        TXpgMemoryStream s = TXpgMemoryStream::View(zip);
        xlsxtest::TLoaded wb;
        wb.LoadStream(s);
        const TXc12DataConsolidate& d = wb.GetSheet(0).DataConsolidate;
        EXPECT_EQ(d.Function, c.Function);
        EXPECT_EQ(d.StartLabels, c.Start);
        EXPECT_EQ(d.LeftLabels, c.Left);
        EXPECT_EQ(d.TopLabels, c.Top);
        EXPECT_EQ(d.Link, c.Link);
        ASSERT_EQ(d.DataRefs.Count(), 1);
        EXPECT_EQ(d.DataRefs[0]->Sheet, "S");
        EXPECT_EQ(d.DataRefs[0]->Ref.Col2, 1);
    }
}

// Awkward but readable content: every value kept, each workaround reported.
TEST(XLSReadXLSX, RobustnessCases)
{
    xlsxtest::TLoaded wb;
    wb.LoadFile(Fixture("robust.xlsx"));
    ASSERT_EQ(wb.SheetCount(), 3);
    EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)),
              "== Cells\n"
              "A1\ts\tzero\nB1\ts\trunAs\nC1\ts\ta_x0041_b\n"                          // _x escapes, _x005F_ literal
              "A2\tn\t45351.5\nB2\tn\t1.0\nC2\ts\tnot a date\nD2\ts\t#SPILL!\nE2\ts\t#CALC!\nF2\te\t#N/A\n" // row without r
              "A5\tn\t3.25\nB5\ts\tinline\nC5\ts\tc\\rr\nD5\tb\t1\n"                    // inline runs joined
              "A6\tn\t2.0\nB6\tn\t10.0\nA7\tn\t3.0\nB7\tn\t12.0\n");                            // shared and array formulas
    EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(1)), "== Dialog\n");
    EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(2)), "== Last\nA1\tn\t1.0\n"); // mc:Fallback, not the x14 choice
    const char* warnings[] = {"number format 57", "shared string 7 is not in the table", "\"not a date\" does not parse",
                              "\"ZZZZ5\" is not a cell of the sheet", "dialogsheet part", "70 indexed colours"};
    for (const char* w : warnings) {
        bool found = false;
        for (const auto& got : wb.Warnings)
            found = found || got.find(w) != std::string::npos;
        EXPECT_TRUE(found) << "no warning with: " << w;
    }
    // Cells keep their style: B2 uses the built-in date format 14, A5 the
    // undefined 57, which fell back to General.
    TXLSCellMMU& cells = wb.Cells(0);
    TXLSCellLocator l;
    cells.LocateCell(1, 1, l);
    EXPECT_EQ(cells.GetStyle(l), 2);
    TXc12NumberFormats* nf = wb.StyleSheet.GetNumFmts();
    EXPECT_EQ(wb.StyleSheet.GetXFs()->GetItems(2)->GetNumFmt(), nf->Find(14));
    EXPECT_EQ(wb.StyleSheet.GetXFs()->GetItems(1)->GetNumFmt(), nf->GetItems(0));
    // One fill and no fonts: the file's fill replaced the first default, the
    // second default and the default font stay.
    EXPECT_EQ(wb.StyleSheet.GetFills()->Count(), 2);
    EXPECT_EQ(wb.StyleSheet.GetFills()->GetItems(0)->GetPatternType(), efpSolid);
    EXPECT_EQ(wb.StyleSheet.GetFills()->GetItems(1)->GetPatternType(), efpGray125);
    // The run font "Nowhere" is not in the style sheet: added, and the run points at it.
    ASSERT_TRUE(wb.SST.IsRichText(1));
    auto runs = wb.SST.GetFontRuns(1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].FirstChar, 2);
    EXPECT_EQ(runs[0].Font->GetName(), "Nowhere");
    EXPECT_TRUE(runs[0].Font->GetStyle() & FontStyleBit(xfsBold));
    // 70 indexed colours: the palette takes 66, the style sheet lists all.
    EXPECT_EQ(wb.StyleSheet.GetIndexedColors()->Count(), 70);
    EXPECT_EQ(Xc12IndexColorPalette[65], 0x414141u);
    const TXc12DefinedNames& names = wb.Book.GetWorkbook()->DefinedNames;
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names.GetItems(0)->Definition, "Cells!$A$1");
    EXPECT_EQ(names.GetItems(0)->LocalSheetId, 0);
}

using xlsxtest::PackageWithStyles;
using xlsxtest::StoredPackage;

// Each of the seven font flags lands on its own model bit, and val="0" or
// "false" switches it off.
TEST(XLSReadXLSX, FontFlagsHonourVal)
{
    const char* flags[] = {"b", "i", "strike", "outline", "shadow", "condense", "extend"};
    const TXc12FontStyle bits[] = {xfsBold, xfsItalic, xfsStrikeOut, xfsOutline, xfsShadow, xfsCondense, xfsExtend};
    for (int k = 0; k < 7; ++k) {
        SCOPED_TRACE(flags[k]);
        std::string f = flags[k];
        // Font 0: the flag alone; 1: val="1"; 2: val="0"; 3: val="false"; 4: every other flag, not this one.
        std::string others;
        for (int j = 0; j < 7; ++j)
            if (j != k)
                others += "<" + std::string(flags[j]) + "/>";
        std::string styles = "<fonts count=\"5\"><font><" + f + "/></font><font><" + f + " val=\"1\"/></font><font><" + f +
                             " val=\"0\"/></font><font><" + f + " val=\"false\"/></font><font>" + others + "</font></fonts>";
        std::string pkg = PackageWithStyles(styles);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        xlsxtest::TLoaded wb;
        wb.LoadStream(s);
        TXc12Fonts* fonts = wb.StyleSheet.GetFonts();
        ASSERT_GE(fonts->Count(), 5);
        const TXc12FontStyles bit = FontStyleBit(bits[k]);
        EXPECT_EQ(fonts->GetItems(0)->GetStyle(), bit);
        EXPECT_EQ(fonts->GetItems(1)->GetStyle(), bit);
        EXPECT_EQ(fonts->GetItems(2)->GetStyle(), 0);
        EXPECT_EQ(fonts->GetItems(3)->GetStyle(), 0);
        EXPECT_EQ(fonts->GetItems(4)->GetStyle(), TXc12FontStyles(0x7F & ~bit));
    }
}

// Cells inside an array formula's area are its children, cells outside stay
// plain, also when rows come out of order; a one-cell area covers nothing else.
TEST(XLSReadXLSX, ArrayFormulaAreas)
{
    const std::string rows = "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1\">1</f><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                             "<row r=\"2\"><c r=\"B2\"><f t=\"array\" ref=\"B2:C4\">X</f><v>3</v></c><c r=\"C2\"><v>4</v></c></row>"
                             "<row r=\"3\"><c r=\"B3\"><v>5</v></c><c r=\"D3\"><v>6</v></c></row>"
                             "<row r=\"6\"><c r=\"B6\"><v>7</v></c></row>"
                             "<row r=\"4\"><c r=\"C4\"><v>8</v></c><c r=\"D4\"><v>9</v></c></row>"
                             "<row r=\"7\"><c r=\"C7\"><v>10</v></c></row>";
    std::string pkg = PackageWithStyles("", rows);
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    xlsxtest::TLoaded wb;
    wb.LoadStream(s);
    TXLSCellMMU& cells = wb.Cells(0);
    const struct {
        const char* Ref;
        TXLSCellType Type;
    } cases[] = {{"A1", xctFloatFormula}, {"B1", xctFloat},        {"B2", xctFloatFormula}, {"C2", xctFloatFormula},
                 {"B3", xctFloatFormula}, {"D3", xctFloat},        {"B6", xctFloat},        {"C4", xctFloatFormula},
                 {"D4", xctFloat},        {"C7", xctFloat}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ref);
        int32_t col, row;
        ASSERT_TRUE(ParseCellRefIgnoreAbs(c.Ref, col, row));
        TXLSCellLocator l;
        cells.LocateCell(col, row, l);
        EXPECT_EQ(cells.CellType(l), c.Type);
    }
}

// A formula's cached ISO date becomes a serial; one that does not parse stays text.
TEST(XLSReadXLSX, IsoDateFormulaResults)
{
    std::string pkg = PackageWithStyles("", "<row r=\"1\"><c r=\"A1\" t=\"d\"><f>NOW()</f><v>2024-02-29T12:00:00</v></c>"
                                            "<c r=\"B1\" t=\"d\"><f>X()</f><v>soon</v></c></row>");
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    xlsxtest::TLoaded wb;
    wb.LoadStream(s);
    TXLSCellMMU& cells = wb.Cells(0);
    TXLSCellLocator l;
    cells.LocateCell(0, 0, l);
    ASSERT_EQ(cells.CellType(l), xctFloatFormula);
    EXPECT_EQ(cells.GetFormulaNumber(l), 45351.5);
    cells.LocateCell(1, 0, l);
    ASSERT_EQ(cells.CellType(l), xctStringFormula);
    EXPECT_EQ(cells.GetFormulaString(l), "soon");
    ASSERT_EQ(wb.Warnings.size(), 1u);
    EXPECT_NE(wb.Warnings[0].find("\"soon\" does not parse"), std::string::npos) << wb.Warnings[0];
}

// A t="s" index reaches the strings of the shared-strings part only: the
// texts of inline-string and t="str" cells (stored after them) are no shared
// strings, not on their own sheet and not on a later one. An index past the
// part's table leaves the cell empty, and the warning gives the table's size.
TEST(XLSReadXLSX, SharedStringIndexesReachOnlyTheFilesOwnTable)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [&](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    auto relation = [&](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
    };
    auto sheet = [&](const std::string& rows) { return "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"; };
    const std::string pkg = StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", rels(relation("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels", rels(relation("rId1", "worksheet", "s1.xml") + relation("rId2", "worksheet", "s2.xml") +
                                            relation("rId3", "sharedStrings", "ss.xml"))},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/>"
                            "<sheet name=\"Two\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/ss.xml", "<sst " + ns + " count=\"1\" uniqueCount=\"1\"><si><t>secret</t></si></sst>"},
        {"xl/s1.xml", sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>INLINE</t></is></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                            "<c r=\"C1\" t=\"str\"><v>STR</v></c><c r=\"D1\" t=\"s\"><v>2</v></c>"
                            "<c r=\"E1\" t=\"s\"><v>0</v></c></row>"
                            "<row r=\"2\"><c r=\"A2\" t=\"str\"><f>X()</f><v>FORMULA</v></c>"
                            "<c r=\"B2\" t=\"s\"><f>Y()</f><v>3</v></c></row>")},
        {"xl/s2.xml", sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>")},
    });
    for (bool direct : {true, false}) {
        SCOPED_TRACE(direct ? "rows read straight" : "rows read through the tree");
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        xlsxtest::TLoaded wb;
        wb.DirectRows = direct;
        wb.LoadStream(s);
        ASSERT_EQ(wb.SheetCount(), 2);
        EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(0)),
                  "== One\nA1\ts\tINLINE\nC1\ts\tSTR\nE1\ts\tsecret\nA2\ts\tFORMULA\nB2\ts\t3\n");
        EXPECT_EQ(xlsxtest::DumpSheet(wb.Book, wb.GetSheet(1)), "== Two\nB1\ts\tsecret\n");
        std::string all;
        for (const auto& w : wb.Warnings)
            all += w + "\n";
        EXPECT_EQ(all,
                  "Sheet \"One\", cell B1: shared string 1 is not in the table of 1 strings; the cell is left empty (part \"xl/s1.xml\")\n"
                  "Sheet \"One\", cell D1: shared string 2 is not in the table of 1 strings; the cell is left empty (part \"xl/s1.xml\")\n"
                  "Sheet \"One\", cell B2: the formula's result names shared string 3, which is not in the table of 1 strings; "
                  "it is kept as text (part \"xl/s1.xml\")\n"
                  "Sheet \"Two\", cell A1: shared string 1 is not in the table of 1 strings; the cell is left empty (part \"xl/s2.xml\")\n");
    }
}

// The indexed colours of one file do not leak into the next load.
TEST(XLSReadXLSX, PaletteResetOnEveryLoad)
{
    InitDefaultPalette();
    const auto defaults = Xc12IndexColorPalette;
    std::string colours;
    for (int i = 0; i < 66; ++i)
        colours += "<rgbColor rgb=\"FF0000AA\"/>";
    std::string pkg = PackageWithStyles("<colors><indexedColors>" + colours + "</indexedColors></colors>");
    {
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        xlsxtest::TLoaded wb;
        wb.LoadStream(s);
        EXPECT_EQ(Xc12IndexColorPalette[8], 0xAA0000u); // a colour reference: blue in the high byte
    }
    xlsxtest::TLoaded wb;
    wb.LoadFile(Fixture("xw_shared.xlsx"));
    EXPECT_EQ(Xc12IndexColorPalette, defaults);
}

// The workbook component clears its container and reloads: a damaged file
// fails with a message and leaves nothing behind; the next file loads.
TEST(XLSReadXLSX, FailedLoadLeavesContainerReusable)
{
    std::string good = XpgReadFile(Fixture("xw_shared.xlsx"));
    xlsxtest::TLoaded wb;
    // Cut inside the styles, inside a sheet, inside the first entry.
    for (size_t cut : {good.size() / 2, size_t(1200), size_t(100)}) {
        SCOPED_TRACE(cut);
        TXpgMemoryStream s(good.substr(0, cut));
        try {
            wb.LoadStream(s);
            ADD_FAILURE() << "a truncated package loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Error reading the xlsx package"), std::string::npos) << e.what();
        }
        // The container is empty again: no sheet, string, name or kept part.
        EXPECT_EQ(wb.SheetCount(), 0);
        EXPECT_EQ(wb.SST.Count(), 0);
        EXPECT_EQ(wb.Book.GetWorkbook()->DefinedNames.Count(), 0);
        EXPECT_EQ(wb.FileData.WorkbookParts().Count(), 0);
        EXPECT_FALSE(wb.Book.IsLoading());
        // The next file needs no Clear of its own: the reader clears first.
        TXpgMemoryStream ok(good);
        ASSERT_NO_THROW(wb.LoadStream(ok));
        EXPECT_EQ(wb.SheetCount(), 2);
        EXPECT_EQ(wb.Book.GetVersion(), xvExcel2007);
        EXPECT_FALSE(wb.Book.IsLoading());
    }
}

// Parts no step reads are listed in the file data by where they hang, without
// their bytes: the theme's bytes are damaged (a wrong CRC) and it is still
// listed, silently. Printer settings, app.xml and the calculation chain are
// dropped; a part of a sheet the workbook does not list is kept with the
// root parts and reported.
TEST(XLSReadXLSX, UnreadPartsListedWithoutTheirBytes)
{
    const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto rels = [&](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    auto r = [&](const char* id, const char* type, const char* target) {
        return "<Relationship Id=\"" + std::string(id) + "\" Type=\"" + rel + type + "\" Target=\"" + target + "\"/>";
    };
    const std::string theme = "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>";
    std::string pkg = StoredPackage({
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/theme/theme1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
         "</Types>"},
        {"_rels/.rels", rels(r("rId1", "officeDocument", "xl/workbook.xml") + r("rId2", "extended-properties", "docProps/app.xml") +
                             r("rId3", "customXml", "customXml/item1.xml"))},
        {"docProps/app.xml", "<Properties/>"},
        {"customXml/item1.xml", "<x/>"},
        {"xl/_rels/workbook.xml.rels", rels(r("rId1", "worksheet", "worksheets/sheet1.xml") + r("rId2", "theme", "theme/theme1.xml") +
                                            r("rId3", "calcChain", "calcChain.xml") + r("rId4", "worksheet", "worksheets/lost.xml"))},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/theme/theme1.xml", theme},
        {"xl/calcChain.xml", "<calcChain/>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>7</v></c></row></sheetData></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels",
         rels(r("rId1", "printerSettings", "../printerSettings/printerSettings1.bin") + r("rId2", "drawing", "../drawings/drawing1.xml") +
              r("rId3", "table", "../tables/table1.xml"))},
        {"xl/printerSettings/printerSettings1.bin", "PS"},
        {"xl/drawings/drawing1.xml", "<d/>"},
        {"xl/tables/table1.xml", "<t/>"},
        {"xl/worksheets/lost.xml", "<worksheet " + ns + "/>"},
        {"xl/worksheets/_rels/lost.xml.rels", rels(r("rId1", "drawing", "../drawings/drawing2.xml"))},
        {"xl/drawings/drawing2.xml", "<d/>"},
    });
    // Damage the theme's bytes after the CRC was taken: reading them would fail.
    size_t at = pkg.find(theme);
    ASSERT_NE(at, std::string::npos);
    pkg[at + theme.size() - 3] = 'X';

    auto targets = [](const TXLSSavedFileDataList& list) {
        std::vector<std::string> t;
        for (int32_t i = 0; i < list.Count(); ++i)
            t.push_back(list.GetItems(i).Target);
        return t;
    };
    using V = std::vector<std::string>;
    xlsxtest::TLoaded wb;
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        wb.LoadStream(s);
        const TXc12FileData& fd = wb.FileData;
        EXPECT_EQ(fd.GetPackage(), nullptr); // the reader's container is not left behind
        EXPECT_EQ(targets(fd.WorkbookParts()), (V{"xl/theme/theme1.xml", "xl/worksheets/lost.xml"}));
        EXPECT_EQ(fd.WorkbookParts().GetItems(0).ContentType, "application/vnd.openxmlformats-officedocument.theme+xml");
        EXPECT_EQ(fd.WorkbookParts().GetItems(0).RelType, rel + "theme");
        EXPECT_EQ(targets(fd.RootParts()), (V{"xl/drawings/drawing2.xml", "customXml/item1.xml"}));
        EXPECT_EQ(fd.RootParts().GetItems(1).ContentType, "application/xml"); // from the extension's default
        const TXLSSavedFileDataSheet* sheet = fd.SheetParts("rId1");
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(targets(sheet->Other), (V{"xl/drawings/drawing1.xml"}));
        EXPECT_EQ(targets(sheet->Tables), (V{"xl/tables/table1.xml"}));
        ASSERT_EQ(wb.Warnings.size(), 1u);
        EXPECT_NE(wb.Warnings[0].find("Unknown OPC sheet id \"rId4\""), std::string::npos) << wb.Warnings[0];
        // The model is cleared between loads: nothing is listed twice.
        wb.Clear();
        EXPECT_EQ(wb.FileData.WorkbookParts().Count(), 0);
        EXPECT_EQ(wb.FileData.SheetParts("rId1"), nullptr);
    }
}

// Every workbook of the robustness folder loads or fails with a message.
TEST(XLSReadXLSX, RobustnessCorpusLoadsOrFailsClearly)
{
    SL2_REQUIRE_CORPUS();
    size_t n = 0;
    for (const auto& e : std::filesystem::directory_iterator(sl2test::CorpusDir() + "/robustness")) {
        std::string name = e.path().filename().string();
        if (e.path().extension() != ".xlsx")
            continue;
        SCOPED_TRACE(name);
        ++n;
        // Encrypted packages come in a compound document; the message says so.
        const bool compound = XpgReadFile(e.path().string()).compare(0, 4, "\xD0\xCF\x11\xE0") == 0;
        xlsxtest::TLoaded wb;
        try {
            wb.LoadFile(e.path().string());
            EXPECT_FALSE(compound);
        } catch (const std::runtime_error& err) {
            EXPECT_GT(std::string(err.what()).size(), 20u) << err.what();
            if (compound)
                EXPECT_NE(std::string(err.what()).find("compound document"), std::string::npos) << err.what();
        }
    }
    EXPECT_GE(n, 15u);
}

} // namespace

namespace {

// Direct read: every cell reaches the read event with the value the cell store
// gets on a normal load, and nothing is stored. The package built here holds
// values that do not convert (a boolean "yes", numbers beyond the range of
// doubles, NaN, a formula's cached "maybe", a date before the date system's
// first day, an inline string without its text element) and a formula
// without a result: the store keeps the values as text with a warning and
// says the result is missing, and so must the event, never FALSE or 0
// without a word.
TEST(XLSReadXLSX, DirectReadDeliversTheStoredValues)
{
    xlsxtest::TTempDir tmp;
    const std::string odd = tmp.Path + "/odd_values.xlsx";
    {
        std::ofstream out(odd, std::ios::binary);
        out << xlsxtest::PackageWithStyles(
            "", "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>yes</v></c><c r=\"B1\"><v>1e400</v></c><c r=\"C1\"><v>INF</v></c>"
                "<c r=\"D1\" t=\"b\"><f>1=1</f><v>maybe</v></c><c r=\"E1\"><f>1/0</f><v>-1E+999</v></c>"
                "<c r=\"F1\" t=\"b\"><v>1</v></c><c r=\"G1\"><v>2.5</v></c><c r=\"H1\"><f>1+1</f></c>"
                "<c r=\"I1\"><v>NaN</v></c><c r=\"J1\" t=\"d\"><v>1899-12-31</v></c>"
                "<c r=\"K1\" t=\"inlineStr\"><v>no is</v></c></row>");
    }
    const std::string data = std::string(SL2_TEST_DATA_DIR) + "/xlsx/";
    for (const std::string& file : {data + "xw_shared.xlsx", data + "robust.xlsx", data + "lo_roundtrip.xlsx",
                                    data + "opx_isodates.xlsx", odd}) {
        SCOPED_TRACE(file);
        xlsxtest::TLoaded stored;
        stored.LoadFile(file);
        std::string want;
        for (int32_t i = 0; i < stored.SheetCount(); ++i)
            want += xlsxtest::DumpSheet(stored.Book, stored.GetSheet(i));

        xlsxtest::TLoaded direct;
        direct.Book.DirectRead = true;
        std::vector<std::string> bySheet(size_t(stored.SheetCount()));
        int events = 0;
        direct.Book.OnReadCell = [&](TXLSEventCell& ev) {
            ++events;
            ASSERT_GE(ev.SheetIndex, 0);
            ASSERT_LT(size_t(ev.SheetIndex), bySheet.size());
            EXPECT_EQ(ev.SheetName, stored.GetSheet(ev.SheetIndex).Name);
            std::string kind, text;
            switch (ev.CellType) {
            case xctFloat: case xctFloatFormula: kind = "n"; text = xlsxtest::NumText(ev.Number); break;
            case xctString: case xctStringFormula: kind = "s"; text = ev.Text; break;
            case xctBoolean: case xctBooleanFormula: kind = "b"; text = ev.Boolean ? "1" : "0"; break;
            case xctError: case xctErrorFormula: kind = "e"; text = Xc12CellErrorNames[ev.Error % 9]; break;
            default: ADD_FAILURE() << "event without a value"; return;
            }
            if (kind == "s" && text.empty())
                return;
            bySheet[size_t(ev.SheetIndex)] += FormatCellRef(ev.Col, ev.Row) + "\t" + kind + "\t" + xlsxtest::EscText(text) + "\n";
        };
        direct.LoadFile(file);
        std::string got;
        for (int32_t i = 0; i < direct.SheetCount(); ++i) {
            got += "== " + direct.GetSheet(i).Name + "\n" + bySheet[size_t(i)];
            TXLSCellMMU& cells = direct.Cells(i);
            EXPECT_FALSE(cells.BeginRows(0)) << "a cell was stored in direct read";
        }
        EXPECT_EQ(got, want);
        EXPECT_GT(events, 0);
        if (file == odd) {
            EXPECT_EQ(direct.Warnings, stored.Warnings);
            EXPECT_EQ(direct.Warnings.size(), 9u);
            EXPECT_EQ(got, "== S\nA1\ts\tyes\nB1\ts\t1e400\nC1\ts\tINF\nD1\ts\tmaybe\nE1\ts\t-1E+999\n"
                           "F1\tb\t1\nG1\tn\t2.5\nI1\ts\tNaN\nJ1\ts\t1899-12-31\nK1\ts\tno is\n");
        }
    }
}

} // namespace
