// Workbooks that nest far deeper than any real one, each generated here (a few
// kilobytes once deflated) and read by sheetdump as a user's file is read: the
// exit status, the sheet's CSV and the warnings are checked. No such file ends
// in a signal: it is read, and a part that nests beyond its bound is left out
// with a warning that names the part and the bound.
#include "support/ProgramRun.h"
#include "support/TreePartsPackage.h"
#include "XlsxTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ziptest::NestedText;

// Drives the sheetdump program over a table of generated workbooks and compares what it leaves
// behind with what each row of the table expects. A case replaces chosen parts of a common
// package. The test loop zips that package into a temp folder, runs the program through the shell,
// then reads back the CSV and the captured stderr. The parsing happens in that separate process,
// so a stack overflow there shows up as a failed exit status and does not take the test program
// down.
const std::string kSml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Binary mode keeps the "\r\n" between CSV rows, which the expected texts spell out. A file that
// can't be opened gives an empty string, not an error, so a missing CSV surfaces as a mismatch in
// the comparison.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The cases use an even count: 100,000 minus signs before 1 cancel out, which fits the cached
// value 1 stored beside the shared formula.
std::string Signs(size_t n) { return std::string(n, '-'); }

// One row of the table. Parts maps a part's name in the package to its whole new XML, so a
// replaced workbook or sheet part has to restate the sheets, cells and relationship ids that the
// case still relies on.
struct TCase {
    const char* Name;
    std::map<std::string, std::string> Parts; // replaced parts of the tree-parts workbook
    std::string Csv;                           // the sheet as sheetdump writes it
    std::vector<std::string> Warnings;         // each a text one warning holds
};

// Every case must exit with status 0 and still deliver its sheet, whether the deep part was read
// or left out.
TEST(DeepStructures, SheetdumpReadsEveryDeepPartWithinBoundedStack)
{
    // Only the opening tag: each case that uses it closes the worksheet element itself.
    const std::string sheetNs = "<worksheet xmlns=\"" + kSml + "\">";
    // Most cases leave the sheet alone and expect its single row "1,note". The shared formula
    // cases add C1 and C2, so their second row starts with two empty fields, as in ",,8". In the
    // operator case the cached values differ, 7 and 8, which shows that each cell kept its own
    // value. Its warning is listed as two texts because the formula quoted between them is long.
    const TCase cases[] = {
        // The trees of the simple DOM are freed without recursion.
        {"core properties nesting 1,000,000 elements",
         {{"docProps/core.xml", "<cp:coreProperties xmlns:cp=\"urn:cp\">" + NestedText("<a>", "</a>", 1000000) +
                                    "</cp:coreProperties>"}},
         "1,note",
         {}},
        {"chart style nesting 400,000 elements",
         {{"xl/charts/style1.xml",
           "<cs:chartStyle xmlns:cs=\"urn:cs\">" + NestedText("<cs:x>", "</cs:x>", 400000) + "</cs:chartStyle>"}},
         "1,note",
         {}},
        {"chart colour style nesting 200,000 elements",
         {{"xl/charts/colors1.xml", "<cs:colorStyle xmlns:cs=\"urn:cs\">" + NestedText("<x>", "</x>", 200000) +
                                        "</cs:colorStyle>"}},
         "1,note",
         {}},
        {"connections nesting 200,000 elements",
         {{"xl/connections.xml", "<connections xmlns=\"" + kSml + "\">" + NestedText("<x>", "</x>", 200000) +
                                     "</connections>"}},
         "1,note",
         {}},
        {"pivot cache and table nesting 200,000 elements each",
         {{"xl/pivotCache/pivotCacheDefinition1.xml",
           "<pivotCacheDefinition xmlns=\"" + kSml + "\">" + NestedText("<x>", "</x>", 200000) +
               "</pivotCacheDefinition>"},
          {"xl/pivotTables/pivotTable1.xml", "<pivotTableDefinition xmlns=\"" + kSml + "\" cacheId=\"1\">" +
                                                 NestedText("<x>", "</x>", 200000) + "</pivotTableDefinition>"}},
         "1,note",
         {}},
        {"VML drawing nesting 200,000 elements in its note shape",
         {{"xl/drawings/vmlDrawing1.vml",
           "<xml xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
           "<v:shape><x:ClientData><x:Row>0</x:Row><x:Column>1</x:Column></x:ClientData>" +
               NestedText("<v:x>", "</v:x>", 200000) + "</v:shape></xml>"}},
         "1,note",
         {}},
        // Element trees of the bindings nest at most 256 objects deep: a
        // deeper drawing or chart is left out, the sheet is read.
        {"drawing nesting 500,000 groups in one anchor",
         {{"xl/drawings/drawing1.xml",
           "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
           "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from>" +
               NestedText("<xdr:grpSp>", "</xdr:grpSp>", 500000) + "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>"}},
         "1,note",
         {"Sheet \"S\": the drawing \"rId1\" can not be read and is left out: xl/drawings/drawing1.xml: the element "
          "<xdr:grpSp> lies deeper than 256 levels of elements"}},
        {"chart nesting 500,000 effect containers",
         {{"xl/charts/chart1.xml",
           "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><c:spPr><a:effectDag>" +
               NestedText("<a:cont>", "</a:cont>", 500000) + "</a:effectDag></c:spPr></c:chartSpace>"}},
         "1,note",
         {"the chart \"xl/charts/chart1.xml\" is left out: the element <a:cont> lies deeper than 256 levels of "
          "elements"}},
        // The formula tokenizer reads a run of signs in a loop and bounds
        // every other nesting.
        {"defined name of 100,000 signs before 1",
         {{"xl/workbook.xml", "<workbook xmlns=\"" + kSml +
                                  "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                  "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                                  "<definedName name=\"N\">" +
                                  Signs(100000) + "1</definedName></definedNames><pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId3\"/>"
                                  "</pivotCaches></workbook>"}},
         "1,note",
         {}},
        {"defined name of 100,000 operators",
         {{"xl/workbook.xml", "<workbook xmlns=\"" + kSml +
                                  "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                  "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                                  "<definedName name=\"N\">1" +
                                  std::string(100000, '*') + "1</definedName></definedNames><pivotCaches>"
                                  "<pivotCache cacheId=\"1\" r:id=\"rId3\"/></pivotCaches></workbook>"}},
         "1,note",
         {}}, // the name is left uncompiled, which the load does not report
        {"shared formula of 100,000 signs before 1",
         {{"xl/worksheets/sheet1.xml",
           sheetNs + "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>note</t></is>"
                     "</c><c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">" +
               Signs(100000) +
               "1</f><v>1</v></c></row><row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>"
               "</sheetData></worksheet>"}},
         "1,note,1\r\n,,1",
         {}},
        {"shared formula of 100,000 operators",
         {{"xl/worksheets/sheet1.xml",
           sheetNs + "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>note</t></is>"
                     "</c><c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">1" +
               std::string(100000, '^') +
               "1</f><v>7</v></c></row><row r=\"2\"><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>8</v></c></row>"
               "</sheetData></worksheet>"}},
         "1,note,7\r\n,,8",
         {"cell C1: the shared formula \"1^^^", "does not compile (E4034: Formula nests deeper than 1000 operands); "
                                                "its cells keep their cached values"}},
    };
    xlsxtest::TTempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string book = dir.Path + "/deep.xlsx", out = dir.Path + "/out", err = dir.Path + "/err.txt";
        // The output folder is emptied for each case. Many cases expect the same CSV, so a file
        // left by the previous one would otherwise pass for this one's result.
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        {
            // The inner scope closes the stream, so the package is completely on disk before its
            // size is taken and sheetdump opens it.
            std::ofstream f(book, std::ios::binary);
            f << ziptest::BuildZip(ziptest::TreePartsWorkbook(c.Parts));
        }
        EXPECT_LT(std::filesystem::file_size(book), 200000u) << "the fixture is small once deflated";
        // The shell sends stderr to a file, where the warnings are then looked up. The paths are
        // quoted because the shell parses this line, and rc is a wait status that ExitStatus has
        // to decode.
        const int rc = std::system((SL2_BIN_DIR "/sheetdump --as-shown " + sl2test::Quote(book) + " " +
                                    sl2test::Quote(out) + " 2>" + sl2test::Quote(err))
                                       .c_str());
        // Read before the exit status is checked, so that a failing run can show what the program
        // printed.
        const std::string warnings = ReadFile(err);
        // A failure here ends the whole test, and the remaining cases do not run.
        ASSERT_EQ(sl2test::ExitStatus(rc), 0) << warnings.substr(0, 4000);
        std::string csv = ReadFile(out + "/deep.xlsx.0.csv");
        // Drops only the line ends after the last row: "1,note\r\n" becomes "1,note", while the
        // "\r\n" between two rows stays. The empty check must come first, as back() needs a
        // character.
        while (!csv.empty() && (csv.back() == '\n' || csv.back() == '\r'))
            csv.pop_back();
        EXPECT_EQ(csv, c.Csv);
        // Each text is searched for on its own anywhere in stderr.
        for (const std::string& w : c.Warnings)
            EXPECT_NE(warnings.find(w), std::string::npos) << "want: " << w << "\n" << warnings;
        // Both kinds of depth message expected above contain "deeper than", so its absence shows
        // that no such bound was reported. Other warnings are tolerated.
        if (c.Warnings.empty())
            EXPECT_EQ(warnings.find("deeper than"), std::string::npos) << warnings;
    }
}

} // namespace
