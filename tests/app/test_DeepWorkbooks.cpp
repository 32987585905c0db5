// Workbooks that nest far deeper than any real one, imported by the program as
// a user runs a saved session: none ends in a signal. Each is read and its
// rows imported, with exit status 0; a part left out for its depth is a
// warning line of the run's log that names the part and the bound.
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"
#include "support/TreePartsPackage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

const std::string kSml = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

struct TCase {
    const char* Name;
    // Keyed by path inside the package. The loop adds xl/worksheets/sheet1.xml to a copy of this
    // map, so a case that set that part itself would have it overwritten.
    std::map<std::string, std::string> Parts; // replaced parts of the tree-parts workbook
    std::string Warning;                      // a warning line of the log, or none
};

// One table and one session file serve every case. Only book.xlsx changes between runs, so a case
// is just the parts it replaces and the warning it expects.
TEST(DeepWorkbooks, ImportedWithinBoundedStack)
{
    SL2_REQUIRE_TEST_DB();
    ASSERT_TRUE(fs::exists(kExe)) << kExe;
    const std::string dir = MakeSessionTestDir();
    TScratchSchema schema("SL2DW");
    const std::string table = schema.Q("T");
    RunPsql("create table " + table + " (\"ID\" integer, \"V\" varchar(20))");
    // SourceFile is a relative name, which is why the command below changes into the folder first.
    // LoadType=1 replaces the table's rows, so each case starts afresh without a delete between
    // runs.
    WriteTestFile(dir + "/run.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                    "SourceFile=book.xlsx\r\nSheet=S\r\nHeader=-1\r\n"
                                    "DestSchema=" + schema.Name() + "\r\nDestTable=T\r\nLoadType=1\r\n"
                                    "DestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
    // The sheet refers to its drawing as rId1, the id that the expected warning of the drawing
    // case quotes. Its single data row is what every case must still import.
    const std::string sheet =
        "<worksheet xmlns=\"" + kSml + "\" xmlns:r=\"" + kRel +
        "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c><c r=\"B1\" t=\"inlineStr\">"
        "<is><t>V</t></is></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>note</t>"
        "</is></c></row></sheetData><drawing r:id=\"rId1\"/><legacyDrawing r:id=\"rId2\"/></worksheet>";
    // The first three cases nest XML elements. The last one is flat XML whose depth lies in the
    // formula text: 100,000 minus signs, each applied to what follows it, before the 1.
    const TCase cases[] = {
        {"core properties nesting 1,000,000 elements",
         {{"docProps/core.xml", "<cp:coreProperties xmlns:cp=\"urn:cp\">" +
                                    ziptest::NestedText("<a>", "</a>", 1000000) + "</cp:coreProperties>"}},
         ""},
        {"chart style nesting 400,000 elements",
         {{"xl/charts/style1.xml", "<cs:chartStyle xmlns:cs=\"urn:cs\">" +
                                       ziptest::NestedText("<cs:x>", "</cs:x>", 400000) + "</cs:chartStyle>"}},
         ""},
        {"drawing nesting 500,000 groups in one anchor",
         {{"xl/drawings/drawing1.xml",
           "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\">"
           "<xdr:twoCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:row>0</xdr:row></xdr:from>" +
               ziptest::NestedText("<xdr:grpSp>", "</xdr:grpSp>", 500000) +
               "<xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>"}},
         "[warn]\tWorkbook book.xlsx: Sheet \"S\": the drawing \"rId1\" can not be read and is left out: "
         "xl/drawings/drawing1.xml: the element <xdr:grpSp> lies deeper than 256 levels of elements"},
        {"defined name of 100,000 signs before 1",
         {{"xl/workbook.xml", "<workbook xmlns=\"" + kSml + "\" xmlns:r=\"" + kRel +
                                  "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets><definedNames>"
                                  "<definedName name=\"N\">" +
                                  std::string(100000, '-') + "1</definedName></definedNames><pivotCaches><pivotCache cacheId=\"1\" r:id=\"rId3\"/>"
                                  "</pivotCaches></workbook>"}},
         ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::map<std::string, std::string> parts = c.Parts;
        parts["xl/worksheets/sheet1.xml"] = sheet;
        WriteTestFile(dir + "/book.xlsx", ziptest::BuildZip(ziptest::TreePartsWorkbook(parts)));
        // Without this, a run that died before writing its log could be judged by the log of the
        // case before.
        fs::remove(dir + "/run.log");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        // With exec the program takes the shell's place, so a death by signal shows in the status
        // of system() itself and not as an ordinary exit code made up by the shell.
        const std::string cmd = "cd " + Quote(dir) + " && exec " + Quote(kExe) +
                                " session=run.xlf logfile=run.log db2_server=sl2test db2_protocol=Standard "
                                "db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        const int rc = ExitStatus(std::system(cmd.c_str()));
        const std::string log = ReadTestFile(dir + "/run.log");
        EXPECT_EQ(rc, 0) << log << ReadTestFile(dir + "/err.txt").substr(0, 4000);
        // string_agg joins all rows with blanks, so this one comparison also catches surplus rows:
        // a row imported twice would give "1=note 1=note". The line break is psql's.
        EXPECT_EQ(RunPsql("select string_agg(\"ID\" || '=' || \"V\", ' ') from " + table), "1=note\n");
        // A case without a warning must not mention a depth bound at all, so a part dropped for
        // its depth cannot pass unnoticed.
        if (!c.Warning.empty())
            EXPECT_NE(log.find(c.Warning), std::string::npos) << c.Warning << "\n" << log;
        else
            EXPECT_EQ(log.find("deeper than"), std::string::npos) << log;
        EXPECT_EQ(log.find("[error]"), std::string::npos) << log;
    }
    // A failed EXPECT does not leave the test, so the folder is removed after failing cases too;
    // the logs survive only in the failure messages.
    fs::remove_all(dir);
}

} // namespace
