// What the workbook reader works around reaches the command-line run: every
// warning of the load is a warning line of the run's log with the sheet and
// cell it names, the summary line counts them, and the exit status is 1 when
// one of them left a cell empty, dropped a cell or row or changed a value.
// Warnings that lose nothing, and clean workbooks, leave the status at 0.
#include "support/ImportRuns.h"
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"
#include "sheet/xlsx/XlsxFixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// A package written part by part: sheet "Data" with the given sheet data and
// the shared strings "ID" and "V".
void MakePackage(const std::string& path, const std::string& sheetData) {
    const std::string ns = "xmlns=\\\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\\\" "
                           "xmlns:r=\\\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\\\"";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    const std::string rels = "<Relationships xmlns=\\\"http://schemas.openxmlformats.org/package/2006/relationships\\\">";
    const std::string py =
        "import zipfile\n"
        "z = zipfile.ZipFile('" + path + "', 'w')\n"
        "z.writestr('[Content_Types].xml', \"<Types xmlns=\\\"http://schemas.openxmlformats.org/package/2006/content-types\\\"/>\")\n"
        "z.writestr('_rels/.rels', \"" + rels + "<Relationship Id=\\\"rId1\\\" Type=\\\"" + rel +
        "officeDocument\\\" Target=\\\"xl/workbook.xml\\\"/></Relationships>\")\n"
        "z.writestr('xl/_rels/workbook.xml.rels', \"" + rels + "<Relationship Id=\\\"rId1\\\" Type=\\\"" + rel +
        "worksheet\\\" Target=\\\"s.xml\\\"/><Relationship Id=\\\"rId2\\\" Type=\\\"" + rel +
        "sharedStrings\\\" Target=\\\"ss.xml\\\"/></Relationships>\")\n"
        "z.writestr('xl/workbook.xml', \"<workbook " + ns +
        "><sheets><sheet name=\\\"Data\\\" sheetId=\\\"1\\\" r:id=\\\"rId1\\\"/></sheets></workbook>\")\n"
        "z.writestr('xl/ss.xml', \"<sst " + ns + "><si><t>ID</t></si><si><t>V</t></si></sst>\")\n"
        "z.writestr('xl/s.xml', '<worksheet " + ns + "><sheetData>" + sheetData + "</sheetData></worksheet>')\n"
        "z.close()\n";
    RunPython(path, py);
}

// A workbook of xlsxwriter: header ID, V; rows 1 to 3 hold i (a formula
// when `formulas`, whose stored result xlsxwriter sets to 0) and "v<i>".
void MakeWrittenBook(const std::string& path, bool formulas) {
    RunPython(path, "import xlsxwriter\n"
                    "wb = xlsxwriter.Workbook('" + path + "')\n"
                    "ws = wb.add_worksheet('Data')\n"
                    "ws.write_row(0, 0, ['ID', 'V'])\n"
                    "for i in range(1, 4):\n"
                    "    ws.write_formula(i, 0, '=%d+0' % i) if " + (formulas ? "True" : "False") +
                    " else ws.write_number(i, 0, i)\n"
                    "    ws.write_string(i, 1, 'v%d' % i)\n"
                    "wb.close()\n");
}

const std::string kHeader = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";

class ImportWarnings : public TProgramDbTest {
protected:
    ImportWarnings() : TProgramDbTest("SL2IW") {}
    // The session every case runs: one sheet of one workbook into table T, appended, no error allowed.
    void WriteSession(const std::string& book, const std::string& sheet, const std::string& header,
                      const std::string& fields) {
        WriteTestFile(Dir + "/run.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                        "SourceFile=" + book + "\r\nSheet=" + sheet + "\r\nHeader=" + header +
                                        "\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=1\r\n"
                                        "DestFields=" + fields + "\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
    }
    void SetUp() override {
        TProgramDbTest::SetUp();
        if (Stopped()) return;
        RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        WriteSession("book.xlsx", "Data", "-1", "ID*INTEGER**|V*VARCHAR(20)**");
    }
    // The run's exit status; its log in `log`.
    int Run(std::string& log) {
        fs::remove(Dir + "/run.log");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) +
                                " session=run.xlf logfile=run.log db2_server=sl2test db2_protocol=Standard "
                                "db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        const int rc = ExitStatus(std::system(cmd.c_str()));
        log = ReadTestFile(Dir + "/run.log");
        return rc;
    }
    std::string Rows() {
        return RunPsql("select string_agg(coalesce(\"ID\"::text, '-') || '=' || coalesce(\"V\", '-'), ' ' order by \"ID\") from " +
                       Table);
    }
    // Imports `sheet` of `book` into the emptied table and checks the run's
    // exit status and the rows it landed; returns its log.
    std::string ExpectImport(const std::string& book, const char* sheet, int status, const std::string& rows) {
        RunPsql("delete from " + Table);
        WriteSession(book, sheet, "-1", "ID*INTEGER**|V*VARCHAR(20)**");
        std::string log;
        EXPECT_EQ(Run(log), status) << log;
        EXPECT_EQ(Rows(), rows) << log;
        return log;
    }
};

// A shared string missing from the table (B5's index names no string of the
// file, only the text of the inline string before it), a row beyond the grid,
// a number beyond the range of numbers, NaN, an inline string without its
// text element and a style the package does not define: each a warning line
// naming sheet and cell (or row), counted in the summary; the rows that
// remain are imported as the reader kept them, and the run exits 1.
TEST_F(ImportWarnings, LostValuesAreLoggedAndExitOne) {
    MakePackage(Dir + "/book.xlsx", kHeader +
                "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" t=\"s\"><v>7</v></c></row>"
                "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\"><v>1e400</v></c></row>"
                "<row r=\"4\"><c r=\"A4\"><v>3</v></c><c r=\"B4\" t=\"inlineStr\"><is><t>ok</t></is></c></row>"
                "<row r=\"5\"><c r=\"A5\"><v>4</v></c><c r=\"B5\" t=\"s\"><v>2</v></c></row>"
                "<row r=\"6\"><c r=\"A6\"><v>5</v></c><c r=\"B6\" s=\"3\"><v>6.5</v></c></row>"
                "<row r=\"7\"><c r=\"A7\"><v>6</v></c><c r=\"B7\"><v>NaN</v></c></row>"
                "<row r=\"8\"><c r=\"A8\"><v>7</v></c><c r=\"B8\" t=\"inlineStr\"><v>v only</v></c></row>"
                "<row r=\"1048577\"><c r=\"A1048577\"><v>9</v></c></row>");
    std::string log;
    EXPECT_EQ(Run(log), 1) << log;
    EXPECT_EQ(Rows(), "1= 2=1e400 3=ok 4= 5=6.5 6=NaN 7=v only\n"); // the empty cell is an empty text
    for (const char* line : {
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B2: shared string 7 is not in the table of 2 strings; "
             "the cell is left empty",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B3: the number \"1e400\" lies beyond the range of numbers",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B5: shared string 2 is not in the table of 2 strings; "
             "the cell is left empty",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B6: style 3 names no cell format (the package has no "
             "styles part); the General format is used for it and for any other cell of the sheet naming a missing "
             "style",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\": row number \"1048577\" lies outside the sheet (rows 1 to "
             "1048576); the row and its cells are left out",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\": cell reference \"A1048577\" is not a cell of the sheet",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B7: the value \"NaN\" is no number; it is kept as text",
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B8: the inline string has no text element (is), only "
             "the value \"v only\"; it is kept as text",
             "8 warnings of the source reader (8 of them left cells empty, dropped or changed values)."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A cell in another namespace than SpreadsheetML is no cell the reader
// trusts: it is left out (the row keeps its other cells), the run's log says
// so with the sheet and the cell, and the run exits 1.
TEST_F(ImportWarnings, CellInAnotherNamespaceIsLoggedAndExitsOne) {
    MakePackage(Dir + "/book.xlsx", kHeader +
                "<row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\" xmlns=\"urn:other\" t=\"s\"><v>1</v></c></row>"
                "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\" t=\"s\"><v>1</v></c></row>");
    std::string log;
    EXPECT_EQ(Run(log), 1) << log;
    EXPECT_EQ(Rows(), "1= 2=V\n");
    for (const char* line : {
             "[warn]\tWorkbook book.xlsx: Sheet \"Data\": 1 element of the cell data that the reader does not know as "
             "SpreadsheetML is left out with what it holds (the first: <c> in the namespace \"urn:other\" at cell B2, "
             "line 1, offset ",
             "(1 of them left cells empty, dropped or changed values)"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// xlsxwriter stores 0 as every formula's result and asks for a recalculation
// on open: the stored 0 is imported, and the log says that the workbook must
// be calculated first.
TEST_F(ImportWarnings, FormulasOfAWorkbookRecalculatedOnOpenAreLoggedAndExitOne) {
    MakeWrittenBook(Dir + "/book.xlsx", true);
    std::string log;
    EXPECT_EQ(Run(log), 1) << log;
    EXPECT_EQ(Rows(), "0=v1 0=v2 0=v3\n");
    EXPECT_NE(log.find("[warn]\tWorkbook book.xlsx: Sheet \"Data\": the workbook asks to be recalculated when it is "
                       "opened (fullCalcOnLoad), so the stored results of 3 formula cells (first A2, A3, A4) may "
                       "differ from what the sheet shows; the workbook must be calculated (opened and saved in a "
                       "spreadsheet application) before it is imported"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("1 warning of the source reader (1 of them"), std::string::npos) << log;
}

// A warning that loses nothing is logged and counted but leaves the status
// at 0; a clean workbook has no warning at all. A date before the first day
// of the date system is kept as the text it is.
TEST_F(ImportWarnings, WarningsThatLoseNothingAndCleanWorkbooksExitZero) {
    MakePackage(Dir + "/book.xlsx", kHeader +
                "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"4\"/><v>1</v></c><c r=\"B2\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
                "<row r=\"3\"><c r=\"A3\"><v>2</v></c><c r=\"B3\" t=\"d\"><v>1899-12-31</v></c></row>");
    std::string log;
    EXPECT_EQ(Run(log), 0) << log;
    EXPECT_EQ(Rows(), "1=a 2=1899-12-31\n");
    EXPECT_NE(log.find("[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell A2: shared formula 4 has no master before it; "
                       "the cell keeps its cached value"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B3: the date \"1899-12-31\" lies before the "
                       "first day of the workbook's date system (1900-01-01); it is kept as text"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("2 warnings of the source reader."), std::string::npos) << log;

    fs::remove(Dir + "/book.xlsx");
    MakeWrittenBook(Dir + "/book.xlsx", false);
    EXPECT_EQ(Run(log), 0) << log;
    EXPECT_EQ(Rows(), "1=v1 2=v2 3=v3\n");
    EXPECT_EQ(log.find("[warn]"), std::string::npos) << log;
    EXPECT_EQ(log.find("of the source reader"), std::string::npos) << log;
}

// A chart or sheet whose bounds are damaged costs at most the chart, with
// one warning that loses no value: every row of "Data" lands and the run
// exits 0, as for any warning that loses nothing.
// - no_eof: a chart without its EOF (a chart sheet before the data sheet,
//   and the data sheet's own chart as its last drawing object in a compound
//   file padded with zeros); a worksheet without its EOF ends where the next
//   sheet starts (the imported sheet itself before another sheet, or the
//   cell-only sheet before it).
// - damaged: a sheet whose BOF is damaged (another id, a chart's substream
//   type; its embedded chart's BOF a cell's id too; the sheet list placing it
//   2 bytes off), and two damages that each read whole alone (the sheet and
//   its embedded chart both without their EOF; the sheet without its EOF and
//   its last drawing damaged).
TEST_F(ImportWarnings, ADamagedSheetOrChartBoundCostsAtMostTheChartAndEveryRowLands) {
    const std::string oneWarning = "1 warning of the source reader.";
    const std::string nextSheet = "(where the next sheet starts) and its cells are read";
    const struct {
        const char* Folder;
        const char* Book;
        const char* Warning;
        std::vector<std::string> AlsoLogged;
    } cases[] = {
        {"no_eof", "chartsheet_first", "Chart sheet \"Chart\": the chart has no EOF record of its own", {oneWarning}},
        {"no_eof", "chart_last_object_last_padded",
         "Sheet \"Data\": its drawing objects are dropped (record # 125, 0809 Offs: 00000EFE): Error on reading shape "
         "#5 The chart of object 4 has no EOF record of its own",
         {oneWarning}},
        {"no_eof", "sheet_first", "Sheet \"Data\" has no EOF record of its own; it ends at offset ",
         {nextSheet, oneWarning}},
        {"no_eof", "cellsheet_first", "Sheet \"Plain\" has no EOF record of its own; it ends at offset ",
         {nextSheet, oneWarning}},
        {"damaged", "bof_id_first", "Sheet \"Data\": the record at offset 1640, where the sheet list starts it, is no BOF",
         {}},
        {"damaged", "bof_chart_first",
         "Sheet \"Data\": its BOF at offset 1640 gives the substream type 0020, the sheet list a worksheet; it holds "
         "no chart and is read as a worksheet",
         {}},
        {"damaged", "no_eof_chart_and_sheet", "Sheet \"Data\" has no EOF record of its own; it ends at offset ", {}},
        {"damaged", "no_eof_sheet_drawing", "Sheet \"Data\" has no EOF record of its own; it ends at offset ", {}},
        {"damaged", "bof_id_chart_and_sheet",
         "Sheet \"Data\": the record at offset 3656, after the OBJ record of a chart, is no BOF (its id is 0203)", {}},
        {"damaged", "bof_id_first_list_off",
         "Sheet \"Data\": the sheet list places it at offset 1642, where no sheet of its own starts; it is read from "
         "the record at offset 1640",
         {}},
        // A chart sheet whose BOF says worksheet: read as its chart, said.
        {"damaged", "bof_sheet_chartsheet_first",
         "Chart sheet \"Chart\": its BOF at offset 1657 gives the substream type 0010, the sheet list a chart sheet; "
         "it holds a chart and is read as a chart sheet",
         {oneWarning}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Folder) + "/" + c.Book);
        RunPsql("delete from " + Table);
        fs::copy_file(std::string(SL2_TEST_DATA_DIR) + "/xls/drawing/" + c.Folder + "/" + c.Book + ".xls",
                      Dir + "/book.xls", fs::copy_options::overwrite_existing);
        WriteSession("book.xls", "Data", "0", "V*VARCHAR(20)**|ID*INTEGER**");
        std::string log;
        EXPECT_EQ(Run(log), 0) << log;
        EXPECT_EQ(Rows(), "10=item 1 20=item 2 30=item 3 40=item 4 50=item 5\n");
        EXPECT_NE(log.find(std::string("[warn]\tWorkbook book.xls: ") + c.Warning), std::string::npos) << log;
        for (const std::string& text : c.AlsoLogged)
            EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

namespace {

// An .xls (a plain BIFF8 stream) of the given sheets, each with the header
// ID, V and a row (id, "v<id>") per id.
std::string XlsOfSheets(const std::vector<std::pair<std::string, std::vector<int>>>& sheets) {
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    auto rec = [&](uint16_t id, const std::string& data) { return u16(id) + u16(uint16_t(data.size())) + data; };
    auto bof = [&](uint16_t type) {
        return rec(0x0809, u16(0x0600) + u16(type) + u16(0x0DBB) + u16(0x07CC) + u32(0) + u32(6));
    };
    auto label = [&](uint16_t row, uint16_t col, const std::string& text) {
        return rec(0x0204, u16(row) + u16(col) + u16(0) + u16(uint16_t(text.size())) + '\0' + text);
    };
    auto boundSheet = [&](const std::string& name, uint32_t at) {
        return rec(0x0085, u32(at) + char(0) + char(0) + char(name.size()) + '\0' + name);
    };
    std::vector<std::string> bodies;
    for (const auto& [name, ids] : sheets) {
        std::string body = label(0, 0, "ID") + label(0, 1, "V");
        for (size_t i = 0; i < ids.size(); ++i) {
            const double v = ids[i];
            std::string d(8, '\0');
            std::memcpy(d.data(), &v, 8);
            body += rec(0x0203, u16(uint16_t(i + 1)) + u16(0) + u16(0) + d) +
                    label(uint16_t(i + 1), 1, "v" + std::to_string(ids[i]));
        }
        bodies.push_back(body);
    }
    size_t at = bof(0x0005).size() + rec(0x000A, "").size();
    for (const auto& sheet : sheets) at += boundSheet(sheet.first, 0).size();
    std::string stream = bof(0x0005);
    for (size_t i = 0; i < sheets.size(); ++i) {
        stream += boundSheet(sheets[i].first, uint32_t(at));
        at += bof(0x0010).size() + bodies[i].size() + rec(0x000A, "").size();
    }
    stream += rec(0x000A, "");
    for (const std::string& b : bodies) stream += bof(0x0010) + b + rec(0x000A, "");
    return stream;
}

} // namespace

// Two sheets of one name (Data with IDs 1 to 5, Data with ID 9) are told
// apart by their place: without a sheet name the first sheet lands its own
// five rows; naming the sheet is refused (exit 2, nothing imported) with the
// reason; "ALL" lands every sheet's rows. The reader's warning about the
// name loses nothing.
TEST_F(ImportWarnings, TwoSheetsOfOneNameAreToldApartByTheirPlace) {
    WriteTestFile(Dir + "/book.xls", XlsOfSheets({{"Data", {1, 2, 3, 4, 5}}, {"Data", {9}}}));
    const struct {
        const char* Sheet;
        int Status;
        const char* Rows;
        const char* Logged;
    } cases[] = {
        {"", 0, "1=v1 2=v2 3=v3 4=v4 5=v5\n", "Sheet name \"Data\" is given twice in the sheet list"},
        {"Data", 2, "\n",
         "Sheet \"Data\" names 2 sheets of book.xls, the workbook's sheets 1 and 2, each named \"Data\": which one is "
         "meant can not be told"},
        {"ALL", 0, "1=v1 2=v2 3=v3 4=v4 5=v5 9=v9\n", "Sheet name \"Data\" is given twice in the sheet list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sheet);
        const std::string log = ExpectImport("book.xls", c.Sheet, c.Status, c.Rows);
        EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
        // The log names the sheet read: the first by place when none is named.
        if (c.Status == 0)
            EXPECT_NE(log.find(std::string("From File: book.xls Sheet ") + (*c.Sheet ? c.Sheet : "Data") + "\r\n"),
                      std::string::npos)
                << log;
    }
}

namespace {

// A package of the sheets Data (IDs 1, 2), a third sheet "Other" as `other`
// and `otherRel` make it (its entry in the list, its relationship and part
// beside the workbook's) and Last (ID 7); each sheet has the header ID, V.
std::string SheetsPackage(const std::string& otherEntry, const std::string& otherRel,
                          const std::vector<std::pair<std::string, std::string>>& otherParts) {
    const std::string ns = xlsxtest::SmlNamespaces();
    auto sheet = [&](const std::vector<int>& ids) {
        std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c><c r=\"B1\" "
                           "t=\"inlineStr\"><is><t>V</t></is></c></row>";
        for (size_t i = 0; i < ids.size(); ++i) {
            const std::string r = std::to_string(i + 2), id = std::to_string(ids[i]);
            rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + id + "</v></c><c r=\"B" + r +
                    "\" t=\"inlineStr\"><is><t>v" + id + "</t></is></c></row>";
        }
        return "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>";
    };
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", xlsxtest::Rels(xlsxtest::Rel("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels",
         xlsxtest::Rels(xlsxtest::Rel("rId1", "worksheet", "worksheets/sheet1.xml") +
                        xlsxtest::Rel("rId2", "worksheet", "worksheets/sheet2.xml") + otherRel)},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>" +
                                otherEntry + "<sheet name=\"Last\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/worksheets/sheet1.xml", sheet({1, 2})},
        {"xl/worksheets/sheet2.xml", sheet({7})},
    };
    for (const auto& p : otherParts) parts.push_back(p);
    return xlsxtest::StoredPackage(parts);
}

} // namespace

// A sheet that cannot be read costs that sheet alone, and says why: under
// "ALL" the other sheets land, the reason is a warning line of the run's log
// and the run exits 1, whatever keeps the sheet from being read (its r:id
// names no relationship, its part is not in the package or lies outside it,
// its document element is in another namespace, or it is not a sheet's part)
// and whether it is shown, hidden or very hidden. Named, that sheet is
// refused with the reason (exit 2); another sheet named lands with the
// reason logged as costing nothing. A chart sheet, whole or without its part,
// holds no rows: the others land with exit 0. The log's source line names
// the sheet read, the first by place when the session names none.
TEST_F(ImportWarnings, ASheetThatCannotBeReadIsToldAndTheOthersLand) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto entry = [](const std::string& rid, const std::string& state = "") {
        return "<sheet name=\"Other\" sheetId=\"3\" r:id=\"" + rid + "\"" +
               (state.empty() ? std::string() : " state=\"" + state + "\"") + "/>";
    };
    auto relTo = [&](const std::string& type, const std::string& target, const std::string& mode = "") {
        return "<Relationship Id=\"rId3\" Type=\"" + rel + type + "\" Target=\"" + target + "\"" + mode + "/>";
    };
    const std::string misspelt = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/mian\">"
                                 "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row></sheetData></worksheet>";
    const std::string noRelationship = SheetsPackage(entry("rId9"), "", {});
    const std::string noPart = SheetsPackage(entry("rId3"), relTo("worksheet", "worksheets/sheet3.xml"), {});
    const std::string landed = "1=v1 2=v2 7=v7\n";
    const std::string noElement = "[warn]\tWorkbook book.xlsx: Sheet \"Other\": the part holds no XML element; no cell "
                                  "of the sheet is read (part \"xl/worksheets/sheet3.xml\"";
    const std::string missing = "[warn]\tWorkbook book.xlsx: Sheet \"Other\" names the part \"xl/worksheets/sheet3.xml\", "
                                "which the package does not hold; the sheet is empty";
    const struct {
        const char* Name;
        std::string Package;
        const char* Sheet;
        int Status;
        std::string Rows;
        std::vector<std::string> Logged;
    } cases[] = {
        {"r:id naming no relationship", noRelationship, "ALL", 1, landed,
         {"[warn]\tWorkbook book.xlsx: Sheet \"Other\" names the relationship \"rId9\", which the workbook does not "
          "have; the sheet is empty",
          "(1 of them left cells empty, dropped or changed values)", "From File: book.xlsx Sheet ALL"}},
        {"a part not in the package", noPart, "ALL", 1, landed, {missing}},
        {"a part not in the package, hidden",
         SheetsPackage(entry("rId3", "hidden"), relTo("worksheet", "worksheets/sheet3.xml"), {}), "ALL", 1, landed,
         {missing}},
        {"a part not in the package, very hidden",
         SheetsPackage(entry("rId3", "veryHidden"), relTo("worksheet", "worksheets/sheet3.xml"), {}), "ALL", 1, landed,
         {missing}},
        {"a target outside the package",
         SheetsPackage(entry("rId3"), relTo("worksheet", "http://example.com/s.xml", " TargetMode=\"External\""), {}),
         "ALL", 1, landed,
         {"[warn]\tWorkbook book.xlsx: Sheet \"Other\" names the target \"http://example.com/s.xml\", which lies "
          "outside the package; the sheet is empty"}},
        {"a misspelt namespace",
         SheetsPackage(entry("rId3"), relTo("worksheet", "worksheets/sheet3.xml"), {{"xl/worksheets/sheet3.xml", misspelt}}),
         "ALL", 1, landed, {"is no SpreadsheetML worksheet; no cell of the sheet is read"}},
        // A part of no element parses without a fault: its sheet is lost all the same.
        {"an empty part",
         SheetsPackage(entry("rId3"), relTo("worksheet", "worksheets/sheet3.xml"), {{"xl/worksheets/sheet3.xml", ""}}),
         "ALL", 1, landed, {noElement}},
        {"a part of white space",
         SheetsPackage(entry("rId3"), relTo("worksheet", "worksheets/sheet3.xml"),
                       {{"xl/worksheets/sheet3.xml", " \r\n\t"}}),
         "ALL", 1, landed, {noElement}},
        {"a part of a declaration alone",
         SheetsPackage(entry("rId3"), relTo("worksheet", "worksheets/sheet3.xml"),
                       {{"xl/worksheets/sheet3.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"}}),
         "ALL", 1, landed, {noElement}},
        {"an empty part named",
         SheetsPackage(entry("rId3"), relTo("worksheet", "worksheets/sheet3.xml"), {{"xl/worksheets/sheet3.xml", ""}}),
         "Other", 2, "\n", {"No Sheet \"Other\" in book.xlsx: Sheet \"Other\": the part holds no XML element"}},
        {"a picture's part", SheetsPackage(entry("rId3"), relTo("image", "media/p.png"), {{"xl/media/p.png", "png"}}),
         "ALL", 1, landed,
         {"[warn]\tWorkbook book.xlsx: Sheet \"Other\" is a image part, which holds no cells to read; the sheet is empty"}},
        // Named: refused with the reason; the sheet beside it lands.
        {"the sheet without its part named", noPart, "Other", 2, "\n",
         {"No Sheet \"Other\" in book.xlsx: Sheet \"Other\" names the part \"xl/worksheets/sheet3.xml\", which the "
          "package does not hold; the sheet is empty"}},
        {"the sheet without a relationship named", noRelationship, "other", 2, "\n",
         {"No Sheet \"other\" in book.xlsx: Sheet \"Other\" names the relationship \"rId9\""}},
        {"another sheet named", noPart, "Last", 0, "7=v7\n",
         {missing + " (the sheet is not imported)", "From File: book.xlsx Sheet Last"}},
        {"no sheet named: the first", noPart, "", 0, "1=v1 2=v2\n",
         {missing + " (the sheet is not imported)", "From File: book.xlsx Sheet Data\r\n"}},
        // Chart sheets hold no rows.
        {"a chart sheet",
         SheetsPackage(entry("rId3"), relTo("chartsheet", "chartsheets/sheet1.xml"),
                       {{"xl/chartsheets/sheet1.xml",
                         "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"}}),
         "ALL", 0, landed, {"From File: book.xlsx Sheet ALL"}},
        {"a chart sheet without its part", SheetsPackage(entry("rId3"), relTo("chartsheet", "chartsheets/sheet1.xml"), {}),
         "ALL", 0, landed,
         {"[warn]\tWorkbook book.xlsx: Chart sheet \"Other\" names the part \"xl/chartsheets/sheet1.xml\", which the "
          "package does not hold; it is left out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTestFile(Dir + "/book.xlsx", c.Package);
        const std::string log = ExpectImport("book.xlsx", c.Sheet, c.Status, c.Rows);
        for (const std::string& line : c.Logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// A shared string the reader changed (an element it does not know left out
// inside it) is told at the cell that shows it, with its sheet: imported, the
// run exits 1; shown only by a sheet the run does not import, or by no cell,
// it costs nothing and the run exits 0.
TEST_F(ImportWarnings, AChangedSharedStringIsLoggedAtItsCell) {
    const std::string ns = xlsxtest::SmlNamespaces();
    const auto& relation = xlsxtest::Rel;
    auto sheet = [&](const char* id, const char* sst) {
        return "<worksheet " + ns + "><sheetData>" + kHeader + "<row r=\"2\"><c r=\"A2\"><v>" + id +
               "</v></c><c r=\"B2\" t=\"s\"><v>" + sst + "</v></c></row></sheetData></worksheet>";
    };
    const std::string package = xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                            relation("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
        {"xl/_rels/workbook.xml.rels",
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
             relation("rId1", "worksheet", "s1.xml") + relation("rId2", "worksheet", "s2.xml") +
             relation("rId3", "sharedStrings", "ss.xml") + "</Relationships>"},
        {"xl/workbook.xml", "<workbook " + ns + "><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                               "<sheet name=\"Last\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/ss.xml", "<sst " + ns + "><si><t>ID</t></si><si><t>V</t></si><si><t>a<x:b xmlns:x=\"urn:o\">q</x:b>b</t>"
                                     "</si><si><t>c<y/>d</t></si></sst>"},
        {"xl/s1.xml", sheet("1", "2")},
        {"xl/s2.xml", sheet("7", "1")},
    });
    const std::string data = "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B2: shared string 2, which the cell "
                             "shows, lost an element that the reader does not know as SpreadsheetML, left out with "
                             "what it holds (<x:b> in the namespace \"urn:o\", line 1, offset ";
    // String 3 no cell shows: told, costing nothing.
    const std::string unshown = "[warn]\tWorkbook book.xlsx: The shared strings: 1 string that no cell shows is not "
                                "read as the file holds it (the first: shared string 3, which lost an element";
    const struct {
        const char* Sheet;
        int Status;
        const char* Rows;
        std::vector<std::string> Logged;
    } cases[] = {
        {"Data", 1, "1=ab\n", {data, unshown, "(1 of them left cells empty, dropped or changed values)"}},
        {"Last", 0, "7=V\n", {data, "(part \"xl/ss.xml\") (the sheet is not imported)", unshown}},
        {"ALL", 1, "1=ab 7=V\n", {data, unshown, "(1 of them left cells empty, dropped or changed values)"}},
    };
    WriteTestFile(Dir + "/book.xlsx", package);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sheet);
        const std::string log = ExpectImport("book.xlsx", c.Sheet, c.Status, c.Rows);
        for (const std::string& line : c.Logged)
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
}

// True when `text` is UTF-8 as a PostgreSQL server takes it: no stray or
// missing continuation byte, no overlong form, no surrogate, nothing beyond
// U+10FFFF.
bool IsUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int more = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
        if (more < 0 || text.size() - i <= static_cast<size_t>(more)) return false;
        unsigned cp = more ? b & (0x3F >> more) : b;
        for (int k = 1; k <= more; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        if ((more == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += more + 1;
    }
    return true;
}

// Bytes that are no UTF-8 in a shared string (`b` and 0xFF) and in an inline
// string (`c` and the first two bytes of a three-byte character) of row 2
// reach neither road as they stand: each reads as U+FFFD with a warning line
// naming the sheet and the cell, counted as a loss (exit 1). All 4 rows land:
// on the database road the server refuses no row (a refused row could take
// the row before it along); on the SQL-file road the file is UTF-8 and psql,
// stopping at the first error, runs all of it, so no row after row 2 is lost.
// Both logs say "Committed:" with as many rows as the table then holds.
TEST_F(ImportWarnings, BytesThatAreNoUtf8LandAsReplacementCharactersOnBothRoads) {
    const std::string ns = xlsxtest::SmlNamespaces();
    const auto& relation = xlsxtest::Rel;
    std::string rows = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                       "<c r=\"C1\" t=\"inlineStr\"><is><t>W</t></is></c></row>";
    for (int id = 1; id <= 4; ++id) {
        const std::string r = std::to_string(id + 1);
        rows += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + std::to_string(id) + "</v></c>" +
                (id == 2 ? "<c r=\"B" + r + "\" t=\"s\"><v>2</v></c><c r=\"C" + r +
                               "\" t=\"inlineStr\"><is><t>c\xE2\x82</t></is></c>"
                         : "<c r=\"B" + r + "\" t=\"inlineStr\"><is><t>v" + std::to_string(id) + "</t></is></c>") +
                "</row>";
    }
    WriteTestFile(Dir + "/book.xlsx", xlsxtest::StoredPackage({
        {"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels", xlsxtest::Rels(relation("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/_rels/workbook.xml.rels",
         xlsxtest::Rels(relation("rId1", "worksheet", "s.xml") + relation("rId2", "sharedStrings", "ss.xml"))},
        {"xl/workbook.xml",
         "<workbook " + ns + "><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/ss.xml", "<sst " + ns + "><si><t>ID</t></si><si><t>V</t></si><si><t>b\xFF</t></si></sst>"},
        {"xl/s.xml", "<worksheet " + ns + "><sheetData>" + rows + "</sheetData></worksheet>"},
    }));
    RunPsql("alter table " + Table + " add column \"W\" varchar(20)");
    const std::string fffd = "\xEF\xBF\xBD";
    for (const bool sqlFile : {false, true}) {
        SCOPED_TRACE(sqlFile ? "SQL file" : "database");
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/out.sql");
        WriteSession("book.xlsx", "Data", "-1", "ID*INTEGER**|V*VARCHAR(20)**|W*VARCHAR(20)**");
        if (sqlFile)
            WriteTestFile(Dir + "/run.xlf", ReadTestFile(Dir + "/run.xlf") + "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n");
        std::string log;
        EXPECT_EQ(Run(log), 1) << log;
        if (sqlFile) {
            EXPECT_EQ(Count(Table), 0) << "the SQL-file road touched the table";
            const std::string sql = ReadTestFile(Dir + "/out.sql");
            EXPECT_TRUE(IsUtf8(sql)) << sql;
            try {
                RunPsql("\\encoding UTF8\n\\i " + Dir + "/out.sql\n");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "psql stopped in the SQL file: " << e.what();
            }
        }
        EXPECT_EQ(RunPsql("select string_agg(\"ID\" || '=' || \"V\" || '=' || coalesce(\"W\", '-'), ' ' order by \"ID\") from " +
                          Table),
                  "1=v1= 2=b" + fffd + "=c" + fffd + " 3=v3= 4=v4=\n") // an empty cell is an empty text
            << log;
        for (const char* line :
             {"[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell B3: shared string 2, which the cell shows, holds a "
              "sequence of bytes that is no UTF-8, which no text can hold: read as U+FFFD (part \"xl/ss.xml\")",
              "[warn]\tWorkbook book.xlsx: Sheet \"Data\", cell C3 holds a sequence of bytes that is no UTF-8, which no "
              "text can hold: read as U+FFFD (part \"xl/s.xml\")",
              "(2 of them left cells empty, dropped or changed values)"})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find("\xFF"), std::string::npos) << log;
        long committed = -1;
        for (const std::string& l : Lines(log))
            if (const size_t at = l.find("] Committed: "); at != std::string::npos) committed = std::atol(l.c_str() + at + 13);
        EXPECT_EQ(committed, Count(Table)) << log;
    }
}

// The xls sheets beside those: a sheet whose BOF is damaged is read from
// where the sheet list starts it, every row lands (exit 0, the warning
// logged); a very hidden sheet lands as any other under "ALL"; a sheet the
// stream ends before is a truncated file, refused whole with the reason
// (exit 2, no row).
TEST_F(ImportWarnings, XlsSheetsBesideOnesThatCannotBeRead) {
    const std::string book = XlsOfSheets({{"Data", {1, 2}}, {"Last", {7}}});
    const std::string bof = std::string("\x09\x08\x10\x00\x00\x06\x10\x00", 8);
    const size_t second = book.find(bof, book.find(bof) + 1);
    ASSERT_NE(second, std::string::npos);
    std::string damaged = book;
    damaged[second] = '\x01';
    damaged[second + 1] = '\x00';
    std::string hidden = book;
    const size_t list = hidden.find(std::string("\x85\x00", 2), hidden.find(std::string("\x85\x00", 2)) + 1);
    ASSERT_NE(list, std::string::npos);
    hidden[list + 8] = '\x02'; // the second entry's visibility: very hidden
    const struct {
        const char* Name;
        std::string Bytes;
        int Status;
        const char* Rows;
        const char* Logged;
    } cases[] = {
        {"a damaged BOF", damaged, 0, "1=v1 2=v2 7=v7\n",
         "[warn]\tWorkbook book.xls: Sheet \"Last\": the record at offset "},
        {"a very hidden sheet", hidden, 0, "1=v1 2=v2 7=v7\n", "From File: book.xls Sheet ALL"},
        {"the stream ending before a sheet", book.substr(0, second), 2, "\n",
         "The workbook stream ends before sheet \"Last\" starts: the file is truncated"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteTestFile(Dir + "/book.xls", c.Bytes);
        const std::string log = ExpectImport("book.xls", "ALL", c.Status, c.Rows);
        EXPECT_NE(log.find(c.Logged), std::string::npos) << log;
    }
}

// The damaged workbooks of tests/data/xlsx/damaged: sheet "Cells" with the
// columns Name and Value and the rows n0..n3.
class ImportDamaged : public ImportWarnings {
protected:
    void SetUp() override {
        ImportWarnings::SetUp();
        if (Stopped()) return;
        RunPsql("drop table " + Table);
        RunPsql("create table " + Table + " (\"Name\" varchar(20), \"Value\" double precision)");
        WriteSession("book.xlsx", "Cells", "-1", "Name*VARCHAR(20)**|Value*DOUBLE**");
    }
    int Import(const char* file, std::string& log) {
        fs::remove(Dir + "/book.xlsx");
        fs::copy_file(std::string(SL2_TEST_DATA_DIR) + "/xlsx/damaged/" + file, Dir + "/book.xlsx");
        RunPsql("delete from " + Table);
        return Run(log);
    }
    std::string Rows() {
        return RunPsql("select coalesce(string_agg(\"Name\" || '=' || \"Value\", ' ' order by \"Name\"), '(none)') from " +
                       Table);
    }
};

// A worksheet whose tags do not nest is a workbook that cannot be read: the
// run fails (exit 2) naming the part and what the reader met, and imports no
// row, not the rows before the damage. A damaged relationships part of a
// chart or drawing costs only that chart or drawing: every row is imported.
TEST_F(ImportDamaged, MalformedWorksheetImportsNothingAndDamagedRelationshipsCostOnlyTheirPart) {
    const struct {
        const char* File;
        int Status;
        const char* Rows;
        const char* Logged;
    } cases[] = {
        {"ws_c_end_missing.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" `</row>` where `</c>` was expected (line 2, offset "},
        {"ws_row_end_missing.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" `</sheetData>` where `</row>` was expected (line 2, offset "},
        {"ws_c_end_extra.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" `</c>` where `</row>` was expected (line 2, offset "},
        // A start tag or a reference that is not well-formed: the same.
        {"ws_c_attr_dash.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" `\"` in the name of the attribute `t-` of `<c>`, where `=` was "
         "expected (line 2, offset 555)"},
        {"ws_c_attr_bare.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" The attribute `t` of `<c>` has no `=` and quoted value (line 2, offset "
         "553)"},
        {"ws_c_quote_lost.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" A `<` in the value of the attribute `t` of `<c>` (is its closing quote "
         "lost?) (line 2, offset 558)"},
        {"sst_undefined_ref.xlsx", 2, "(none)\n",
         "in part \"xl/sharedStrings.xml\" The reference `&nbsp;` names an entity that is not declared (line 2, "
         "offset 221)"},
        {"ws_inline_undefined_ref.xlsx", 2, "(none)\n",
         "in part \"xl/worksheets/sheet1.xml\" The reference `&nbsp;` names an entity that is not declared (line 2, "
         "offset 546)"},
        {"chart_rels_cut.xlsx", 0, "n0=0 n1=1.5 n2=3 n3=4.5\n",
         "[warn]\tWorkbook book.xlsx: Sheet \"Cells\": the drawing \"xl/drawings/drawing1.xml\": the chart "
         "\"xl/charts/chart1.xml\" is left out: its relationships part \"xl/charts/_rels/chart1.xml.rels\""},
        {"drawing_rels_cut.xlsx", 0, "n0=0 n1=1.5 n2=3 n3=4.5\n",
         "[warn]\tWorkbook book.xlsx: Sheet \"Cells\": the drawing \"rId1\" can not be read and is left out"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        std::string log;
        EXPECT_EQ(Import(c.File, log), c.Status) << log;
        EXPECT_EQ(Rows(), c.Rows);
        std::string flat = log;
        for (char& ch : flat)
            if (ch == '\n') ch = ' ';
        EXPECT_NE(flat.find(c.Logged), std::string::npos) << log;
    }
}

} // namespace
