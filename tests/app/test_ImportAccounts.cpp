// Command-line imports against the test server where the question is whether
// every row read is accounted for: in the table, in a bad-rows file (of this
// run or an earlier one), or named in the log with an exit status that says
// the run is not complete. Upserts of every column type, updates whose key
// matches nothing, runs resumed from the log's SkipRows line, workspaces with
// a failing session, empty rows, and workbooks whose columns differ from the
// field map's.
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// Writes the workbook `path`: one sheet per entry of `sheets`, a Python
// mapping of sheet names to lists of rows (None leaves a cell empty).
void MakeBook(const std::string& path, const std::string& sheets) {
    const std::string py = "import xlsxwriter\n"
                           "wb = xlsxwriter.Workbook('" + path + "')\n"
                           "for name, rows in " + sheets + ":\n"
                           "    ws = wb.add_worksheet(name)\n"
                           "    for r, row in enumerate(rows):\n"
                           "        for c, v in enumerate(row):\n"
                           "            if v is not None: ws.write(r, c, v)\n"
                           "wb.close()\n";
    RunPython(path, py);
}

// The texts of every bad-rows file of `book` (book_bad.csv and the dated
// files of earlier runs) in the folder `dir`, by file name.
std::map<std::string, std::string> BadFiles(const std::string& dir, const std::string& book) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(book + "_bad", 0) == 0 && e.path().extension() == ".csv")
            out[name] = ReadTestFile(e.path().string());
    }
    return out;
}

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

class ImportAccounts : public TProgramDbTest {
protected:
    ImportAccounts() : TProgramDbTest("SL2IK") {}
    // The section Load of a one-workbook session on book.xlsx, sheet Data, into T, with `load` after it.
    std::string Session(const std::string& load) const {
        return "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
               "SourceFile=book.xlsx\r\nSheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
               "\r\nDestTable=T\r\n" + load;
    }
    // Runs the program on `args` (session=... or workspace=...) in Dir with
    // the log run.log (removed first); returns the exit status.
    int Run(const std::string& args, const std::string& env = "") {
        fs::remove(Dir + "/run.log");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && " + env + " exec " + Quote(kExe) + " " + args +
                                " logfile=run.log db2_server=sl2test db2_protocol=Standard db2_username=" +
                                (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        return ExitStatus(std::system(cmd.c_str()));
    }
    int RunSession(const std::string& text, const std::string& env = "") {
        WriteTestFile(Dir + "/run.xlf", text);
        return Run("session=run.xlf", env);
    }
    std::string Log() const { return fs::exists(Dir + "/run.log") ? ReadTestFile(Dir + "/run.log") : ""; }
    std::string Rows(const std::string& columns = "*") const {
        return RunPsql("select " + columns + " from " + Table + " order by 1");
    }
};

// An upsert into a table of every column type the writer supports: the row
// whose key is there is updated, the other inserted, a nullable column takes
// NULL, whether the rows go in arrays, one by one, or into a SQL file that
// psql runs afterwards.
TEST_F(ImportAccounts, TypedUpsertUpdatesOneRowAndInsertsAnotherOnEveryRoad) {
    RunPsql("create table " + Table + " (\"ID\" integer primary key, \"AMT\" decimal(12,2), \"DBL\" double precision,"
            " \"R\" real, \"DT\" date, \"TM\" time, \"TS\" timestamp, \"C\" char(3), \"NAME\" varchar(20),"
            " \"S\" smallint, \"BIG\" bigint, \"N\" integer)");
    MakeBook(Dir + "/book.xlsx",
             "[('Data', [['ID', 'AMT', 'DBL', 'R', 'DT', 'TM', 'TS', 'C', 'NAME', 'S', 'BIG', 'N'],"
             " [1, '1234.56', '0.125', '2.5', '2024-03-05', '13:45:10', '2024-03-05 13:45:10', 'abc', 'new1', '12',"
             " '9007199254740993', None],"
             " [2, '-0.01', '1e-3', '0.5', '2024-12-31', '23:59:59', '2024-12-31 23:59:59', 'xy', 'new2', '-7', '-5',"
             " '42']])]");
    const std::string load =
        "LoadType=3\r\nUpdateKey=ID\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n"
        "DestFields=ID*INTEGER**|AMT*DECIMAL(12,2)**|DBL*DOUBLE**|R*REAL**|DT*DATE*yyyy-mm-dd*|TM*TIME*hh24:mi:ss*|"
        "TS*TIMESTAMP*yyyy-mm-dd hh24:mi:ss*|C*CHAR(3)**|NAME*VARCHAR(20)**|S*SMALLINT**|BIG*BIGINT**|N*INTEGER**\r\n";
    const std::string expected = "1|1234.56|0.125|2.5|2024-03-05|13:45:10|2024-03-05 13:45:10|abc|new1|12|"
                                 "9007199254740993|NULL\n"
                                 "2|-0.01|0.001|0.5|2024-12-31|23:59:59|2024-12-31 23:59:59|xy |new2|-7|-5|42\n";
    const std::string columns = "\"ID\",\"AMT\",\"DBL\",\"R\",\"DT\",\"TM\",\"TS\",\"C\",\"NAME\",\"S\",\"BIG\","
                                "coalesce(\"N\"::text, 'NULL')";
    for (const char* road : {"arrays", "row by row", "SQL file"}) {
        SCOPED_TRACE(road);
        const std::string r = road;
        RunPsql("delete from " + Table + "; insert into " + Table +
                " values (1, 1, 1, 1, '2000-01-01', '00:00:00', '2000-01-01 00:00:00', 'old', 'old', 1, 1, 7)");
        fs::remove(Dir + "/up.sql");
        const int status = RunSession(Session(load + (r == "SQL file" ? "SaveToSqlFile=up.sql\r\n" : "")),
                                      r == "row by row" ? "SL2_PARAM_ARRAYS=0" : "");
        EXPECT_EQ(status, 0) << Log();
        EXPECT_FALSE(fs::exists(Dir + "/book_bad.csv"));
        if (r == "SQL file") {
            const std::string sql = ReadTestFile(Dir + "/up.sql");
            EXPECT_NE(sql.find(" AS DECIMAL(12,2))"), std::string::npos) << sql;
            RunPsql(sql);
        }
        EXPECT_EQ(Rows(columns), expected) << Log();
    }
}

// An update whose key matches no row of the table changes nothing: the row
// is rejected with the key's value, and the run says it is not complete. A
// key that matches several rows updates them all and the log counts them.
// Into a SQL file nothing can be checked: the log says so.
TEST_F(ImportAccounts, UpdateWithAKeyThatMatchesNothingIsARejectedRow) {
    MakeBook(Dir + "/book.xlsx", "[('Data', [['ID', 'V'], [1, 'new1'], [2, 'new2'], [9, 'new9']])]");
    const std::string load = "LoadType=2\r\nUpdateKey=ID\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n"
                             "DestFields=ID*INTEGER**|V*VARCHAR(10)**\r\n";
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    for (const char* env : {"", "SL2_PARAM_ARRAYS=0"}) {
        SCOPED_TRACE(*env ? env : "arrays");
        fs::remove(Dir + "/book_bad.csv");
        RunPsql("delete from " + Table + "; insert into " + Table + " values (1, 'old1'), (2, 'old2'), (2, 'old2')");
        const int status = RunSession(Session(load), env);
        const std::string log = Log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(Rows(), "1|new1\n2|new2\n2|new2\n");
        EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv"), std::vector<std::string>{"9"}) << log;
        EXPECT_NE(log.find("No row of the table has the key ID = '9': the update changed no row"), std::string::npos)
            << log;
        EXPECT_NE(log.find("2 records"), std::string::npos) << log;
        EXPECT_NE(log.find("1 rows can not convert."), std::string::npos) << log;
        EXPECT_NE(log.find("The update of the key ID = '2' changed 2 rows"), std::string::npos) << log;
    }
    fs::remove(Dir + "/book_bad.csv");
    EXPECT_EQ(RunSession(Session(load + "SaveToSqlFile=up.sql\r\n")), 0) << Log();
    EXPECT_NE(Log().find("The SQL file's updates are not checked against the table"), std::string::npos) << Log();
}

// An update of several hundred rows, sent in arrays while the workbook is
// read: keys in the middle that match nothing are rejected alone and the
// rows around them are updated; past the error limit no later row is; a key
// that matches two rows is logged once. Both roads leave the same table.
TEST_F(ImportAccounts, UpdateArraysRejectOnlyTheRowWhoseKeyMatchesNothing) {
    MakeBook(Dir + "/book.xlsx", "[('Data', [['ID', 'V']] + [[i, 'n%d' % i] for i in range(1, 451)])]");
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    struct Case {
        int errorsToAllow;
        int status;
        const char* updated; // the rows whose V is new, counted
    };
    for (const Case& c : {Case{5, 1, "449"}, Case{1, 2, "319"}}) {
        for (const char* env : {"", "SL2_PARAM_ARRAYS=0"}) {
            SCOPED_TRACE(std::string(*env ? env : "arrays") + ", ErrorsToAllow=" + std::to_string(c.errorsToAllow));
            fs::remove(Dir + "/book_bad.csv");
            // Every key but 301 and 320, and 7 twice.
            RunPsql("delete from " + Table + "; insert into " + Table + " select i, 'old' from generate_series(1, 450) i"
                    " where i not in (301, 320); insert into " + Table + " values (7, 'old')");
            const int status = RunSession(Session("LoadType=2\r\nUpdateKey=ID\r\nLoadRowsType=All\r\nErrorsToAllow=" +
                                                  std::to_string(c.errorsToAllow) +
                                                  "\r\nDestFields=ID*INTEGER**|V*VARCHAR(10)**\r\n"),
                                          env);
            const std::string log = Log();
            EXPECT_EQ(status, c.status) << log;
            EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv"), (std::vector<std::string>{"301", "320"})) << log;
            for (const char* id : {"301", "320"})
                EXPECT_EQ(Occurrences(log, "No row of the table has the key ID = '" + std::string(id) +
                                               "': the update changed no row"),
                          1u)
                    << log;
            EXPECT_EQ(Occurrences(log, "The update of the key ID = '7' changed 2 rows"), 1u) << log;
            EXPECT_EQ(RunPsql("select count(*) from " + Table + " where \"V\" = 'n' || \"ID\""),
                      std::string(c.updated) + "\n");
            if (c.status == 2)
                EXPECT_EQ(RunPsql("select min(\"ID\") from " + Table + " where \"V\" = 'old'"), "321\n");
            // The arrays' road is taken: the driver gives each row's count.
            EXPECT_EQ(log.find("one at a time"), std::string::npos) << log;
        }
    }
}

// Three runs on one workbook: the first stops at the error limit after
// refusing rows 3 and 5, the second resumes where the log says and refuses
// row 7, the third refuses none. Every refused row is still in a file beside
// the workbook, and each run's log names the earlier file it kept.
TEST_F(ImportAccounts, RefusedRowsOfEarlierRunsStayInFilesBesideTheWorkbook) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    MakeBook(Dir + "/book.xlsx", "[('Data', [['ID', 'V']] + [['x' if i in (3, 5, 7) else i, 'v%d' % i] "
                                 "for i in range(1, 11)])]");
    const std::string fields = "DestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadType=0\r\n";
    EXPECT_EQ(RunSession(Session(fields + "LoadRowsType=All\r\nErrorsToAllow=1\r\n")), 2) << Log();
    EXPECT_NE(Log().find("(SkipRows=5 resumes there)"), std::string::npos) << Log();
    EXPECT_EQ(RunSession(Session(fields + "LoadRowsType=Part\r\nSkipRows=5\r\nLoadRows=2\r\nErrorsToAllow=1\r\n")), 1)
        << Log();
    EXPECT_NE(Log().find("] [info]\tThe bad file of an earlier run is kept as book_bad_20"), std::string::npos) << Log();
    EXPECT_EQ(RunSession(Session(fields + "LoadRowsType=Part\r\nSkipRows=7\r\nLoadRows=3\r\nErrorsToAllow=1\r\n")), 0)
        << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n4\n6\n8\n9\n10\n");
    const auto files = BadFiles(Dir, "book");
    std::string all;
    for (const auto& [name, text] : files) all += text;
    EXPECT_EQ(files.size(), 2u);
    for (const char* v : {"\"v3\"", "\"v5\"", "\"v7\""}) EXPECT_EQ(Occurrences(all, v), 1u) << v << "\n" << all;
    EXPECT_NE(files.at("book_bad.csv").find("\"v7\""), std::string::npos) << "the last refusing run's file";
}

// A Replace run stopped by the error limit says to resume with Append: as it
// stands the session would empty the table again. Resumed so, every row
// committed before stays.
TEST_F(ImportAccounts, ReplaceRunResumesWithAppend) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10)); insert into " + Table +
            " values (99, 'earlier')");
    MakeBook(Dir + "/book.xlsx", "[('Data', [['ID', 'V']] + [['x' if 3 <= i <= 5 else i, 'v%d' % i] "
                                 "for i in range(1, 11)])]");
    const std::string fields = "DestFields=ID*INTEGER**|V*VARCHAR(10)**\r\n";
    EXPECT_EQ(RunSession(Session(fields + "LoadType=1\r\nLoadRowsType=All\r\nErrorsToAllow=2\r\n")), 2) << Log();
    EXPECT_NE(Log().find("] The first row not read: Sheet Data Row 7 (SkipRows=5 with LoadType=0 (Append) resumes "
                         "there)"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n");
    EXPECT_EQ(RunSession(Session(fields + "LoadType=0\r\nLoadRowsType=Part\r\nSkipRows=5\r\nLoadRows=5\r\n"
                                          "ErrorsToAllow=2\r\n")),
              0)
        << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n6\n7\n8\n9\n10\n");
    // An update or upsert resumes as it is.
    RunPsql("delete from " + Table);
    EXPECT_EQ(RunSession(Session(fields + "LoadType=3\r\nUpdateKey=ID\r\nLoadRowsType=All\r\nErrorsToAllow=2\r\n")), 2)
        << Log();
    EXPECT_NE(Log().find("(SkipRows=5 resumes there)"), std::string::npos) << Log();
}

// A workspace runs every session it lists: an unreadable workbook, an empty
// file and a missing session each fail their own session, named in the log,
// and the sessions after them run; the log ends naming every failed one.
TEST_F(ImportAccounts, WorkspaceRunsEverySessionAndNamesTheFailedOnes) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    MakeBook(Dir + "/good.xlsx", "[('Data', [['ID', 'V'], [1, 'a'], [2, 'b']])]");
    WriteTestFile(Dir + "/broken.xlsx", "PK\x03\x04 this is no workbook");
    WriteTestFile(Dir + "/empty.xlsx", "");
    for (const char* book : {"broken", "empty", "good"}) {
        std::string text = Session("LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadRowsType=All\r\n"
                                   "ErrorsToAllow=0\r\n");
        text.replace(text.find("book.xlsx"), 9, std::string(book) + ".xlsx");
        WriteTestFile(Dir + "/" + book + ".xlf", text);
    }
    WriteTestFile(Dir + "/ws.txt", "broken.xlf\r\nempty.xlf\r\nmissing.xlf\r\ngood.xlf\r\n");
    const int status = Run("workspace=ws.txt");
    const std::string log = Log();
    EXPECT_EQ(status, 2) << log;
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n") << log;
    const size_t summary = log.find("workspace ws.txt: 3 of 4 sessions failed:");
    ASSERT_NE(summary, std::string::npos) << log;
    const std::string tail = log.substr(summary);
    for (const char* name : {"failed: broken.xlf", "failed: empty.xlf", "failed: missing.xlf"})
        EXPECT_NE(tail.find(name), std::string::npos) << name << "\n" << log;
    EXPECT_EQ(tail.find("good.xlf"), std::string::npos) << log;
}

// A row without a value in any column is no record: it is skipped and
// counted, and keeps its row number for SkipRows.
TEST_F(ImportAccounts, EmptyRowBetweenDataRowsIsSkippedAndKeepsItsNumber) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    MakeBook(Dir + "/book.xlsx", "[('Data', [['ID', 'V'], [1, 'a'], [None, None], [3, 'c'], [4, None]])]");
    const std::string fields = "LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nErrorsToAllow=0\r\n";
    struct Case {
        const char* name;
        const char* rows;
        const char* table;
        const char* summary;
    } cases[] = {
        {"every row", "LoadRowsType=All\r\n", "1|a\n3|c\n4|\n", "3 records    Elapsed: "},
        {"after SkipRows=2", "LoadRowsType=Part\r\nSkipRows=2\r\nLoadRows=5\r\n", "3|c\n4|\n", nullptr},
        {"from the empty row", "LoadRowsType=Part\r\nSkipRows=1\r\nLoadRows=2\r\n", "3|c\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        EXPECT_EQ(RunSession(Session(fields + c.rows)), 0) << Log();
        EXPECT_EQ(Rows("\"ID\", coalesce(\"V\", '')"), c.table) << Log();
        if (c.summary) {
            EXPECT_NE(Log().find(c.summary), std::string::npos) << Log();
            EXPECT_NE(Log().find(".  1 empty rows skipped."), std::string::npos) << Log();
        }
    }
}

// A folder of workbooks into one table through one field map: a workbook
// with a column more, and one without a mapped column, are imported as far
// as the map goes, named in warnings with their columns, not moved, and the
// run exits 1; the workbook the map fits is moved.
TEST_F(ImportAccounts, FolderWorkbookWhoseColumnsDifferFromTheMapIsAWarningAndStays) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    fs::create_directories(Dir + "/in");
    fs::create_directories(Dir + "/done");
    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
    MakeBook(Dir + "/in/b.xlsx", "[('Data', [['ID', 'V', 'EXTRA'], [2, 'b', 'lost']])]");
    MakeBook(Dir + "/in/c.xlsx", "[('Data', [['ID'], [3]])]");
    MakeBook(Dir + "/in/d.xlsx", "[('Data', [['V', 'ID'], ['d', 4]])]");
    WriteTestFile(Dir + "/run.xln",
                  "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                  "DataFolder=in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=1\r\nMoveToFolder=done\r\n"
                  "Sheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
                  "DestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
    const int status = Run("session=run.xln");
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Rows("\"ID\", coalesce(\"V\", 'NULL')"), "1|a\n2|b\n3|\n4|d\n") << log;
    EXPECT_NE(log.find("The workbook in/b.xlsx, sheet Data, has columns the field map was not made from: \"EXTRA\"; "
                       "their cells are not imported"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("The workbook in/c.xlsx, sheet Data, lacks the mapped columns \"V\"; their fields are left empty"),
              std::string::npos)
        << log;
    for (const char* book : {"a", "d"}) EXPECT_TRUE(fs::exists(Dir + "/done/" + book + ".xlsx")) << book;
    for (const char* book : {"b", "c"}) EXPECT_TRUE(fs::exists(Dir + "/in/" + book + ".xlsx")) << book;
}

// Sheet=ALL reads the first sheet's columns from every sheet: a later sheet
// with more columns loses the cells beyond them, which is a warning naming
// the sheet, and the run exits 1.
TEST_F(ImportAccounts, AllSheetsWithAWiderLaterSheetWarnsOfTheDroppedCells) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    MakeBook(Dir + "/book.xlsx", "[('One', [['ID', 'V'], [1, 'a']]), ('Two', [['ID', 'V', 'X'], [2, 'b', 'lost']])]");
    std::string text = Session("LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadRowsType=All\r\n"
                               "ErrorsToAllow=0\r\n");
    text.replace(text.find("Sheet=Data"), 10, "Sheet=ALL");
    const int status = RunSession(text);
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Rows(), "1|a\n2|b\n");
    EXPECT_NE(log.find("Sheet Two has 3 columns, more than the 2 of the first sheet; the cells of its columns 3 to 3 "
                       "are not imported"),
              std::string::npos)
        << log;
}

// SelectedColumnNames without column numbers find the columns by name:
// columns that moved in the workbook land in their own fields; a name the
// workbook lacks leaves its field empty (as an empty cell would) with a warning.
TEST_F(ImportAccounts, SelectedColumnNamesAloneFindMovedColumns) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"NAME\" varchar(10), \"V\" varchar(10))");
    const std::string load = "LoadType=0\r\nSelectedColumnNames=ID|NAME|V\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n"
                             "DestFields=ID*INTEGER**|NAME*VARCHAR(10)**|V*VARCHAR(10)**\r\n";
    struct Case {
        const char* name;
        const char* rows;
        int status;
        const char* table;
    } cases[] = {
        {"moved", "[['ID', 'V', 'NAME'], [1, 'v1', 'n1'], [2, 'v2', 'n2']]", 0, "1|n1|v1\n2|n2|v2\n"},
        {"in place", "[['ID', 'NAME', 'V'], [1, 'n1', 'v1']]", 0, "1|n1|v1\n"},
        {"one missing", "[['V', 'ID'], [ 'v1', 1]]", 1, "1||v1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        MakeBook(Dir + "/book.xlsx", std::string("[('Data', ") + c.rows + ")]");
        EXPECT_EQ(RunSession(Session(load)), c.status) << Log();
        EXPECT_EQ(Rows("\"ID\", coalesce(\"NAME\", 'NULL'), \"V\""), c.table) << Log();
        if (c.status == 1)
            EXPECT_NE(Log().find("Selected column \"NAME\" is not in the source"), std::string::npos) << Log();
    }
}

} // namespace
