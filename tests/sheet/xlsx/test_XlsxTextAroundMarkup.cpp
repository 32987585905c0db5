// The texts of an xlsx read whole around what sits inside them: a comment, a
// processing instruction or an element the reader leaves out (a foreign one)
// joins the text before it to the text after it, as an XML reader reads the
// element's text, in every part kind that holds texts. Also the reader's word
// on what it changes or cannot read: the cell it names, and a sheet's reason
// in the error that finds no sheet.
#include "app/UWorkbookReaders.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "sheet/model/ULoadWarnings.h"
#include "sheet/model/XLSSheetData5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXLSZipArchive.h"
#include "sheet/xlsx/UXpgStream.h"

#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "XlsxTestUtil.h"
#include "support/ZipBuilder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using xlsxtest::Rel;
using xlsxtest::Rels;

// A one-sheet workbook (sheet "S") with the given sheet data, shared strings,
// style sheet and notes (each left out when empty).
std::string Book(const std::string& sheetData, const std::string& sst = "", const std::string& styles = "",
                 const std::string& comments = "", const std::string& sheetName = "S", const std::string& sheetTail = "")
{
    const std::string ns = xlsxtest::SmlNamespaces();
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                                            (sst.empty() ? "" : Rel("rId2", "sharedStrings", "sharedStrings.xml")) +
                                            (styles.empty() ? "" : Rel("rId3", "styles", "styles.xml")))},
        {"xl/workbook.xml",
         "<workbook " + ns + "><sheets><sheet name=\"" + sheetName + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData>" + sheetTail + "</worksheet>"},
    };
    if (!sst.empty())
        parts.push_back({"xl/sharedStrings.xml", "<sst " + ns + ">" + sst + "</sst>"});
    if (!styles.empty())
        parts.push_back({"xl/styles.xml", "<styleSheet " + ns + ">" + styles + "</styleSheet>"});
    if (!comments.empty()) {
        parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", Rels(Rel("rId1", "comments", "../comments1.xml"))});
        parts.push_back({"xl/comments1.xml", "<comments " + ns + "><authors><author>a</author></authors><commentList>" +
                                                 comments + "</commentList></comments>"});
    }
    return xlsxtest::StoredPackage(parts);
}

// The three things that may sit inside a text, each with its expected reading.
struct TInside {
    const char* Name;
    const char* Markup;
};
const TInside kInside[] = {
    {"comment", "<!-- checked -->"},
    {"processing instruction", "<?check x?>"},
    {"foreign element", "<x:b xmlns:x=\"urn:other\">dropped</x:b>"},
};

std::string Cell(xlsxtest::TLoaded& l, const std::string& ref)
{
    const std::string dump = xlsxtest::DumpSheet(l.Book, l.GetSheet(0));
    for (const std::string& line : xlsxtest::SplitLines(dump))
        if (line.rfind(ref + "\t", 0) == 0)
            return line.substr(ref.size() + 1);
    return "(none)";
}

// The text cell (col, row) of sheet 0 shows.
std::string Shown(xlsxtest::TLoaded& l, int32_t col, int32_t row)
{
    TXLSWorkbook wb;
    wb.BuildSheets(std::shared_ptr<TXc12Manager>(std::shared_ptr<void>(), &l.Book)); // not owned
    std::string text;
    wb.GetItems(0)->GetAsFmtString(col, row, text);
    return text;
}

} // namespace

// Worksheet values, inline texts, formulas' texts and results, shared strings
// (plain and in runs), notes (plain and in runs) and a style sheet with the
// markup between its elements: each text reads whole. A foreign element is
// told (the cell's text or value differs from what a reader that knew it would
// show), a comment or an instruction is not.
TEST(XlsxTextAroundMarkup, EveryPartKindReadsItsTextsWhole)
{
    for (const TInside& in : kInside) {
        SCOPED_TRACE(in.Name);
        const std::string m = in.Markup;
        const std::string data =
            "<row r=\"1\"><c r=\"A1\"><v>12" + m + "34</v></c>"
            "<c r=\"B1\" t=\"inlineStr\"><is><t>Smith" + m + ", John</t></is></c>"
            "<c r=\"C1\" t=\"inlineStr\"><is><t>" + m + "abc</t></is></c>"
            "<c r=\"D1\" t=\"s\"><v>0</v></c><c r=\"E1\" t=\"s\"><v>1</v></c>"
            "<c r=\"F1\" t=\"str\"><f>\"a\"&amp;" + m + "\"b\"</f><v>a" + m + "b</v></c>"
            "<c r=\"G1\" s=\"1\"><v>0.5</v></c></row>";
        const std::string sst = "<si><t>ab" + m + "cd</t></si><si><r><t>x" + m + "y</t></r><r><rPr><b/></rPr><t>z</t></r></si>";
        const std::string styles = "<numFmts count=\"1\">" + m + "<numFmt numFmtId=\"164\" formatCode=\"0.0%\"/>" + m +
                                   "</numFmts><fonts count=\"1\"><font>" + m + "<sz val=\"11\"/></font></fonts>"
                                   "<cellXfs count=\"2\"><xf numFmtId=\"0\"/>" + m + "<xf numFmtId=\"164\"/></cellXfs>";
        const std::string notes = "<comment ref=\"A1\" authorId=\"0\"><text><t>no" + m + "te</t></text></comment>"
                                  "<comment ref=\"B1\" authorId=\"0\"><text><r><t>ru" + m + "n</t></r></text></comment>";
        const std::string pkg = Book(data, sst, styles, notes);
        for (bool direct : {true, false}) {
            SCOPED_TRACE(direct ? "direct rows" : "tree only");
            xlsxtest::TLoaded l;
            l.DirectRows = direct;
            TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
            ASSERT_NO_THROW(l.LoadStream(s));
            EXPECT_EQ(Cell(l, "A1"), "n\t1234.0");
            EXPECT_EQ(Cell(l, "B1"), "s\tSmith, John");
            EXPECT_EQ(Cell(l, "C1"), "s\tabc");
            EXPECT_EQ(Cell(l, "D1"), "s\tabcd");
            EXPECT_EQ(Cell(l, "E1"), "s\txyz");
            EXPECT_EQ(Cell(l, "F1"), "s\tab");
            EXPECT_EQ(Shown(l, 6, 0), "50.0%"); // the style sheet's format
            TXc12DataWorksheet& sh = l.GetSheet(0);
            ASSERT_EQ(sh.Comments.Count(), 2);
            EXPECT_EQ(sh.Comments.Find(0, 0)->Text, "note");
            EXPECT_EQ(sh.Comments.Find(1, 0)->Text, "run");
            std::string all;
            for (const std::string& w : l.Warnings)
                all += w + "\n";
            if (in.Markup[1] == 'x') {
                // Told, with the cell of the first one.
                EXPECT_NE(all.find("(the first: <x:b> in the namespace \"urn:other\" in cell A1"), std::string::npos) << all;
            } else {
                EXPECT_EQ(all, "");
            }
        }
    }
}

// A text of 60 KiB after a child reads whole, read at once or in pieces.
TEST(XlsxTextAroundMarkup, LongTextAfterAChild)
{
    const std::string tail(60000, 'q');
    const std::string pkg = Book("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a<!--c-->b<y:z xmlns:y=\"u\"/>" + tail +
                                 "</t></is></c></row>");
    xlsxtest::TLoaded l;
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    ASSERT_NO_THROW(l.LoadStream(s));
    EXPECT_EQ(Cell(l, "A1"), "s\tab" + tail);
}

// A formula of text type without its stored value has no result: it is told,
// naming its cell, as a formula of another type without one is; an empty
// <v> is an empty text, and says nothing.
TEST(XlsxTextAroundMarkup, TextFormulaWithoutItsValueIsTold)
{
    const struct {
        const char* Name;
        const char* Row;
        const char* Warning; // empty: none
    } cases[] = {
        {"t=str without v", "<c r=\"B2\" t=\"str\"><f>\"a\"</f></c>", "1 formula cell (B2) without a stored result"},
        {"number without v", "<c r=\"B2\"><f>1+1</f></c>", "1 formula cell (B2) without a stored result"},
        {"t=str with an empty v", "<c r=\"B2\" t=\"str\"><f>\"\"</f><v></v></c>", ""},
        {"t=str with <v/>", "<c r=\"B2\" t=\"str\"><f>\"\"</f><v/></c>", ""},
        {"t=str with its value", "<c r=\"B2\" t=\"str\"><f>\"a\"</f><v>a</v></c>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pkg = Book(std::string("<row r=\"2\">") + c.Row + "</row>");
        xlsxtest::TLoaded l;
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        ASSERT_NO_THROW(l.LoadStream(s));
        std::string all;
        for (const std::string& w : l.Warnings)
            all += w + "\n";
        if (!*c.Warning) {
            EXPECT_EQ(all, "");
            continue;
        }
        ASSERT_EQ(l.Warnings.size(), 1u) << all;
        EXPECT_NE(l.Warnings[0].find(c.Warning), std::string::npos) << all;
        const TLoadWarning w = ClassifyLoadWarning(l.Warnings[0]);
        EXPECT_TRUE(w.Lossy) << all;
        EXPECT_EQ(w.Sheet, "S");
    }
}

// An element left out inside the first cell of a row, whose cell has no r,
// is told at that cell of that row, not of row 0.
TEST(XlsxTextAroundMarkup, LeftOutElementNamesItsRealCell)
{
    const struct {
        const char* Name;
        const char* Data;
        const char* Where;
    } cases[] = {
        {"first cell of row 5", "<row r=\"5\"><c><v>1</v><x:b xmlns:x=\"u\"/></c></row>", "in cell A5,"},
        {"after a row of four cells", "<row r=\"1\"><c/><c/><c/><c/></row><row r=\"5\"><c><v>1<x:b xmlns:x=\"u\"/></v></c></row>",
         "in cell A5,"},
        {"first cell of a row without r", "<row r=\"2\"><c r=\"C2\"><v>1</v></c></row><row><c><v>1</v><x:b xmlns:x=\"u\"/></c></row>",
         "in cell A3,"},
        {"inside the second cell", "<row r=\"5\"><c><v>1</v></c><c><v>2</v><x:b xmlns:x=\"u\"/></c></row>", "in cell B5,"},
        {"inside the row", "<row r=\"5\"><x:b xmlns:x=\"u\"><x:q/></x:b><c><v>2</v></c></row>", "in row 5,"},
    };
    for (const auto& c : cases) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (direct ? "" : " (tree only)"));
            xlsxtest::TLoaded l;
            l.DirectRows = direct;
            const std::string pkg = Book(c.Data);
            TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
            ASSERT_NO_THROW(l.LoadStream(s));
            ASSERT_EQ(l.Warnings.size(), 1u) << ::testing::PrintToString(l.Warnings);
            EXPECT_NE(l.Warnings[0].find(c.Where), std::string::npos) << l.Warnings[0];
        }
    }
}

// A sheet that cannot be read, or that the workbook names through a
// relationship it lacks, is missing for a reason: the error that finds no
// sheet (and so the run's log) holds it.
TEST(XlsxTextAroundMarkup, MissingSheetSaysWhy)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    auto pkg = [&](const std::string& sheets, const std::string& worksheet, const std::string& second = "") {
        return xlsxtest::StoredPackage({
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/_rels/workbook.xml.rels",
             Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "worksheet", "worksheets/sheet2.xml"))},
            {"xl/workbook.xml", "<workbook " + ns + "><sheets>" + sheets + "</sheets></workbook>"},
            {"xl/worksheets/sheet1.xml", worksheet},
            {"xl/worksheets/sheet2.xml", second.empty() ? worksheet : second},
        });
    };
    const std::string good = "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
    // The same package with the workbook part given whole.
    auto withWorkbook = [&](const std::string& workbook) {
        return xlsxtest::StoredPackage({
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/_rels/workbook.xml.rels", Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml"))},
            {"xl/workbook.xml", workbook},
            {"xl/worksheets/sheet1.xml", good},
        });
    };
    const std::string misspelt = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/mian\"><sheetData>"
                                 "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
    const struct {
        const char* Name;
        std::string Package;
        const char* Sheet;
        const char* Error; // the start of the message
        const char* Why;   // in it
    } cases[] = {
        {"the only sheet in a misspelt namespace, asked by name", pkg("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", misspelt),
         "S", "No sheet in ", "is no SpreadsheetML worksheet"},
        {"the only sheet in a misspelt namespace, the first asked", pkg("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", misspelt),
         "", "No sheet in ", "is no SpreadsheetML worksheet"},
        {"a second sheet in a misspelt namespace",
         pkg("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Bad\" sheetId=\"2\" r:id=\"rId2\"/>", good, misspelt),
         "bad", "No Sheet \"bad\" in ", "Sheet \"Bad\": the part's document element <worksheet> in the namespace"},
        {"r:id naming no relationship",
         pkg("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Other\" sheetId=\"2\" r:id=\"rId9\"/>", good),
         "Other", "No Sheet \"Other\" in ", "names the relationship \"rId9\", which the workbook does not have"},
        // The workbook part lists the sheets: one that is no workbook lists none.
        {"an empty workbook part", withWorkbook(""), "S", "No sheet in ", "The workbook part holds no XML element"},
        {"a workbook part of a declaration and a comment", withWorkbook("<?xml version=\"1.0\"?>\r\n<!-- x -->"), "",
         "No sheet in ", "The workbook part holds no XML element"},
        {"the workbook in a misspelt namespace",
         withWorkbook("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/mian\"><sheets><sheet "
                      "name=\"S\" sheetId=\"1\"/></sheets></workbook>"),
         "S", "No sheet in ", "The workbook part's document element <workbook> in the namespace"},
        {"a foreign document element", withWorkbook("<book/>"), "S", "No sheet in ",
         "The workbook part's document element <book> is no SpreadsheetML workbook"},
    };
    RegisterWorkbookReaders();
    const std::string dir = ::testing::TempDir();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = dir + "/sl2_missing_sheet.xlsx";
        std::ofstream(file, std::ios::binary) << c.Package;
        TAdaptiveExcelReader r;
        r.SetFileName(file);
        r.SetSheetName(c.Sheet);
        try {
            r.Open();
            FAIL() << "no error";
        } catch (const std::exception& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(c.Error + file + ": ", 0), 0u) << what;
            EXPECT_NE(what.find(c.Why), std::string::npos) << what;
        }
    }
    // A sheet that is only not there says nothing more.
    const std::string file = dir + "/sl2_missing_sheet.xlsx";
    std::ofstream(file, std::ios::binary) << pkg("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>", good);
    TAdaptiveExcelReader r;
    r.SetFileName(file);
    r.SetSheetName("Nope");
    try {
        r.Open();
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), "No Sheet \"Nope\" in " + file);
    }
}

// A part's document element is never passed over as markup compatibility
// lets a reader pass over other elements of a namespace the part calls
// ignorable: a worksheet, string table or workbook part without its own
// element has lost what it holds, and says so.
TEST(XlsxTextAroundMarkup, ADocumentElementOfAnIgnorableNamespaceIsTold)
{
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string ignorable = "xmlns:x=\"urn:x\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                                  "mc:Ignorable=\"x\"";
    const std::string sheet = "<worksheet " + ns + "><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
                              "<c r=\"B1\"><v>2</v></c></row></sheetData></worksheet>";
    auto pkg = [&](const std::string& workbook, const std::string& worksheet, const std::string& sst) {
        return xlsxtest::StoredPackage({
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", Rels(Rel("rId1", "officeDocument", "xl/workbook.xml"))},
            {"xl/_rels/workbook.xml.rels",
             Rels(Rel("rId1", "worksheet", "worksheets/sheet1.xml") + Rel("rId2", "sharedStrings", "sharedStrings.xml"))},
            {"xl/workbook.xml", workbook},
            {"xl/worksheets/sheet1.xml", worksheet},
            {"xl/sharedStrings.xml", sst},
        });
    };
    const std::string workbook = "<workbook " + ns + "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string sst = "<sst " + ns + "><si><t>a</t></si></sst>";
    const struct {
        const char* Name;
        std::string Package;
        const char* Told;
    } cases[] = {
        {"worksheet", pkg(workbook, "<x:worksheet " + ignorable + "><x:sheetData/></x:worksheet>", sst),
         "Sheet \"S\": the part's document element <x:worksheet> in the namespace \"urn:x\" is no SpreadsheetML worksheet"},
        {"string table", pkg(workbook, sheet, "<x:sst " + ignorable + "><x:si><x:t>a</x:t></x:si></x:sst>"),
         "The shared strings part's document element <x:sst> in the namespace \"urn:x\" is no SpreadsheetML string table"},
        {"workbook", pkg("<x:workbook " + ignorable + "/>", sheet, sst),
         "The workbook part's document element <x:workbook> in the namespace \"urn:x\" is no SpreadsheetML workbook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        xlsxtest::TLoaded l;
        TXpgMemoryStream s = TXpgMemoryStream::View(c.Package);
        ASSERT_NO_THROW(l.LoadStream(s));
        ASSERT_FALSE(l.Warnings.empty());
        EXPECT_EQ(l.Warnings[0].rfind(c.Told, 0), 0u) << ::testing::PrintToString(l.Warnings);
    }
}

// What the reader changes in a shared string (an element it leaves out inside
// it, a string item it leaves out whole, a lone surrogate half) is told at
// the cells that show the string, with their sheet, as a loss; a string no
// cell shows is told once, as nothing the import loses. A comment or an
// instruction inside a string changes nothing and says nothing.
TEST(XlsxTextAroundMarkup, AChangedSharedStringIsToldAtItsCells)
{
    const std::string foreign = "<x:b xmlns:x=\"urn:other\">dropped</x:b>";
    const std::string sst = "<si><t>ok</t></si><si><t>ab" + foreign + "cd</t></si><si xmlns=\"urn:o\"><t>gone</t></si>"
                            "<si><t>s_xD800_</t></si><si><t>e" + foreign + "_xDC00_</t></si><si><t>c<!--c--><?p?>d</t></si>";
    auto cells = [](const std::vector<std::pair<const char*, int>>& refs) {
        std::string rows;
        for (const auto& [ref, index] : refs)
            rows += std::string("<row r=\"") + (ref + 1) + "\"><c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(index) +
                    "</v></c></row>";
        return rows;
    };
    const struct {
        const char* Name;
        std::string Data;
        std::vector<std::string> Told; // each warning's start, in order; the last a piece of it
        bool Lossy;
        const char* Cell;
    } cases[] = {
        {"an element left out, one cell", cells({{"B2", 1}}),
         {"Sheet \"S\", cell B2: shared string 1, which the cell shows, lost an element that the reader does not know "
          "as SpreadsheetML, left out with what it holds (<x:b> in the namespace \"urn:other\", line 1, offset "},
         true, "B2"},
        {"four cells, the first three named", cells({{"B2", 1}, {"A3", 0}, {"C3", 1}, {"D4", 2}, {"E5", 1}}),
         {"Sheet \"S\", cell B2: shared string 1, which the cell shows, lost an element",
          "; 4 cells of the sheet show such strings (first B2, C3, D4) (part \"xl/sharedStrings.xml\")"},
         true, "B2"},
        {"a string item left out whole", cells({{"A7", 2}}),
         {"Sheet \"S\", cell A7: shared string 2, which the cell shows, is an item that the reader does not know as "
          "SpreadsheetML (<si> in the namespace \"urn:o\", line 1, offset ",
          "), left out with what it holds: it reads as an empty text (part \"xl/sharedStrings.xml\")"},
         true, "A7"},
        {"a lone surrogate half", cells({{"C1", 3}}),
         {"Sheet \"S\", cell C1: shared string 3, which the cell shows, holds a lone UTF-16 surrogate half (_xD800_ to "
          "_xDFFF_ without its pair), which no text can hold: read as U+FFFD in \"s\xEF\xBF\xBD\" (part "
          "\"xl/sharedStrings.xml\")"},
         true, "C1"},
        {"both in one string", cells({{"C1", 4}}),
         {"Sheet \"S\", cell C1: shared string 4, which the cell shows, lost an element",
          "); it also holds a lone UTF-16 surrogate half"},
         true, "C1"},
        {"no cell shows it", cells({{"A1", 0}, {"A2", 5}}),
         {"The shared strings: 4 strings that no cell shows are not read as the file holds them (the first: shared "
          "string 1, which lost an element that the reader does not know as SpreadsheetML, left out with what it holds "
          "(<x:b> in the namespace \"urn:other\", line 1, offset ",
          ") (part \"xl/sharedStrings.xml\")"},
         false, ""},
    };
    for (const auto& c : cases) {
        for (bool direct : {true, false}) {
            SCOPED_TRACE(std::string(c.Name) + (direct ? "" : " (tree only)"));
            const std::string pkg = Book(c.Data, sst);
            xlsxtest::TLoaded l;
            l.DirectRows = direct;
            TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
            ASSERT_NO_THROW(l.LoadStream(s));
            std::string all;
            for (const std::string& w : l.Warnings)
                all += w + "\n";
            // The strings no cell shows are told after the sheets.
            const size_t want = std::string(c.Name) == "no cell shows it" ? 1u : 2u;
            ASSERT_EQ(l.Warnings.size(), want) << all;
            const std::string& w = l.Warnings[0];
            EXPECT_EQ(w.rfind(c.Told.front(), 0), 0u) << all;
            EXPECT_NE(w.find(c.Told.back()), std::string::npos) << all;
            const TLoadWarning t = ClassifyLoadWarning(w);
            EXPECT_EQ(t.Lossy, c.Lossy) << w;
            EXPECT_EQ(t.Cell, c.Cell) << w;
            EXPECT_EQ(t.Sheet, c.Lossy ? "S" : "") << w;
            if (want == 2) {
                EXPECT_EQ(l.Warnings[1].rfind("The shared strings: ", 0), 0u) << all;
                EXPECT_FALSE(ClassifyLoadWarning(l.Warnings[1]).Lossy) << all;
            }
        }
    }
}

namespace {

std::string AllWarnings(const xlsxtest::TLoaded& l)
{
    std::string all;
    for (const std::string& w : l.Warnings)
        all += w + "\n";
    return all;
}

// The warning that holds `piece`, empty when none does.
std::string WarningWith(const xlsxtest::TLoaded& l, const std::string& piece)
{
    for (const std::string& w : l.Warnings)
        if (w.find(piece) != std::string::npos)
            return w;
    return {};
}

const std::string kFffd = "\xEF\xBF\xBD";

// The stored package's parts deflated: its parts are then read in pieces, as
// the entries of most workbooks are, not scanned in place.
std::string Deflated(const std::string& stored)
{
    TXpgMemoryStream in = TXpgMemoryStream::View(stored);
    TXLSZipArchive zip;
    zip.OpenRead(in);
    std::vector<ziptest::TEntry> entries;
    for (int i = 0; i < zip.GetCount(); ++i)
        entries.push_back({zip.GetItems(i).GetFileName(), zip.GetItems(i).Extract()});
    return ziptest::BuildZip(entries);
}

} // namespace

// Bytes that are no UTF-8 reach no value as they stand: each maximal part of
// a character reads as U+FFFD, in every part kind, and the warning names the
// cell (or the part) and counts as a loss where an imported cell shows it.
TEST(XlsxTextAroundMarkup, BytesThatAreNoUtf8ReadAsReplacementCharacters)
{
    const struct {
        const char* Name;
        std::string Bytes;
        int Replaced; // U+FFFD characters they read as
    } kBad[] = {
        {"0xFF", "\xFF", 1},
        {"overlong C0 AF", "\xC0\xAF", 2},
        {"surrogate ED A0 80", "\xED\xA0\x80", 3},
        {"past U+10FFFF F4 90 80 80", "\xF4\x90\x80\x80", 4},
        {"cut E2 82", "\xE2\x82", 1},
    };
    for (const auto& bad : kBad) {
        SCOPED_TRACE(bad.Name);
        const std::string t = "b" + bad.Bytes + "c";
        std::string want = "b";
        for (int i = 0; i < bad.Replaced; ++i)
            want += kFffd;
        want += "c";
        const std::string data = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                                 "<c r=\"C1\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>"
                                 "<c r=\"D1\" t=\"str\"><f>\"x\"</f><v>" + t + "</v></c>"
                                 "<c r=\"E1\"><v>1</v></c></row>";
        const std::string sst = "<si><t>" + t + "</t></si><si><r><rPr><b/></rPr><t>" + t + "</t></r></si><si><t>" + t + "</t></si>";
        const std::string styles = "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0 &quot;" + t +
                                   "&quot;\"/></numFmts><cellXfs count=\"1\"><xf numFmtId=\"0\"/></cellXfs>";
        const std::string notes = "<comment ref=\"A1\" authorId=\"0\"><text><t>" + t + "</t></text></comment>";
        const std::string tail = "<headerFooter><oddHeader>" + t + "</oddHeader></headerFooter>";
        const std::string pkg = Book(data, sst, styles, notes, "S" + bad.Bytes, tail);
        const std::string sheet = "S" + want.substr(1, want.size() - 2);
        const std::string deflatedPkg = Deflated(pkg);
        for (int form = 0; form < 4; ++form) {
            const bool direct = form & 1, deflated = form & 2;
            SCOPED_TRACE(std::string(direct ? "direct rows" : "tree only") + (deflated ? ", deflated" : ", stored"));
            xlsxtest::TLoaded l;
            l.DirectRows = direct;
            TXpgMemoryStream s = TXpgMemoryStream::View(deflated ? deflatedPkg : pkg);
            ASSERT_NO_THROW(l.LoadStream(s));
            const std::string all = AllWarnings(l);
            for (const char* ref : {"A1", "B1", "C1", "D1"})
                EXPECT_EQ(Cell(l, ref), "s\t" + want) << ref;
            EXPECT_EQ(l.GetSheet(0).Name, sheet);
            EXPECT_EQ(l.GetSheet(0).Comments.Find(0, 0)->Text, want);
            const std::string n = bad.Replaced == 1 ? "a sequence of bytes that is no UTF-8"
                                                    : std::to_string(bad.Replaced) + " sequences of bytes that are no UTF-8";
            const struct {
                std::string Piece; // names the place
                bool Lossy;
                std::string Cell;
                std::string Sheet;
            } told[] = {
                {"Sheet \"" + sheet + "\", cell C1 holds " + n, true, "C1", sheet},
                {"Sheet \"" + sheet + "\", cell D1 holds " + n, true, "D1", sheet},
                {"Sheet \"" + sheet + "\", cell A1: shared string 0, which the cell shows, holds " + n, true, "A1", sheet},
                {"The shared strings: 1 string that no cell shows", false, "", ""},
                {"The styles part \"xl/styles.xml\" holds " + n, true, "", ""},
                // A sheet's name, a note and a header are no cell's value.
                {"The workbook part \"xl/workbook.xml\" holds " + n, false, "", ""},
                {"Sheet \"" + sheet + "\": the comments holds " + n, false, "", sheet},
                {"in a text that no cell shows (part \"xl/comments1.xml\")", false, "", sheet},
                {"Sheet \"" + sheet + "\": the part \"xl/worksheets/sheet1.xml\" (outside its cells) holds " + n, false, "",
                 sheet},
            };
            for (const auto& w : told) {
                SCOPED_TRACE(w.Piece);
                const std::string found = WarningWith(l, w.Piece);
                ASSERT_FALSE(found.empty()) << all;
                const TLoadWarning c = ClassifyLoadWarning(found);
                EXPECT_EQ(c.Lossy, w.Lossy) << found;
                EXPECT_EQ(c.Cell, w.Cell) << found;
                EXPECT_EQ(c.Sheet, w.Sheet) << found;
            }
            EXPECT_NE(WarningWith(l, "2 cells of the sheet show such strings (first A1, B1)"), "") << all;
            // The bytes themselves reach no warning either.
            EXPECT_EQ(all.find(bad.Bytes), std::string::npos) << all;
        }
        // A font's name is shown by no cell: told, no loss.
        xlsxtest::TLoaded l;
        const std::string fontPkg = Book("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", "",
                                         "<fonts count=\"1\"><font><name val=\"" + t + "\"/></font></fonts>");
        TXpgMemoryStream s = TXpgMemoryStream::View(fontPkg);
        ASSERT_NO_THROW(l.LoadStream(s));
        const std::string found = WarningWith(l, "The styles part \"xl/styles.xml\" holds ");
        ASSERT_FALSE(found.empty()) << AllWarnings(l);
        EXPECT_FALSE(ClassifyLoadWarning(found).Lossy) << found;
    }
}

// A name is no text to mend: bytes that are no UTF-8 in an element's or an
// attribute's name refuse the part, as any XML that is not well-formed does.
TEST(XlsxTextAroundMarkup, BytesThatAreNoUtf8InANameRefuseThePart)
{
    for (const std::string& data : {std::string("<row r=\"1\"><c r=\"A1\"><v>1</v><x\xFFy/></c></row>"),
                                    std::string("<row r=\"1\" a\xC0\xAF=\"1\"><c r=\"A1\"><v>1</v></c></row>")}) {
        xlsxtest::TLoaded l;
        const std::string pkg = Book(data);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        try {
            l.LoadStream(s);
            ADD_FAILURE() << "read";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("Bytes that are no UTF-8 in the name of"), std::string::npos) << e.what();
        }
    }
}

// The text after a child element inside a text reads whole at any length and
// depth of the child (64 KiB, 1 MiB, 25,000 CJK characters, 20 levels), in a
// cell's inline string and a shared string, when the text goes on after its
// first child; a text that goes on only after a later child and runs past
// the window behind the first is cut, and the cut is told at its cell as a
// loss.
TEST(XlsxTextAroundMarkup, TextAfterAChildReadsWholeAtAnyLengthAndDepth)
{
    const std::string ign = "<is xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                            "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" mc:Ignorable=\"x14\">";
    const std::string foreign = "<y:z xmlns:y=\"urn:other\"/>";
    std::string cjk;
    for (int i = 0; i < 25000; ++i)
        cjk += "\xE6\xBC\xA2"; // U+6F22
    auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "<u:n xmlns:u=\"urn:other\">x";
            close = "y</u:n>" + close;
        }
        return open + close;
    };
    const struct {
        const char* Name;
        std::string Before, Child, After;
        bool Whole;
    } cases[] = {
        {"70,000 after an ignorable child", "a", "<x14:b/>", std::string(70000, 'q'), true},
        {"64 KiB after a foreign child", "a", foreign, std::string(65536, 'q'), true},
        {"1 MiB after a foreign child", "a", foreign, std::string(1 << 20, 'q'), true},
        {"25,000 CJK characters after a foreign child, nothing before", "", foreign, cjk, true},
        {"8 levels", "ab", nested(8), "cd", true},
        {"9 levels", "ab", nested(9), "cd", true},
        {"20 levels", "ab", nested(20), "cd", true},
        {"1 MiB after the second of two children, nothing before", "", foreign + foreign, std::string(1 << 20, 'q'),
         false},
    };
    for (const auto& c : cases) {
        for (int form = 0; form < 4; ++form) {
            const bool shared = form & 1, deflated = form & 2;
            SCOPED_TRACE(std::string(c.Name) + (shared ? " (shared string" : " (inline string") +
                         (deflated ? ", deflated)" : ", stored)"));
            const std::string text = "<t>" + c.Before + c.Child + c.After + "</t>";
            const std::string stored =
                shared ? Book("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", "<si>" + text + "</si>")
                       : Book("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\">" +
                              (std::string(c.Child).find("x14") != std::string::npos ? ign : std::string("<is>")) + text +
                              "</is></c></row>");
            if (shared && std::string(c.Child).find("x14") != std::string::npos)
                continue; // the ignorable namespace is declared on the inline string
            const std::string pkg = deflated ? Deflated(stored) : stored;
            xlsxtest::TLoaded l;
            TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
            ASSERT_NO_THROW(l.LoadStream(s));
            const std::string all = AllWarnings(l);
            const std::string got = Cell(l, "A1");
            const std::string lost = WarningWith(l, "the rest of the text is lost");
            if (c.Whole) {
                EXPECT_TRUE(got == "s\t" + c.Before + c.After) << got.size() << " " << got.substr(0, 40);
                EXPECT_EQ(lost, "") << all;
            } else {
                EXPECT_EQ(got, "(none)") << got.size() << " " << got.substr(0, 40); // an empty text
                ASSERT_NE(lost, "") << all;
                const TLoadWarning w = ClassifyLoadWarning(lost);
                EXPECT_TRUE(w.Lossy) << lost;
                EXPECT_EQ(w.Cell, "A1") << lost;
                EXPECT_EQ(w.Sheet, "S") << lost;
            }
        }
    }
}

// A number format defined nowhere (an id no part defines, or a format in a
// numFmts element of another namespace, which is left out) changes what the
// cells that show a number through it show: they are told at their sheet as
// a loss; a cell format no number cell uses loses nothing.
TEST(XlsxTextAroundMarkup, ANumberFormatDefinedNowhereIsALossWhereACellShowsIt)
{
    const std::string styles = "<o:numFmts xmlns:o=\"urn:other\" count=\"1\"><o:numFmt numFmtId=\"164\" formatCode=\"0.0\"/></o:numFmts>"
                               "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"58\"/><xf numFmtId=\"164\"/></cellXfs>";
    const struct {
        const char* Name;
        std::string Data;
        std::string Told; // empty: no loss told
    } cases[] = {
        {"id 58 on a number", "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>45000</v></c></row>",
         "Sheet \"S\", cell A1: its cell format 1 names number format 58, which is not defined; the General format is used"},
        {"id 164 of a foreign numFmts on numbers", "<row r=\"2\"><c r=\"B2\" s=\"2\"><v>1.5</v></c><c r=\"C2\" s=\"2\"><v>2</v></c></row>",
         "Sheet \"S\", cell B2: its cell format 2 names number format 164, which is not defined; the General format is used; "
         "2 cells of the sheet show a number through such a format (first B2, C2)"},
        {"on a text and a blank only", "<row r=\"1\"><c r=\"A1\" s=\"1\" t=\"inlineStr\"><is><t>x</t></is></c><c r=\"B1\" s=\"2\"/></row>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pkg = Book(c.Data, "", styles);
        xlsxtest::TLoaded l;
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        ASSERT_NO_THROW(l.LoadStream(s));
        const std::string all = AllWarnings(l);
        int lossy = 0;
        for (const std::string& w : l.Warnings)
            lossy += ClassifyLoadWarning(w).Lossy;
        if (c.Told.empty()) {
            EXPECT_EQ(lossy, 0) << all;
        } else {
            EXPECT_EQ(lossy, 1) << all;
            const std::string w = WarningWith(l, c.Told);
            ASSERT_NE(w, "") << all;
            EXPECT_EQ(ClassifyLoadWarning(w).Sheet, "S");
        }
        // The cell format itself is told, and loses nothing by itself.
        EXPECT_NE(WarningWith(l, "Cell format 1 names number format 58, which is not defined; the default is used"), "") << all;
    }
}
