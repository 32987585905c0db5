// Rows read straight from the worksheet's bytes give the workbook the element
// tree gives: values, types, styles, row formats and warnings, for every kind
// of row (the plain ones it takes, the others it leaves to the tree) and over
// the corpus.
#include "sheet/xlsx/UXLSReadXLSX.h"

#include "sheet/model/Xc12Utils5.h"
#include "sheet/xlsx/UXpgReadXML.h"
#include "sheet/xlsx/UXpgStream.h"

#include "XlsxDump.h"
#include "XlsxFixtures.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace {

// Every stored cell (type, style, value; long texts by their start and
// length, so that a hostile file's dump stays small), every row header,
// then the warnings.
std::string DumpAll(xlsxtest::TLoaded& wb)
{
    std::string out;
    // Cuts a text to its first 64 bytes and adds the full length, so 100 bytes end in "...(100)".
    // Two long texts that differ in length still differ in the dump.
    auto text = [](std::string_view t) {
        const std::string head(t.substr(0, 64));
        return xlsxtest::EscText(head) + (t.size() > 64 ? "...(" + std::to_string(t.size()) + ")" : std::string());
    };
    for (int32_t i = 0; i < wb.SheetCount(); ++i) {
        TXc12DataWorksheet& sh = wb.GetSheet(i);
        out += "== " + sh.Name + "\n";
        TXLSCellMMU& c = *sh.GetCells();
        // BeginRows already stands on the first row when it returns true, hence the do loop; a
        // sheet without rows skips it and adds just its heading.
        if (c.BeginRows(0)) {
            do {
                // The column position has to be reset on each row before NextCell walks its cells.
                c.ResetColumn();
                while (c.NextCell()) {
                    TXLSCellLocator l = c.CurrentCell();
                    std::string value;
                    // A type not listed, such as a blank cell, leaves the value empty, but its
                    // type and style still reach the dump. A formula cell shows its cached result
                    // here, not its formula.
                    switch (c.CellType(l)) {
                    case xctFloat: value = xlsxtest::NumText(c.GetNumber(l)); break;
                    case xctFloatFormula: value = xlsxtest::NumText(c.GetFormulaNumber(l)); break;
                    case xctString: // by index and text: a stored text is read in place
                        value = std::to_string(c.GetSSTIndex(l)) + " " + text(wb.SST.GetItemView(c.GetSSTIndex(l)));
                        break;
                    case xctStringFormula: value = text(c.GetFormulaString(l)); break;
                    case xctBoolean: value = c.GetBoolean(l) ? "1" : "0"; break;
                    case xctBooleanFormula: value = c.GetFormulaBoolean(l) ? "1" : "0"; break;
                    case xctError: value = std::to_string(c.GetErrorCode(l)); break;
                    case xctErrorFormula: value = std::to_string(c.GetFormulaError(l)); break;
                    default: break;
                    }
                    // The reference followed by a tab opens the line. The tests of failing loads
                    // search for "A1\t" to show that no cell was kept, so a change of this layout
                    // must be made there too.
                    out += FormatCellRef(c.CurrentCol(), c.CurrentRow()) + "\t" + std::to_string(c.CellType(l)) + "\t" +
                           std::to_string(c.GetStyle(l)) + "\t" + value + "\n";
                }
            } while (c.NextRow());
        }
        // Headers are looked up for the first 1100 rows, which covers the longest sheet built in
        // these tests; later rows are compared by their cells alone. The bytes are printed raw, so
        // a difference in any field of the header shows.
        for (int32_t r = 0; r < 1100; ++r)
            if (const uint8_t* h = c.FindRowHeader(r)) {
                out += "#row\t" + std::to_string(r) + ":";
                for (int k = 0; k < XLS_ROWHDR_SIZE; ++k)
                    out += " " + std::to_string(h[k]);
                out += "\n";
            }
    }
    // The warnings keep their order, so both ways must report the same things in the same
    // sequence.
    for (const std::string& w : wb.Warnings)
        out += "#warning\t" + w + "\n";
    return out;
}

// The dump of a load with the rows read straight from the bytes and with
// every row through the tree; an error ends the dump with its message.
// `direct` gets the rows read that way.
std::string LoadDump(const std::function<void(xlsxtest::TLoaded&)>& load, bool direct, size_t* directRows = nullptr)
{
    xlsxtest::TLoaded wb;
    // Has to be set before the load, which is when the choice between the two ways is made.
    wb.DirectRows = direct;
    std::string error;
    // The exception is caught here so that the dump is still made afterwards: what a failed load
    // leaves in the workbook is compared as well as its message.
    try {
        load(wb);
    } catch (const std::exception& e) {
        error = std::string("#error\t") + e.what() + "\n";
    }
    // Also filled after a failed load, since the exception has been dealt with above.
    if (directRows)
        *directRows = wb.DirectRowsRead;
    return DumpAll(wb) + error;
}

// Returns the rows read straight from the bytes.
size_t ExpectSameBothWays(const std::string& sheetData, const std::string& styles = "")
{
    // The default styles give three cell formats, so s="0" to s="2" are valid in the rows:
    // general, the custom 0.00, and the built-in date format 14 that the date cells use.
    const std::string pkg = xlsxtest::PackageWithStyles(
        styles.empty() ? "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
                         "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
                         "<xf numFmtId=\"14\" applyNumberFormat=\"1\"/></cellXfs>"
                       : styles,
        sheetData);
    // Opens a new stream over the same bytes at each call, so the second load starts at the
    // beginning again.
    auto load = [&](xlsxtest::TLoaded& wb) {
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        wb.LoadStream(s);
    };
    size_t rows = 0;
    // The tree's dump is the reference; no expected values are written down in the cases that come
    // through here.
    const std::string tree = LoadDump(load, false);
    const std::string direct = LoadDump(load, true, &rows);
    EXPECT_EQ(direct, tree);
    // Two empty dumps would be equal too. The heading line of a sheet has no tab, while the lines
    // of cells, row headers and warnings do, so a tab shows that there was something to compare.
    EXPECT_NE(tree.find('\t'), std::string::npos) << "nothing was loaded: " << tree;
    return rows;
}

// Rows the scan takes and rows it must leave to the tree, alone and mixed
// with plain rows before and after them.
TEST(XlsxDirectRows, EveryKindOfRowLoadsAsThroughTheTree)
{
    // The cases say nothing about what a row should load as, just that both ways agree on it. A
    // new kind of row therefore needs only its XML here. Some cases hold rows that fall back to
    // the tree, so the state carried from row to row, such as the next row number when r is
    // absent, has to pass correctly between the two ways.
    const struct {
        const char* Name;
        const char* Row; // one row element (or more) between plain rows 1 and 40
    } cases[] = {
        {"plain", "<row r=\"2\" spans=\"1:3\"><c r=\"A2\"><v>1.5</v></c><c r=\"B2\" s=\"1\"><v>2</v></c>"
                  "<c r=\"C2\" t=\"b\"><v>1</v></c></row>"},
        {"types", "<row r=\"2\"><c r=\"A2\" t=\"e\"><v>#N/A</v></c><c r=\"B2\" t=\"e\"><v>#SPILL!</v></c>"
                  "<c r=\"C2\" t=\"str\"><v>text</v></c><c r=\"D2\" t=\"d\" s=\"2\"><v>2024-02-29</v></c>"
                  "<c r=\"E2\" t=\"d\"><v>not a date</v></c><c r=\"F2\"><v>x1</v></c><c r=\"G2\" t=\"s\"><v>0</v></c>"
                  "<c r=\"H2\" t=\"s\"><v>99</v></c><c r=\"I2\" t=\"n\"><v></v></c></row>"},
        {"blank and empty cells", "<row r=\"2\"><c r=\"A2\" s=\"1\"/><c r=\"B2\"></c><c r=\"C2\" s=\"2\"> </c></row>"},
        {"empty rows", "<row r=\"2\"/><row r=\"3\" ht=\"30\" customHeight=\"1\"/><row r=\"4\" hidden=\"1\"></row>"},
        {"row formats", "<row r=\"2\" s=\"1\" customFormat=\"1\" ht=\"20.25\" customHeight=\"true\" outlineLevel=\"2\" "
                        "collapsed=\"1\" thickTop=\"1\" thickBot=\"1\" ph=\"1\" x14ac:dyDescent=\"0.25\" "
                        "xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\">"
                        "<c r=\"A2\"><v>1</v></c></row>"},
        {"no r", "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E3\"><v>3</v></c><c><v>4</v></c></row><row><c><v>5</v></c></row>"},
        {"refs beyond the grid", "<row r=\"0\"><c><v>1</v></c></row><row r=\"1048577\"><c r=\"A1\"><v>2</v></c></row>"
                                 "<row r=\"x\"/><row r=\"5\"><c r=\"XFE5\"><v>3</v></c><c r=\"1A\"><v>4</v></c><c><v>5</v></c></row>"},
        {"white space and quotes", "<row r='2' >\n  <c r='A2' s = \"1\" >\n    <v>7</v>\n  </c>\r\n <c r=\"B2\"\tt='b'><v>0</v></c>\n</row>"},
        {"bad attribute values", "<row r=\"2\" s=\"x\"><c r=\"A2\" s=\"-\"><v>1</v></c><c r=\"B2\" t=\"q\"><v>2</v></c></row>"},
        {"unknown attributes", "<row r=\"2\" foo=\"1\"><c r=\"A2\" bar=\"1\" cm=\"1\" vm=\"2\" ph=\"1\"><v>1</v></c></row>"},
        {"entities and CR", "<row r=\"2\"><c r=\"A&#x32;\" t=\"str\"><v>a&amp;b</v></c><c r=\"B2\" t=\"str\"><v>a\r\nb</v></c>"
                            "<c r=\"C2\" t=\"str\"><v><![CDATA[<x>]]></v></c></row>"},
        {"formulas", "<row r=\"2\"><c r=\"A2\"><f>1+1</f><v>2</v></c><c r=\"B2\"><f t=\"shared\" ref=\"B2:B3\" si=\"0\">A2*2</f>"
                     "<v>4</v></c><c r=\"C2\"><f t=\"array\" ref=\"C2:D3\">A2</f><v>2</v></c></row>"
                     "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"0\"/><v>4</v></c><c r=\"C3\"><v>9</v></c><c r=\"D3\"><v>9</v></c></row>"},
        {"inline strings", "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>in line</t></is></c>"
                           "<c r=\"B2\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t>rich</t></r></is></c></row>"},
        {"inline-string type with a value", "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>first</t></is></c></row>"
                                            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><v>a</v></c>"
                                            "<c r=\"B3\" t=\"inlineStr\"><v>b</v></c><c r=\"C3\" t=\"inlineStr\"/></row>"},
        {"other children", "<row r=\"2\"><c r=\"A2\"><v>1</v><extLst/></c><!-- note --><c r=\"B2\"><v>2</v><v>3</v></c>"
                           "<extLst/></row>"},
        {"namespaces", "<row r=\"2\" xmlns:q=\"urn:q\" q:a=\"1\"><c r=\"A2\"><v>1</v></c></row>"
                       "<x:row r=\"3\" xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<x:c r=\"A3\"><x:v>2</x:v></x:c></x:row><row r=\"4\" xmlns:p=\"urn:p\" p:r=\"9\"><c r=\"A4\" xml:space=\"preserve\"><v>3</v></c></row>"},
        {"odd markup", "<row r=\"2\"><c r=\"A2\"><v a=\"1\">1</v></c><c r=\"B2\"><v/></c><c r=\"C2\" ><v>5</v></c></row>"},
        {"rows out of order", "<row r=\"30\"><c r=\"A30\"><v>1</v></c></row><row r=\"2\"><c r=\"B2\"><v>2</v></c></row>"},
    };
    const std::string first = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0.5</v></c><c r=\"B1\" t=\"s\"><v>0</v></c></row>";
    // The last row has no r, so its place depends on the row number the reader has kept; after row
    // 40 it is row 41.
    const std::string last = "<row r=\"40\"><c r=\"A40\"><v>40</v></c></row><row><c><v>41</v></c></row>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Rows 1 and 40 and the one after 40 at least are plain.
        EXPECT_GE(ExpectSameBothWays(first + c.Row + last), 3u);
    }
}

// A sheet longer than the reader's buffer: rows cut at every place by the
// buffer's end are read whole once more bytes are in, a row longer than the
// buffer too; a part that ends inside a row ends as through the tree.
TEST(XlsxDirectRows, RowsAcrossTheReadBuffer)
{
    // The lengths vary with r % 7 blanks between cells and r % 50 letters in the text, so the
    // buffer's end falls at different places in a row. Each fiftieth row has an empty text value.
    std::string rows;
    for (int r = 1; r <= 1000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\" spans=\"1:4\"><c r=\"A" + n + "\" s=\"" + std::to_string(r % 3) + "\"><v>" +
                std::to_string(r * 1.25) + "</v></c><c r=\"B" + n + "\" t=\"b\"><v>" + std::to_string(r % 2) +
                "</v></c>" + std::string(size_t(r % 7), ' ') + "<c r=\"C" + n + "\" t=\"str\"><v>" +
                std::string(size_t(r % 50), 'x') + "</v></c></row>";
        // Row 501 is the long one: 4000 cells without r, about 70,000 bytes in all. Setting r to
        // 501 lets the loop go on with 502, so the sheet still has 1000 rows.
        if (r == 500) {
            rows += "<row r=\"501\">";
            for (int k = 0; k < 4000; ++k)
                rows += "<c><v>" + std::to_string(k) + "</v></c>";
            rows += "</row>";
            r = 501;
        }
    }
    // An exact count, not a minimum: a row cut by the buffer's end, or the long row, that was
    // handed to the tree would give the right cells but lower the number.
    EXPECT_EQ(ExpectSameBothWays(rows), 1000u);
}

// A start tag or reference that is not well-formed in a row, between plain
// rows: both ways fail the load with the reader's message, and no cell of
// the sheet is kept, not those of the rows before it.
TEST(XlsxDirectRows, DamagedRowsFailAsThroughTheTree)
{
    // Error is a fragment of the reader's message that names the damage. It is checked on the
    // tree's dump; the direct way is then held to the same text in full.
    const struct {
        const char* Name;
        const char* Row;
        const char* Error;
    } cases[] = {
        {"equals changed to dash", "<row r=\"2\"><c r=\"A2\" t-\"s\"><v>0</v></c></row>", "in the name of the attribute `t-`"},
        {"bare attribute", "<row r=\"2\"><c r=\"A2\" t><v>0</v></c></row>", "The attribute `t` of `<c>` has no `=`"},
        {"bare attribute of the row", "<row r=\"2\" hidden><c r=\"A2\"><v>0</v></c></row>", "The attribute `hidden` of `<row>`"},
        {"closing quote lost", "<row r=\"2\"><c r=\"A2\" t=\"s><v>0</v></c><c r=\"B2\"><v>2</v></c></row>",
         "A `<` in the value of the attribute `t` of `<c>`"},
        {"opening quote lost", "<row r=\"2\"><c r=\"A2\" s=1\"><v>0</v></c></row>", "The value of the attribute `s` of `<c>` is not quoted"},
        {"equals doubled", "<row r==\"2\"><c r=\"A2\"><v>0</v></c></row>", "A second `=` after the attribute `r` of `<row>`"},
        {"no white space between attributes", "<row r=\"2\"><c r=\"A2\"s=\"1\"><v>0</v></c></row>", "No white space before the attribute"},
        {"bad byte in a foreign name", "<row r=\"2\"><c r=\"A2\" x:a\"b=\"1\"><v>0</v></c></row>", "in the name of the attribute `x:a`"},
        {"duplicate attribute", "<row r=\"2\"><c r=\"A2\" s=\"1\" r=\"B2\"><v>0</v></c></row>", "The attribute `r` twice"},
        {"duplicate row attribute", "<row r=\"2\" r=\"3\"><c r=\"A2\"><v>0</v></c></row>", "The attribute `r` twice"},
        {"stray slash", "<row r=\"2\"><c r=\"A2\" / ><v>0</v></c></row>", "A stray `/` in the start tag of `<c>`"},
        {"less than in a value", "<row r=\"2\"><c r=\"A<2\"><v>0</v></c></row>", "A `<` in the value of the attribute `r`"},
        {"undefined entity in a value", "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>b&nbsp;x</v></c></row>",
         "The reference `&nbsp;` names an entity that is not declared"},
        {"undefined entity in an inline string", "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>b&nbsp;x</t></is></c></row>",
         "The reference `&nbsp;` names an entity that is not declared"},
        {"bare ampersand", "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>a & b</v></c></row>", "A `&` that starts no reference"},
        {"bad character reference in an attribute", "<row r=\"2\"><c r=\"A&#xZZ;\"><v>0</v></c></row>",
         "A malformed character reference `&#xZ`"},
        {"reference to a control character", "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>&#1;</v></c></row>",
         "The character reference `&#1;` names no character XML allows"},
        {"text between rows", "<row r=\"2\"><c r=\"A2\"><v>0</v></c></row>x&y<row r=\"3\"/>", "A `&` that starts no reference"},
    };
    // Row 1 is sound and comes before the damage, so it would be in the workbook if the load kept
    // what it had read so far.
    const std::string first = "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>0.5</v></c></row>";
    const std::string last = "<row r=\"40\"><c r=\"A40\"><v>40</v></c></row>";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string pkg = xlsxtest::PackageWithStyles("", first + c.Row + last);
        auto load = [&](xlsxtest::TLoaded& wb) {
            TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
            wb.LoadStream(s);
        };
        const std::string tree = LoadDump(load, false);
        // The dump carries the error as its last entry, after whatever the workbook still holds.
        EXPECT_NE(tree.find("#error\tError reading the xlsx package in part "), std::string::npos) << tree;
        EXPECT_NE(tree.find(c.Error), std::string::npos) << tree;
        // The line is fixed because the sheet has no line breaks before the damage; the offset is
        // left open here.
        EXPECT_NE(tree.find("(line 1, offset "), std::string::npos) << tree;
        // A1 belongs to the sound first row, so its absence shows that the rows already read were
        // dropped.
        EXPECT_EQ(tree.find("A1\t"), std::string::npos) << tree;
        // Compares the complete dumps, so the direct way must also report the same offset,
        // although it reads the bytes by another path.
        EXPECT_EQ(LoadDump(load, true), tree);
    }
}

TEST(XlsxDirectRows, TruncatedSheetFailsAsThroughTheTree)
{
    // The package is put together by hand because the sheet part has to stop in the middle: it
    // ends inside the value of A2, with v, c, row, sheetData and worksheet all still open.
    const std::string pkg = xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                        "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
         "worksheet\" Target=\"s.xml\"/></Relationships>"},
        {"xl/workbook.xml", std::string("<workbook ") + xlsxtest::SmlNamespaces() +
                                "><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/s.xml", std::string("<worksheet ") + xlsxtest::SmlNamespaces() +
                         "><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\"><v>2"},
    });
    auto load = [&](xlsxtest::TLoaded& wb) {
        TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
        wb.LoadStream(s);
    };
    // A cut worksheet is not read in part: both ways fail the load, naming
    // the part and what is missing.
    const std::string tree = LoadDump(load, false);
    // The part's name and the reason stand on separate lines of one message, so the line break
    // belongs to the text searched for.
    EXPECT_NE(tree.find("#error\tError reading the xlsx package in part \"xl/s.xml\"\nUnexpected end of file in XML"),
              std::string::npos)
        << tree;
    // The row of A1 is complete in the file, and still its cell must not be there.
    EXPECT_EQ(tree.find("A1\t"), std::string::npos) << tree;
    EXPECT_EQ(LoadDump(load, true), tree);
}

// Every corpus workbook (robustness cases included) loads alike both ways.
TEST(XlsxDirectRows, CorpusLoadsAsThroughTheTree)
{
    // Without the corpus the test counts as skipped, not as passed or failed.
    if (!xlsxtest::HaveCorpus())
        GTEST_SKIP() << "corpus not available";
    // The names are collected first, so that their number can be checked before the slow part
    // starts.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(sl2test::CorpusDir()))
        if (e.path().extension() == ".xlsx")
            files.push_back(e.path().string());
    // Guards against an incomplete corpus directory, over which the loop below would pass having
    // compared little or nothing.
    ASSERT_GT(files.size(), 100u);
    size_t rows = 0;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto load = [&](xlsxtest::TLoaded& wb) { wb.LoadFile(file); };
        size_t n = 0;
        // Each call loads into a workbook of its own, so it does not matter which of the two the
        // compiler evaluates first. Files that fail to load are compared by their error text.
        EXPECT_EQ(LoadDump(load, true, &n), LoadDump(load, false));
        rows += n;
    }
    // Equal dumps alone would also come about if each row went through the tree; the sum over the
    // files shows that the direct way was really used.
    EXPECT_GT(rows, 1000u); // the producers' usual rows are plain
    std::cout << "rows read straight from the bytes: " << rows << "\n";
}

} // namespace

namespace {

// Cell values hold the numbers the general text-to-number routine gives, the
// short decimals read on their own included, to the last bit.
TEST(XlsxDirectRows, NumbersAsTheGeneralRoutineReadsThem)
{
    // Chosen by hand for the edges: signs and leading or trailing zeros, a missing digit on either
    // side of the point, 15 and 16 digits, exponents, blanks, and texts that may not be numbers at
    // all, such as "-" or "1.2.3". The last one is the smallest normal double.
    std::vector<std::string> texts = {"0", "-0", "7", "007", "45911", "-7919.19", "0.1", "0.30000000000000004", "1.5",
                                      "1.50", "123456789012345", "1234567890123456", "99999999999999.9", "0.000001",
                                      "5.", ".5", "-.5", "-", "1e3", "1E-2", "+4", " 12", "12 ", "1.2.3", "0x10",
                                      "4.35", "1131.2857142857142", "45911.7919", "2.2250738585072014e-308"};
    // A fixed seed, so each run tests the same 3000 texts and a failure can be repeated.
    uint64_t seed = 88172645463325252ull;
    for (int i = 0; i < 3000; ++i) {
        // One xorshift step: the commas make the three shifts happen in this order, each on the
        // result of the one before, with overflow simply dropped by the unsigned type.
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
        // whole gives one to nine digits before the point, since one is added below, and frac none
        // to eight after it, so a text can have up to 17 digits, more than a double holds exactly
        // in general.
        const int whole = int(seed % 9), frac = int((seed >> 8) % 9);
        std::string t = (seed >> 20) % 5 == 0 ? "-" : "";
        // Takes the leading digits of a number below 1000000000: 123456789 with whole at 2 gives
        // "123". A shorter number gives the digits it has, as substr stops at the end.
        t += std::to_string((seed >> 24) % 1000000000ull).substr(0, size_t(whole + 1));
        // Other bits of the same seed supply the fraction. to_string writes no leading zeros, so a
        // fraction like .05 does not arise here; the list above has 0.000001 for that.
        if (frac)
            t += "." + std::to_string((seed >> 32) % 1000000000ull).substr(0, size_t(frac));
        texts.push_back(t);
    }
    std::string rows;
    // One text to a row, all in column A: index i is row i + 1 in the file and row i in the store.
    for (size_t i = 0; i < texts.size(); ++i)
        rows += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) + "\"><v>" + texts[i] +
                "</v></c></row>";
    const std::string pkg = xlsxtest::PackageWithStyles("", rows);
    TXpgMemoryStream s = TXpgMemoryStream::View(pkg);
    xlsxtest::TLoaded wb;
    wb.LoadStream(s);
    TXLSCellMMU& cells = wb.Cells(0);
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        TXLSCellLocator l;
        cells.LocateCell(0, int32_t(i), l);
        double want = 0;
        // The general routine decides what counts as a number. Where it refuses, the cell must
        // hold a string, so the reader may neither accept more nor give up the text.
        if (!TryXmlStrToFloat(texts[i], want)) {
            EXPECT_EQ(cells.CellType(l), xctString);
            continue;
        }
        // Stops the test here, since reading a number from a cell of another type would make the
        // comparison below meaningless.
        ASSERT_EQ(cells.CellType(l), xctFloat);
        const double got = cells.GetNumber(l);
        // Tested apart because of "-0": its sign bit would fail a comparison of bytes against a
        // stored plain zero, while == treats both zeros as equal. Other values are compared byte
        // by byte, so a difference in the last bit fails even where the printed numbers look the
        // same.
        if (want == 0) // the store keeps a zero as a whole number
            EXPECT_EQ(got, 0.0);
        else
            EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
    }
}

} // namespace
