// Failures injected into command-line imports against the test server: a
// commit the server refuses, a server that goes away, a killed run, the error
// limit, bad-rows files that cannot be written, a log file that fills up and a
// folder run whose commits fail; killed runs with refused rows, on the
// database road and into a SQL file. Each run is the program as a user starts it;
// every row read must end up in the table or in the bad-rows file, and every
// other outcome is exit status 2 with a log that says what was not imported.
#include "support/ImportRuns.h"
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// The run sends rows one by one (SL2_PARAM_ARRAYS=0) instead of in arrays.
bool ParamArraysOff() {
    const char* v = std::getenv("SL2_PARAM_ARRAYS");
    return v && std::string(v) == "0";
}
bool ArraysInTurn() {
    const char* v = std::getenv("SL2_ARRAY_PIPELINE");
    return v && std::string(v) == "0";
}

class ImportFailures : public TProgramDbTest {
protected:
    ImportFailures() : TProgramDbTest("SL2FI") {}
    std::string Log() const { return ReadTestFile(Dir + "/run.log"); }
    // A deferred constraint trigger on T that raises `errcode` at commit while `condition` holds.
    void FailCommitsWhen(const std::string& condition, const std::string& errcode) {
        const std::string s = "\"" + Schema->Name() + "\"";
        RunPsql("create sequence " + s + ".fails;"
                "create function " + s + ".refuse() returns trigger language plpgsql as $$ begin "
                "if " + condition + " then raise exception 'commit refused by test' using errcode = '" + errcode +
                "'; end if; return null; end $$;"
                "create constraint trigger refuse after insert on " + Table +
                " deferrable initially deferred for each row execute function " + s + ".refuse();");
    }
    // Every insert waits a millisecond, so a run lasts long enough to be interrupted.
    void SlowInserts(const std::string& pause = "0.001") {
        const std::string s = "\"" + Schema->Name() + "\"";
        RunPsql("create or replace function " + s + ".slow() returns trigger language plpgsql as $$ begin "
                "perform pg_sleep(" + pause + "); return new; end $$;");
        RunPsql("drop trigger if exists slow on " + Table + ";"
                "create trigger slow before insert on " + Table + " for each row execute function " + s + ".slow();");
    }
};

TEST_F(ImportFailures, DeferredConstraintFailingAtCommitSendsItsUnitToTheBadRowsFile) {
    // 2,500 rows; row 1,500 repeats the ID of row 1,200, which the deferred
    // unique constraint refuses only at the commit of rows 1,001 to 2,000.
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20), constraint \"T_U\" unique (\"ID\") "
            "deferrable initially deferred)");
    MakeBook(Dir + "/book.xlsx", 2500, {{1500, "1200"}});
    WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
    const std::string log = Log();

    EXPECT_EQ(rc, 1) << log; // every row read is in the table or in the bad-rows file
    EXPECT_EQ(RunPsql("select count(*), min(\"ID\"), max(\"ID\"), count(*) filter (where \"ID\" between 1001 and 2000) "
                      "from " + Table),
              "1500|1|2500|0\n");
    const auto bad = BadRowIds(Dir + "/book_bad.csv");
    ASSERT_EQ(bad.size(), 1000u) << log;
    EXPECT_EQ(bad.front(), "1001");
    EXPECT_EQ(bad.back(), "2000");
    EXPECT_EQ(Count(Table) + long(bad.size()), 2500); // rows read, none counted twice or lost
    EXPECT_NE(log.find("Commit Error, 1000 rows are not in the table, from Sheet Data Row 1002 to Sheet Data Row 2001"),
              std::string::npos) << log;
    EXPECT_NE(log.find("T_U"), std::string::npos) << "the commit's own message is the reason\n" << log;
    EXPECT_NE(log.find("] Progress: 2000 rows read, 1000 rows committed, SkipRows=2000 resumes at the first row "
                       "not committed"),
              std::string::npos) << log;
    EXPECT_NE(log.find("] Total Convert Records: 1500"), std::string::npos) << log;
}

TEST_F(ImportFailures, DeadlockIsWrittenOnceMore) {
    struct Case {
        const char* name;
        bool atCommit;         // a deferred trigger refuses the commit; else a row trigger refuses the insert
        const char* condition; // when it refuses with 40001
        long table;
        size_t bad;
        int status;
        const char* retried; // the unit written once more
    } cases[] = {
        {"the first commit is refused once", true, "nextval('\"SCHEMA\".fails') = 1", 1500, 0, 0, "unit of 1000 rows"},
        {"every commit is refused", true, "true", 0, 1500, 1, "unit of 500 rows"},
        // A deadlock on a statement rolls the whole unit back on DB2: the
        // unit's earlier rows go through once more with it. Rows sent in
        // arrays in turn: the unit is every row gathered up to the last one
        // (the short last unit of 500 rows); arrays run while the next rows
        // are read: the rows gathered when the failing array (rows 1,001 to
        // 1,200) is settled, once rows up to 1,400 are read; one by one: the
        // rows up to row 1,200.
        {"the insert of row 1,200 is refused once", false, "new.\"ID\" = 1200 and nextval('\"SCHEMA\".fails') = 1", 1500, 0,
         0, ParamArraysOff() ? "unit of 200 rows" : ArraysInTurn() ? "unit of 500 rows" : "unit of 400 rows"},
    };
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 1500);
    WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string s = "\"" + Schema->Name() + "\"";
        RunPsql("delete from " + Table + "; drop trigger if exists refuse on " + Table + "; drop function if exists " +
                s + ".refuse(); drop sequence if exists " + s + ".fails;");
        std::string condition = c.condition;
        const size_t at = condition.find("\"SCHEMA\"");
        if (at != std::string::npos) condition.replace(at, 8, s);
        if (c.atCommit) {
            FailCommitsWhen(condition, "40001");
        } else {
            RunPsql("create sequence " + s + ".fails;"
                    "create function " + s + ".refuse() returns trigger language plpgsql as $$ begin "
                    "if " + condition + " then raise exception 'insert refused by test' using errcode = '40001'; "
                    "end if; return new; end $$;"
                    "create trigger refuse before insert on " + Table + " for each row execute function " + s +
                    ".refuse();");
        }
        fs::remove(Dir + "/book_bad.csv");
        fs::remove(Dir + "/run.log");
        const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
        const std::string log = Log();
        EXPECT_EQ(rc, c.status) << log;
        EXPECT_EQ(Count(Table), c.table) << log;
        EXPECT_EQ(RunPsql("select count(distinct \"ID\") from " + Table), std::to_string(c.table) + "\n");
        EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv").size(), c.bad) << log;
        EXPECT_NE(log.find("] Total Convert Records: " + std::to_string(c.table)), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("[info]\tThe database gave up a ") + c.retried +
                           " (deadlock or timeout); writing it once more."),
                  std::string::npos) << log;
    }
}

// A row the server refuses in a way that takes its unit's transaction with
// it (psqlODBC, for a text a LATIN1 database's encoding cannot hold: the
// statement's savepoint goes with the transaction) must not leave the rows
// before it counted as committed: in arrays they are written once more, row
// by row they are refused with their unit; either way the log's "Committed"
// count is the table's, and every row is in the table or the bad-rows file once.
TEST_F(ImportFailures, RowThatTakesItsUnitsTransactionWithItLeavesATrueCount) {
    std::string db = Schema->Name();
    std::transform(db.begin(), db.end(), db.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    db += "_latin";
    RunPsql("drop database if exists " + db + " with (force); create database " + db +
            " encoding 'LATIN1' template template0 lc_collate 'C' lc_ctype 'C'");
    struct TDropDb {
        std::string Name;
        ~TDropDb() {
            try {
                RunPsql("drop database if exists " + Name + " with (force)");
            } catch (...) {
            }
        }
    } dropDb{db};
    // The test DSN, on that database.
    const char* ini = std::getenv("ODBCINI");
    ASSERT_TRUE(ini && *ini);
    std::string dsn = ReadTestFile(ini);
    const std::string key = "Database=" + std::string(std::getenv("SL2_TEST_PGDATABASE"));
    ASSERT_NE(dsn.find(key), std::string::npos) << dsn;
    dsn.replace(dsn.find(key), key.size(), "Database=" + db);
    WriteTestFile(Dir + "/odbc.ini", dsn);
    // 1,200 rows; rows 7 (in the first array of its unit) and 1,100 hold a text LATIN1 cannot.
    RunPython(Dir + "/book.xlsx",
              "import xlsxwriter\n"
              "wb = xlsxwriter.Workbook('" + Dir + "/book.xlsx')\n"
              "ws = wb.add_worksheet('Data')\n"
              "ws.write_row(0, 0, ['ID', 'V'])\n"
              "for i in range(1, 1201):\n"
              "    ws.write_number(i, 0, i)\n"
              "    ws.write_string(i, 1, '\\u65e5\\u672c' if i in (7, 1100) else 'v%d' % i)\n"
              "wb.close()\n");
    WriteTestFile(Dir + "/run.xlf", WithKey(SessionText("public", "book.xlsx", 0), "DestTable", "t"));
    const struct {
        const char* Name;
        const char* Env;
    } cases[] = {
        {"arrays", ""},
        {"arrays in turn", "SL2_ARRAY_PIPELINE=0"},
        {"row by row", "SL2_PARAM_ARRAYS=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunPsqlOn(db, "drop table if exists t; create table t (\"ID\" integer, \"V\" varchar(20))");
        fs::remove(Dir + "/run.log");
        fs::remove(Dir + "/book_bad.csv");
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad_", 0) == 0) fs::remove(e.path());
        const int rc = ExitStatus(std::system(
            RunCommand(Dir, "run.xlf", "sl2test", "ODBCINI=" + Quote(Dir + "/odbc.ini") + " " + c.Env).c_str()));
        const std::string log = Log();
        EXPECT_EQ(rc, 1) << log;
        const long rows = std::atol(RunPsqlOn(db, "select count(*) from t").c_str());
        const auto bad = BadRowIds(Dir + "/book_bad.csv");
        EXPECT_EQ(rows + static_cast<long>(bad.size()), 1200) << log;
        EXPECT_EQ(std::atol(RunPsqlOn(db, "select count(distinct \"ID\") from t").c_str()), rows) << log;
        for (const std::string& id : bad)
            EXPECT_EQ(RunPsqlOn(db, "select count(*) from t where \"ID\" = " + id), "0\n") << id;
        // Each "Committed" line counts what the table holds.
        const size_t last = log.rfind("] Committed: ");
        ASSERT_NE(last, std::string::npos) << log;
        EXPECT_EQ(std::atol(log.c_str() + last + 13), rows) << log;
        EXPECT_NE(log.find("] Total Convert Records: " + std::to_string(rows) + "\r\n"), std::string::npos) << log;
        if (std::string(c.Env).find("SL2_PARAM_ARRAYS=0") == std::string::npos) {
            // In arrays the unit is written once more: only the two rows are refused.
            EXPECT_EQ(bad, (std::vector<std::string>{"7", "1100"})) << log;
            EXPECT_NE(log.find("rows written before it in their unit back with it: they are written once more"),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(ImportFailures, ServerStoppedMidRunEndsTheItemAtOnce) {
    // A cluster of the test's own: it is stopped under the running import.
    // Its folder must be open to the server's user (postgres, when we are root).
    char clusterDir[] = "/tmp/sl2-cluster.XXXXXX";
    ASSERT_NE(mkdtemp(clusterDir), nullptr);
    const std::string cluster = clusterDir;
    const std::string script = std::string(SL2_SOURCE_DIR) + "/tests/harness/pgcluster.sh";
    struct Remove {
        std::string cmd;
        ~Remove() { std::system(cmd.c_str()); }
    } remove{Quote(script) + " remove " + Quote(cluster) + " >/dev/null 2>&1"};
    ASSERT_EQ(std::system((Quote(script) + " start " + Quote(cluster) + " >" + Quote(Dir + "/port.txt")).c_str()), 0);
    const std::string p = Lines(ReadTestFile(Dir + "/port.txt")).at(0);
    auto psql = [&](const std::string& sql) {
        WriteTestFile(Dir + "/q.sql", sql);
        const std::string cmd = "psql -X -q -A -t -v ON_ERROR_STOP=1 -h 127.0.0.1 -p " + p +
                                " -U sl2 -d sl2test -f " + Quote(Dir + "/q.sql") + " >" + Quote(Dir + "/q.out") +
                                " 2>/dev/null";
        const int rc = std::system(cmd.c_str());
        return rc == 0 ? ReadTestFile(Dir + "/q.out") : std::string("failed");
    };
    ASSERT_NE(psql("create schema \"S\"; create table \"S\".\"T\" (\"ID\" integer, \"V\" varchar(20));"
                   "create function \"S\".slow() returns trigger language plpgsql as $$ begin "
                   "perform pg_sleep(0.001); return new; end $$;"
                   "create trigger slow before insert on \"S\".\"T\" for each row execute function \"S\".slow();"),
              "failed");
    WriteTestFile(Dir + "/odbc.ini", "[sl2priv]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" + p +
                                         "\nDatabase=sl2test\nUsername=sl2\nProtocol=7.4-2\nUseServerSidePrepare=0\n");
    MakeBook(Dir + "/book.xlsx", 30000);
    WriteTestFile(Dir + "/run.xlf", SessionText("S", "book.xlsx", 0));

    TBackgroundRun run(RunCommand(Dir, "run.xlf", "sl2priv", "ODBCINI=" + Quote(Dir + "/odbc.ini")));
    ASSERT_TRUE(WaitFor([&] { return std::atol(psql("select count(*) from \"S\".\"T\"").c_str()) >= 2000; }, 120))
        << Log();
    ASSERT_EQ(std::system((Quote(script) + " stop " + Quote(cluster)).c_str()), 0);
    const auto stopped = Clock::now();
    const int rc = run.Wait(60);
    const double seconds = std::chrono::duration<double>(Clock::now() - stopped).count();
    const std::string log = Log();
    EXPECT_EQ(rc, 2) << log;
    EXPECT_LT(seconds, 15.0) << log;
    // Nothing was read and rejected row by row after the server went away.
    EXPECT_EQ(log.find("Write Data Error"), std::string::npos) << log;
    EXPECT_LT(log.size(), 64u * 1024u);
    EXPECT_FALSE(fs::exists(Dir + "/book_bad.csv"));

    ASSERT_EQ(std::system((Quote(script) + " restart " + Quote(cluster)).c_str()), 0);
    const long table = std::atol(psql("select count(*) from \"S\".\"T\"").c_str());
    EXPECT_GE(table, 2000);
    EXPECT_EQ(table % 1000, 0);
    const std::string said = "The connection to the database was lost. " + std::to_string(table) +
                             " rows of this item are committed; the first row not imported: Sheet Data Row " +
                             std::to_string(table + 2) + " (SkipRows=" + std::to_string(table) + " resumes there)";
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
    EXPECT_LE(LastProgressCommitted(log), table) << log;
    // No row was rejected: every progress line resumes after the rows it
    // counts as committed (never after rows only read or sent), and the last
    // one, written at the loss, names the row that the line above names.
    size_t lines = 0;
    for (const std::string& line : Lines(log)) {
        if (line.find("] Progress: ") == std::string::npos) continue;
        ++lines;
        long skip = -1;
        EXPECT_EQ(LastProgressCommitted(line, &skip), skip) << line;
    }
    EXPECT_GE(lines, 1u) << log;
    long skip = -1;
    EXPECT_EQ(LastProgressCommitted(log, &skip), table) << log;
    EXPECT_EQ(skip, table) << log;
    EXPECT_EQ(LastResumeSkip(log), table) << log;
    // The total counts the rows in the table; the rows read beyond them are said.
    EXPECT_NE(log.find("] Total Convert Records: " + std::to_string(table) + "\r\n"), std::string::npos) << log;
    const size_t read = log.find("] Rows read: ");
    ASSERT_NE(read, std::string::npos) << log;
    EXPECT_GE(std::atol(log.c_str() + read + 13), table) << log;
    EXPECT_NE(log.find(", committed: " + std::to_string(table) + ", rejected: 0.", read), std::string::npos) << log;
}

TEST_F(ImportFailures, KilledRunLeavesWholeUnitsAndAProgressLineToResumeFrom) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    SlowInserts();
    MakeBook(Dir + "/book.xlsx", 60000);
    WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    TBackgroundRun run(RunCommand(Dir, "run.xlf"));
    // The first progress line comes after ten seconds.
    ASSERT_TRUE(WaitFor([&] { return LastProgressCommitted(Log()) >= 1000; }, 120)) << Log();
    kill(run.Pid, SIGKILL);
    EXPECT_EQ(run.Wait(30), 128 + SIGKILL);
    const std::string log = Log();
    const long table = Count(Table);
    EXPECT_GT(table, 0);
    EXPECT_EQ(table % 1000, 0) << "only whole units of 1000 rows are committed";
    long skip = -1;
    const long committed = LastProgressCommitted(log, &skip);
    EXPECT_LE(committed, table) << log;
    // Without rejected rows, the rows to skip are the rows committed.
    EXPECT_EQ(skip, committed) << log;
    // The table holds exactly the first rows: resuming after them loses nothing.
    EXPECT_EQ(RunPsql("select max(\"ID\") from " + Table), std::to_string(table) + "\n");
    EXPECT_TRUE(BadRowIds(Dir + "/book_bad.csv").empty());
}

TEST_F(ImportFailures, KilledRunsResumedFromTheLogsLastResumeLineImportEveryRowOnce) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    SlowInserts();
    const long rows = 4000;
    MakeBook(Dir + "/book.xlsx", rows);
    const std::string session = SessionText(Schema->Name(), "book.xlsx", 0);
    // Each run is killed once the table holds at least `atLeast` rows, and
    // `moreMs` later: right after a commit, or well into the next unit.
    struct Kill {
        long atLeast;
        int moreMs;
    } kills[] = {{1000, 0}, {2000, 450}, {3000, 800}};
    long skip = 0;
    for (const Kill& k : kills) {
        SCOPED_TRACE(k.atLeast);
        WriteTestFile(Dir + "/run.xlf", skip > 0 ? Resumed(session, skip) : session);
        fs::remove(Dir + "/run.log");
        TBackgroundRun run(RunCommand(Dir, "run.xlf"));
        ASSERT_TRUE(WaitFor([&] { return Count(Table) >= k.atLeast; }, 120)) << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(k.moreMs));
        kill(run.Pid, SIGKILL);
        ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << "the run ended before it was killed\n" << Log();
        const std::string log = Log();
        EXPECT_EQ(Count(Table) % 1000, 0) << "only whole units of 1000 rows are committed";
        const long next = LastResumeSkip(log);
        // Without rejected rows the line resumes after the rows in the table.
        ASSERT_EQ(next, Count(Table)) << "the log's last resume line is behind the table\n" << log;
        skip = next;
    }
    WriteTestFile(Dir + "/run.xlf", Resumed(session, skip));
    fs::remove(Dir + "/run.log");
    const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
    const std::string log = Log();
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(LastResumeSkip(log), -2) << "the last commit's line leaves nothing to resume\n" << log;
    // Every row once, by key.
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), min(\"ID\"), max(\"ID\") from " + Table),
              "4000|4000|1|4000\n");
    EXPECT_TRUE(BadRowIds(Dir + "/book_bad.csv").empty());
}

TEST_F(ImportFailures, ErrorLimitExitsWithFailureAndNamesTheFirstRowNotRead) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    std::map<int, std::string> bad;
    for (int i = 3; i <= 10; ++i) bad[i] = "x";
    MakeBook(Dir + "/book.xlsx", 20, bad);
    WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 2));
    const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
    const std::string log = Log();
    EXPECT_EQ(rc, 2) << log;
    EXPECT_EQ(RunPsql("select string_agg(\"ID\"::text, ',' order by \"ID\") from " + Table), "1,2\n");
    EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv"), (std::vector<std::string>{"x", "x", "x"}));
    EXPECT_NE(log.find("Maxinum error count (2) exceeded. "), std::string::npos) << log;
    EXPECT_NE(log.find("] The first row not read: Sheet Data Row 7 (SkipRows=5 resumes there)"), std::string::npos) << log;
}

TEST_F(ImportFailures, ErrorLimitAtTheEndOfTheRowsCountsAndResumesExactly) {
    struct Case {
        const char* name;
        long rows;
        std::vector<int> bad; // rows rejected; the limit is 1
        bool byDb;            // the database refuses them, else their ID is no number
        int status;
        long resumeAt; // the SkipRows of the first row not read; -1 when every row was read
    } cases[] = {
        // The limit passed on the last row leaves nothing to resume.
        {"on the last row", 10, {9, 10}, false, 1, -1},
        {"refused by the database on the last row", 10, {9, 10}, true, 1, -1},
        {"on the last row of a unit and of the rows", 2000, {1999, 2000}, false, 1, -1},
        // Passed in the last unit, before its end.
        {"in the last unit", 2500, {2300, 2400}, false, 2, 2400},
    };
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table + "; alter table " + Table + " drop constraint if exists \"NOT_BAD\"");
        std::map<int, std::string> bad;
        std::string ids;
        for (int row : c.bad) {
            if (!c.byDb) bad[row] = "x";
            ids += (ids.empty() ? "" : ",") + std::to_string(row);
        }
        if (c.byDb) RunPsql("alter table " + Table + " add constraint \"NOT_BAD\" check (\"ID\" not in (" + ids + "))");
        MakeBook(Dir + "/book.xlsx", static_cast<int>(c.rows), bad);
        fs::remove(Dir + "/book_bad.csv");
        fs::remove(Dir + "/run.log");
        const std::string session = SessionText(Schema->Name(), "book.xlsx", 1);
        WriteTestFile(Dir + "/run.xlf", session);
        int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
        std::string log = Log();
        EXPECT_EQ(rc, c.status) << log;
        const long imported = c.resumeAt < 0 ? c.rows - 2 : c.resumeAt - 2;
        EXPECT_EQ(Count(Table), imported) << log;
        EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv").size(), 2u) << log;
        EXPECT_NE(log.find("] Total Convert Records: " + std::to_string(imported) + "\r\n"), std::string::npos) << log;
        EXPECT_NE(log.find("] " + std::to_string(imported) + " records    Elapsed: "), std::string::npos) << log;
        // No line points past the last row.
        for (const std::string& line : Lines(log)) {
            const size_t at = line.find("SkipRows=");
            if (at != std::string::npos) EXPECT_LT(std::atol(line.c_str() + at + 9), c.rows) << line;
        }
        if (c.resumeAt < 0) {
            EXPECT_EQ(log.find("The first row not read"), std::string::npos) << log;
            EXPECT_EQ(LastResumeSkip(log), -2) << log;
            continue;
        }
        EXPECT_NE(log.find("Maxinum error count (1) exceeded. "), std::string::npos) << log;
        EXPECT_NE(log.find("] The first row not read: Sheet Data Row " + std::to_string(c.resumeAt + 2) +
                           " (SkipRows=" + std::to_string(c.resumeAt) + " resumes there)"),
                  std::string::npos) << log;
        // Resumed there, the run imports the rest, every row once.
        WriteTestFile(Dir + "/run.xlf", Resumed(session, c.resumeAt));
        fs::remove(Dir + "/run.log");
        rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
        log = Log();
        EXPECT_EQ(rc, 0) << log;
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), max(\"ID\") from " + Table),
                  std::to_string(c.rows - 2) + "|" + std::to_string(c.rows - 2) + "|" + std::to_string(c.rows) + "\n");
    }
}

// A limit of 0 or less allows any number of rejected rows: stored sessions
// carry -1, and the run goes past every rejected row to the end.
TEST_F(ImportFailures, ErrorLimitOfZeroOrLessAllowsAnyNumber) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    std::map<int, std::string> bad;
    for (int i = 3; i <= 10; ++i) bad[i] = "x";
    MakeBook(Dir + "/book.xlsx", 20, bad);
    for (int limit : {-1, 0, -2147483647}) {
        SCOPED_TRACE(limit);
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/book_bad.csv");
        fs::remove(Dir + "/run.log");
        WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", limit));
        const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
        const std::string log = Log();
        EXPECT_EQ(rc, 1) << log; // rows were rejected, every one of them is in the bad-rows file
        EXPECT_EQ(RunPsql("select string_agg(\"ID\"::text, ',' order by \"ID\") from " + Table),
                  "1,2,11,12,13,14,15,16,17,18,19,20\n");
        EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv"), std::vector<std::string>(8, "x"));
        EXPECT_EQ(log.find("Maxinum error count"), std::string::npos) << log;
        EXPECT_NE(log.find("] Total Convert Records: 12"), std::string::npos) << log;
        // How a limit below 0 was taken is in the run's own log.
        EXPECT_EQ(log.find("is below 0: any number of rejected rows is allowed.") != std::string::npos, limit < 0) << log;
    }
}

// A refused row that fits in no bad-rows file at all holds its unit back:
// committed, the unit's rows would be in the table and the refused row in no
// file, and a run resumed before them would import them twice.
TEST_F(ImportFailures, BadRowsFileThatCannotBeWrittenAnywhereFailsTheRun) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 5, {{2, "x"}});
    const std::string session = SessionText(Schema->Name(), "book.xlsx", 0);
    WriteTestFile(Dir + "/run.xlf", session);
    // Beside the workbook the name is taken by a folder; the fallback folder
    // cannot be made because a file has its name.
    fs::create_directories(Dir + "/book_bad.csv");
    fs::create_directories(Dir + "/home/Documents");
    WriteTestFile(Dir + "/home/Documents/Sheetlane2", "not a folder");
    const std::string env = "HOME=" + Quote(Dir + "/home") + " XDG_CONFIG_HOME=";
    const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf", "sl2test", env).c_str()));
    std::string log = Log();
    EXPECT_EQ(rc, 2) << log;
    EXPECT_NE(log.find("Can not write the commit file " + Dir + "/home/Documents/Sheetlane2/book_bad_commit.csv: "
                       "neither the bad file book_bad.csv nor " + Dir + "/home/Documents/Sheetlane2/book_bad.csv "
                       "can be created ("),
              std::string::npos) << log;
    EXPECT_NE(log.find("so this unit is not committed (none of its rows is in the table) and the run ends here"),
              std::string::npos) << log;
    EXPECT_EQ(Count(Table), 0) << log;
    EXPECT_EQ(LastResumeSkip(log), 0) << log;
    EXPECT_TRUE(fs::is_empty(Dir + "/book_bad.csv")) << "nothing was written into the folder of that name";
    // The fallback folder can be made again: resumed from the line.
    fs::remove(Dir + "/home/Documents/Sheetlane2");
    WriteTestFile(Dir + "/run.xlf", Resumed(session, LastResumeSkip(log)));
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf", "sl2test", env).c_str())), 1) << Log();
    EXPECT_EQ(RunPsql("select string_agg(\"ID\"::text, ',' order by \"ID\") from " + Table), "1,3,4,5\n");
    EXPECT_EQ(BadRowNumbers(Dir + "/home/Documents/Sheetlane2/book_bad.csv"), std::vector<long>{2});
}

// A file-size limit that the unit's refused rows outgrow: they can be kept
// in neither the commit file nor the bad-rows file, so the unit is not
// committed, and the run ends with a line that resumes at its first row.
TEST_F(ImportFailures, BadRowsFileThatFillsUpMidRunFailsTheRun) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(100))");
    std::map<int, std::string> bad;
    for (int i = 1; i <= 300; i += 2) bad[i] = "x";
    MakeBook(Dir + "/book.xlsx", 300, bad, std::string(60, '-'));
    WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    // No file may grow past 8 KB: the commit file and the bad-rows file
    // (150 rows of 70 bytes) hit it. The log goes to stderr, a pipe, which
    // has no limit.
    const char* user = std::getenv("SL2_TEST_PGUSER");
    const std::string cmd = "cd " + Quote(Dir) + " && { ( ulimit -f 16; trap '' XFSZ; exec " + Quote(kExe) +
                            " session=run.xlf logfile=/dev/stderr db2_server=sl2test db2_protocol=Standard "
                            "db2_username=" + (user ? user : "sl2") + " db2_password= >/dev/null ) 2>&1; "
                            "echo \"exit=$?\"; } | cat >err.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string err = ReadTestFile(Dir + "/err.txt");
    EXPECT_NE(err.find("exit=2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Can not write the commit file book_bad_commit.csv: "), std::string::npos) << err;
    EXPECT_NE(err.find("so this unit is not committed (none of its rows is in the table) and the run ends here"),
              std::string::npos) << err;
    EXPECT_EQ(Count(Table), 0);
    // Row 1, refused before the unit's first row, reached the bad-rows file
    // with the line that resumes after it.
    EXPECT_EQ(LastResumeSkip(err), 1) << err;
    EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv").size(), 1u) << err;
    // Resumed from that line without the limit: every row once.
    WriteTestFile(Dir + "/run.xlf", Resumed(SessionText(Schema->Name(), "book.xlsx", 0), LastResumeSkip(err)));
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 1) << Log();
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "150|150\n") << Log();
    size_t refused = 0;
    for (const auto& e : fs::directory_iterator(Dir))
        if (e.path().filename().string().rfind("book_bad", 0) == 0 &&
            e.path().filename().string().find("commit") == std::string::npos)
            refused += BadRowIds(e.path().string()).size();
    EXPECT_EQ(refused, 150u) << Log();
}

// A run whose log goes to a pipe of one page that the test reads: the run
// goes no faster than the test reads its log, so it is paused wherever the
// test stops reading, and killed there.
struct TPacedRun {
    pid_t Pid = -1;
    int Fd = -1;
    std::string Text; // the log read so far
    TPacedRun(const std::string& dir, const std::string& session) {
        int fds[2];
        if (pipe(fds) != 0) return;
        fcntl(fds[0], F_SETPIPE_SZ, 4096);
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(dir) + " && exec " + Quote(kExe) + " session=" + session +
                                " logfile=/dev/stderr db2_server=sl2test db2_protocol=Standard db2_username=" +
                                (user ? user : "sl2") + " db2_password= >/dev/null";
        Pid = fork();
        if (Pid == 0) {
            dup2(fds[1], 2);
            close(fds[0]);
            close(fds[1]);
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        Fd = fds[0];
    }
    // Reads the log until `enough` says so; false when the run ended first.
    template <class F>
    bool ReadUntil(F enough) {
        char buf[512];
        while (!enough(Text)) {
            const ssize_t n = read(Fd, buf, sizeof buf);
            if (n <= 0) return false;
            Text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    // Kills the run (paused on its full log pipe) and reads what it logged.
    int KillAndDrain() {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(Pid, SIGKILL);
        ReadUntil([](const std::string&) { return false; });
        return Wait();
    }
    int Wait() {
        ReadUntil([](const std::string&) { return false; });
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
        return ExitStatus(status);
    }
    ~TPacedRun() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
        if (Fd >= 0) close(Fd);
    }
};

size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Killed twice and resumed each time from the log's last resume line, on the
// database road and into a SQL file, with rows refused all along: the table
// (the SQL files run in turn) holds every row once and the bad-rows files
// every refused row once. Only the unit whose line the kill cut off may be
// there twice, as the README says. The runs are paced by their log: each is
// killed at a point the test picks.
TEST_F(ImportFailures, KilledRunsWithRefusedRowsResumeWithEveryRowOnceOnBothRoads) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    const int rows = 4000;
    std::map<int, std::string> refused;
    for (int i = 7; i <= rows; i += 7) refused[i] = "x";
    MakeBook(Dir + "/book.xlsx", rows, refused);
    for (const bool sqlFile : {false, true}) {
        SCOPED_TRACE(sqlFile ? "SQL file" : "database");
        RunPsql("delete from " + Table);
        std::vector<fs::path> earlier;
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad", 0) == 0 || e.path().extension() == ".sql" ||
                e.path().extension() == ".bak")
                earlier.push_back(e.path());
        for (const fs::path& p : earlier) fs::remove(p);
        const std::string session =
            SessionText(Schema->Name(), "book.xlsx", 0) + (sqlFile ? "SaveToSqlFile=out.sql\r\n" : "");
        // Killed once this many rows were refused in the run (a unit of 1000
        // rows and more is written by then), then run to the end.
        long skip = 0;
        std::vector<std::string> sqlFiles;
        for (const size_t killAfter : {250u, 250u, 0u}) {
            SCOPED_TRACE(skip);
            WriteTestFile(Dir + "/run.xlf", skip > 0 ? Resumed(session, skip) : session);
            TPacedRun run(Dir, "run.xlf");
            if (killAfter > 0) {
                ASSERT_TRUE(run.ReadUntil([&](const std::string& log) { return Occurrences(log, " Error, at") >= killAfter; }))
                    << run.Text;
                ASSERT_EQ(run.KillAndDrain(), 128 + SIGKILL) << run.Text;
            } else {
                EXPECT_EQ(run.Wait(), 1) << run.Text;
            }
            if (sqlFile && skip > 0) {
                // The killed run's file is kept, and the log says where.
                EXPECT_NE(run.Text.find("The SQL file of an earlier run is kept as out.sql.bak"), std::string::npos)
                    << run.Text;
                fs::rename(Dir + "/out.sql.bak", Dir + "/part" + std::to_string(sqlFiles.size()) + ".sql");
                sqlFiles.push_back("part" + std::to_string(sqlFiles.size()) + ".sql");
            }
            if (killAfter > 0) {
                const long next = LastResumeSkip(run.Text);
                ASSERT_GT(next, skip) << "no resume line after the killed run's first unit\n" << run.Text;
                skip = next;
            }
        }
        if (sqlFile) {
            sqlFiles.push_back("out.sql");
            for (const std::string& f : sqlFiles) RunPsql(ReadTestFile(Dir + "/" + f));
        }
        // Every row not refused is there, and only the rows of one unit per kill twice.
        const long kept = rows - static_cast<long>(refused.size());
        EXPECT_EQ(RunPsql("select count(distinct \"ID\"), min(\"ID\"), max(\"ID\") from " + Table),
                  std::to_string(kept) + "|1|" + std::to_string(rows % 7 == 0 ? rows - 1 : rows) + "\n");
        EXPECT_EQ(RunPsql("select count(*) from " + Table + " where \"ID\" % 7 = 0"), "0\n");
        const std::string twice = RunPsql("select coalesce(min(\"ID\"), 0) || '|' || coalesce(max(\"ID\"), 0) || '|' "
                                          "|| count(*) from (select \"ID\" from " + Table +
                                          " group by 1 having count(*) > 1) d");
        const long twiceFrom = std::atol(twice.c_str()), twiceTo = std::atol(twice.c_str() + twice.find('|') + 1);
        EXPECT_LE(std::atol(twice.c_str() + twice.rfind('|') + 1), 2000) << twice;
        // Each refused row in one bad-rows file (the current one or a dated
        // copy of an earlier run's), but those of a unit that is there twice.
        std::map<long, int> bad;
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad", 0) == 0)
                for (long r : BadRowNumbers(e.path().string())) ++bad[r];
        EXPECT_EQ(bad.size(), refused.size());
        for (const auto& [r, n] : bad)
            if (n > 1) EXPECT_TRUE(r > twiceFrom - 200 && r < twiceTo) << "row " << r << " is in " << n << " bad-rows files";
    }
}

// The rows a SQL file holds by its end lines: the README's step for a kept
// copy that holds a unit more than the killed run's last line counts (the
// unit written in the moment before its line) cuts it after the last end
// line counting no more than `committed` rows.
void KeepUnitsUpTo(const std::string& path, long committed) {
    const std::string text = ReadTestFile(path);
    const std::string mark = "-- Sheetlane2: a whole unit ends here; rows in this file: ";
    size_t keep = std::string::npos;
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t eol = text.find("\r\n", at);
        if (eol == std::string::npos) break;
        if (std::atol(text.c_str() + at + mark.size()) <= committed) keep = eol + 2;
    }
    if (keep != std::string::npos && keep < text.size()) WriteTestFile(path, text.substr(0, keep));
}

// Runs a SQL file through psql with ON_ERROR_STOP; false (with the reason
// added as a failure) when psql stopped.
bool RunSqlFile(const std::string& path) {
    try {
        RunPsql(ReadTestFile(path));
        return true;
    } catch (const std::exception& e) {
        ADD_FAILURE() << path << ": " << std::string(e.what()).substr(0, 600);
        return false;
    }
}

// The rows a resume line counts as committed.
long LineCommitted(const std::string& line) {
    const size_t at = line.find("] Committed: ");
    return at != std::string::npos ? std::atol(line.c_str() + at + 13) : LastProgressCommitted(line);
}

// The last line of a log that names where to resume.
std::string LastResumeLine(const std::string& log) {
    std::string last;
    for (const std::string& line : Lines(log))
        if (line.find("] Committed: ") != std::string::npos || line.find("] Progress: ") != std::string::npos)
            last = line;
    return last;
}

// A log that cannot take the run's lines, on a small file system that fills
// up midway or under a file-size limit, ends the run before its next row:
// exit 2, the reason and the resume line on stderr, and a log of whole lines
// whose last resume line is true (the table holds the rows it counts), so
// the run resumed from it lands every row once and every refused row is in
// one bad-rows file.
TEST_F(ImportFailures, LogThatFillsUpMidRunEndsTheRunAndItsLastLineResumesIt) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    const int rows = 10000;
    std::map<int, std::string> refused;
    for (int i = 10; i <= rows; i += 10) refused[i] = "x";
    const long good = rows - static_cast<long>(refused.size());
    MakeBook(Dir + "/book.xlsx", rows, refused);
    const std::string session = SessionText(Schema->Name(), "book.xlsx", 0);
    WriteTestFile(Dir + "/run.xlf", session);
    // The whole run's log (a line per refused row), to size the room by.
    ASSERT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 1) << Log();
    const long full = static_cast<long>(fs::file_size(Dir + "/run.log"));
    ASSERT_GT(full, 64 * 1024);
    struct Case {
        const char* name;
        bool smallFs; // the log on a file system of its own, else under a file-size limit
    } cases[] = {{"a small file system", true}, {"a file-size limit", false}};
    fs::create_directories(Dir + "/small");
    struct Small {
        std::string dir;
        bool mounted = false;
        void Unmount() {
            if (mounted) std::system(("umount " + Quote(dir)).c_str());
            mounted = false;
        }
        ~Small() { Unmount(); }
    } small{Dir + "/small"};
    const char* user = std::getenv("SL2_TEST_PGUSER");
    const std::string logon =
        std::string(" db2_server=sl2test db2_protocol=Standard db2_username=") + (user ? user : "sl2") + " db2_password=";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad", 0) == 0) fs::remove(e.path());
        fs::remove(Dir + "/run.log");
        WriteTestFile(Dir + "/run.xlf", session);
        // Room for about half the log.
        const long kib = (full / 2) / 1024;
        std::string logFile = "run.log", wrap;
        if (c.smallFs) {
            small.mounted = std::system(("mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs " +
                                         Quote(small.dir)).c_str()) == 0;
            if (!small.mounted) {
                ADD_FAILURE() << "no small file system could be mounted";
                continue;
            }
            logFile = "small/run.log";
        } else {
            wrap = "ulimit -f " + std::to_string(kib) + " && trap '' XFSZ && ";
        }
        const std::string cmd = "cd " + Quote(Dir) + " && bash -c " +
                                Quote(wrap + "exec " + Quote(kExe) + " session=run.xlf logfile=" + logFile + logon) +
                                " >out.txt 2>err.txt";
        const int rc = ExitStatus(std::system(cmd.c_str()));
        const std::string log = ReadTestFile(Dir + "/" + logFile);
        const std::string err = ReadTestFile(Dir + "/err.txt");
        small.Unmount();
        EXPECT_EQ(rc, 2) << err;
        EXPECT_NE(err.find("the run ends here"), std::string::npos) << err;
        // Whole lines only, the last of them true: the table holds the rows it counts.
        EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << log.substr(log.size() - 200);
        const std::string line = LastResumeLine(log);
        const long skip = LastResumeSkip(log);
        ASSERT_GT(skip, 0) << line;
        EXPECT_LT(skip, rows) << "the run ended midway";
        EXPECT_EQ(Count(Table), LineCommitted(line)) << line;
        // The same resume line on stderr.
        const size_t at = line.find("] Committed: ");
        ASSERT_NE(at, std::string::npos) << line;
        EXPECT_NE(err.find(line.substr(at + 2)), std::string::npos) << line << "\n" << err;
        // Resumed from it, as the README says.
        WriteTestFile(Dir + "/run.xlf", Resumed(session, skip));
        fs::remove(Dir + "/run.log");
        EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 1) << Log();
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + Table),
                  std::to_string(good) + "|" + std::to_string(good) + "\n");
        std::map<long, int> bad;
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad", 0) == 0)
                for (long r : BadRowNumbers(e.path().string())) ++bad[r];
        long twice = 0;
        for (const auto& [r, k] : bad) twice += k > 1;
        EXPECT_EQ(bad.size(), refused.size()) << "refused rows in a bad-rows file";
        EXPECT_EQ(twice, 0) << "refused rows in two bad-rows files";
    }
}

// A folder run whose log fills up in its first workbook ends there, saying
// (on stderr, and in the log's kept room) how to resume that workbook alone,
// as a run ended by the error limit says it; followed, the advice imports
// the rest of that workbook once.
TEST_F(ImportFailures, FolderRunEndedByItsLogSaysHowToResumeTheWorkbookAlone) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    const int rows = 6000;
    std::map<int, std::string> refused;
    for (int i = 10; i <= rows; i += 10) refused[i] = "x";
    fs::create_directories(Dir + "/in");
    MakeBook(Dir + "/in/a.xlsx", rows, refused, "a");
    MakeBook(Dir + "/in/b.xlsx", 3, {}, "b");
    const std::string session = "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                                "DataFolder=" + Dir + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=0\r\n"
                                "Sheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\n"
                                "LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\n"
                                "ErrorsToAllow=0\r\n";
    WriteTestFile(Dir + "/run.xln", session);
    ASSERT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str())), 1) << Log();
    const long full = static_cast<long>(fs::file_size(Dir + "/run.log"));
    RunPsql("delete from " + Table);
    for (const auto& e : fs::directory_iterator(Dir + "/in"))
        if (e.path().filename().string().rfind("a_bad", 0) == 0) fs::remove(e.path());
    fs::create_directories(Dir + "/small");
    struct Small {
        std::string dir;
        bool mounted = false;
        ~Small() {
            if (mounted) std::system(("umount " + Quote(dir)).c_str());
        }
    } small{Dir + "/small"};
    small.mounted = std::system(("mount -t tmpfs -o size=" + std::to_string(full / 3 / 1024) + "k tmpfs " +
                                 Quote(small.dir) + " 2>/dev/null").c_str()) == 0;
    if (!small.mounted) GTEST_SKIP() << "no small file system can be mounted here";
    const char* user = std::getenv("SL2_TEST_PGUSER");
    const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) +
                            " session=run.xln logfile=small/run.log db2_server=sl2test db2_protocol=Standard "
                            "db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
    EXPECT_EQ(ExitStatus(std::system(cmd.c_str())), 2);
    const std::string err = ReadTestFile(Dir + "/err.txt");
    const std::string a = Dir + "/in/a.xlsx";
    const std::string lead = "To resume " + a + " alone, without importing the other workbooks again, run this "
                             "session with ";
    const size_t at = err.find(lead);
    ASSERT_NE(at, std::string::npos) << err;
    std::string advice = err.substr(at + lead.size(), err.find('\n', at) - at - lead.size());
    while (!advice.empty() && (advice.back() == '\r' || advice.back() == '.')) advice.pop_back();
    EXPECT_EQ(advice.rfind("DataFolder=" + Dir + "/in, Filter=a.xlsx, Recursive=0, LoadRowsType=Part, SkipRows=", 0),
              0u) << advice;
    EXPECT_NE(ReadTestFile(Dir + "/small/run.log").find(lead), std::string::npos);
    EXPECT_EQ(RunPsql("select count(*) from " + Table + " where \"V\" like 'b%'"), "0\n");
    // Followed as it is: the rest of a.xlsx, once.
    WriteTestFile(Dir + "/run.xln", WithKeys(session, advice));
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str())), 1) << Log();
    const long good = rows - static_cast<long>(refused.size());
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + Table),
              std::to_string(good) + "|" + std::to_string(good) + "\n");
}

// Into a SQL file, killed once a few units' lines are logged (at whatever
// moment of the run that is) and resumed as the log's last line says (its
// LoadType too): the kept copy, less a unit the line does not count, and then
// the new file, run by psql with ON_ERROR_STOP, hold every row once, for
// every load type.
TEST_F(ImportFailures, SqlFileRunKilledAndResumedByItsLineHoldsEveryRowOnceForEveryLoadType) {
    // Indexed, so that the file's updates find their rows at once.
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20)); create index on " + Table + " (\"ID\")");
    const int rows = 12000;
    MakeBook(Dir + "/book.xlsx", rows);
    struct Case {
        const char* name;
        const char* loadType;
        const char* before; // the table's rows before the run
        std::string after;  // rows, distinct IDs, rows with the workbook's text
    } cases[] = {
        {"Replace", "1", "select 100000 + g, 'old' from generate_series(1, 10) g", "12000|12000|12000\n"},
        {"Append", "0", "select 100000 + g, 'old' from generate_series(1, 10) g", "12010|12010|12000\n"},
        {"Update", "2", "select g, 'old' from generate_series(1, 12000) g", "12000|12000|12000\n"},
        {"Upsert", "3", "select g, 'old' from generate_series(1, 7000) g", "12000|12000|12000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table + "; insert into " + Table + " " + c.before);
        for (const char* f : {"out.sql", "out.sql.bak", "book_bad.csv", "run.log"}) fs::remove(Dir + "/" + f);
        const std::string session = WithKey(SessionText(Schema->Name(), "book.xlsx", 0), "LoadType", c.loadType) +
                                    "UpdateKey=ID\r\nSaveToSqlFile=out.sql\r\n";
        WriteTestFile(Dir + "/run.xlf", session);
        {
            TBackgroundRun run(RunCommand(Dir, "run.xlf"));
            ASSERT_TRUE(WaitFor([&] { return Occurrences(Log(), "] Committed: ") >= 3; }, 120)) << Log();
            kill(run.Pid, SIGKILL);
            ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << "the run ended before it was killed\n" << Log();
        }
        const std::string line = LastResumeLine(Log());
        const long skip = LastResumeSkip(line);
        ASSERT_GT(skip, 0) << line;
        // Once the file holds its "delete from", the run resumes by appending.
        const bool append = line.find("SkipRows=" + std::to_string(skip) + " with LoadType=0 (Append) resumes") !=
                            std::string::npos;
        EXPECT_EQ(append, std::string(c.name) == "Replace") << line;
        std::string resumed = Resumed(session, skip);
        if (append) resumed = WithKey(resumed, "LoadType", "0");
        WriteTestFile(Dir + "/run.xlf", resumed);
        fs::remove(Dir + "/run.log");
        EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 0) << Log();
        EXPECT_NE(Log().find("The SQL file of an earlier run is kept as out.sql.bak"), std::string::npos) << Log();
        KeepUnitsUpTo(Dir + "/out.sql.bak", LineCommitted(line));
        if (RunSqlFile(Dir + "/out.sql.bak")) RunSqlFile(Dir + "/out.sql");
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), count(*) filter (where \"V\" = 'v' || \"ID\") "
                          "from " + Table),
                  c.after);
    }
}

// A SQL file that cannot take a unit whole, under a file-size limit or on a
// small file system that fills up: the part written is cut back out of it,
// the unit's rows go to the bad-rows file and the log says they are not in
// the SQL file. The file runs through psql with ON_ERROR_STOP, and its rows
// with the bad-rows file's are every row once. A run that ended anyway is
// resumed from its last line first, as the README says.
TEST_F(ImportFailures, SqlFileThatCannotTakeAUnitWholeEndsOnItsLastWholeUnit) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(40))");
    struct Case {
        const char* name;
        const char* sqlFile;
        std::string limit; // the shell's file-size limit, in KiB
        int rows;
        int refusedEvery;     // every n-th row's ID is a text the table refuses; 0: none
        const char* loadType; // Upsert statements are long: the limit also stops the bad-rows file
    } cases[] = {
        {"a file-size limit", "out.sql", "200", 6000, 0, "0"},
        {"a full file system", "small/out.sql", "unlimited", 6000, 0, "0"},
        {"a limit both files meet, at 32 KiB", "out.sql", "32", 2600, 13, "3"},
        {"a limit both files meet, at 12 KiB", "out.sql", "12", 2600, 13, "3"},
        {"a limit both files meet, at 64 KiB", "out.sql", "64", 2600, 13, "3"},
    };
    fs::create_directories(Dir + "/small");
    // A file system of 192 KiB of its own (the test runs as root).
    struct Small {
        std::string dir;
        bool mounted = false;
        void Unmount() {
            if (mounted) std::system(("umount " + Quote(dir)).c_str());
            mounted = false;
        }
        ~Small() { Unmount(); }
    } small{Dir + "/small"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int rows = c.rows;
        std::map<int, std::string> refused;
        for (int i = c.refusedEvery; c.refusedEvery > 0 && i <= rows; i += c.refusedEvery)
            refused[i] = "bad" + std::to_string(i);
        // Long texts: the statements outgrow the limit well before the bad-rows file does.
        MakeBook(Dir + "/book.xlsx", rows, refused, "abcdefghijabcdefghij");
        if (std::string(c.sqlFile).rfind("small/", 0) == 0) {
            small.mounted = std::system(("mount -t tmpfs -o size=192k tmpfs " + Quote(small.dir)).c_str()) == 0;
            if (!small.mounted) {
                ADD_FAILURE() << "no small file system could be mounted";
                continue;
            }
        }
        RunPsql("delete from " + Table);
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad", 0) == 0) fs::remove(e.path());
        fs::remove(Dir + "/run.log"); // under the limit too
        for (const std::string f : {"out.sql", "out.sql.bak"}) {
            fs::remove(Dir + "/" + f);
            fs::remove(Dir + "/small/" + f);
        }
        const std::string session = WithKey(SessionText(Schema->Name(), "book.xlsx", 0), "LoadType", c.loadType) +
                                    "UpdateKey=ID\r\nSaveToSqlFile=" + c.sqlFile + "\r\n";
        WriteTestFile(Dir + "/run.xlf", session);
        const std::string limited = "ulimit -f " + c.limit + " && exec " + Program("run.xlf");
        const int rc = ExitStatus(
            std::system(("cd " + Quote(Dir) + " && bash -c " + Quote(limited) + " >out.txt 2>err.txt").c_str()));
        std::string log = Log();
        std::vector<std::string> files{c.sqlFile};
        if (c.refusedEvery > 0) EXPECT_NE(log.find("Write bad file error"), std::string::npos) << log;
        // No line points past the last row: with none left it says so.
        for (const std::string& line : Lines(log)) {
            const size_t at = line.find(", SkipRows=");
            if (at != std::string::npos) EXPECT_LT(std::atol(line.c_str() + at + 11), rows) << line;
        }
        if (LastResumeSkip(log) > 0) {
            // The run ended inside its file: taken up from its last line.
            files.insert(files.begin(), std::string(c.sqlFile) + ".bak");
            // Refused rows that no file could take end the run at once.
            if (log.find("Write bad file error") != std::string::npos) EXPECT_EQ(rc, 2) << log;
            small.Unmount();
            WriteTestFile(Dir + "/run.xlf", Resumed(session, LastResumeSkip(log)));
            fs::remove(Dir + "/run.log");
            // Refused rows make a run end with 1.
            EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), c.refusedEvery > 0 ? 1 : 0)
                << Log();
        } else {
            EXPECT_EQ(rc, 1) << log;
            EXPECT_NE(log.find(" rows are not in the SQL file " + std::string(c.sqlFile) + ", from"), std::string::npos)
                << log;
            EXPECT_NE(log.find("the part of the unit written is cut back out of it"), std::string::npos) << log;
        }
        bool ran = true;
        for (const std::string& f : files) ran = ran && RunSqlFile(Dir + "/" + f);
        std::map<long, int> seen;
        for (const std::string& id : Lines(RunPsql("select \"ID\" from " + Table))) ++seen[std::atol(id.c_str())];
        for (const auto& e : fs::directory_iterator(Dir))
            if (e.path().filename().string().rfind("book_bad", 0) == 0)
                for (const std::string& id : BadRowIds(e.path().string()))
                    ++seen[std::atol(id.c_str() + (id.rfind("bad", 0) == 0 ? 3 : 0))];
        long twice = 0;
        for (const auto& [id, n] : seen) twice += n > 1;
        EXPECT_TRUE(ran);
        EXPECT_EQ(seen.size(), static_cast<size_t>(rows)) << "rows in the table or a bad-rows file";
        EXPECT_EQ(twice, 0);
        small.Unmount();
    }
}

// A kept SQL file that a kill cut inside a unit (the unit went out in more
// than one write) is cut back to its last whole unit by the run that takes it
// up, which says so: psql never meets a cut statement. The kill is stood in
// for by cutting the finished file of a run inside its third unit.
TEST_F(ImportFailures, KeptSqlFileCutInsideAUnitIsCutBackToItsLastWholeUnit) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 2500);
    const std::string session = SessionText(Schema->Name(), "book.xlsx", 0) + "SaveToSqlFile=out.sql\r\n";
    WriteTestFile(Dir + "/run.xlf", session);
    ASSERT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 0) << Log();
    // Cut in the middle of the 2,300th statement.
    std::string text = ReadTestFile(Dir + "/out.sql");
    size_t at = 0;
    for (int n = 0; n < 2300 && at != std::string::npos; ++n) at = text.find("insert into", at + 1);
    ASSERT_NE(at, std::string::npos);
    WriteTestFile(Dir + "/out.sql", text.substr(0, at + 30));
    WriteTestFile(Dir + "/run.xlf", Resumed(session, 2000));
    fs::remove(Dir + "/run.log");
    ASSERT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 0) << Log();
    EXPECT_NE(Log().find("out.sql.bak ended inside a unit of rows (its run ended while writing it): it is cut back "
                         "to its last whole unit, 2000 rows ("),
              std::string::npos)
        << Log();
    if (RunSqlFile(Dir + "/out.sql.bak")) RunSqlFile(Dir + "/out.sql");
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), min(\"ID\"), max(\"ID\") from " + Table),
              "2500|2500|1|2500\n");
}

// The n-th statement of a SQL file's text (from 1), with its ";" and line end.
std::pair<size_t, size_t> NthStatement(const std::string& text, int n) {
    size_t at = std::string::npos;
    for (int k = 0; k < n; ++k) {
        at = text.find("insert into", at == std::string::npos ? 0 : at + 1);
        if (at == std::string::npos) return {std::string::npos, 0};
    }
    const size_t end = text.find(";\r\n", at);
    return {at, end == std::string::npos ? std::string::npos : end + 3 - at};
}

// What follows a SQL file's last unit line deleted, as the log says to.
void CutAfterLastUnitLine(const std::string& path) {
    const std::string text = ReadTestFile(path);
    const size_t last = text.rfind("-- Sheetlane2: a whole unit ends here; rows in this file: ");
    ASSERT_NE(last, std::string::npos);
    WriteTestFile(path, text.substr(0, text.find('\n', last) + 1));
}

// A killed run's SQL file changed by hand before the run that takes it up
// (a statement deleted, a comment line added, a value changed, its line ends
// changed): its unit lines no longer match the text before them, so it is
// not cut back by their numbers (which would drop the units after the
// change) but left as it is; the log names the first unit line that does
// not match and what to check, and the run exits 2. Done as the log says
// (the cut unit after the last unit line deleted), the kept file and the new
// one run through psql and hold every row once, as changed. The same for a
// file changed before a second resume.
TEST_F(ImportFailures, KeptSqlFileChangedByHandIsLeftAsItIsAndTheLogSaysWhatToCheck) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 3500);
    const std::string session = SessionText(Schema->Name(), "book.xlsx", 0) + "SaveToSqlFile=out.sql\r\n";
    WriteTestFile(Dir + "/run.xlf", session);
    ASSERT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 0) << Log();
    const std::string whole = ReadTestFile(Dir + "/out.sql");
    // The killed run: cut in the middle of the 2,300th statement.
    const std::string killed = whole.substr(0, NthStatement(whole, 2300).first + 30);
    const auto st1500 = NthStatement(killed, 1500);
    ASSERT_NE(st1500.first, std::string::npos);
    struct Case {
        const char* name;
        std::string text;    // the file as changed
        const char* line;    // the numbers of the first unit line that does not match
        const char* rows;    // count, distinct IDs, the V of row 1500, once both files ran
    };
    std::string lf = killed;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    std::string changed = killed;
    changed.replace(changed.find("'v1500'"), 7, "'v1500 (checked)'");
    // Edits of the same length: only the unit lines' checksums tell.
    std::string sameLength = killed;
    sameLength.replace(sameLength.find("'v1500'"), 7, "'v1501'");
    std::string copied = killed;
    const auto st1501 = NthStatement(killed, 1501);
    ASSERT_EQ(st1501.second, st1500.second);
    copied.replace(st1500.first, st1500.second, killed.substr(st1501.first, st1501.second));
    const Case cases[] = {
        {"a statement deleted", std::string(killed).erase(st1500.first, st1500.second),
         "rows in this file: 2000, bytes before this line: ", "3499|3499|\n"},
        {"a comment line added", std::string(killed).insert(st1500.first, "-- row 1500 checked by hand\r\n"),
         "rows in this file: 2000, bytes before this line: ", "3500|3500|v1500\n"},
        {"a value changed", changed, "rows in this file: 2000, bytes before this line: ", "3500|3500|v1500 (checked)\n"},
        {"a value changed, same length", sameLength, "rows in this file: 2000, bytes before this line: ",
         "3500|3500|v1501\n"},
        {"a row turned into a copy of the next", copied, "rows in this file: 2000, bytes before this line: ",
         "3500|3499|\n"},
        {"line ends changed", lf, "rows in this file: 0, bytes before this line: 0", "3500|3500|v1500\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/out.sql.bak");
        WriteTestFile(Dir + "/out.sql", c.text);
        WriteTestFile(Dir + "/run.xlf", Resumed(session, 2000));
        fs::remove(Dir + "/run.log");
        EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 2) << Log();
        const std::string log = Log();
        EXPECT_NE(log.find("out.sql.bak is left as it is: its unit line at line "), std::string::npos) << log;
        EXPECT_NE(log.find(std::string("(\"") + c.line), std::string::npos) << log;
        EXPECT_NE(log.find("delete that text before running the file"), std::string::npos) << log;
        EXPECT_EQ(log.find("cut back to its last whole unit"), std::string::npos) << log;
        EXPECT_EQ(ReadTestFile(Dir + "/out.sql.bak"), c.text) << "left as it is";
        CutAfterLastUnitLine(Dir + "/out.sql.bak");
        if (RunSqlFile(Dir + "/out.sql.bak")) RunSqlFile(Dir + "/out.sql");
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), max(\"V\") filter (where \"ID\" = 1500) from " +
                          Table),
                  c.rows);
    }
    // A statement added after the last unit line of a file that ends on a
    // whole unit: no unit line of the run begins it, so it is no row of the
    // run: the file is left as it is, and the log says what to check.
    {
        SCOPED_TRACE("a statement added after the last unit line");
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/out.sql.bak");
        const size_t unit = whole.find("rows in this file: 2000, bytes before this line: ");
        ASSERT_NE(unit, std::string::npos);
        const std::string added = whole.substr(0, whole.find('\n', unit) + 1) + "insert into " + Table +
                                  " (\"ID\", \"V\") values (9999, 'by hand');\r\n";
        WriteTestFile(Dir + "/out.sql", added);
        WriteTestFile(Dir + "/run.xlf", Resumed(session, 2000));
        fs::remove(Dir + "/run.log");
        EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 2) << Log();
        const std::string log = Log();
        EXPECT_NE(log.find("out.sql.bak is left as it is: its unit lines match what stands before them, but its text "
                           "after its last unit line (line "), std::string::npos) << log;
        EXPECT_NE(log.find(") holds 1 statements that no unit of its run holds"), std::string::npos) << log;
        EXPECT_EQ(log.find("cut back to its last whole unit"), std::string::npos) << log;
        EXPECT_EQ(ReadTestFile(Dir + "/out.sql.bak"), added) << "left as it is";
        if (RunSqlFile(Dir + "/out.sql.bak")) RunSqlFile(Dir + "/out.sql");
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), max(\"V\") filter (where \"ID\" = 9999) from " +
                          Table),
                  "3501|3501|by hand\n");
    }
    // Changed before a second resume: the first resume's file, killed in
    // its second unit and given a comment line in its first; the kept copy
    // of the first kill is moved aside first, as the README says.
    SCOPED_TRACE("changed before a second resume");
    RunPsql("delete from " + Table);
    fs::remove(Dir + "/out.sql.bak");
    WriteTestFile(Dir + "/out.sql", killed);
    WriteTestFile(Dir + "/run.xlf", Resumed(session, 2000));
    fs::remove(Dir + "/run.log");
    ASSERT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 0) << Log();
    fs::rename(Dir + "/out.sql.bak", Dir + "/first.sql");
    std::string second = ReadTestFile(Dir + "/out.sql");
    second = second.substr(0, NthStatement(second, 1200).first + 10);
    second.insert(NthStatement(second, 500).first, "-- looked at\r\n");
    WriteTestFile(Dir + "/out.sql", second);
    WriteTestFile(Dir + "/run.xlf", Resumed(session, 3000));
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 2) << Log();
    EXPECT_NE(Log().find("out.sql.bak is left as it is: its unit line at line "), std::string::npos) << Log();
    EXPECT_NE(Log().find("(\"rows in this file: 1000, bytes before this line: "), std::string::npos) << Log();
    CutAfterLastUnitLine(Dir + "/out.sql.bak");
    if (RunSqlFile(Dir + "/first.sql") && RunSqlFile(Dir + "/out.sql.bak")) RunSqlFile(Dir + "/out.sql");
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\"), min(\"ID\"), max(\"ID\") from " + Table),
              "3500|3500|1|3500\n");
}

// Killed while the database holds a unit's COMMIT (a deferred trigger
// sleeps in it), with rows refused in that unit: the commit lands without
// its line. As the README says, the table holds more than the last line's
// N, so the run is resumed after the last key it holds; the unit's refused
// rows, held for the line that never came, join the bad-rows file then.
// Every good row is in the table once, every refused row in one bad-rows file.
TEST_F(ImportFailures, KillDuringACommitKeepsTheUnitsRefusedRows) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    const std::string s = "\"" + Schema->Name() + "\"";
    RunPsql("create function " + s + ".held() returns trigger language plpgsql as $$ begin "
            "if new.\"ID\" = 1500 then perform pg_sleep(4); end if; return null; end $$;"
            "create constraint trigger held after insert on " + Table +
            " deferrable initially deferred for each row execute function " + s + ".held();");
    const int rows = 3000;
    std::map<int, std::string> refused;
    for (int i = 7; i <= rows; i += 7) refused[i] = "x";
    MakeBook(Dir + "/book.xlsx", rows, refused);
    const std::string session = SessionText(Schema->Name(), "book.xlsx", 0);
    WriteTestFile(Dir + "/run.xlf", session);
    auto sleeping = [] {
        return RunPsql("select count(*) from pg_stat_activity where wait_event = 'PgSleep' and query ilike "
                       "'commit%' and pid <> pg_backend_pid()") != "0\n";
    };
    {
        TBackgroundRun run(RunCommand(Dir, "run.xlf"));
        ASSERT_TRUE(WaitFor(sleeping, 120)) << Log();
        kill(run.Pid, SIGKILL);
        ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << Log();
    }
    ASSERT_TRUE(WaitFor([&] { return !sleeping(); }, 30));
    RunPsql("drop trigger held on " + Table);
    const std::string log = Log();
    const std::string line = LastResumeLine(log);
    const long n = LineCommitted(line);
    ASSERT_GT(Count(Table), n) << "the unit's commit landed without its line\n" << log;
    // The row of the last key the table holds, which is its ID.
    const long last = std::atol(RunPsql("select max(\"ID\") from " + Table).c_str());
    WriteTestFile(Dir + "/run.xlf", Resumed(session, last));
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str())), 1) << Log();
    EXPECT_NE(Log().find("The run before this one ended while the database committed a unit"), std::string::npos)
        << Log();
    EXPECT_FALSE(fs::exists(Dir + "/book_bad_commit.csv"));
    const long good = rows - static_cast<long>(refused.size());
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + Table),
              std::to_string(good) + "|" + std::to_string(good) + "\n");
    std::map<long, int> bad;
    for (const auto& e : fs::directory_iterator(Dir))
        if (e.path().filename().string().rfind("book_bad", 0) == 0)
            for (long r : BadRowNumbers(e.path().string())) ++bad[r];
    EXPECT_EQ(bad.size(), refused.size()) << "refused rows in a bad-rows file";
    for (const auto& [r, k] : bad) EXPECT_EQ(k, 1) << "row " << r;
}

// The error limit passed on the last row with a value: a row below it that
// holds only an empty text (a text cell '', a formula whose result is "") is
// an empty row, so no row is left to read and no line resumes past the data.
TEST_F(ImportFailures, ErrorLimitOnTheLastRowWithValuesAboveRowsOfEmptyTextsLeavesNothingToResume) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    struct Case {
        const char* name;
        const char* cell; // the Python that writes cell A5 (sheet row 5)
    } cases[] = {
        {"an empty text", "ws.cell(row=5, column=1).value = ''\n"},
        {"a formula whose result is an empty text", "ws.cell(row=5, column=1).value = '=\"\"'\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/book_bad.csv");
        fs::remove(Dir + "/run.log");
        // openpyxl stores no formula result: the file gets the result "" by hand.
        RunPython(Dir + "/book.xlsx", "import openpyxl, zipfile, shutil\n"
                                      "wb = openpyxl.Workbook()\nws = wb.active\nws.title = 'Data'\n"
                                      "ws.append(['ID', 'V'])\nws.append([1, 'v1'])\nws.append(['x', 'v2'])\n"
                                      "ws.append(['x', 'v3'])\n" + std::string(c.cell) +
                                      "wb.save('" + Dir + "/t.xlsx')\n"
                                      "zin = zipfile.ZipFile('" + Dir + "/t.xlsx')\n"
                                      "zout = zipfile.ZipFile('" + Dir + "/book.xlsx', 'w', zipfile.ZIP_DEFLATED)\n"
                                      "for i in zin.infolist():\n"
                                      "    d = zin.read(i.filename)\n"
                                      "    if i.filename.endswith('sheet1.xml'):\n"
                                      "        d = d.replace(b'<c r=\"A5\"><f>\"\"</f><v></v></c>', "
                                      "b'<c r=\"A5\" t=\"str\"><f>\"\"</f><v></v></c>')\n"
                                      "    zout.writestr(i, d)\n"
                                      "zout.close()\n");
        WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 1));
        const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
        const std::string log = Log();
        EXPECT_EQ(rc, 1) << log;
        EXPECT_EQ(RunPsql("select string_agg(\"V\", ',') from " + Table), "v1\n");
        EXPECT_EQ(BadRowIds(Dir + "/book_bad.csv"), (std::vector<std::string>{"x", "x"}));
        EXPECT_NE(log.find("Maxinum error count (1) exceeded. "), std::string::npos) << log;
        EXPECT_NE(log.find("No row is left to read"), std::string::npos) << log;
        EXPECT_EQ(log.find("The first row not read"), std::string::npos) << log;
        EXPECT_EQ(LastResumeSkip(log), -2) << log;
    }
}

bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// The command that runs a session of `dir` (its per-user folders in
// `dir`/home) with every write to the `full` files failing as on a full disk.
std::string FullFileRunCommand(const std::string& dir, const std::string& session,
                               const std::vector<std::string>& full) {
    std::string tracer = "strace -f -qq -o /dev/null";
    for (const std::string& f : full) tracer += " -P " + Quote(f);
    tracer += " -e trace=write,pwrite64,writev -e inject=write,pwrite64,writev:error=ENOSPC";
    // The leak check does not work under a tracer.
    return "cd " + Quote(dir) + " && HOME=" + Quote(dir + "/home") +
           " XDG_CONFIG_HOME= ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec " + tracer + " " +
           Program(session) + " >out.txt 2>err.txt";
}

// A bad-rows file on a full disk: the account counts each refused row once
// among those in no bad file, also when the file's close fails after them.
TEST_F(ImportFailures, BadRowsFileOnAFullDiskCountsEachRefusedRowOnce) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    // Every write of the bad-rows file fails as on a full disk (the file is
    // the run's own, its writes are refused; a link at its name to a device
    // that is always full would not be followed).
    for (const int refusedRows : {1, 300}) {
        SCOPED_TRACE(refusedRows);
        RunPsql("delete from " + Table);
        fs::remove(Dir + "/run.log");
        // The rows kept by the case before wait for a resumed run of theirs.
        fs::remove(Dir + "/book_bad_commit.csv");
        std::map<int, std::string> bad;
        for (int i = 1; i <= refusedRows; ++i) bad[2 * i] = "x";
        MakeBook(Dir + "/book.xlsx", 2 * refusedRows + 1, bad);
        WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
        const int rc = ExitStatus(std::system(FullFileRunCommand(Dir, "run.xlf", {Dir + "/book_bad.csv"}).c_str()));
        const std::string log = Log();
        const std::string n = std::to_string(refusedRows);
        EXPECT_EQ(rc, 2) << log;
        // The refused rows wait in the commit file beside it, for the run
        // resumed from the last line; none is lost.
        EXPECT_NE(log.find("] Write bad file error: "), std::string::npos) << log;
        EXPECT_NE(log.find("; the run ends here, and the " + n +
                           " rows it refused before the first row not committed are kept in book_bad_commit.csv"),
                  std::string::npos)
            << log;
        EXPECT_NE(log.find(", rejected: " + n + "."), std::string::npos) << log;
        EXPECT_EQ(Count(Table), refusedRows + 1);
    }
}

// A full disk under both the bad-rows file and the commit file: the rows a
// unit refused could be kept nowhere a resumed run finds them, so the unit
// is not committed (rolled back) and the run ends there. Its last line
// resumes at the unit's first row; resumed from it once there is room,
// every row lands once and each refused row is in the bad-rows file once.
TEST_F(ImportFailures, BadRowsAndCommitFilesOnAFullDiskHoldTheUnitBackAndResumeOnce) {
    // Rows refused from the second unit on; the first unit has none.
    std::map<int, std::string> bad;
    for (int i = 1300; i <= 2500; i += 100) bad[i] = "x";
    MakeBook(Dir + "/book.xlsx", 2500, bad);
    for (const int loadType : {0, 1}) {
        SCOPED_TRACE(loadType);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        RunPsql("insert into " + Table + " values (0, 'pre')");
        for (const std::string& f : {Dir + "/book_bad.csv", Dir + "/run.log"}) fs::remove(f);
        fs::remove_all(Dir + "/home");
        // Every write of the bad-rows file and of the commit file's copy
        // fails as on a full disk.
        const std::string session = WithKey(SessionText(Schema->Name(), "book.xlsx", 0), "LoadType", std::to_string(loadType));
        WriteTestFile(Dir + "/run.xlf", session);
        const std::string env = "HOME=" + Quote(Dir + "/home") + " XDG_CONFIG_HOME=";
        EXPECT_EQ(ExitStatus(std::system(
                      FullFileRunCommand(Dir, "run.xlf", {Dir + "/book_bad.csv", Dir + "/book_bad_commit.csv.new"})
                          .c_str())),
                  2)
            << Log();
        std::string log = Log();
        EXPECT_NE(log.find("Can not write the commit file book_bad_commit.csv"), std::string::npos) << log;
        EXPECT_NE(log.find("so this unit is not committed (none of its rows is in the table) and the run ends here"),
                  std::string::npos) << log;
        // The first unit alone is in the table; the line resumes after it.
        EXPECT_EQ(Count(Table), loadType == 0 ? 1001 : 1000) << log;
        EXPECT_EQ(LastResumeSkip(log), 1000) << log;
        EXPECT_EQ(log.find(", SkipRows=1299"), std::string::npos) << log;
        // Room again: resumed from the line.
        fs::remove(Dir + "/book_bad.csv");
        fs::remove_all(Dir + "/home");
        std::string again = Resumed(session, LastResumeSkip(log));
        if (log.find("with LoadType=0 (Append)") != std::string::npos) again = WithKey(again, "LoadType", "0");
        WriteTestFile(Dir + "/run.xlf", again);
        fs::remove(Dir + "/run.log");
        EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xlf", "sl2test", env).c_str())), 1) << Log();
        log = Log();
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table + " where \"ID\" > 0"),
                  std::to_string(2500 - bad.size()) + "|" + std::to_string(2500 - bad.size()) + "\n") << log;
        std::vector<long> refused;
        for (const auto& [row, text] : bad) refused.push_back(row);
        EXPECT_EQ(BadRowNumbers(Dir + "/book_bad.csv"), refused) << log;
    }
}

// Refused rows that fit in no bad-rows file at all: the workbook in a
// read-only folder (bound read-only in a mount namespace of the run's own)
// and the account's Documents a file, so that the fallback folder cannot be
// made either. The unit they were refused in is not committed (on the
// SQL-file road not written into the file), the run ends there with exit
// status 2 and its last line resumes at that unit; resumed from that line
// once Documents is a folder again, every row lands once (every update is
// applied) and each refused row is in one bad-rows file, on both roads and
// for every load type, in the first unit and in a later one.
TEST_F(ImportFailures, RefusedRowsThatFitNoBadRowsFileHoldTheirUnitBack) {
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace of our own here";
    struct TCase {
        bool SqlFile;
        int LoadType;
        int Rows;
        std::map<int, std::string> Refused;
        long Committed; // rows committed before the unit held back
    };
    const std::map<int, std::string> first = {{2, "x"}}, later = {{1100, "x"}, {1250, "x"}};
    const std::vector<TCase> cases = {
        {false, 0, 10, first, 0},     {false, 1, 10, first, 0}, {false, 2, 10, first, 0},
        {false, 3, 10, first, 0},     {true, 0, 10, first, 0},  {true, 1, 10, first, 0},
        {true, 2, 10, first, 0},      {true, 3, 10, first, 0},  {false, 2, 1300, later, 1000},
        {true, 3, 1300, later, 1000},
    };
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    int n = 0;
    for (const TCase& c : cases) {
        const std::string work = Dir + "/case" + std::to_string(n++);
        SCOPED_TRACE(std::string(c.SqlFile ? "SQL file" : "database") + ", LoadType " + std::to_string(c.LoadType) +
                     ", " + std::to_string(c.Rows) + " rows");
        fs::create_directories(work + "/ro");
        fs::create_directories(work + "/home");
        WriteTestFile(work + "/home/Documents", "not a folder");
        MakeBook(work + "/ro/book.xlsx", c.Rows, c.Refused);
        // Append and Replace find a row to keep or drop; Update finds every
        // key, Upsert every other one.
        RunPsql("delete from " + Table + "; insert into " + Table +
                (c.LoadType <= 1 ? std::string(" values (0, 'pre')")
                                 : " select -1, 'v' || i from generate_series(1, " + std::to_string(c.Rows) +
                                       ") i where i % " + (c.LoadType == 3 ? "2" : "1") + " = 0"));
        std::string session = WithKey(SessionText(Schema->Name(), "ro/book.xlsx", 0), "LoadType",
                                      std::to_string(c.LoadType)) + "UpdateKey=V\r\n";
        if (c.SqlFile) session += "SaveToSqlFile=out.sql\r\n";
        WriteTestFile(work + "/run.xlf", session);
        const std::string ro = "mount --bind ro ro && mount -o remount,bind,ro ro && ";
        const std::string run = "unshare -m sh -c " +
                                Quote("cd " + Quote(work) + " && " + ro +
                                      RunCommand(work, "run.xlf", "sl2test",
                                                 "HOME=" + Quote(work + "/home") + " XDG_CONFIG_HOME="));
        EXPECT_EQ(ExitStatus(std::system(run.c_str())), 2) << ReadTestFile(work + "/run.log");
        std::string log = ReadTestFile(work + "/run.log");
        EXPECT_NE(log.find("can be created ("), std::string::npos) << log;
        EXPECT_NE(log.find(", so the rows refused can be kept nowhere"), std::string::npos) << log;
        EXPECT_EQ(LastResumeSkip(log), c.Committed) << log;
        if (!c.SqlFile)
            EXPECT_EQ(RunPsql("select count(*) from " + Table + " where \"ID\" > 0"), std::to_string(c.Committed) + "\n")
                << log;
        // Documents a folder again: resumed from the line, the folder still read-only.
        fs::remove(work + "/home/Documents");
        std::string again = Resumed(session, LastResumeSkip(log));
        if (log.find("with LoadType=0 (Append)") != std::string::npos) again = WithKey(again, "LoadType", "0");
        WriteTestFile(work + "/run.xlf", again);
        fs::remove(work + "/run.log");
        EXPECT_EQ(ExitStatus(std::system(run.c_str())), 1) << ReadTestFile(work + "/run.log");
        if (c.SqlFile) {
            KeepUnitsUpTo(work + "/out.sql.bak", LineCommitted(LastResumeLine(log)));
            if (RunSqlFile(work + "/out.sql.bak")) RunSqlFile(work + "/out.sql");
        }
        // Every good row once, with its own ID (an update applied); the rows
        // the table held before as the load type leaves them.
        const long good = c.Rows - static_cast<long>(c.Refused.size());
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table + " where \"V\" = 'v' || \"ID\""),
                  std::to_string(good) + "|" + std::to_string(good) + "\n") << ReadTestFile(work + "/run.log");
        EXPECT_EQ(RunPsql("select count(*) from " + Table + " where \"V\" = 'pre'"), c.LoadType == 0 ? "1\n" : "0\n");
        // Each refused row in one bad-rows file, and no commit file left.
        std::vector<long> refused, found;
        for (const auto& [row, text] : c.Refused) refused.push_back(row);
        for (const auto& e : fs::recursive_directory_iterator(work)) {
            const std::string name = e.path().filename().string();
            EXPECT_EQ(name.find("_bad_commit"), std::string::npos) << e.path();
            if (name.find("_bad") != std::string::npos && e.path().extension() == ".csv")
                for (long r : BadRowNumbers(e.path().string())) found.push_back(r);
        }
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, refused);
    }
}

// A folder session of three workbooks that ends in its first, second or third
// one because that workbook's refused rows fit in no bad-rows file (a folder
// at its bad-rows file's name, and the account's Documents a file). Once
// Documents is a folder again, the log's steps are followed literally, in
// the order the log gives them: each "To resume ... alone" and "To import
// ..." line with its values, and "run this session (again) as it stands".
// Whatever the load type, whether the session moves its workbooks or not
// and wherever the run ended, every good row lands once (every update is
// applied), the rows the table held before stay or go as the load type
// says, and each refused row is in one bad-rows file.
TEST_F(ImportFailures, FolderRunEndedByRefusedRowsThatFitNowhereIsTakenUpByItsLogsSteps) {
    const std::vector<std::string> books = {"a", "b", "c"};
    const int rows = 10;
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    int n = 0;
    for (const int loadType : {0, 1, 2, 3})
        for (const bool moves : {true, false})
            for (size_t ended = 0; ended < books.size(); ++ended) {
                const std::string work = Dir + "/f" + std::to_string(n++);
                SCOPED_TRACE("LoadType " + std::to_string(loadType) + (moves ? ", MoveFiles=1" : ", MoveFiles=0") +
                             ", ended in workbook " + books[ended]);
                fs::create_directories(work + "/in");
                fs::create_directories(work + "/done");
                fs::create_directories(work + "/home");
                WriteTestFile(work + "/home/Documents", "not a folder");
                // Row 4 of every workbook is refused; the ended one's cannot be kept.
                for (const std::string& b : books) MakeBook(work + "/in/" + b + ".xlsx", rows, {{4, "x"}}, b);
                fs::create_directories(work + "/in/" + books[ended] + "_bad.csv");
                // Append and Replace find a row to keep or drop; Update finds
                // every key, Upsert every other one.
                RunPsql("delete from " + Table);
                if (loadType <= 1) RunPsql("insert into " + Table + " values (0, 'pre')");
                else
                    for (const std::string& b : books)
                        RunPsql("insert into " + Table + " select -1, '" + b + "v' || i from generate_series(1, " +
                                std::to_string(rows) + ") i" + (loadType == 3 ? " where i % 2 = 0" : ""));
                const std::string session =
                    "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                    "DataFolder=" + work + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=" + (moves ? "1" : "0") +
                    "\r\nMoveToFolder=" + work + "/done\r\nSheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                    "\r\nDestTable=T\r\nLoadType=" + std::to_string(loadType) +
                    "\r\nDestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n"
                    "UpdateKey=V\r\n";
                const std::string env = "HOME=" + Quote(work + "/home") + " XDG_CONFIG_HOME=";
                auto run = [&](const std::string& text) {
                    WriteTestFile(work + "/run.xln", text);
                    fs::remove(work + "/run.log");
                    const int rc = ExitStatus(std::system(RunCommand(work, "run.xln", "sl2test", env).c_str()));
                    return rc;
                };
                EXPECT_EQ(run(session), 2) << ReadTestFile(work + "/run.log");
                const std::string log = ReadTestFile(work + "/run.log");
                EXPECT_NE(log.find(", so the rows refused can be kept nowhere"), std::string::npos) << log;
                // The steps, in the log's order; Documents a folder again first.
                fs::remove(work + "/home/Documents");
                std::string steps;
                for (const std::string& line : Lines(log)) {
                    const size_t with = line.find(" run this session with ");
                    const bool alone = line.find("] To resume ") != std::string::npos ||
                                       line.find("] To import ") != std::string::npos;
                    if (alone && with != std::string::npos) {
                        std::string values = line.substr(with + 23);
                        if (!values.empty() && values.back() == '.') values.pop_back();
                        // "LoadType=0 (Append)" names its value's meaning.
                        if (const size_t said = values.find(" (Append)"); said != std::string::npos)
                            values.erase(said, 9);
                        steps += "alone: " + values + "\n";
                        EXPECT_LE(run(WithKeys(session, values)), 1) << values << "\n" << ReadTestFile(work + "/run.log");
                    } else if (line.find("run this session as it stands") != std::string::npos ||
                               line.find("run this session again as it stands") != std::string::npos) {
                        steps += "as it stands\n";
                        EXPECT_LE(run(session), 1) << ReadTestFile(work + "/run.log");
                    }
                }
                EXPECT_FALSE(steps.empty()) << log;
                // Every good row once, with its own ID (an update applied).
                const long good = static_cast<long>(books.size()) * (rows - 1);
                EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table +
                                  " where \"V\" = substr(\"V\", 1, 1) || 'v' || \"ID\""),
                          std::to_string(good) + "|" + std::to_string(good) + "\n")
                    << steps << log;
                // Beside them, the row an Append keeps, or the refused rows' keys an update left alone.
                EXPECT_EQ(Count(Table), good + (loadType == 0 ? 1 : loadType >= 2 ? 3 : 0)) << steps << log;
                // Each refused row in one bad-rows file, and no commit file left.
                std::map<std::string, int> refused;
                for (const auto& e : fs::recursive_directory_iterator(work)) {
                    const std::string name = e.path().filename().string();
                    EXPECT_EQ(name.find("_bad_commit"), std::string::npos) << e.path();
                    if (name.find("_bad") == std::string::npos || !e.is_regular_file()) continue;
                    for (const std::string& line : Lines(ReadTestFile(e.path().string()))) {
                        const size_t v = line.find(",\"");
                        if (v != std::string::npos && line.find("v4\"", v) != std::string::npos)
                            ++refused[line.substr(v + 2, line.find('"', v + 2) - v - 2)];
                    }
                }
                EXPECT_EQ(refused, (std::map<std::string, int>{{"av4", 1}, {"bv4", 1}, {"cv4", 1}})) << steps << log;
            }
}

// A row window stopped by the error limit names the LoadRows that ends where
// the window does, beside its SkipRows (also in the commit's line); resumed
// with both, the run imports the rest of the window and nothing after it.
TEST_F(ImportFailures, WindowStoppedByTheErrorLimitResumesToTheWindowsEnd) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 30, {{5, "x"}, {6, "x"}});
    // Rows 3 to 12 of the sheet's 30.
    const std::string session = WithKey(WithKey(WithKey(SessionText(Schema->Name(), "book.xlsx", 1), "LoadRowsType",
                                                        "Part"), "SkipRows", "2"), "LoadRows", "10");
    WriteTestFile(Dir + "/run.xlf", session);
    int rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
    std::string log = Log();
    EXPECT_EQ(rc, 2) << log;
    EXPECT_NE(log.find("] The first row not read: Sheet Data Row 8 (SkipRows=6, LoadRows=6 resumes there)"),
              std::string::npos) << log;
    EXPECT_NE(log.find("] Committed: 2 rows, SkipRows=6, LoadRows=6 resumes at the first row not committed"),
              std::string::npos) << log;
    WriteTestFile(Dir + "/run.xlf", WithKey(WithKey(session, "SkipRows", "6"), "LoadRows", "6"));
    fs::remove(Dir + "/run.log");
    rc = ExitStatus(std::system(RunCommand(Dir, "run.xlf").c_str()));
    log = Log();
    EXPECT_EQ(rc, 0) << log;
    EXPECT_EQ(RunPsql("select string_agg(\"ID\"::text, ',' order by \"ID\") from " + Table), "3,4,7,8,9,10,11,12\n");
}

TEST_F(ImportFailures, FolderRunStoppedInAWorkbookSaysHowToResumeItAlone) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    fs::create_directories(Dir + "/in");
    // The first item fails while it is set up (an empty file); the error
    // limit stops the third, b, at its third row; a and c go through.
    WriteTestFile(Dir + "/in/0.xlsx", "");
    MakeBook(Dir + "/in/a.xlsx", 3, {}, "a");
    MakeBook(Dir + "/in/b.xlsx", 6, {{2, "x"}, {3, "x"}}, "b");
    MakeBook(Dir + "/in/c.xlsx", 3, {}, "c");
    const std::string session = "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                                "DataFolder=" + Dir + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=0\r\n"
                                "Sheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\n"
                                "LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\n"
                                "ErrorsToAllow=1\r\n";
    WriteTestFile(Dir + "/run.xln", session);
    int rc = ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str()));
    std::string log = Log();
    EXPECT_EQ(rc, 2) << log;
    const std::string b = Dir + "/in/b.xlsx";
    EXPECT_NE(log.find("] The first row not read: Sheet Data Row 5 of " + b +
                       " sheet: Data (SkipRows=3 resumes there, for that workbook alone)"),
              std::string::npos) << log;
    // The failed items are named by their files.
    EXPECT_EQ(log.find("Item on index"), std::string::npos) << log;
    EXPECT_NE(log.find("] Failed (partly) files:\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] " + Dir + "/in/0.xlsx sheet: Data\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("] " + b + " sheet: Data\r\n"), std::string::npos) << log;
    EXPECT_EQ(RunPsql("select string_agg(\"V\", ',' order by \"V\") from " + Table), "av1,av2,av3,bv1,cv1,cv2,cv3\n");

    // The log's advice, followed as it is.
    const std::string lead = "] To resume " + b + " alone, without importing the other workbooks again, run this "
                             "session with ";
    const size_t at = log.find(lead);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string advice = log.substr(at + lead.size(), log.find(".\r\n", at) - at - lead.size());
    EXPECT_EQ(advice, "DataFolder=" + Dir + "/in, Filter=b.xlsx, Recursive=0, LoadRowsType=Part, SkipRows=3, LoadRows=3");
    WriteTestFile(Dir + "/run.xln", WithKeys(session, advice));
    fs::remove(Dir + "/run.log");
    rc = ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str()));
    log = Log();
    EXPECT_EQ(rc, 0) << log;
    // Every row once across the workbooks; b's rejected rows are in its bad-rows file.
    EXPECT_EQ(RunPsql("select string_agg(\"V\", ',' order by \"V\") from " + Table),
              "av1,av2,av3,bv1,bv4,bv5,bv6,cv1,cv2,cv3\n");
    EXPECT_EQ(BadRowIds(Dir + "/in/b_bad.csv"), (std::vector<std::string>{"x", "x"}));
}

// A folder that holds one workbook is a folder run all the same: its lines
// name the workbook and announce each unit's commit, its resume advice is
// for that workbook alone (a SkipRows for the session as it stands would
// apply to every workbook), and its account names it among the failed ones.
// The same workbook run by a one-workbook session logs as such.
TEST_F(ImportFailures, FolderOfOneWorkbookLogsAsAFolderRun) {
    fs::create_directories(Dir + "/in");
    const std::string b = Dir + "/in/b.xlsx";
    MakeBook(b, 1500, {{1200, "x"}, {1300, "x"}}, "b");
    const std::string folder = "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                               "DataFolder=" + Dir + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=0\r\n"
                               "Sheet=Data\r\nHeader=-1\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\n"
                               "LoadType=0\r\nDestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\n"
                               "ErrorsToAllow=1\r\n";
    const std::string ofB = " of " + b + " sheet: Data";
    const struct {
        const char* Name;
        std::string Session;
        std::vector<std::string> Lines; // in the log
        std::vector<std::string> Not;   // not in it
    } cases[] = {
        {"folder", folder,
         {"] Committing rows 1 to ", "(at most)" + ofB + " (SkipRows=0 resumes it alone before them); this run has "
          "committed 0 rows in all before them; once they land, the table holds 1000 rows, and SkipRows=1000 "
          "resumes it alone after them\r\n",
          "] Committed: 1000 rows" + ofB + ", SkipRows=1000 resumes it at the first row not committed; this run has "
          "committed 1000 rows in all\r\n",
          "] To resume " + b + " alone, without importing the other workbooks again, run this session with DataFolder=" +
              Dir + "/in, Filter=b.xlsx, Recursive=0, LoadRowsType=Part, SkipRows=",
          "] Total 1 files\r\n", "] Failed (partly) files:\r\n", "] " + b + " sheet: Data\r\n"},
         {}},
        {"one workbook", SessionText(Schema->Name(), "in/b.xlsx", 1),
         {"] Committing rows 1 to 1000 (at most) (SkipRows=0 resumes before them); once they land, the table holds "
          "1000 rows, and SkipRows=1000 resumes after them\r\n",
          "] Committed: 1000 rows, SkipRows=1000 resumes at the first row not committed\r\n"},
         {"To resume", "Failed (partly)", "this run has committed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        fs::remove(Dir + "/in/b_bad.csv");
        fs::remove(Dir + "/run.log");
        WriteTestFile(Dir + "/run.xln", c.Session);
        EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str())), 2) << Log();
        const std::string log = Log();
        for (const std::string& line : c.Lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        for (const std::string& text : c.Not) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

TEST_F(ImportFailures, FolderRunMovesOnlyWorkbooksWhoseRowsAreCommitted) {
    // A workbook whose rows are all in the table or in its bad-rows file
    // (its commit refused) is done: it is moved, the log naming the file.
    struct Case {
        const char* name;
        bool refuse; // every commit is refused
        long table;
        bool moved;
        int status;
    } cases[] = {
        {"commits go through", false, 6, true, 0},
        {"the final commits fail", true, 0, true, 1},
    };
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        if (c.refuse) FailCommitsWhen("true", "23514");
        fs::remove_all(Dir + "/in");
        fs::remove_all(Dir + "/done");
        fs::create_directories(Dir + "/in");
        fs::create_directories(Dir + "/done");
        MakeBook(Dir + "/in/a.xlsx", 3);
        MakeBook(Dir + "/in/b.xlsx", 3);
        fs::remove(Dir + "/run.log");
        WriteTestFile(Dir + "/run.xln",
                      "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                      "DataFolder=" + Dir + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=1\r\n"
                      "MoveToFolder=" + Dir + "/done\r\nSheet=Data\r\nHeader=-1\r\n"
                      "DestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
                      "DestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
        const int rc = ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str()));
        const std::string log = Log();
        EXPECT_EQ(rc, c.status) << log;
        EXPECT_EQ(Count(Table), c.table) << log;
        for (const char* book : {"a", "b"}) {
            const std::string name = std::string(book) + ".xlsx";
            EXPECT_EQ(fs::exists(Dir + "/done/" + name), c.moved) << name << "\n" << log;
            EXPECT_EQ(fs::exists(Dir + "/in/" + name), !c.moved) << name;
            if (c.refuse) {
                EXPECT_EQ(BadRowIds(Dir + "/in/" + book + "_bad.csv").size(), 3u) << log;
                EXPECT_NE(log.find("] The workbook " + Dir + "/in/" + name + " is moved: every row of it is in the "
                                   "table or in its bad-rows file " + Dir + "/in/" + book + "_bad.csv.\r\n"),
                          std::string::npos)
                    << "the log names it\n" << log;
            }
        }
        EXPECT_EQ(log.find("Not moved"), std::string::npos) << log;
    }
}


// A folder session that moves what it imported, into done/ beside in/.
std::string MovingFolderSession(const std::string& dir, const std::string& schema) {
    return "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
           "DataFolder=" + dir + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=1\r\n"
           "MoveToFolder=" + dir + "/done\r\nSheet=Data\r\nHeader=-1\r\n"
           "DestSchema=" + schema + "\r\nDestTable=T\r\nLoadType=0\r\n"
           "DestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n";
}

// Killed in its second workbook, a folder run has moved the first, wholly
// committed, already: resuming the second as its commit line says and then
// running the session as it stands imports every row once.
TEST_F(ImportFailures, FolderRunKilledInItsSecondWorkbookHasMovedTheFirst) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    SlowInserts();
    fs::create_directories(Dir + "/in");
    fs::create_directories(Dir + "/done");
    MakeBook(Dir + "/in/a.xlsx", 1000, {}, "a");
    MakeBook(Dir + "/in/b.xlsx", 2500, {}, "b");
    const std::string session = MovingFolderSession(Dir, Schema->Name());
    WriteTestFile(Dir + "/run.xln", session);
    {
        TBackgroundRun run(RunCommand(Dir, "run.xln"));
        // a's 1000 rows and b's first unit are in.
        ASSERT_TRUE(WaitFor([&] { return Count(Table) >= 2000; }, 120)) << Log();
        kill(run.Pid, SIGKILL);
        ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << "the run ended before it was killed\n" << Log();
    }
    std::string log = Log();
    EXPECT_TRUE(fs::exists(Dir + "/done/a.xlsx")) << log;
    EXPECT_FALSE(fs::exists(Dir + "/in/a.xlsx")) << log;
    EXPECT_TRUE(fs::exists(Dir + "/in/b.xlsx")) << log;
    const long skip = LastResumeSkip(log);
    ASSERT_EQ(skip, Count(Table) - 1000) << "the last commit line resumes b\n" << log;

    WriteTestFile(Dir + "/run.xln", Resumed(WithKey(session, "Filter", "b.xlsx"), skip));
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str())), 0) << Log();
    EXPECT_TRUE(fs::exists(Dir + "/done/b.xlsx")) << Log();

    WriteTestFile(Dir + "/run.xln", session);
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str())), 0) << Log();
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "3500|3500\n") << Log();
}

// The folder session of MovingFolderSession with `key` set to `value`.
std::string MovingFolderSessionWith(const std::string& dir, const std::string& schema, const std::string& key,
                                    const std::string& value) {
    return WithKey(MovingFolderSession(dir, schema), key, value);
}

// The command that runs a session of `dir` under strace, each system call of
// `calls` held for `seconds` before it runs; the run's per-user folder is
// `dir`/config.
std::string TracedRunCommand(const std::string& dir, const std::string& session, const std::string& calls,
                             double seconds) {
    const std::string delay = std::to_string(static_cast<long>(seconds * 1000000));
    return "cd " + Quote(dir) + " && XDG_CONFIG_HOME=" + Quote(dir + "/config") +
           " exec strace -f -qq -o /dev/null -e trace=" + calls + " -e inject=" + calls + ":delay_enter=" + delay +
           " " + Program(session) + " >out.txt 2>err.txt";
}


// A folder run killed after a workbook's last commit, while that workbook is
// being moved (the move held by the tracer): the next run moves it without
// importing it again, and says so; every row is in the table once. Moved to
// another file system, the killed copy leaves no file of the workbook's
// name there, and the next move goes through.
TEST_F(ImportFailures, FolderRunKilledWhileMovingAWorkbookDoesNotImportItAgain) {
    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    struct Case {
        const char* name;
        bool otherFileSystem; // done/ is a tmpfs of its own
        const char* held;     // the calls the tracer holds
        const char* sub;      // a's folder below in/
        const char* loadType; // with its key
        const char* table;    // count(*)|count(distinct V) at the end
    } cases[] = {
        {"renamed in the same file system", false, "renameat2", "", "LoadType=0", "50|50\n"},
        {"copied to another file system", true, "fsync", "", "LoadType=0", "50|50\n"},
        // b, in the folder itself, goes first; a's IDs 1 to 30 take the place of b's.
        {"upsert, a in a subfolder", false, "renameat2", "sub/", "LoadType=3\r\nUpdateKey=ID", "30|30\n"},
    };
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Table);
        for (const char* folder : {"/in", "/done", "/config"}) {
            fs::remove_all(Dir + folder);
            fs::create_directories(Dir + folder);
        }
        bool mounted = false;
        if (c.otherFileSystem) {
            mounted = std::system(("mount -t tmpfs -o size=4m tmpfs " + Quote(Dir + "/done") + " 2>/dev/null").c_str()) == 0;
            if (!mounted) {
                std::printf("skipped: %s (no tmpfs can be mounted here)\n", c.name);
                continue;
            }
        }
        const std::string a = Dir + "/in/" + c.sub + "a.xlsx";
        fs::create_directories(fs::path(a).parent_path());
        MakeBook(a, 30, {}, "a");
        MakeBook(Dir + "/in/b.xlsx", 20, {}, "b");
        std::string session = WithKey(MovingFolderSession(Dir, Schema->Name()), "Recursive", *c.sub ? "1" : "0");
        session = WithKey(session, "LoadType", std::string(c.loadType).substr(9));
        WriteTestFile(Dir + "/run.xln", session);
        fs::remove(Dir + "/run.log");
        {
            TBackgroundRun run(TracedRunCommand(Dir, "run.xln", c.held, 5));
            const std::string done = "] Committed: 30 rows of " + a + " sheet: Data, no row is left to import";
            ASSERT_TRUE(WaitFor([&] { return Log().find(done) != std::string::npos; }, 120)) << Log();
            // Inside the held call of the move.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            run.KillGroup();
            ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << "the run ended before it was killed\n" << Log();
        }
        if (!*c.sub) EXPECT_FALSE(fs::exists(Dir + "/done/b.xlsx")) << "killed before b\n" << Log();
        // A copy cut short leaves no file of the workbook's name.
        if (fs::exists(Dir + "/done/a.xlsx")) EXPECT_FALSE(fs::exists(a)) << Log();
        fs::remove(Dir + "/run.log");
        const int rc = ExitStatus(
            std::system(RunCommand(Dir, "run.xln", "sl2test", "XDG_CONFIG_HOME=" + Quote(Dir + "/config")).c_str()));
        const std::string log = Log();
        EXPECT_EQ(rc, 0) << log;
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), c.table) << log;
        for (const char* book : {"a.xlsx", "b.xlsx"}) EXPECT_TRUE(fs::exists(Dir + "/done/" + book)) << book << "\n" << log;
        EXPECT_FALSE(fs::exists(a));
        EXPECT_NE(log.find("] The workbook " + a + " was imported by an earlier run of this session that ended before "
                           "moving it: moved to " + Dir + "/done/a.xlsx, not imported again."),
                  std::string::npos)
            << log;
        if (mounted) std::system(("umount " + Quote(Dir + "/done")).c_str());
    }
}

// A workbook with refused rows, but none left unread, is done: it is moved
// (the log naming its bad-rows file), and the next run does not import its
// good rows again. Only the workbook the error limit ended stays, and the
// log's "Not moved" lines name it alone.
TEST_F(ImportFailures, FolderWorkbookWithRefusedRowsIsMovedUnlessTheErrorLimitEndedIt) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    fs::create_directories(Dir + "/in");
    fs::create_directories(Dir + "/done");
    MakeBook(Dir + "/in/a.xlsx", 4, {{2, "x"}}, "a");
    MakeBook(Dir + "/in/b.xlsx", 3, {}, "b");
    MakeBook(Dir + "/in/c.xlsx", 5, {{1, "x"}, {2, "x"}}, "c");
    const std::string session = MovingFolderSessionWith(Dir, Schema->Name(), "ErrorsToAllow", "1");
    WriteTestFile(Dir + "/run.xln", session);
    int rc = ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str()));
    std::string log = Log();
    EXPECT_EQ(rc, 2) << "the error limit ended c\n" << log;
    EXPECT_EQ(RunPsql("select string_agg(\"V\", ',' order by \"V\") from " + Table), "av1,av3,av4,bv1,bv2,bv3\n");
    EXPECT_EQ(BadRowIds(Dir + "/in/a_bad.csv"), (std::vector<std::string>{"x"})) << log;
    EXPECT_NE(log.find("] The workbook " + Dir + "/in/a.xlsx is moved: every row of it is in the table or in its "
                       "bad-rows file " + Dir + "/in/a_bad.csv.\r\n"),
              std::string::npos)
        << log;
    for (const char* book : {"a", "b"}) EXPECT_TRUE(fs::exists(Dir + "/done/" + std::string(book) + ".xlsx")) << log;
    EXPECT_TRUE(fs::exists(Dir + "/in/c.xlsx")) << log;
    const std::string notMoved = "] Not moved, the rows of these files are not all imported:\r\n";
    const size_t at = log.find(notMoved);
    ASSERT_NE(at, std::string::npos) << log;
    const std::string named = log.substr(at + notMoved.size());
    EXPECT_NE(named.find("] " + Dir + "/in/c.xlsx sheet: Data\r\n"), std::string::npos) << log;
    EXPECT_EQ(named.find("/in/a.xlsx"), std::string::npos) << log;

    // Run again as it stands, c taken away: nothing of a is imported twice.
    fs::rename(Dir + "/in/c.xlsx", Dir + "/c.xlsx");
    fs::remove(Dir + "/run.log");
    rc = ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str()));
    EXPECT_EQ(rc, 0) << Log();
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "6|6\n") << Log();
}

// Replace with MoveFiles=1 moves the workbooks once the whole run went
// through: a run killed in its second workbook has moved none, and run
// again as it stands it fills the emptied table with every workbook. A run
// killed among its final moves leaves the rest to the next run, which moves
// them and keeps their rows.
TEST_F(ImportFailures, ReplaceFolderRunKilledAndRunAgainKeepsEveryWorkbooksRows) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    SlowInserts();
    fs::create_directories(Dir + "/in");
    fs::create_directories(Dir + "/done");
    fs::create_directories(Dir + "/config");
    MakeBook(Dir + "/in/a.xlsx", 1000, {}, "a");
    MakeBook(Dir + "/in/b.xlsx", 2500, {}, "b");
    const std::string session = MovingFolderSessionWith(Dir, Schema->Name(), "LoadType", "1");
    WriteTestFile(Dir + "/run.xln", session);
    const std::string config = "XDG_CONFIG_HOME=" + Quote(Dir + "/config");
    {
        TBackgroundRun run(RunCommand(Dir, "run.xln", "sl2test", config));
        ASSERT_TRUE(WaitFor([&] { return Count(Table) >= 2000; }, 120)) << Log();
        kill(run.Pid, SIGKILL);
        ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << "the run ended before it was killed\n" << Log();
    }
    EXPECT_TRUE(fs::exists(Dir + "/in/a.xlsx")) << "a finished workbook of a Replace run is not moved yet\n" << Log();
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln", "sl2test", config).c_str())), 0) << Log();
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "3500|3500\n") << Log();
    for (const char* book : {"a.xlsx", "b.xlsx"}) EXPECT_TRUE(fs::exists(Dir + "/done/" + book)) << book << Log();

    if (!HaveStrace()) GTEST_SKIP() << "strace is not installed";
    MakeBook(Dir + "/in/c.xlsx", 3, {}, "c");
    MakeBook(Dir + "/in/d.xlsx", 3, {}, "d");
    fs::remove(Dir + "/run.log");
    {
        // Each move held 5 seconds: killed while d is moved, after c.
        TBackgroundRun run(TracedRunCommand(Dir, "run.xln", "renameat2", 5));
        ASSERT_TRUE(WaitFor([&] { return Log().find("] End Convert") != std::string::npos; }, 120)) << Log();
        std::this_thread::sleep_for(std::chrono::milliseconds(7500));
        run.KillGroup();
        ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << "the run ended before it was killed\n" << Log();
    }
    EXPECT_TRUE(fs::exists(Dir + "/done/c.xlsx")) << Log();
    EXPECT_FALSE(fs::exists(Dir + "/done/d.xlsx")) << Log();
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln", "sl2test", config).c_str())), 0) << Log();
    EXPECT_EQ(RunPsql("select string_agg(\"V\", ',' order by \"V\") from " + Table), "cv1,cv2,cv3,dv1,dv2,dv3\n")
        << Log();
    for (const char* book : {"c.xlsx", "d.xlsx"}) EXPECT_TRUE(fs::exists(Dir + "/done/" + book)) << book << Log();
}

// A /run/lock mounted read-only (in a mount namespace of the run's own) is
// passed over as one not open to every account is: the locks go to /tmp and
// the run imports. A run lock that cannot be taken at all (/tmp read-only
// too, the test's folder left writable) refuses the run with exit status 2,
// and the run's log says why. A read-only settings folder is no matter to
// the lock.
TEST_F(ImportFailures, RunLockThatCannotBeTakenIsSaidInTheLog) {
    struct stat st;
    if (::stat("/run/lock", &st) != 0 || (st.st_mode & 01777) != 01777)
        GTEST_SKIP() << "the locks are not in /run/lock here";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace of our own here";
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/book.xlsx", 3);
    WriteTestFile(Dir + "/run.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    fs::create_directories(Dir + "/config");
    fs::permissions(Dir + "/config", fs::perms::owner_read | fs::perms::owner_exec);
    std::string cmd = RunCommand(Dir, "run.xlf", "sl2test", "XDG_CONFIG_HOME=" + Quote(Dir + "/config"));
    const std::string roLock = "mount -t tmpfs -o ro,size=64k,mode=1777 tmpfs /run/lock && ";
    int rc = ExitStatus(std::system(("unshare -m sh -c " + Quote(roLock + cmd)).c_str()));
    EXPECT_EQ(rc, 0) << Log();
    EXPECT_EQ(Count(Table), 3);
    fs::remove(Dir + "/run.log");
    const std::string roTmp = "mount --bind /tmp /tmp && mount -o remount,bind,ro /tmp && mount --bind " + Quote(Dir) +
                              " " + Quote(Dir) + " && mount -o remount,bind,rw " + Quote(Dir) + " && ";
    rc = ExitStatus(std::system(("unshare -m sh -c " + Quote(roLock + roTmp + cmd)).c_str()));
    std::string log = Log();
    EXPECT_EQ(rc, 2) << log;
    EXPECT_NE(log.find("Cannot open the lock file /tmp/sheetlane2.lock: Read-only file system"), std::string::npos)
        << log;
    EXPECT_NE(ReadTestFile(Dir + "/err.txt").find("Cannot open the lock file"), std::string::npos);
    EXPECT_EQ(Count(Table), 3);
    // The settings folder read-only is no matter.
    fs::remove(Dir + "/run.log");
    rc = ExitStatus(std::system(cmd.c_str()));
    fs::permissions(Dir + "/config", fs::perms::owner_all);
    EXPECT_EQ(rc, 0) << Log();
    EXPECT_EQ(Count(Table), 6);
}

// A session runs once at a time: a second run while the first runs stops
// before reading anything (exit 2), naming the first's process; the first
// imports every row once. A run killed with SIGKILL leaves no lock behind.
TEST_F(ImportFailures, SecondRunOfARunningSessionStopsNamingTheFirst) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    fs::create_directories(Dir + "/in");
    fs::create_directories(Dir + "/done");
    // Slow enough that the first run still runs while two more are started beside it.
    SlowInserts("0.006");
    MakeBook(Dir + "/in/a.xlsx", 2000, {}, "a");
    const std::string session = MovingFolderSession(Dir, Schema->Name());
    WriteTestFile(Dir + "/run.xln", session);
    std::string second = RunCommand(Dir, "run.xln");
    second.replace(second.find("logfile=run.log"), 15, "logfile=second.log");
    second.replace(second.find(">out.txt 2>err.txt"), 18, ">out2.txt 2>err2.txt");
    {
        TBackgroundRun first(RunCommand(Dir, "run.xln"));
        ASSERT_TRUE(WaitFor([&] { return Count(Table) >= 1; }, 120)) << Log();
        EXPECT_EQ(ExitStatus(std::system(second.c_str())), 2);
        const std::string log = ReadTestFile(Dir + "/second.log");
        EXPECT_NE(log.find("The session run.xln is being run already, by process " + std::to_string(first.Pid)),
                  std::string::npos)
            << log;
        EXPECT_EQ(log.find("Start Convert"), std::string::npos) << log;
        // The same file by another name: a hard link.
        fs::create_hard_link(Dir + "/run.xln", Dir + "/link.xln");
        std::string linked = second;
        linked.replace(linked.find("session=run.xln"), 15, "session=link.xln");
        EXPECT_EQ(ExitStatus(std::system(linked.c_str())), 2);
        EXPECT_NE(ReadTestFile(Dir + "/second.log")
                      .find("The session link.xln is being run already, by process " + std::to_string(first.Pid)),
                  std::string::npos)
            << ReadTestFile(Dir + "/second.log");
        EXPECT_EQ(first.Wait(120), 0) << Log();
    }
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "2000|2000\n") << Log();
    EXPECT_TRUE(fs::exists(Dir + "/done/a.xlsx"));

    SlowInserts();
    MakeBook(Dir + "/in/b.xlsx", 2500, {}, "b");
    fs::remove(Dir + "/run.log");
    {
        TBackgroundRun killed(RunCommand(Dir, "run.xln"));
        ASSERT_TRUE(WaitFor([&] { return Count(Table) >= 3000; }, 120)) << Log();
        kill(killed.Pid, SIGKILL);
        ASSERT_EQ(killed.Wait(30), 128 + SIGKILL) << Log();
    }
    const long skip = LastResumeSkip(Log());
    ASSERT_EQ(skip, Count(Table) - 2000) << Log();
    WriteTestFile(Dir + "/run.xln", Resumed(session, skip));
    fs::remove(Dir + "/run.log");
    EXPECT_EQ(ExitStatus(std::system(RunCommand(Dir, "run.xln").c_str())), 0) << Log();
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "4500|4500\n") << Log();
}

} // namespace
