// Shared formulas of the xlsx reader: the master compiled once, dependents
// inside its area moved, the rest keeping their cached values.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/XLSSharedFormulas.h"

namespace {
// Gives a cell's formula in the form the tests compare, with column and row counted from zero, so
// (0, 1) is A2. A compiled formula is decoded back from its tokens, which shows where a moved copy
// really points, since the file holds no text for a dependent. A formula kept as text gets the
// prefix "text:", so the two forms cannot be confused, and a cell that is absent or holds a plain
// value gives "(no formula)".
std::string Formula(xlsxtest::TLoaded& wb, int32_t col, int32_t row)
{
    TXLSCellMMU& c = wb.Cells(0);
    TXLSCellLocator l;
    // FindCell fills the locator, so the type may be asked for only once the cell is found; the
    // short circuit keeps that order. The comparison relies on the formula types standing after
    // the plain value types in the enumeration, from xctFloatFormula on.
    if (!c.FindCell(col, row, l) || c.CellType(l) < xctFloatFormula)
        return "(no formula)";
    // Comes before the tokens are asked for, because a formula that did not compile has only its
    // text to show.
    if (!c.IsFormulaCompiled(l))
        return "text:" + c.GetFormulaText(l);
    // Receives the length of the tokens in bytes, which the decoder needs beside the pointer.
    int32_t n = 0;
    const uint8_t* p = c.GetFormulaPtgs(l, n);
    TXLSFormulaHandler h(wb.Book);
    std::string text;
    h.DecodeFormula(&c, 0, text, false, p, size_t(n));
    return text;
}
} // namespace

TEST(XLSSharedFormulas, MastersDependentsAndOrphans)
{
    RegisterFormulaHandler();
    // Shared formula 0 has its master in A1 with the area A1:A3, so B2 lies outside it by a column
    // and A4 by a row. Formula 1 has a line break in its text, formula 2 ends after its opening
    // bracket, and G2 names 9, which no cell defines. B3 carries text under si 0 again, without a
    // ref, and A4 follows it in the file, so A4 is read when si 0 has been defined twice.
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2+$C$1</f><v>2</v></c>"
        "<c r=\"D1\"><f t=\"shared\" ref=\"D1:D2\" si=\"1\">SUM(E1,\n1)</f><v>1</v></c>"
        "<c r=\"F1\"><f t=\"shared\" ref=\"F1:F2\" si=\"2\">SUM(</f><v>7</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c>"
        "<c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>5</v></c>"
        "<c r=\"D2\"><f t=\"shared\" si=\"1\"/><v>1</v></c>"
        "<c r=\"F2\"><f t=\"shared\" si=\"2\"/><v>8</v></c>"
        "<c r=\"G2\"><f t=\"shared\" si=\"9\"/><v>9</v></c></row>"
        "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
        "<c r=\"B3\"><f t=\"shared\" si=\"0\">A2-1</f><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"A4\"><f t=\"shared\" si=\"0\"/><v>8</v></c></row>";
    std::string pkg = xlsxtest::PackageWithStyles("", rows);
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    xlsxtest::TLoaded wb;
    wb.LoadStream(s);
    EXPECT_EQ(Formula(wb, 0, 0), "B1*2+$C$1");
    // A2 is one row below the master, so the relative B1 becomes B2, while $C$1, absolute in both
    // parts, stays.
    EXPECT_EQ(Formula(wb, 0, 1), "B2*2+$C$1");
    EXPECT_EQ(Formula(wb, 0, 2), "B3*2+$C$1");
    EXPECT_EQ(Formula(wb, 1, 1), "(no formula)"); // outside the master's area: its cached value
    // A4 is one row past the end of A1:A3, and the second master of si 0, read before it, gives it
    // no formula either.
    EXPECT_EQ(Formula(wb, 0, 3), "(no formula)");
    EXPECT_EQ(Formula(wb, 3, 0), "SUM(E1,1)");    // line breaks dropped
    // The copy in D2 comes from the compiled master, so the line break does not return there.
    EXPECT_EQ(Formula(wb, 3, 1), "SUM(E2,1)");
    EXPECT_EQ(Formula(wb, 5, 0), "text:SUM(");    // does not compile: keeps its text
    EXPECT_EQ(Formula(wb, 5, 1), "(no formula)"); // and its dependents their values
    EXPECT_EQ(Formula(wb, 6, 1), "(no formula)"); // si without a master
    EXPECT_EQ(Formula(wb, 1, 2), "A2-1");         // a second master of si 0
    TXLSCellLocator l;
    // Ends the test if B2 is absent, since the locator would then name no cell to read.
    ASSERT_TRUE(wb.Cells(0).FindCell(1, 1, l));
    // Read with GetNumber, not GetFormulaNumber: B2 is stored as a plain number cell.
    EXPECT_EQ(wb.Cells(0).GetNumber(l), 5);
    // Just a fragment of each warning is looked for, so the rest of the wording, the order and
    // further warnings stay open. G2 is the cause of the first, F1 of the second.
    bool orphan = false, broken = false;
    for (const std::string& w : wb.Warnings) {
        orphan = orphan || w.find("has no master") != std::string::npos;
        broken = broken || w.find("does not compile") != std::string::npos;
    }
    EXPECT_TRUE(orphan);
    EXPECT_TRUE(broken);
}

// formula_texts.xlsx (tests/data/xls/make_formula_texts.py): a whole column
// keeps its rows and a whole row its columns in every cell that copies the
// formula; a master inside its area but not at its corner moves its
// dependents by their distance from it.
TEST(XLSSharedFormulas, WholeColumnsAndRowsStayWholeInTheCopies)
{
    RegisterFormulaHandler();
    xlsxtest::TLoaded wb;
    wb.LoadFile(std::string(SL2_TEST_DATA_DIR) + "/xlsx/formula_texts.xlsx");
    // The first four cases are A1, B1, A2 and B2: a step right turns B:B into C:C and leaves 1:1,
    // a step down turns 1:1 into 2:2 and leaves B:B. The last three are E1, D2 and E2. From E1 to
    // D2 is one column left and one row down, so B1 becomes A2, which takes a negative column
    // distance.
    const struct {
        int32_t Col, Row;
        const char* Text;
    } cases[] = {
        {0, 0, "SUM(B:B)+SUM(1:1)"}, {1, 0, "SUM(C:C)+SUM(1:1)"}, {0, 1, "SUM(B:B)+SUM(2:2)"},
        {1, 1, "SUM(C:C)+SUM(2:2)"}, {4, 0, "B1*2"},              {3, 1, "A2*2"},
        {4, 1, "B2*2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Formula(wb, c.Col, c.Row), c.Text) << c.Col << "," << c.Row;
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // unexpected warnings.
    EXPECT_EQ(wb.Warnings, std::vector<std::string>{});
}

// A copy moves the relative parts of references with a sheet name (one sheet
// or a range of sheets) or into another workbook ([1]Sheet1!B1 in A1 is
// [1]Sheet1!B2 in A2) as it moves those without: whole columns and whole rows
// stay whole, and a reference moved off the sheet becomes #REF! with its
// sheets (and workbook, as a master's own "[1]Sheet1!#REF!" reads), the cell
// named in a warning.
TEST(XLSSharedFormulas, ReferencesIntoOtherSheetsAndWorkbooksMoveInTheCopies)
{
    RegisterFormulaHandler();
    const std::string ns = xlsxtest::SmlNamespaces();
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Wraps the relationship items of one part. Ids are local to each such part, so rId1 can mean
    // the worksheet in one and the linked workbook in another.
    auto rels = [](const std::string& items) {
        return "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
               "</Relationships>";
    };
    auto sheet = [&](const std::string& data) { return "<worksheet " + ns + "><sheetData>" + data + "</sheetData></worksheet>"; };
    // The workbook "Data" with two more sheets of its own, or with a link to
    // another workbook, other.xlsx, whose sheet Sheet1 its formulas name [1]Sheet1.
    auto package = [&](const std::string& rows, bool external) {
        // The parts both variants share. The rows under test go to xl/s1.xml, the name the
        // expected warnings quote.
        std::vector<std::pair<std::string, std::string>> parts = {
            {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels", rels("<Relationship Id=\"rId1\" Type=\"" + rel + "officeDocument\" Target=\"xl/workbook.xml\"/>")},
            {"xl/s1.xml", sheet(rows)},
        };
        if (external) {
            parts.push_back({"xl/_rels/workbook.xml.rels",
                             rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s1.xml\"/>"
                                  "<Relationship Id=\"rId2\" Type=\"" + rel +
                                  "externalLink\" Target=\"externalLinks/externalLink1.xml\"/>")});
            // The number in [1]Sheet1 is the one-based place in externalReferences, so this single
            // entry is what [1] stands for.
            parts.push_back({"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"Data\" sheetId=\"1\" "
                                                "r:id=\"rId1\"/></sheets><externalReferences><externalReference "
                                                "r:id=\"rId2\"/></externalReferences></workbook>"});
            // The link lists the sheet's name and no cached cells; the formulas need just the
            // name.
            parts.push_back({"xl/externalLinks/externalLink1.xml",
                             "<externalLink " + ns + "><externalBook r:id=\"rId1\"><sheetNames><sheetName "
                                                     "val=\"Sheet1\"/></sheetNames></externalBook></externalLink>"});
            // With TargetMode External the target is not a part of this package, so no other.xlsx
            // has to exist. Its name is what the decoded formulas show in place of the 1:
            // [other.xlsx]Sheet1.
            parts.push_back({"xl/externalLinks/_rels/externalLink1.xml.rels",
                             rels("<Relationship Id=\"rId1\" Type=\"" + rel +
                                  "externalLinkPath\" Target=\"other.xlsx\" TargetMode=\"External\"/>")});
        } else {
            parts.push_back({"xl/_rels/workbook.xml.rels",
                             rels("<Relationship Id=\"rId1\" Type=\"" + rel + "worksheet\" Target=\"s1.xml\"/>"
                                  "<Relationship Id=\"rId2\" Type=\"" + rel + "worksheet\" Target=\"s2.xml\"/>"
                                  "<Relationship Id=\"rId3\" Type=\"" + rel + "worksheet\" Target=\"s3.xml\"/>")});
            // Data comes first because Formula reads sheet 0. Sheet2 and Sheet3 follow side by
            // side, so that Sheet2:Sheet3 is a range of two sheets.
            parts.push_back({"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"Data\" sheetId=\"1\" "
                                                "r:id=\"rId1\"/><sheet name=\"Sheet2\" sheetId=\"2\" r:id=\"rId2\"/>"
                                                "<sheet name=\"Sheet3\" sheetId=\"3\" r:id=\"rId3\"/></sheets></workbook>"});
            // These sheets stay empty; they have to exist so that the names in the formulas can be
            // resolved.
            parts.push_back({"xl/s2.xml", sheet("")});
            parts.push_back({"xl/s3.xml", sheet("")});
        }
        return xlsxtest::StoredPackage(parts);
    };
    struct TCell {
        int32_t Col, Row;
        const char* Text;
    };
    // Each book is one sheet of shared formulas, the text expected in each cell and the complete
    // list of warnings. XFD is the last column and 1048576 the last row, so one step from the
    // master leaves the sheet: in H1, XFD1 and the range XFC1:XFD2 are both lost, the range as a
    // whole although its first column would still fit. In I2 just A1048576 is counted, as the
    // master's own #REF! was lost before the move. The quotes of 'Sheet2'!1:1 are not needed and
    // do not come back.
    const struct {
        const char* What;
        bool External;
        std::string Rows;
        std::vector<TCell> Cells;
        std::vector<std::string> Warnings;
    } books[] = {
        {"other sheets", false,
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:B3\" si=\"0\">Sheet2!B1*2+SUM(Sheet2!C:C)+B1</f><v>0</v></c>"
         "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>0</v></c>"
         "<c r=\"D1\"><f t=\"shared\" ref=\"D1:E2\" si=\"1\">SUM(Sheet2:Sheet3!A1:B2)+SUM('Sheet2'!1:1)+Sheet3!$B1+"
         "Sheet2!B$1</f><v>0</v></c>"
         "<c r=\"E1\"><f t=\"shared\" si=\"1\"/><v>0</v></c>"
         "<c r=\"G1\"><f t=\"shared\" ref=\"G1:H1\" si=\"2\">Sheet2!XFD1+SUM(Sheet2:Sheet3!XFC1:XFD2)</f><v>0</v></c>"
         "<c r=\"H1\"><f t=\"shared\" si=\"2\"/><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>0</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/><v>0</v></c>"
         "<c r=\"D2\"><f t=\"shared\" si=\"1\"/><v>0</v></c><c r=\"E2\"><f t=\"shared\" si=\"1\"/><v>0</v></c></row>"
         "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>",
         {
             {0, 0, "Sheet2!B1*2+SUM(Sheet2!C:C)+B1"},
             {1, 0, "Sheet2!C1*2+SUM(Sheet2!D:D)+C1"},
             {0, 1, "Sheet2!B2*2+SUM(Sheet2!C:C)+B2"},
             {1, 1, "Sheet2!C2*2+SUM(Sheet2!D:D)+C2"},
             {1, 2, "Sheet2!C3*2+SUM(Sheet2!D:D)+C3"},
             {3, 0, "SUM(Sheet2:Sheet3!A1:B2)+SUM(Sheet2!1:1)+Sheet3!$B1+Sheet2!B$1"},
             {4, 0, "SUM(Sheet2:Sheet3!B1:C2)+SUM(Sheet2!1:1)+Sheet3!$B1+Sheet2!C$1"},
             {3, 1, "SUM(Sheet2:Sheet3!A2:B3)+SUM(Sheet2!2:2)+Sheet3!$B2+Sheet2!B$1"},
             {4, 1, "SUM(Sheet2:Sheet3!B2:C3)+SUM(Sheet2!2:2)+Sheet3!$B2+Sheet2!C$1"},
             {6, 0, "Sheet2!XFD1+SUM(Sheet2:Sheet3!XFC1:XFD2)"},
             {7, 0, "Sheet2!#REF!+SUM(Sheet2:Sheet3!#REF!)"},
         },
         {"Shared formula of H1: 2 references of the formula of G1 would lie off the sheet here; the cell's formula "
          "shows #REF! in their place (part \"xl/s1.xml\")"}},
        {"another workbook", true,
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">[1]Sheet1!B1*2</f><v>2</v></c>"
         "<c r=\"C1\"><f t=\"shared\" ref=\"C1:D2\" si=\"1\">SUM([1]Sheet1!A1:B2)+SUM([1]Sheet1!C:C)+[1]Sheet1!$A$1</f>"
         "<v>0</v></c><c r=\"D1\"><f t=\"shared\" si=\"1\"/><v>0</v></c>"
         "<c r=\"F1\"><f t=\"shared\" ref=\"F1:G1\" si=\"2\">[1]Sheet1!XFD1+SUM([1]Sheet1!XFC1:XFD2)+1</f><v>0</v></c>"
         "<c r=\"G1\"><f t=\"shared\" si=\"2\"/><v>0</v></c>"
         "<c r=\"I1\"><f t=\"shared\" ref=\"I1:I2\" si=\"3\">[1]Sheet1!#REF!*2+[1]Sheet1!A1048576</f><v>0</v></c>"
         "<c r=\"K1\"><f t=\"shared\" ref=\"K1:L2\" si=\"4\">SUM([1]Sheet1!1:1)+[1]Sheet1!$A1+[1]Sheet1!A$1</f><v>0</v>"
         "</c><c r=\"L1\"><f t=\"shared\" si=\"4\"/><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"C2\"><f t=\"shared\" si=\"1\"/><v>0</v></c>"
         "<c r=\"I2\"><f t=\"shared\" si=\"3\"/><v>0</v></c>"
         "<c r=\"D2\"><f t=\"shared\" si=\"1\"/><v>0</v></c><c r=\"K2\"><f t=\"shared\" si=\"4\"/><v>0</v></c>"
         "<c r=\"L2\"><f t=\"shared\" si=\"4\"/><v>0</v></c></row>",
         {
             {0, 0, "[other.xlsx]Sheet1!B1*2"},
             {0, 1, "[other.xlsx]Sheet1!B2*2"},
             {2, 0, "SUM([other.xlsx]Sheet1!A1:B2)+SUM([other.xlsx]Sheet1!C:C)+[other.xlsx]Sheet1!$A$1"},
             {3, 0, "SUM([other.xlsx]Sheet1!B1:C2)+SUM([other.xlsx]Sheet1!D:D)+[other.xlsx]Sheet1!$A$1"},
             {2, 1, "SUM([other.xlsx]Sheet1!A2:B3)+SUM([other.xlsx]Sheet1!C:C)+[other.xlsx]Sheet1!$A$1"},
             {3, 1, "SUM([other.xlsx]Sheet1!B2:C3)+SUM([other.xlsx]Sheet1!D:D)+[other.xlsx]Sheet1!$A$1"},
             {5, 0, "[other.xlsx]Sheet1!XFD1+SUM([other.xlsx]Sheet1!XFC1:XFD2)+1"},
             {6, 0, "[other.xlsx]Sheet1!#REF!+SUM([other.xlsx]Sheet1!#REF!)+1"},
             {8, 0, "[other.xlsx]Sheet1!#REF!*2+[other.xlsx]Sheet1!A1048576"},
             {8, 1, "[other.xlsx]Sheet1!#REF!*2+[other.xlsx]Sheet1!#REF!"},
             {10, 0, "SUM([other.xlsx]Sheet1!1:1)+[other.xlsx]Sheet1!$A1+[other.xlsx]Sheet1!A$1"},
             {11, 0, "SUM([other.xlsx]Sheet1!1:1)+[other.xlsx]Sheet1!$A1+[other.xlsx]Sheet1!B$1"},
             {10, 1, "SUM([other.xlsx]Sheet1!2:2)+[other.xlsx]Sheet1!$A2+[other.xlsx]Sheet1!A$1"},
             {11, 1, "SUM([other.xlsx]Sheet1!2:2)+[other.xlsx]Sheet1!$A2+[other.xlsx]Sheet1!B$1"},
         },
         {"Shared formula of G1: 2 references of the formula of F1 would lie off the sheet here; the cell's formula "
          "shows #REF! in their place (part \"xl/s1.xml\")",
          "Shared formula of I2: a reference of the formula of I1 would lie off the sheet here; the cell's formula "
          "shows #REF! in its place (part \"xl/s1.xml\")"}},
    };
    for (const auto& b : books) {
        SCOPED_TRACE(b.What);
        const std::string pkg = package(b.Rows, b.External);
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        // A new workbook for each book, so the warnings compared below are those of this load
        // alone.
        xlsxtest::TLoaded wb;
        wb.LoadStream(s);
        for (const TCell& c : b.Cells)
            EXPECT_EQ(Formula(wb, c.Col, c.Row), c.Text) << c.Col << "," << c.Row;
        // The whole list is compared, so a second warning for one cell, a missing one or a changed
        // order fails. A cell that loses two references gets one warning with the count.
        EXPECT_EQ(wb.Warnings, b.Warnings);
    }
}

// A master's si is the file's number: far ones are kept by their number, not
// in a list as long as it (which a single si of four million would make), and
// each is found again; near ones keep their slot; a second master of one si
// replaces the first, near or far.
TEST(XLSSharedFormulas, FarIndexesAreKeptByNumber)
{
    // Used directly, without a workbook. The second argument of Add comes back as Row, so giving
    // each master its own number there tells which one a lookup found.
    TXLSSharedFormulaList list;
    const uint8_t ptg[1] = {0x17};
    // 4194303, the highest index the list takes; the next one, 1 << 22, is refused below, as is
    // -1.
    const int32_t far = (1 << 22) - 1;
    EXPECT_TRUE(list.Add(far, 1, 1, ptg, 1, 1, 1, 1, 1));
    EXPECT_TRUE(list.Add(0, 2, 2, ptg, 1, 2, 2, 2, 2));
    // The same far index again: Add succeeds, and the lookup below finds row 3, no longer row 1.
    EXPECT_TRUE(list.Add(far, 3, 3, ptg, 1, 3, 3, 3, 3));
    EXPECT_FALSE(list.Add(1 << 22, 4, 4, ptg, 1, 4, 4, 4, 4));
    EXPECT_FALSE(list.Add(-1, 4, 4, ptg, 1, 4, 4, 4, 4));
    ASSERT_NE(list.GetItems(far), nullptr);
    EXPECT_EQ(list.GetItems(far)->Row, 3);
    ASSERT_NE(list.GetItems(0), nullptr);
    EXPECT_EQ(list.GetItems(0)->Row, 2);
    // Indexes never added give null, right beside a near one and right beside the far one.
    EXPECT_EQ(list.GetItems(1), nullptr);
    EXPECT_EQ(list.GetItems(far - 1), nullptr);
    // Fills the indexes from 1 to 2999 while the far one is already held, so the list grows around
    // it. Index 0 is left out and keeps its first master.
    for (int32_t si = 1; si < 3000; ++si)
        EXPECT_TRUE(list.Add(si, si, 0, ptg, 1, si, si, 0, 0));
    EXPECT_EQ(list.GetItems(2999)->Row, 2999);
    EXPECT_EQ(list.GetItems(far)->Row, 3);
    // Clear has to empty both kinds of storage, so one far and one near index are looked up after
    // it.
    list.Clear();
    EXPECT_EQ(list.GetItems(far), nullptr);
    EXPECT_EQ(list.GetItems(0), nullptr);
}
