// Command-line imports whose rows go to the server in parameter arrays give
// exactly what the same imports give row by row (SL2_PARAM_ARRAYS=0): the
// same table, the same bad-rows file, the same log and exit status, for
// every load type, with and without an error limit; and each commit still
// follows the 1000th row in the table, whatever rows failed on the way.
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// A workbook of `rows` rows with columns ID, N, D, V, NN. `failing` is a
// Python expression of i that picks the kind of failure of row i (0 none):
// 1 a duplicate key, 2 text in the integer column, 3 a date out of range,
// 4 a text too long for V, 5 a value the table's CHECK on NN refuses. The
// tool refuses 2, 3 and 4 itself; the server refuses 1 and 5 (in an array).
void MakeBook(const std::string& path, int rows, const std::string& failing) {
    const std::string py = "import xlsxwriter, datetime\n"
                           "wb = xlsxwriter.Workbook('" + path + "', {'constant_memory': True})\n"
                           "ws = wb.add_worksheet('Data')\n"
                           "ws.write_row(0, 0, ['ID', 'N', 'D', 'V', 'NN'])\n"
                           "for i in range(1, " + std::to_string(rows) + " + 1):\n"
                           "    k = " + failing + "\n"
                           "    ws.write_number(i, 0, i - 1 if k == 1 and i > 1 else i)\n"
                           "    if k == 2: ws.write_string(i, 1, 'abc')\n"
                           "    else: ws.write_number(i, 1, i * 7)\n"
                           "    ws.write_string(i, 2, '2024-02-30' if k == 3 else '2024-%02d-%02d' % (i % 12 + 1, i % 28 + 1))\n"
                           "    ws.write_string(i, 3, 'x' * 30 if k == 4 else 'v%d' % i)\n"
                           "    ws.write_string(i, 4, 'bad' if k == 5 else 'n%d' % i)\n"
                           "wb.close()\n";
    RunPython(path, py);
}

const char* const kLoadTypes[] = {"Append", "Replace", "Update", "Upsert"};

std::string SessionText(const std::string& schema, int loadType, int errorsToAllow) {
    std::string s = "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                    "SourceFile=book.xlsx\r\nSheet=Data\r\nHeader=-1\r\n"
                    "DestSchema=" + schema + "\r\nDestTable=T\r\nLoadType=" + std::to_string(loadType) + "\r\n"
                    "DestFields=ID*INTEGER**|N*INTEGER**|D*DATE**|V*VARCHAR(10)**|NN*VARCHAR(10)**\r\n"
                    "LoadRowsType=All\r\nErrorsToAllow=" + std::to_string(errorsToAllow) + "\r\n";
    if (loadType >= 2) s += "UpdateKey=ID\r\n";
    return s;
}

// The log without its times: timestamps, elapsed times and the timed progress
// lines go, and so do the lines before a commit: a unit whose commit was to go
// with its last part names itself before that part ran, and again when a row
// refused in it held the commit back. The commit lines are compared apart, in
// their own order: a unit whose commit went with its last rows may be
// reported before or after the stop that the rows read behind it caused.
std::string StableLog(const std::string& log) {
    static const std::regex stamp(R"(^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\] )");
    std::istringstream in(log);
    std::string out, commits;
    for (std::string line; std::getline(in, line);) {
        line = std::regex_replace(line, stamp, "");
        if (line.find("Progress: ") != std::string::npos || line.find("Elapsed") != std::string::npos ||
            line.rfind("Committing rows ", 0) == 0)
            continue;
        (line.rfind("Committed: ", 0) == 0 ? commits : out) += line + "\n";
    }
    return out + "--- commit lines:\n" + commits;
}

struct TOutcome {
    int Status = -1;
    std::string Table, Bad, Log;
};

class ImportArrays : public TProgramDbTest {
protected:
    ImportArrays() : TProgramDbTest("SL2IA") {}
    void SetUp() override {
        TProgramDbTest::SetUp();
        if (Stopped()) return;
        RunPsql("create table " + Table + " (\"ID\" integer primary key, \"N\" integer, \"D\" date, "
                "\"V\" varchar(10), \"NN\" varchar(10) not null check (\"NN\" <> 'bad'))");
    }
    // The table as it stands before each run: every third ID already there.
    void ResetTable(int rows) {
        RunPsql("delete from " + Table + "; insert into " + Table + " select g, 0, date '2000-01-01', 'old', 'old' "
                "from generate_series(3, " + std::to_string(rows) + ", 3) g");
    }
    TOutcome Run(int loadType, int errorsToAllow, bool arrays, const std::string& extraEnv = "") {
        WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), loadType, errorsToAllow));
        fs::remove(Dir + "/book_bad.csv");
        fs::remove(Dir + "/run.log");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && " + (arrays ? "" : "SL2_PARAM_ARRAYS=0 ") + extraEnv +
                                " exec " + Quote(kExe) + " session=run.xlf logfile=run.log db2_server=sl2test"
                                " db2_protocol=Standard db2_username=" + (user ? user : "sl2") +
                                " db2_password= >out.txt 2>err.txt";
        TOutcome o;
        o.Status = ExitStatus(std::system(cmd.c_str()));
        o.Table = RunPsql("select * from " + Table + " order by 1");
        o.Bad = fs::exists(Dir + "/book_bad.csv") ? ReadTestFile(Dir + "/book_bad.csv") : "(none)";
        o.Log = StableLog(ReadTestFile(Dir + "/run.log"));
        return o;
    }
    // Where two logs part, as a few lines of each: a whole-text comparison of
    // logs of 50,000 rows would ask the test framework for a diff that takes
    // more memory than the machine has.
    static std::string FirstDifference(const std::string& a, const std::string& b, const char* aName = "arrays",
                                       const char* bName = "row by row") {
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
        const size_t from = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
        return "the logs part at byte " + std::to_string(at) + ":\n--- " + aName + ":\n" + a.substr(from, 600) +
               "\n--- " + bName + ":\n" + b.substr(from, 600);
    }
    // Runs every load type with ErrorsToAllow 0 and 3, in arrays and row by
    // row; with `unsearched` also in arrays whose failures take the unit
    // back and run it row by row (SL2_ARRAY_SEARCH=0). `firstLine`, when
    // given, is the first commit line of a Replace and an Upsert without a
    // limit, whose units are the sheet's rows that are not refused.
    void ExpectSameBothWays(int rows, bool unsearched = false, const std::string& firstLine = "") {
        for (int loadType = 0; loadType < 4; ++loadType) {
            for (int limit : {0, 3}) {
                SCOPED_TRACE(std::string(kLoadTypes[loadType]) + ", ErrorsToAllow=" + std::to_string(limit));
                ResetTable(rows);
                const TOutcome perRow = Run(loadType, limit, false);
                ResetTable(rows);
                const TOutcome arrays = Run(loadType, limit, true);
                EXPECT_EQ(arrays.Status, perRow.Status) << arrays.Log;
                EXPECT_TRUE(arrays.Table == perRow.Table) << "the tables differ";
                EXPECT_TRUE(arrays.Bad == perRow.Bad) << "the bad-rows files differ";
                EXPECT_TRUE(arrays.Log == perRow.Log) << FirstDifference(arrays.Log, perRow.Log);
                EXPECT_NE(arrays.Log.find("Total Convert Records: "), std::string::npos) << arrays.Log;
                if (!firstLine.empty() && limit == 0 && (loadType == 1 || loadType == 3)) {
                    const size_t at = perRow.Log.find("\nCommitted: ");
                    EXPECT_EQ(at == std::string::npos ? "(none)" : perRow.Log.substr(at + 1, firstLine.size()),
                              firstLine);
                }
                if (!unsearched) continue;
                ResetTable(rows);
                const TOutcome replayed = Run(loadType, limit, true, "SL2_ARRAY_SEARCH=0");
                EXPECT_EQ(replayed.Status, perRow.Status) << replayed.Log;
                EXPECT_TRUE(replayed.Table == perRow.Table) << "the tables differ (unit replayed)";
                EXPECT_TRUE(replayed.Bad == perRow.Bad) << "the bad-rows files differ (unit replayed)";
                EXPECT_TRUE(replayed.Log == perRow.Log) << FirstDifference(replayed.Log, perRow.Log);
            }
        }
    }
};

TEST_F(ImportArrays, FailingRowsOfEveryKindGiveTheSameOutcomeAsRowByRow) {
    // 50,000 rows, one in a hundred failing, the five kinds spread evenly.
    MakeBook(Dir + "/book.xlsx", 50000, "(i % 500 == 7) * 1 or (i % 500 == 111) * 2 or (i % 500 == 222) * 3 or "
                                        "(i % 500 == 333) * 4 or (i % 500 == 444) * 5 or (i % 100 == 50) * (i // 100 % 5 + 1)");
    ExpectSameBothWays(50000);
}

TEST_F(ImportArrays, UnitsWithFailingEdgesGiveTheSameOutcomeAsRowByRow) {
    // 2,499 rows: the first unit fails at its first, middle and last row
    // (refused by the server, in its arrays); rows 1,201 to 2,300 all fail
    // (a whole array of failing rows); the last unit is short.
    MakeBook(Dir + "/book.xlsx", 2499, "(i in (1, 500, 1000, 1003)) * 5 or (1201 <= i <= 2300) * 5");
    ExpectSameBothWays(2499, true);
}

TEST_F(ImportArrays, RowsRefusedAtAUnitsEdgeGiveTheSameResumeLinesAsRowByRow) {
    // Rows refused by the tool (2: a text in an integer column, 4: a text
    // too long for its field) or by the server (5: a value the table's
    // CHECK refuses) at each place around a unit's edge. In arrays the unit's last
    // part goes with its commit while the rows behind it are read, and a
    // row the tool refuses makes the writer send what it gathered: the
    // commit's line must still name the unit's last row, as row by row,
    // whatever was refused behind it. With ErrorsToAllow=3 the fourth
    // refusal stops the run at its place.
    struct Case {
        const char* name;
        int rows;
        const char* failing;
        const char* firstLine; // of a Replace and an Upsert
    } cases[] = {
        {"the sheet's first row, by the tool", 2100, "(i == 1) * 2", "Committed: 1000 rows, SkipRows=1001 "},
        {"a unit's last row, by the tool", 2100, "(i == 1000) * 4", "Committed: 1000 rows, SkipRows=1001 "},
        {"the row after a unit's last, by the tool", 2100, "(i == 1001) * 4", "Committed: 1000 rows, SkipRows=1000 "},
        {"the row after a unit's last, by the server", 2100, "(i == 1001) * 5",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"the two rows after a unit's last, by the tool then the server", 2100, "(i == 1001) * 2 or (i == 1002) * 5",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"the two rows after a unit's last, by the server then the tool", 2100, "(i == 1001) * 5 or (i == 1002) * 4",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"a row by the server, then one by the tool, behind a unit", 2100, "(i == 1003) * 5 or (i == 1006) * 2",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"the sheet's last row, after a unit's last, by the tool", 2001, "(i == 2001) * 4",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"the sheet's last row, after a unit's last, by the server", 2001, "(i == 2001) * 5",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"the sheet's last row, by the tool", 2100, "(i == 2100) * 2", "Committed: 1000 rows, SkipRows=1000 "},
        // The unit's last part fails in its array: the unit is filled from
        // the rows behind it, among them a row the server refuses, before
        // the tool refuses one or the sheet ends.
        {"a unit filled from behind, then a row refused by the tool", 2100,
         "(i == 950) * 5 or (i == 1002) * 5 or (i == 1010) * 2", "Committed: 1000 rows, SkipRows=1001 "},
        {"a unit filled from behind, then the sheet's end", 1100, "(i == 950) * 5 or (i == 1002) * 5",
         "Committed: 1000 rows, SkipRows=1001 "},
        {"a unit all refused by the tool", 3100, "(1001 <= i <= 2000) * 4", "Committed: 1000 rows, SkipRows=1000 "},
        {"a unit all refused, by the tool and the server in turn", 3100, "(1001 <= i <= 2000) * (2 + 3 * (i % 2))",
         "Committed: 1000 rows, SkipRows=1000 "},
        {"the fourth refusal, by the tool, just after a unit's last", 2100, "(i in (10, 20, 30)) * 5 or (i == 1004) * 4",
         "Committed: 1000 rows, SkipRows=1003 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBook(Dir + "/book.xlsx", c.rows, c.failing);
        ExpectSameBothWays(c.rows, false, c.firstLine);
        if (Stopped()) return;
    }
}

TEST_F(ImportArrays, TimedProgressLinesLeaveTheCommitLinesAsTheyAre) {
    // A progress line writes the refused rows before the row it names; the
    // commit lines that follow must not depend on whether one came first.
    // The units' first rows fail, the last unit's too; progress lines are
    // made to come every 64 rows (SL2_PROGRESS_NOTE_MS=0) in one run of each
    // pair and never in the other.
    MakeBook(Dir + "/book.xlsx", 2499, "(i in (1001, 1002, 2001)) * 4 or (i == 2002) * 5");
    for (int loadType = 0; loadType < 4; ++loadType) {
        for (bool arrays : {false, true}) {
            SCOPED_TRACE(std::string(kLoadTypes[loadType]) + (arrays ? ", arrays" : ", row by row"));
            ResetTable(2499);
            const TOutcome quiet = Run(loadType, 0, arrays, "SL2_PROGRESS_NOTE_MS=100000000");
            ResetTable(2499);
            const TOutcome timed = Run(loadType, 0, arrays, "SL2_PROGRESS_NOTE_MS=0");
            EXPECT_EQ(timed.Status, quiet.Status) << timed.Log;
            EXPECT_TRUE(timed.Table == quiet.Table) << "the tables differ";
            EXPECT_TRUE(timed.Bad == quiet.Bad) << "the bad-rows files differ";
            EXPECT_TRUE(timed.Log == quiet.Log) << FirstDifference(timed.Log, quiet.Log, "progress lines", "none");
        }
    }
}

TEST_F(ImportArrays, FailingRowsInALastPartSentWithItsCommitGiveTheSameOutcomeAsRowByRow) {
    // Rows the server refuses only after units without failures: the
    // unit's last part went with its commit while the next rows were read,
    // so the commit must not happen and the unit is topped up with the rows
    // read behind it. The fourth failure passes the limit of 3 inside such a part.
    MakeBook(Dir + "/book.xlsx", 12499, "(i in (1950, 4901, 7999, 11000, 11001)) * 5");
    ExpectSameBothWays(12499);
}

TEST_F(ImportArrays, RefusedCommitGivesTheSameOutcomeInTurnPipelinedAndRowByRow) {
    // A deferred trigger refuses the commit of the unit holding row 1,500
    // (and, in the second case, of the unit holding row 2,600): every row of
    // a refused unit goes to the bad-rows file and is counted, whether the
    // arrays ran in turn or while the next rows were read (then the unit's
    // commit went with its last rows, and the rows read behind it are
    // written after it, or not at all when the refusal passes the limit).
    const std::string s = "\"" + Schema->Name() + "\"";
    struct Case {
        const char* name;
        const char* condition;
        const char* failing;
        int rows;
    } cases[] = {
        {"one refused unit", "new.\"ID\" = 1500", "0", 3499},
        {"two refused units, the last one short", "new.\"ID\" in (1500, 3400)", "0", 3499},
        {"a refused unit, failing rows read behind it", "new.\"ID\" = 1500", "(i in (2001, 2003, 2150)) * 5", 3499},
        {"a refused unit, rows the tool refuses read behind it", "new.\"ID\" = 1500", "(i in (2001, 2003, 2150)) * 4",
         3499},
        {"a refused unit, the sheet's last rows behind it", "new.\"ID\" = 1500", "(i in (2002, 2100)) * 5", 2150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBook(Dir + "/book.xlsx", c.rows, c.failing);
        RunPsql("drop trigger if exists refuse on " + Table + "; drop function if exists " + s + ".refuse();"
                "create function " + s + ".refuse() returns trigger language plpgsql as $$ begin "
                "if " + c.condition + " then raise exception 'commit refused by test'; end if; return null; end $$;"
                "create constraint trigger refuse after insert on " + Table +
                " deferrable initially deferred for each row execute function " + s + ".refuse();");
        for (int limit : {0, 3}) {
            SCOPED_TRACE("ErrorsToAllow=" + std::to_string(limit));
            RunPsql("delete from " + Table);
            const TOutcome perRow = Run(0, limit, false);
            EXPECT_NE(perRow.Status, 0) << perRow.Log;
            EXPECT_NE(perRow.Log.find("Commit Error, "), std::string::npos) << perRow.Log;
            for (const char* env : {"SL2_ARRAY_PIPELINE=0", ""}) {
                SCOPED_TRACE(*env ? "arrays in turn" : "pipelined arrays");
                RunPsql("delete from " + Table);
                const TOutcome arrays = Run(0, limit, true, env);
                EXPECT_EQ(arrays.Status, perRow.Status) << arrays.Log;
                EXPECT_TRUE(arrays.Table == perRow.Table) << "the tables differ";
                EXPECT_TRUE(arrays.Bad == perRow.Bad) << "the bad-rows files differ";
                EXPECT_TRUE(arrays.Log == perRow.Log) << FirstDifference(arrays.Log, perRow.Log);
            }
        }
    }
}

TEST_F(ImportArrays, CommitsFollowEachThousandthRowInTheTable) {
    // A trigger notes the transaction of every row that stays in the table.
    const std::string s = "\"" + Schema->Name() + "\"";
    RunPsql("create table " + s + ".tx (id integer, tx bigint);"
            "create function " + s + ".note() returns trigger language plpgsql as $$ begin "
            "insert into " + s + ".tx values (new.\"ID\", txid_current()); return new; end $$;"
            "create trigger note after insert on " + Table + " for each row execute function " + s + ".note();");
    struct Case {
        const char* name;
        int rows;
        const char* failing;
        int failed;
    } cases[] = {
        {"no failing rows", 3499, "0", 0},
        {"failing rows spread over the units", 3499, "(i % 97 == 5) * 4 or (i % 333 == 0) * 5", 47},
        {"a unit of failing rows", 3499, "(1001 <= i <= 2200) * 5", 1200},
        {"failing rows only in units' last parts", 6499, "(i in (1950, 4999, 5001)) * 5", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBook(Dir + "/book.xlsx", c.rows, c.failing);
        for (const char* mode : {"arrays", "pipelined arrays", "row by row"}) {
            SCOPED_TRACE(mode);
            const std::string m = mode;
            RunPsql("delete from " + Table + "; delete from " + s + ".tx");
            const TOutcome o = Run(0, 0, m != "row by row", m == "arrays" ? "SL2_ARRAY_PIPELINE=0" : "");
            EXPECT_EQ(o.Status, c.failed ? 1 : 0) << o.Log;
            const int kept = c.rows - c.failed;
            std::string expected;
            for (int left = kept; left > 0; left -= 1000) expected += std::to_string(std::min(left, 1000)) + "\n";
            // The transactions in the order of their first row.
            EXPECT_EQ(RunPsql("select count(*) from " + s + ".tx group by tx order by min(id)"), expected);
            EXPECT_EQ(RunPsql("select count(*) from " + Table), std::to_string(kept) + "\n");
        }
    }
}

} // namespace
