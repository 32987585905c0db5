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

#include "engine/UMoveJournal.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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

// What the log says of a workbook a folder run holds back.
const std::string kHeldBack =
    "; it stays in the folder and is not imported again (its rows are in the table): move it by hand";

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
    // the log run.log (removed first), as the account `as` sets (a command
    // that runs the program); returns the exit status.
    int Run(const std::string& args, const std::string& env = "", const std::string& as = "") {
        fs::remove(Dir + "/run.log");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && " + env + " exec " + as + " " + Quote(kExe) + " " + args +
                                " logfile=run.log db2_server=sl2test db2_protocol=Standard db2_username=" +
                                (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        return ExitStatus(std::system(cmd.c_str()));
    }
    int RunSession(const std::string& text, const std::string& env = "") {
        WriteTestFile(Dir + "/run.xlf", text);
        return Run("session=run.xlf", env);
    }
    std::string Log() const { return fs::exists(Dir + "/run.log") ? ReadTestFile(Dir + "/run.log") : ""; }
    // A folder session into T (ID, V) with the folder keys given.
    std::string FolderSession(const std::string& folderKeys) const {
        return "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n" + folderKeys +
               "Sheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
               "DestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n";
    }
    // The table T (ID, V), the folders in and done, and run.xln: a folder
    // session over in/ that moves each workbook it imports to done.
    void MakeMovingFolderSession(const std::string& filter, bool recursive) {
        RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
        fs::create_directories(Dir + "/in");
        fs::create_directories(Dir + "/done");
        WriteTestFile(Dir + "/run.xln", FolderSession("DataFolder=in\r\nFilter=" + filter + "\r\nRecursive=" +
                                                      (recursive ? "1" : "0") +
                                                      "\r\nMoveFiles=1\r\nMoveToFolder=done\r\n"));
    }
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

// No load type changes a value to fit its column: a text longer than the
// column is refused by the tool with one reason on both roads, into the
// bad-rows file (exit 1); the SQL file never holds it (a statement the
// server refuses would stop the file's run there). The rejected cell's line
// break stays a blank in the bad-rows file.
TEST_F(ImportAccounts, NoLoadTypeCutsATextToFitItsColumn) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    MakeBook(Dir + "/book.xlsx", "[('Data', [['ID', 'V'], [1, 'toolong\\nvalue_xxxx'], [2, 'ok2']])]");
    const std::string fields = "DestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n";
    struct Case {
        const char* name;
        const char* load;
        const char* table; // after the run, over the rows (1, old1), (2, old2)
    } cases[] = {
        {"append", "LoadType=0\r\n", "1|old1\n2|ok2\n2|old2\n"},
        {"replace", "LoadType=1\r\n", "2|ok2\n"},
        {"update", "LoadType=2\r\nUpdateKey=ID\r\n", "1|old1\n2|ok2\n"},
        {"upsert", "LoadType=3\r\nUpdateKey=ID\r\n", "1|old1\n2|ok2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table + "; insert into " + Table + " values (1, 'old1'), (2, 'old2')");
        fs::remove(Dir + "/book_bad.csv");
        const int status = RunSession(Session(std::string(c.load) + fields));
        const std::string log = Log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(RunPsql("select * from " + Table + " order by 1, 2"), c.table) << log;
        EXPECT_NE(log.find("long: field V (varchar(10)) holds 10"), std::string::npos) << log;
        const std::string bad = fs::exists(Dir + "/book_bad.csv") ? ReadTestFile(Dir + "/book_bad.csv") : "";
        EXPECT_NE(bad.find("\"1\",\"toolong value_xxxx\"\r\n"), std::string::npos) << bad;
    }
    // The SQL file never holds the too long text: the tool refuses its row,
    // and the file runs whole.
    RunPsql("delete from " + Table + "; insert into " + Table + " values (1, 'old1'), (2, 'old2')");
    fs::remove(Dir + "/up.sql");
    fs::remove(Dir + "/book_bad.csv");
    EXPECT_EQ(RunSession(Session("LoadType=3\r\nUpdateKey=ID\r\nSaveToSqlFile=up.sql\r\n" + fields)), 1) << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("long: field V (varchar(10)) holds 10"), std::string::npos) << log;
    const std::string sql = ReadTestFile(Dir + "/up.sql");
    EXPECT_EQ(sql.find("toolong"), std::string::npos) << sql;
    const std::string bad = fs::exists(Dir + "/book_bad.csv") ? ReadTestFile(Dir + "/book_bad.csv") : "";
    EXPECT_NE(bad.find("\"1\",\"toolong value_xxxx\"\r\n"), std::string::npos) << bad;
    RunPsql(sql);
    EXPECT_EQ(RunPsql("select * from " + Table + " order by 1, 2"), "1|old1\n2|ok2\n");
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
    const size_t steps = log.find("workspace ws.txt: what to do now, one step per session");
    ASSERT_NE(steps, std::string::npos) << log;
    const std::string tail = log.substr(summary, steps - summary);
    for (const char* name : {"failed: broken.xlf", "failed: empty.xlf", "failed: missing.xlf"})
        EXPECT_NE(tail.find(name), std::string::npos) << name << "\n" << log;
    EXPECT_EQ(tail.find("good.xlf"), std::string::npos) << log;
    // None of them committed a row: each is run again as it stands; good's rows are in.
    for (const char* step : {"step: broken.xlf: run it again as it stands", "step: empty.xlf: run it again as it "
                             "stands", "step: missing.xlf: run it again as it stands", "step: good.xlf: nothing to do"})
        EXPECT_NE(log.find(step, steps), std::string::npos) << step << "\n" << log;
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
    MakeMovingFolderSession("*.xlsx", false);
    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
    MakeBook(Dir + "/in/b.xlsx", "[('Data', [['ID', 'V', 'EXTRA'], [2, 'b', 'lost']])]");
    MakeBook(Dir + "/in/c.xlsx", "[('Data', [['ID'], [3]])]");
    MakeBook(Dir + "/in/d.xlsx", "[('Data', [['V', 'ID'], ['d', 4]])]");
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

// A held-back workbook (its rows are in the table, its move failed) is known
// by the file it is, not by its name: renamed, moved into a subfolder of a
// recursive folder or given a second name (a hard link), it is still held
// back, or moved without being imported under the first name the scan takes
// whose name is free in the folder to move to; its other names stay, held
// back by every later run as the other names of a workbook moved; a new file
// of its old name is a new workbook.
TEST_F(ImportAccounts, HeldBackWorkbookIsKnownByItsIdentityUnderAnyName) {
    MakeMovingFolderSession("*.xlsx", true);
    fs::create_directories(Dir + "/in/sub");
    const std::string whole = fs::canonical(Dir).string();
    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
    WriteTestFile(Dir + "/done/a.xlsx", "an earlier a.xlsx");
    ASSERT_EQ(Run("session=run.xln"), 1) << Log();
    ASSERT_NE(Log().find("/in/a.xlsx is not moved to " + whole + "/done/a.xlsx: a file of that name is already there" +
                         kHeldBack), std::string::npos) << Log();
    // Renamed into a subfolder, and given a second name (a hard link) in the
    // folder itself, which the scan takes first.
    fs::rename(Dir + "/in/a.xlsx", Dir + "/in/sub/a2.xlsx");
    fs::create_hard_link(Dir + "/in/sub/a2.xlsx", Dir + "/in/a3.xlsx");
    const std::string otherName = "The workbook " + whole + "/in/sub/a2.xlsx is another name of " + whole +
                                  "/in/a3.xlsx (a hard or symbolic link), which an earlier run of this session "
                                  "imported and moved to " + whole + "/done/a3.xlsx: it is not imported again";
    EXPECT_EQ(Run("session=run.xln"), 0) << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n") << Log();
    EXPECT_NE(Log().find("The workbook in/a3.xlsx (in/a.xlsx when that run imported it) was imported by an earlier run "
                         "of this session that ended before moving it: moved to done/a3.xlsx, not imported again."),
              std::string::npos) << Log();
    EXPECT_NE(Log().find(otherName), std::string::npos) << Log();
    EXPECT_TRUE(fs::exists(Dir + "/done/a3.xlsx"));
    // Still held back by the next runs, and never moved; a new file of its
    // old name is imported.
    fs::remove(Dir + "/done/a.xlsx");
    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [2, 'new a']])]");
    EXPECT_EQ(Run("session=run.xln"), 0) << Log();
    EXPECT_NE(Log().find(otherName), std::string::npos) << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n") << Log();
    EXPECT_TRUE(fs::exists(Dir + "/done/a.xlsx"));
    EXPECT_EQ(Run("session=run.xln"), 0) << Log();
    EXPECT_NE(Log().find(otherName), std::string::npos) << Log();
    EXPECT_TRUE(fs::exists(Dir + "/in/sub/a2.xlsx"));
    EXPECT_FALSE(fs::exists(Dir + "/done/a2.xlsx"));
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n") << Log();
}

// A held-back workbook of a session that replaces the table (LoadType=1):
// the next run empties the table, so it imports the workbook again with the
// others rather than leave its rows out, and its lines say so. An Update
// session holds it back, saying what became of its rows.
TEST_F(ImportAccounts, HeldBackWorkbookIsImportedAgainByARunThatReplacesTheTable) {
    const std::string whole = fs::canonical(Dir).string();
    const struct {
        const char* LoadType;
        std::string First; // the first run's line about the workbook it cannot move
        std::string Next;  // the next run's
    } cases[] = {
        {"1",
         "; it stays in the folder: its rows are in the table until the next run of this session replaces them "
         "(LoadType=1), which imports it again and tries its move once more; move it by hand",
         "; it stays in the folder, and since this session replaces the table's rows (LoadType=1) this run imports "
         "it again with the other workbooks and tries its move once more at its end"},
        {"2", "; it stays in the folder and is not imported again (its rows updated the table): move it by hand",
         "; it stays in the folder and is not imported again (its rows updated the table): move it by hand"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.LoadType);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(10));"
                "insert into " + Table + " values (0, 'a'), (0, 'c')");
        fs::remove_all(Dir + "/in");
        fs::remove_all(Dir + "/done");
        fs::create_directories(Dir + "/in");
        fs::create_directories(Dir + "/done");
        std::string session =
            FolderSession("DataFolder=in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=1\r\nMoveToFolder=done\r\n");
        session.replace(session.find("LoadType=0"), 10, std::string("LoadType=") + c.LoadType);
        if (std::string(c.LoadType) == "2") session += "UpdateKey=V\r\n";
        WriteTestFile(Dir + "/run.xln", session);
        MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
        WriteTestFile(Dir + "/done/a.xlsx", "an earlier a.xlsx");
        EXPECT_EQ(Run("session=run.xln"), 1) << Log();
        EXPECT_NE(Log().find("] [warn]\tThe workbook " + whole + "/in/a.xlsx is not moved to " + whole +
                             "/done/a.xlsx: a file of that name is already there" + c.First),
                  std::string::npos) << Log();
        MakeBook(Dir + "/in/c.xlsx", "[('Data', [['ID', 'V'], [3, 'c']])]");
        EXPECT_EQ(Run("session=run.xln"), 1) << Log();
        EXPECT_NE(Log().find("] [warn]\tThe workbook " + whole + "/in/a.xlsx, imported by an earlier run of this "
                             "session that did not move it, is not moved to " + whole +
                             "/done/a.xlsx: a file of that name is already there" + c.Next),
                  std::string::npos) << Log();
        EXPECT_EQ(Log().find("its rows are in the table)"), std::string::npos) << Log();
        // Every workbook's rows, once.
        EXPECT_EQ(Rows("\"ID\", \"V\""), "1|a\n3|c\n") << Log();
        EXPECT_TRUE(fs::exists(Dir + "/done/c.xlsx"));
        EXPECT_TRUE(fs::exists(Dir + "/in/a.xlsx"));
    }
}

// A folder session whose workbook cannot be moved (the folder to move to
// holds that name already, or is gone) says so in the log, naming the
// workbook and the name taken by their whole paths and the reason, and exits
// 1: the workbook stays, and since its rows are in the table every later run
// holds it back and says so, until it can be moved; then it is moved without
// being imported again.
// The bad-rows file a run left in the folder, and the run's own log there,
// are never taken for workbooks, also under the filter *.*.
TEST_F(ImportAccounts, FolderRunSaysWhatItCouldNotMoveAndSkipsItsOwnOutputs) {
    MakeMovingFolderSession("*.*", false);
    const char* user = std::getenv("SL2_TEST_PGUSER");
    auto run = [&](const std::string& logFile) {
        fs::remove(Dir + "/" + logFile);
        const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) + " session=run.xln logfile=" + logFile +
                                " db2_server=sl2test db2_protocol=Standard db2_username=" + (user ? user : "sl2") +
                                " db2_password= >out.txt 2>err.txt";
        return ExitStatus(std::system(cmd.c_str()));
    };
    const std::string whole = fs::canonical(Dir).string();
    // The folder to move to holds a.xlsx already: imported once, then held
    // back by every run.
    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
    WriteTestFile(Dir + "/done/a.xlsx", "an earlier a.xlsx");
    EXPECT_EQ(run("run.log"), 1) << Log();
    EXPECT_NE(Log().find("] [warn]\tThe workbook " + whole + "/in/a.xlsx is not moved to " + whole +
                         "/done/a.xlsx: a file of that name is already there" + kHeldBack),
              std::string::npos)
        << Log();
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(run("run.log"), 1) << Log();
        EXPECT_NE(Log().find("] [warn]\tThe workbook " + whole + "/in/a.xlsx, imported by an earlier run of this "
                             "session that did not move it, is not moved to " + whole +
                             "/done/a.xlsx: a file of that name is already there" + kHeldBack),
                  std::string::npos)
            << Log();
        EXPECT_NE(Log().find("Total Convert Records: 0"), std::string::npos) << Log();
    }
    EXPECT_TRUE(fs::exists(Dir + "/in/a.xlsx"));
    EXPECT_EQ(ReadTestFile(Dir + "/done/a.xlsx"), "an earlier a.xlsx");
    // The folder to move to is gone.
    fs::rename(Dir + "/done", Dir + "/gone");
    EXPECT_EQ(run("run.log"), 1) << Log();
    EXPECT_NE(Log().find("] [warn]\tThe workbook " + whole + "/in/a.xlsx, imported by an earlier run of this session "
                         "that did not move it, is not moved to " + whole + "/done/a.xlsx: the folder done"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n");
    // Once it can be moved, it is, and not imported again.
    fs::create_directories(Dir + "/done");

    // b.xlsx leaves a bad-rows file in the folder; the next run, its log in
    // the folder too, takes b.xlsx (corrected) and nothing else.
    MakeBook(Dir + "/in/b.xlsx", "[('Data', [['ID', 'V'], [2, 'b'], ['x', 'bad']])]");
    EXPECT_EQ(run("run.log"), 1) << Log();
    EXPECT_NE(Log().find("The workbook in/a.xlsx was imported by an earlier run"), std::string::npos)
        << Log();
    ASSERT_TRUE(fs::exists(Dir + "/in/b_bad.csv")) << Log();
    // Every row of b is in the table or in its bad-rows file: b is moved.
    EXPECT_TRUE(fs::remove(Dir + "/done/b.xlsx")) << Log();
    fs::copy_file(Dir + "/in/b_bad.csv", Dir + "/in/b_bad_20240501-134510.csv");
    MakeBook(Dir + "/in/b.xlsx", "[('Data', [['ID', 'V'], [3, 'b']])]");
    const int status = run("in/run.log");
    const std::string log = ReadTestFile(Dir + "/in/run.log");
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(log.find("Convert Failed"), std::string::npos) << log;
    EXPECT_TRUE(fs::exists(Dir + "/done/b.xlsx")) << log;
    EXPECT_TRUE(fs::exists(Dir + "/in/b_bad.csv"));
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n3\n") << log;
    EXPECT_TRUE(fs::exists(Dir + "/done/a.xlsx"));
    EXPECT_FALSE(fs::exists(Dir + "/in/a.xlsx"));
}

// The folder to move to may lie inside a recursive data folder: the scan
// never enters it (the log says so once), so the next run imports nothing
// again. A folder to move to that is the data folder itself is refused.
TEST_F(ImportAccounts, FolderToMoveToInsideTheDataFolderIsNoData) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    fs::create_directories(Dir + "/in/sub");
    fs::create_directories(Dir + "/in/done");
    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
    MakeBook(Dir + "/in/sub/b.xlsx", "[('Data', [['ID', 'V'], [2, 'b']])]");
    const std::string keys = "DataFolder=in\r\nFilter=*.xlsx\r\nRecursive=1\r\nMoveFiles=1\r\n";
    WriteTestFile(Dir + "/run.xln", FolderSession(keys + "MoveToFolder=in/done\r\n"));
    EXPECT_EQ(Run("session=run.xln"), 0) << Log();
    for (const char* book : {"a", "b"}) EXPECT_TRUE(fs::exists(Dir + "/in/done/" + book + ".xlsx")) << book << Log();
    EXPECT_EQ(Run("session=run.xln"), 0) << Log();
    EXPECT_EQ(Log().find("[warn]"), std::string::npos) << Log();
    EXPECT_NE(Log().find("Folder in/done (tried "), std::string::npos) << Log();
    EXPECT_NE(Log().find(" is the folder to move imported workbooks to (key \"MoveToFolder\"): its files are not "
                         "imported."),
              std::string::npos)
        << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n") << Log();

    WriteTestFile(Dir + "/run.xln", FolderSession(keys + "MoveToFolder=./in/\r\n"));
    MakeBook(Dir + "/in/c.xlsx", "[('Data', [['ID', 'V'], [3, 'c']])]");
    EXPECT_EQ(Run("session=run.xln"), 2) << Log();
    EXPECT_NE(Log().find(" of the session's key \"MoveToFolder\" is the data folder itself (key \"DataFolder\")"),
              std::string::npos)
        << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n") << Log();
}

// The move journal lies in the data folder, where every account that can
// move the workbooks can write: a run under another HOME, and one by another
// account, hold back the workbook the first run journaled. Under the filter
// *.*, with the folder to move to inside a recursive data folder, the journal
// is never an item. A symbolic link planted at the journal's name, or at its
// temporary name, is never followed: the run replaces it (and says so). Two sessions that share their folders
// keep two journals.
TEST_F(ImportAccounts, MoveJournalIsSharedByEveryAccountAndNeverFollowsALink) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    fs::create_directories(Dir + "/in/done");
    for (const char* home : {"home2", "home3"}) fs::create_directories(Dir + "/" + home);
    // Another account writes its log here, and moves (or journals) the workbooks.
    for (const char* folder : {"", "/in", "/in/done", "/home3"}) fs::permissions(Dir + folder, fs::perms::all);
    const std::string keys = "DataFolder=in\r\nFilter=*.*\r\nRecursive=1\r\nMoveFiles=1\r\nMoveToFolder=in/done\r\n";
    WriteTestFile(Dir + "/run.xln", FolderSession(keys));
    WriteTestFile(Dir + "/other.xln", FolderSession(keys));
    const std::string journal = TMoveJournal(Dir + "/run.xln", Dir + "/in").FileName();
    const std::string temp = TMoveJournal(Dir + "/run.xln", Dir + "/in").TemporaryName();
    EXPECT_EQ(fs::path(journal).parent_path(), fs::path(Dir + "/in"));
    EXPECT_NE(TMoveJournal(Dir + "/other.xln", Dir + "/in").FileName(), journal);
    EXPECT_EQ(TMoveJournal(Dir + "/in/../run.xln", Dir + "/in/").FileName(), journal);
    const std::string whole = fs::canonical(Dir).string();
    const std::string held = "/in/a.xlsx, imported by an earlier run of this session that did not move it, is not "
                             "moved to " + whole + "/in/done/a.xlsx: a file of that name is already there";

    MakeBook(Dir + "/in/a.xlsx", "[('Data', [['ID', 'V'], [1, 'a']])]");
    WriteTestFile(Dir + "/in/done/a.xlsx", "an earlier a.xlsx");
    EXPECT_EQ(Run("session=run.xln"), 1) << Log();
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(journal))) << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n") << Log();

    const bool root = ::geteuid() == 0;
    const bool setpriv = std::system("setpriv --version >/dev/null 2>&1") == 0;
    struct Case {
        const char* name;
        std::string env;
        std::string as;
    } cases[] = {
        {"another HOME", "HOME=" + Quote(Dir + "/home2") + " XDG_CONFIG_HOME=", ""},
        {"another account", "HOME=" + Quote(Dir + "/home3") + " XDG_CONFIG_HOME=",
         "setpriv --reuid=65534 --regid=65534 --clear-groups"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.as.empty() && (!root || !setpriv)) {
            std::printf("[ SKIPPED case ] %s: %s\n", c.name, root ? "setpriv is not installed" : "not run as root");
            continue;
        }
        EXPECT_EQ(Run("session=run.xln", c.env, c.as), 1) << Log() << ReadTestFile(Dir + "/err.txt");
        EXPECT_NE(Log().find("[warn]\tThe workbook " + whole + held), std::string::npos) << Log();
        EXPECT_NE(Log().find("Total Convert Records: 0"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("sheetlane2-moves"), std::string::npos) << Log();
        EXPECT_EQ(Rows("\"ID\""), "1\n") << Log();
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(journal)));
    }

    // Once its name is free, a is moved, not imported again.
    fs::remove(Dir + "/in/done/a.xlsx");
    EXPECT_EQ(Run("session=run.xln"), 0) << Log();
    EXPECT_TRUE(fs::exists(Dir + "/in/done/a.xlsx")) << Log();
    EXPECT_FALSE(fs::exists(fs::symlink_status(journal))) << Log();

    // A link at the journal's name is not followed: the run says so, and
    // replaces it with the journal when it notes b, whose name is taken.
    WriteTestFile(Dir + "/victim.txt", "not a journal\n");
    fs::permissions(Dir + "/victim.txt", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(Dir + "/victim.txt", journal);
    MakeBook(Dir + "/in/b.xlsx", "[('Data', [['ID', 'V'], [2, 'b']])]");
    WriteTestFile(Dir + "/in/done/b.xlsx", "an earlier b.xlsx");
    EXPECT_EQ(Run("session=run.xln"), 1) << Log();
    EXPECT_NE(Log().find("[warn]\tThe move journal in/.sheetlane2-moves-"), std::string::npos) << Log();
    EXPECT_NE(Log().find(" of this session is a symbolic link: the run does not follow it"), std::string::npos)
        << Log();
    EXPECT_EQ(ReadTestFile(Dir + "/victim.txt"), "not a journal\n");
    EXPECT_EQ(fs::status(Dir + "/victim.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(journal))) << Log();
    EXPECT_NE(ReadTestFile(journal).find(" in/b.xlsx\n"), std::string::npos) << ReadTestFile(journal);
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n") << Log();

    // A link at the temporary name is replaced, never written through.
    fs::create_symlink(Dir + "/victim.txt", temp);
    MakeBook(Dir + "/in/c.xlsx", "[('Data', [['ID', 'V'], [3, 'c']])]");
    WriteTestFile(Dir + "/in/done/c.xlsx", "an earlier c.xlsx");
    EXPECT_EQ(Run("session=run.xln"), 1) << Log();
    EXPECT_EQ(ReadTestFile(Dir + "/victim.txt"), "not a journal\n");
    EXPECT_EQ(fs::status(Dir + "/victim.txt").permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(journal)));
    EXPECT_NE(ReadTestFile(journal).find(" in/c.xlsx\n"), std::string::npos) << ReadTestFile(journal);
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n3\n") << Log();
    // Both held back by the next run.
    EXPECT_EQ(Run("session=run.xln"), 1) << Log();
    for (const char* book : {"b", "c"})
        EXPECT_NE(Log().find("[warn]\tThe workbook " + whole + "/in/" + book + ".xlsx, imported by an earlier run"),
                  std::string::npos)
            << Log();
    EXPECT_EQ(Rows("\"ID\""), "1\n2\n3\n") << Log();
}

// Sheet=ALL finds a later sheet's columns by name, as a folder session finds
// a workbook's: columns in another order land in their own fields, and a
// column the first sheet lacks is a warning naming the sheet (exit 1).
TEST_F(ImportAccounts, AllSheetsFindALaterSheetsColumnsByName) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(10))");
    std::string text = Session("LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(10)**\r\nLoadRowsType=All\r\n"
                               "ErrorsToAllow=0\r\n");
    text.replace(text.find("Sheet=Data"), 10, "Sheet=ALL");
    struct Case {
        const char* name;
        const char* sheets;
        int status;
        const char* warning;
    } cases[] = {
        {"reordered", "[('One', [['ID', 'V'], [1, 'a']]), ('Two', [['V', 'ID'], ['20', 2]])]", 0, nullptr},
        {"wider", "[('One', [['ID', 'V'], [1, 'a']]), ('Two', [['ID', 'X', 'V'], [2, 'lost', '20']])]", 1,
         "The workbook book.xlsx, sheet Two, has columns the field map was not made from: \"X\"; their cells are not "
         "imported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        MakeBook(Dir + "/book.xlsx", c.sheets);
        const int status = RunSession(text);
        const std::string log = Log();
        EXPECT_EQ(status, c.status) << log;
        EXPECT_EQ(Rows(), "1|a\n2|20\n") << log;
        if (c.warning)
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
        else
            EXPECT_EQ(log.find("[warn]"), std::string::npos) << log;
    }
}

// SelectedColumnNames without column numbers find the columns by name:
// columns that moved in the workbook land in their own fields; a name the
// workbook lacks leaves its field empty (as an empty cell would) with a
// warning. A row whose values are only in columns no name selects is no
// empty row: it is skipped, counted apart and the first one named. When no
// name is in the header read (a title row above it), nothing is written.
TEST_F(ImportAccounts, SelectedColumnNamesAloneFindMovedColumns) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"NAME\" varchar(10), \"V\" varchar(10))");
    const std::string load = "LoadType=0\r\nSelectedColumnNames=ID|NAME|V\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n"
                             "DestFields=ID*INTEGER**|NAME*VARCHAR(10)**|V*VARCHAR(10)**\r\n";
    const std::string missing = "Selected column \"NAME\" is not in the source";
    struct Case {
        const char* name;
        const char* rows;
        int status;
        const char* table;
        std::vector<std::string> logged;
    } cases[] = {
        {"moved", "[['ID', 'V', 'NAME'], [1, 'v1', 'n1'], [2, 'v2', 'n2']]", 0, "1|n1|v1\n2|n2|v2\n", {}},
        {"in place", "[['ID', 'NAME', 'V'], [1, 'n1', 'v1']]", 0, "1|n1|v1\n", {}},
        {"one missing", "[['V', 'ID'], [ 'v1', 1]]", 1, "1||v1\n", {missing}},
        // Sheet row 3's value is in a column no name selects; row 4 is empty.
        {"one missing, a row with values only elsewhere",
         "[['V', 'ID', 'NOTE'], ['v1', 1, None], [None, None, 'note only'], [None, None, None], ['v4', 4, None]]", 1,
         "1||v1\n4||v4\n",
         {missing,
          "] [warn]\tSheet Data Row 3 has values only in columns the session does not read; it is skipped, as is "
          "every such row (counted in the summary)",
          "2 records    Elapsed: ",
          ".  1 empty rows skipped.  1 rows skipped whose values are only in columns the session does not read."}},
        {"title row above the header", "[['Sales report'], ['ID', 'NAME', 'V'], [1, 'n1', 'v1']]", 2, "",
         {"None of the columns the session selects (key \"SelectedColumnNames\": \"ID\", \"NAME\", \"V\") is in "
          "the header row of the source book.xlsx sheet: Data, which holds \"Sales report\", \"\", \"\"; nothing is "
          "imported"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        MakeBook(Dir + "/book.xlsx", std::string("[('Data', ") + c.rows + ")]");
        EXPECT_EQ(RunSession(Session(load)), c.status) << Log();
        EXPECT_EQ(Rows("\"ID\", coalesce(\"NAME\", 'NULL'), \"V\""), c.table) << Log();
        const std::string log = Log();
        for (const std::string& text : c.logged) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

} // namespace
