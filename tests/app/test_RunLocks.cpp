// Two runs at once: a second run of a session that is running (by any path,
// settings folder or account), or of a session that writes a file another
// running run writes (the log, the SQL file, the bad-rows file), stops with
// exit status 2 naming the first run's process, before it writes anything;
// the first imports every row once. The first run is held at its first
// insert by a trigger that waits for the test to open a gate.
#include "support/ImportRuns.h"
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

class RunLocks : public TProgramDbTest {
protected:
    RunLocks() : TProgramDbTest("SL2RL") {}
    std::string Log(const std::string& name = "run.log") const { return ReadTestFile(Dir + "/" + name); }
    // Every insert into `table` waits until the gate is open.
    void HoldInserts(const std::string& table) {
        const std::string s = "\"" + Schema->Name() + "\"";
        RunPsql("create table if not exists " + s + ".gate (open integer);"
                "create or replace function " + s + ".hold() returns trigger language plpgsql as $$ begin "
                "while not exists (select 1 from " + s + ".gate) loop perform pg_sleep(0.02); end loop; "
                "return new; end $$;"
                "create trigger hold before insert on " + table + " for each row execute function " + s + ".hold();");
    }
    void OpenGate() { RunPsql("insert into \"" + Schema->Name() + "\".gate values (1)"); }
    // A run of `session` with its own log and output files, in the background.
    static std::string Command(const std::string& dir, const std::string& session, const std::string& log,
                               const std::string& tag, const std::string& env = "", const std::string& as = "") {
        std::string cmd = Program(session);
        cmd.replace(cmd.find("logfile=run.log"), 15, "logfile=" + log);
        return "cd " + Quote(dir) + " && " + env + " exec " + as + " " + cmd + " >out" + tag + ".txt 2>err" + tag +
               ".txt";
    }
};

// The second run of each case starts while the first one (one.xlf, log
// run.log) waits at its first insert; it must stop at once with status 2,
// naming the first run's process, and write nothing.
TEST_F(RunLocks, SecondRunOfARunningSessionStopsForEveryPathSettingsFolderAndAccount) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    HoldInserts(Table);
    MakeBook(Dir + "/book.xlsx", 3);
    WriteTestFile(Dir + "/one.xlf", SessionText(Schema->Name(), "book.xlsx", 0));
    fs::copy_file(Dir + "/one.xlf", Dir + "/copy.xlf");
    fs::create_directories(Dir + "/elsewhere");
    fs::create_symlink(Dir + "/one.xlf", Dir + "/elsewhere/link.xlf");
    for (const char* home : {"home2", "home3", "config2"}) fs::create_directories(Dir + "/" + home);
    // Another account writes its own log and output files here.
    fs::permissions(Dir, fs::perms::all);
    for (const char* home : {"home2", "home3", "config2"}) fs::permissions(Dir + "/" + home, fs::perms::all);
    const bool root = ::geteuid() == 0;
    const bool setpriv = std::system("setpriv --version >/dev/null 2>&1") == 0;
    struct Case {
        const char* name;
        const char* session;
        std::string env;
        std::string as; // the account
        const char* names; // the words that begin the refusal
    } cases[] = {
        {"another HOME", "one.xlf", "HOME=" + Quote(Dir + "/home2") + " XDG_CONFIG_HOME=", "", "The session one.xlf"},
        {"another XDG_CONFIG_HOME", "one.xlf", "XDG_CONFIG_HOME=" + Quote(Dir + "/config2"), "", "The session one.xlf"},
        {"a symbolic link in another folder", "elsewhere/link.xlf", "", "", "The session elsewhere/link.xlf"},
        {"another account", "one.xlf", "HOME=" + Quote(Dir + "/home3") + " XDG_CONFIG_HOME=",
         "setpriv --reuid=65534 --regid=65534 --clear-groups", "The session one.xlf"},
        // A copy writes the same bad-rows file: it is caught by it.
        {"a copy of the session file", "copy.xlf", "", "", "The bad-rows file book_bad.csv of the source file book.xlsx"},
    };
    {
        TBackgroundRun first(Command(Dir, "one.xlf", "run.log", "1"));
        // The log's first line is written once the locks are taken.
        ASSERT_TRUE(WaitFor([&] { return Log().find("Start Convert") != std::string::npos; }, 60)) << Log();
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            if (!c.as.empty() && (!root || !setpriv)) {
                std::printf("[ SKIPPED case ] %s: %s\n", c.name, root ? "setpriv is not installed" : "not run as root");
                continue;
            }
            const std::string tag = "s" + std::to_string(++n);
            TBackgroundRun second(Command(Dir, c.session, tag + ".log", tag, c.env, c.as));
            // Before anything could hold it: a second run that imports waits at the gate.
            EXPECT_EQ(second.Wait(20), 2) << Log(tag + ".log") << ReadTestFile(Dir + "/err" + tag + ".txt");
            const std::string said = ReadTestFile(Dir + "/err" + tag + ".txt");
            EXPECT_NE(said.find(std::string(c.names)), std::string::npos) << said;
            EXPECT_NE(said.find("process " + std::to_string(first.Pid) + " ("), std::string::npos) << said;
            EXPECT_EQ(Log(tag + ".log").find("Start Convert"), std::string::npos) << Log(tag + ".log");
        }
        OpenGate();
        EXPECT_EQ(first.Wait(120), 0) << Log();
    }
    EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + Table), "3|3\n") << Log();
    EXPECT_FALSE(fs::exists(Dir + "/book_bad.csv"));
    // The locks went with the first run: the copy runs now.
    EXPECT_EQ(ExitStatus(std::system(Command(Dir, "copy.xlf", "run.log", "3").c_str())), 0) << Log();
    EXPECT_EQ(Count(Table), 6);
}

// Two sessions (each its own workbook and table) that share one output: the
// second, started while the first runs, stops with status 2 naming the file
// and the first run's process, and leaves the file to the first.
TEST_F(RunLocks, SecondSessionWritingAnOutputOfARunningOneStops) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    RunPsql("create table " + Schema->Q("T2") + " (\"ID\" integer, \"V\" varchar(20))");
    HoldInserts(Table);
    MakeBook(Dir + "/a.xlsx", 3, {}, "a");
    MakeBook(Dir + "/b.xlsx", 3, {}, "b");
    const std::string one = SessionText(Schema->Name(), "a.xlsx", 0);
    std::string two = SessionText(Schema->Name(), "b.xlsx", 0);
    two.replace(two.find("DestTable=T\r\n"), 13, "DestTable=T2\r\n");
    // The same workbook into another table: the same bad-rows file.
    std::string same = SessionText(Schema->Name(), "a.xlsx", 0);
    same.replace(same.find("DestTable=T\r\n"), 13, "DestTable=T2\r\n");
    WriteTestFile(Dir + "/one.xlf", one);
    WriteTestFile(Dir + "/two.xlf", two);
    WriteTestFile(Dir + "/same.xlf", same);
    struct Case {
        const char* name;
        const char* session;
        const char* log;
        const char* names;
    } cases[] = {
        {"one log", "two.xlf", "run.log", "The run log run.log is being written by another run at this moment"},
        {"one bad-rows file", "same.xlf", "same.log",
         "The bad-rows file a_bad.csv of the source file a.xlsx of session same.xlf is being written by another run"},
    };
    {
        TBackgroundRun first(Command(Dir, "one.xlf", "run.log", "1"));
        ASSERT_TRUE(WaitFor([&] { return Log().find("Start Convert") != std::string::npos; }, 60)) << Log();
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const std::string tag = "s" + std::to_string(++n);
            const std::string before = Log();
            TBackgroundRun second(Command(Dir, c.session, c.log, tag));
            EXPECT_EQ(second.Wait(20), 2) << ReadTestFile(Dir + "/err" + tag + ".txt");
            const std::string said = ReadTestFile(Dir + "/err" + tag + ".txt");
            EXPECT_NE(said.find(c.names), std::string::npos) << said;
            EXPECT_NE(said.find("process " + std::to_string(first.Pid) + " ("), std::string::npos) << said;
            // Not a line of it in the first run's log.
            EXPECT_EQ(Log().substr(0, before.size()), before);
            EXPECT_EQ(Log().find(c.session), std::string::npos) << Log();
        }
        OpenGate();
        EXPECT_EQ(first.Wait(120), 0) << Log();
    }
    EXPECT_EQ(Count(Table), 3);
    EXPECT_EQ(Count(Schema->Q("T2")), 0);
}

// Two sessions that name one SQL file: the second, started while the first
// writes it (each write of the first held by a tracer), stops with status 2
// and neither keeps the first's file as ".bak" nor writes into it.
TEST_F(RunLocks, SecondSessionWritingTheSqlFileOfARunningOneStops) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    // The table the SQL file is written for: without it the first run ends
    // at once, before the second one starts.
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    MakeBook(Dir + "/a.xlsx", 3, {}, "a");
    MakeBook(Dir + "/b.xlsx", 3, {}, "b");
    WriteTestFile(Dir + "/one.xlf", SessionText(Schema->Name(), "a.xlsx", 0) + "SaveToSqlFile=out.sql\r\n");
    WriteTestFile(Dir + "/two.xlf", SessionText(Schema->Name(), "b.xlsx", 0) + "SaveToSqlFile=out.sql\r\n");
    const std::string traced = "cd " + Quote(Dir) + " && exec strace -f -qq -o /dev/null -e trace=write "
                               "-e inject=write:delay_enter=300000 " + Program("one.xlf") + " >out1.txt 2>err1.txt";
    TBackgroundRun first(traced);
    ASSERT_TRUE(WaitFor([&] { return !Log().empty(); }, 60)) << Log();
    TBackgroundRun second(Command(Dir, "two.xlf", "two.log", "2"));
    EXPECT_EQ(second.Wait(60), 2) << Log("two.log");
    const std::string said = ReadTestFile(Dir + "/err2.txt");
    // The process is the traced one, the tracer's child: named by its command line.
    EXPECT_NE(said.find("The SQL file out.sql of session two.xlf is being written by another run at this moment, "
                        "process "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" session=one.xlf logfile=run.log "), std::string::npos) << said;
    EXPECT_EQ(said.find("db2_password="), said.find("db2_password=***")) << said;
    EXPECT_FALSE(fs::exists(Dir + "/out.sql.bak"));
    EXPECT_EQ(ReadTestFile(Dir + "/out.sql").find("bv1"), std::string::npos);
    first.KillGroup();
    first.Wait(30);
}

// An SQL file named with date placeholders is locked under the name the run
// writes: the first run fills them in, checks and locks before it logs on
// (held here by a tracer for seconds, so that the clock passes a second), and
// a second session naming the file the first one writes stops with status 2
// instead of keeping that file as ".bak" while the first writes on into it.
TEST_F(RunLocks, SqlFileNamedWithDatePlaceholdersIsLockedAsItIsWritten) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    // Written for seconds: the second run starts while the first writes.
    MakeBook(Dir + "/a.xlsx", 100000, {}, "a");
    MakeBook(Dir + "/b.xlsx", 3, {}, "b");
    WriteTestFile(Dir + "/one.xlf", SessionText(Schema->Name(), "a.xlsx", 0) + "SaveToSqlFile=o_#mi#_#ss#.sql\r\n");
    // Its writes are held too (0.1 s each, about 80 of them): the second run
    // must start while the first still writes, however fast it writes.
    const std::string traced = "cd " + Quote(Dir) + " && exec strace -f -qq -o /dev/null -e trace=connect,write "
                               "-e inject=connect:delay_enter=2500000 -e inject=write:delay_enter=100000 " +
                               Program("one.xlf") + " >out1.txt 2>err1.txt";
    TBackgroundRun first(traced);
    std::string written;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (const auto& entry : fs::directory_iterator(Dir))
                if (entry.path().extension() == ".sql") written = entry.path().filename().string();
            return !written.empty();
        },
        60))
        << Log();
    WriteTestFile(Dir + "/two.xlf", SessionText(Schema->Name(), "b.xlsx", 0) + "SaveToSqlFile=" + written + "\r\n");
    TBackgroundRun second(Command(Dir, "two.xlf", "two.log", "2"));
    EXPECT_EQ(second.Wait(60), 2) << Log("two.log");
    const std::string said = ReadTestFile(Dir + "/err2.txt");
    EXPECT_NE(said.find("The SQL file " + written + " of session two.xlf is being written by another run at this "
                        "moment, process "),
              std::string::npos)
        << said;
    EXPECT_FALSE(fs::exists(Dir + "/" + written + ".bak"));
    EXPECT_EQ(ReadTestFile(Dir + "/" + written).find("bv1"), std::string::npos);
    first.KillGroup();
    first.Wait(30);
}

// Sessions that share no file run at once, each as it would alone: workbooks
// of one name in other folders (into other tables), another workbook into
// the same table, logs in one folder. Neither locks a bad-rows file of the
// fallback folder that neither writes. The first is held at its first insert
// while the others start.
TEST_F(RunLocks, SessionsThatShareNoFileRunAtOnce) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    RunPsql("create table " + Schema->Q("T2") + " (\"ID\" integer, \"V\" varchar(20))");
    HoldInserts(Table);
    fs::create_directories(Dir + "/x");
    fs::create_directories(Dir + "/y");
    fs::create_directories(Dir + "/logs");
    MakeBook(Dir + "/x/orders.xlsx", 3, {}, "x");
    MakeBook(Dir + "/y/orders.xlsx", 3, {}, "y");
    MakeBook(Dir + "/z.xlsx", 3, {}, "z");
    WriteTestFile(Dir + "/x.xlf", SessionText(Schema->Name(), "x/orders.xlsx", 0));
    std::string y = SessionText(Schema->Name(), "y/orders.xlsx", 0);
    y.replace(y.find("DestTable=T\r\n"), 13, "DestTable=T2\r\n");
    WriteTestFile(Dir + "/y.xlf", y);
    WriteTestFile(Dir + "/z.xlf", SessionText(Schema->Name(), "z.xlsx", 0));
    {
        TBackgroundRun first(Command(Dir, "x.xlf", "logs/x.log", "1"));
        ASSERT_TRUE(WaitFor([&] { return Log("logs/x.log").find("Start Convert") != std::string::npos; }, 60))
            << Log("logs/x.log");
        // Into another table: done while the first waits.
        TBackgroundRun other(Command(Dir, "y.xlf", "logs/y.log", "2"));
        EXPECT_EQ(other.Wait(60), 0) << Log("logs/y.log") << ReadTestFile(Dir + "/err2.txt");
        // Into the same table: it waits at the gate as the first does.
        TBackgroundRun same(Command(Dir, "z.xlf", "logs/z.log", "3"));
        ASSERT_TRUE(WaitFor([&] { return Log("logs/z.log").find("Start Convert") != std::string::npos; }, 60))
            << Log("logs/z.log") << ReadTestFile(Dir + "/err3.txt");
        OpenGate();
        EXPECT_EQ(first.Wait(120), 0) << Log("logs/x.log");
        EXPECT_EQ(same.Wait(120), 0) << Log("logs/z.log");
    }
    EXPECT_EQ(RunPsql("select string_agg(\"V\", ',' order by \"V\") from " + Table), "xv1,xv2,xv3,zv1,zv2,zv3\n");
    EXPECT_EQ(RunPsql("select string_agg(\"V\", ',' order by \"V\") from " + Schema->Q("T2")), "yv1,yv2,yv3\n");
}

} // namespace

namespace {

// Workbooks of one name in two folders the accounts cannot write: each run's
// bad-rows file would go to the one fallback folder of the account, but only
// if a row were refused. Two runs at once, no row refused in either: neither
// refuses the other (the fallback file is locked when a run turns to it).
TEST_F(RunLocks, RunsOverWorkbooksOfOneNameInReadOnlyFoldersRunAtOnce) {
    if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv: the folders are read-only to another account";
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    RunPsql("create table " + Schema->Q("T2") + " (\"ID\" integer, \"V\" varchar(20))");
    HoldInserts(Table);
    fs::create_directories(Dir + "/x");
    fs::create_directories(Dir + "/y");
    fs::create_directories(Dir + "/home");
    MakeBook(Dir + "/x/w.xlsx", 3, {}, "x");
    MakeBook(Dir + "/y/w.xlsx", 3, {}, "y");
    WriteTestFile(Dir + "/x.xlf", SessionText(Schema->Name(), "x/w.xlsx", 0));
    std::string y = SessionText(Schema->Name(), "y/w.xlsx", 0);
    y.replace(y.find("DestTable=T\r\n"), 13, "DestTable=T2\r\n");
    WriteTestFile(Dir + "/y.xlf", y);
    // The account writes its logs and its home, and no folder of a workbook.
    fs::permissions(Dir, fs::perms::all);
    fs::permissions(Dir + "/home", fs::perms::all);
    const std::string as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    const std::string env = "HOME=" + Quote(Dir + "/home") + " XDG_CONFIG_HOME=";
    {
        TBackgroundRun first(Command(Dir, "x.xlf", "x.log", "1", env, as));
        ASSERT_TRUE(WaitFor([&] { return Log("x.log").find("Start Convert") != std::string::npos; }, 60))
            << Log("x.log") << ReadTestFile(Dir + "/err1.txt");
        TBackgroundRun second(Command(Dir, "y.xlf", "y.log", "2", env, as));
        EXPECT_EQ(second.Wait(60), 0) << Log("y.log") << ReadTestFile(Dir + "/err2.txt");
        OpenGate();
        EXPECT_EQ(first.Wait(120), 0) << Log("x.log");
    }
    EXPECT_EQ(Count(Table), 3);
    EXPECT_EQ(Count(Schema->Q("T2")), 3);
    EXPECT_FALSE(fs::exists(Dir + "/home/Documents/Sheetlane2/w_bad.csv"));
}

// A hard link made to a running run's log after the run made it, given to
// another session's run as its log: that run is refused (exit 2) and not a
// line of it lands in the first run's log.
TEST_F(RunLocks, AHardLinkMadeLaterToARunningRunsLogIsRefused) {
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    HoldInserts(Table);
    MakeBook(Dir + "/a.xlsx", 3, {}, "a");
    MakeBook(Dir + "/b.xlsx", 3, {}, "b");
    WriteTestFile(Dir + "/one.xlf", SessionText(Schema->Name(), "a.xlsx", 0));
    WriteTestFile(Dir + "/two.xlf", SessionText(Schema->Name(), "b.xlsx", 0));
    {
        TBackgroundRun first(Command(Dir, "one.xlf", "run.log", "1"));
        ASSERT_TRUE(WaitFor([&] { return Log().find("Start Convert") != std::string::npos; }, 60)) << Log();
        fs::create_hard_link(Dir + "/run.log", Dir + "/late.log");
        const std::string before = Log();
        TBackgroundRun second(Command(Dir, "two.xlf", "late.log", "2"));
        EXPECT_EQ(second.Wait(30), 2) << ReadTestFile(Dir + "/err2.txt");
        const std::string said = ReadTestFile(Dir + "/err2.txt");
        EXPECT_NE(said.find("The run log late.log is being written by another run at this moment, process " +
                            std::to_string(first.Pid) + " ("),
                  std::string::npos)
            << said;
        EXPECT_EQ(Log(), before);
        OpenGate();
        EXPECT_EQ(first.Wait(120), 0) << Log();
    }
    EXPECT_EQ(Count(Table), 3);
    EXPECT_EQ(Log().find("two.xlf"), std::string::npos) << Log();
}

} // namespace

namespace {

// Two runs whose workbooks share a name in two folders the account cannot
// write both refuse rows, so both turn to the one bad-rows file of the
// fallback folder: the first holds it, inside the COMMIT of its unit with a
// refused row (its commit file there) or of its next unit. The second is told that another run
// writes that file (never that an earlier run left it unsettled), keeps its
// unit out of the table and ends with exit status 2; the first's file is
// never renamed away meanwhile and keeps every row the first refused. Resumed
// from its line once the first is done, the second keeps the first's file
// under a dated name: each refused row of both runs is in one file.
TEST_F(RunLocks, RunsRefusingRowsIntoOneFallbackFileAtOnceNeverShareIt) {
    if (::geteuid() != 0 || std::system("setpriv --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs root and setpriv: the folders are read-only to another account";
    const std::string s = "\"" + Schema->Name() + "\"";
    const std::string as = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    fs::permissions(Dir, fs::perms::all);
    for (const bool inCommit : {true, false}) {
        SCOPED_TRACE(inCommit ? "the first inside its unit's COMMIT" : "the first in its next unit");
        const std::string work = Dir + (inCommit ? "/commit" : "/next");
        const std::string fallback = work + "/home/Documents/Sheetlane2";
        fs::create_directories(work + "/x");
        fs::create_directories(work + "/y");
        fs::create_directories(work + "/home");
        fs::permissions(work, fs::perms::all);
        fs::permissions(work + "/home", fs::perms::all);
        MakeBook(work + "/x/w.xlsx", 2300, {{5, "x"}, {2100, "x"}}, "x");
        MakeBook(work + "/y/w.xlsx", 10, {{3, "x"}}, "y");
        WriteTestFile(work + "/x.xlf", SessionText(Schema->Name(), "x/w.xlsx", 0));
        std::string y = SessionText(Schema->Name(), "y/w.xlsx", 0);
        y.replace(y.find("DestTable=T\r\n"), 13, "DestTable=T2\r\n");
        WriteTestFile(work + "/y.xlf", y);
        RunPsql("drop table if exists " + Table + "; drop table if exists " + Schema->Q("T2") + ";"
                "drop table if exists " + s + ".gate; create table " + s + ".gate (open integer);"
                "create table " + Table + " (\"ID\" integer, \"V\" varchar(20));"
                "create table " + Schema->Q("T2") + " (\"ID\" integer, \"V\" varchar(20));"
                "create or replace function " + s + ".hold() returns trigger language plpgsql as $$ begin "
                "while not exists (select 1 from " + s + ".gate) loop perform pg_sleep(0.02); end loop; "
                "return new; end $$;");
        // The first unit's COMMIT waits (its refused row 5 recorded in the
        // fallback's commit file), or the second's does, which refused none.
        RunPsql("create constraint trigger hold after insert on " + Table +
                " deferrable initially deferred for each row when (new.\"V\" = '" + (inCommit ? "xv1" : "xv1500") +
                "') execute function " + s + ".hold()");
        const std::string env = "HOME=" + Quote(work + "/home") + " XDG_CONFIG_HOME=";
        struct stat held {};
        {
            TBackgroundRun first(Command(work, "x.xlf", "x.log", "1", env, as));
            // A test that fails lets the held COMMIT go, so that its schema can be dropped.
            struct TAtEnd {
                std::function<void()> Do;
                ~TAtEnd() { Do(); }
            } opener{[this] { OpenGate(); }};
            ASSERT_TRUE(WaitFor(
                [&] {
                    return inCommit ? fs::exists(fallback + "/w_bad_commit.csv")
                                    : ReadTestFile(work + "/x.log").find("] Committed: 1000 rows") != std::string::npos;
                },
                120))
                << ReadTestFile(work + "/x.log") << ReadTestFile(work + "/err1.txt");
            ASSERT_EQ(::stat((fallback + "/w_bad.csv").c_str(), &held), 0);
            TBackgroundRun second(Command(work, "y.xlf", "y.log", "2", env, as));
            EXPECT_EQ(second.Wait(60), 2) << ReadTestFile(work + "/y.log") << ReadTestFile(work + "/err2.txt");
            const std::string said = ReadTestFile(work + "/y.log");
            EXPECT_NE(said.find("The bad-rows file " + fallback + "/w_bad.csv of the source file y/w.xlsx is being "
                                "written by another run at this moment, process " + std::to_string(first.Pid)),
                      std::string::npos)
                << said;
            EXPECT_EQ(said.find("did not settle"), std::string::npos) << said;
            EXPECT_EQ(Count(Schema->Q("T2")), 0) << said;
            OpenGate();
            EXPECT_EQ(first.Wait(120), 1) << ReadTestFile(work + "/x.log");
        }
        // The first's file, never renamed away, holds every row it refused.
        struct stat after {};
        ASSERT_EQ(::stat((fallback + "/w_bad.csv").c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, held.st_ino);
        EXPECT_EQ(BadRowIds(fallback + "/w_bad.csv"), (std::vector<std::string>{"x", "x"}));
        EXPECT_NE(ReadTestFile(fallback + "/w_bad.csv").find("\"xv2100\""), std::string::npos);
        // The second, resumed from its line.
        const std::string log = ReadTestFile(work + "/y.log");
        WriteTestFile(work + "/y.xlf", Resumed(y, LastResumeSkip(log)));
        fs::remove(work + "/y.log");
        {
            TBackgroundRun again(Command(work, "y.xlf", "y.log", "3", env, as));
            EXPECT_EQ(again.Wait(60), 1) << ReadTestFile(work + "/y.log") << ReadTestFile(work + "/err3.txt");
        }
        EXPECT_EQ(Count(Table), 2298);
        EXPECT_EQ(Count(Schema->Q("T2")), 9);
        std::map<std::string, int> refused;
        for (const auto& e : fs::directory_iterator(fallback))
            if (e.path().filename().string().rfind("w_bad", 0) == 0) {
                EXPECT_EQ(e.path().filename().string().find("_commit"), std::string::npos) << e.path();
                for (const std::string& line : Lines(ReadTestFile(e.path().string())))
                    if (line.rfind("\"x\",\"", 0) == 0) ++refused[line.substr(5, line.find('"', 5) - 5)];
            }
        EXPECT_EQ(refused, (std::map<std::string, int>{{"xv2100", 1}, {"xv5", 1}, {"yv3", 1}}));
    }
}

} // namespace
