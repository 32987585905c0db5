// Runs killed while the database commits a workbook's unit, then taken up as
// the README says: the table holds the unit, so the run resumes after the
// last row it holds, or (a folder session) the workbook is moved away by
// hand. The rows that unit refused wait in BOOK_bad_commit.csv; whatever the
// next run finds, they must end up once in the workbook's bad-rows file,
// under its header line, and the commit file must go. One that does not
// check out is left alone, and the log says so.
#include "support/ImportRuns.h"
#include "support/ProgramRun.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

const std::string kStart = "\xEF\xBB\xBF\"ID\",\"V\"\r\n";

// The lines a bad-rows file holds for refused rows (ID "x").
std::string RefusedLines(const std::vector<int>& rows, const std::string& prefix = "") {
    std::string text;
    for (int r : rows) text += "\"x\",\"" + prefix + "v" + std::to_string(r) + "\"\r\n";
    return text;
}

// The files of `dir` whose name starts with `stem` + "_bad".
std::vector<std::string> BadFiles(const std::string& dir, const std::string& stem) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(stem + "_bad", 0) == 0) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class CommitFileSettled : public TProgramDbTest {
protected:
    CommitFileSettled() : TProgramDbTest("SL2CF") {}
    std::string Log() const { return ReadTestFile(Dir + "/run.log"); }
    std::string S() const { return "\"" + Schema->Name() + "\""; }
    std::string HoldName() const { return "sl2 hold " + Schema->Name(); }

    // The COMMIT of the unit that writes V = `key` sleeps, in a session named for this test.
    void HoldCommitOf(const std::string& key) {
        RunPsql("create or replace function " + S() + ".hold() returns trigger language plpgsql as $$ begin "
                "if new.\"V\" = '" + key + "' then perform set_config('application_name', '" + HoldName() +
                "', true); perform pg_sleep(3); end if; return null; end $$;"
                "create constraint trigger hold after insert on " + Table +
                " deferrable initially deferred for each row execute function " + S() + ".hold();");
    }
    bool CommitHeld() const {
        return RunPsql("select count(*) from pg_stat_activity where wait_event = 'PgSleep' and application_name = '" +
                       HoldName() + "'") != "0\n";
    }
    // Runs `session` (a file in Dir) and kills it while the COMMIT of `key`'s unit is held;
    // that COMMIT then goes through without the run.
    void KillInCommitOf(const std::string& session, const std::string& key) {
        HoldCommitOf(key);
        {
            TBackgroundRun run(RunCommand(Dir, session));
            ASSERT_TRUE(WaitFor([&] { return CommitHeld(); }, 120)) << Log();
            kill(run.Pid, SIGKILL);
            ASSERT_EQ(run.Wait(30), 128 + SIGKILL) << Log();
        }
        ASSERT_TRUE(WaitFor([&] { return !CommitHeld(); }, 30));
        RunPsql("drop trigger hold on " + Table);
    }
    int Run(const std::string& file, const std::string& session) {
        WriteTestFile(Dir + "/" + file, session);
        fs::remove(Dir + "/run.log");
        return ExitStatus(std::system(RunCommand(Dir, file).c_str()));
    }
    // An Append folder session over Dir/in that moves each imported workbook to Dir/done.
    std::string MovingFolderSession() const {
        return "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
               "DataFolder=" + Dir + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=1\r\n"
               "MoveToFolder=" + Dir + "/done\r\nSheet=Data\r\nHeader=-1\r\n"
               "DestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
               "DestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n";
    }
};

// One workbook, killed in the COMMIT of its last unit, resumed after the last
// row the table holds.
TEST_F(CommitFileSettled, ResumeAfterTheLastUnitsCommitPutsItsRefusedRowsUnderTheHeader) {
    struct TCase {
        const char* Name;
        int Rows;
        std::vector<int> Refused;
        const char* Held;   // the V whose unit's COMMIT the kill meets
        int Status;         // of the resumed run
        bool NothingLeft;   // SkipRows is every row
        bool Renamed = false; // the workbook is renamed before the resume
        bool Earlier = false; // the commit file as an earlier version wrote it: without its checksum
    };
    const TCase cases[] = {
        // The last unit is the only one: it holds the first refused rows too.
        {"last row imported", 30, {7, 12}, "v15", 0, true},
        // The resumed run reads the last row and refuses it again.
        {"last row refused too", 30, {7, 30}, "v15", 1, false},
        // The unit killed holds the workbook's first refused row; one unit follows.
        {"first refused rows in an earlier unit", 2500, {1500}, "v1700", 0, false},
        // Its commit file still bears the old name.
        {"renamed before the resume", 30, {7, 12}, "v15", 0, true, true},
        // Taken as it stands, as that version did, and the log says so.
        {"written by an earlier version", 30, {7, 12}, "v15", 0, true, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        for (const std::string& f : BadFiles(Dir, "book")) fs::remove(Dir + "/" + f);
        std::map<int, std::string> refused;
        for (int r : c.Refused) refused[r] = "x";
        MakeBook(Dir + "/book.xlsx", c.Rows, refused);
        const std::string session = SessionText(Schema->Name(), "book.xlsx", 0);
        WriteTestFile(Dir + "/run.xlf", session);
        KillInCommitOf("run.xlf", c.Held);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fs::exists(Dir + "/book_bad_commit.csv")) << Log();
        const long last = std::atol(RunPsql("select max(\"ID\") from " + Table).c_str());
        EXPECT_EQ(last == c.Rows, c.NothingLeft);

        if (c.Earlier) {
            std::string text = ReadTestFile(Dir + "/book_bad_commit.csv");
            const size_t eol = text.find("\r\n");
            const size_t tab = text.rfind('\t', eol);
            ASSERT_EQ(text.compare(tab, 7, "\tcrc32:"), 0) << text;
            WriteTestFile(Dir + "/book_bad_commit.csv", text.erase(tab, eol - tab));
        }
        std::string again = Resumed(session, last);
        if (c.Renamed) {
            fs::rename(Dir + "/book.xlsx", Dir + "/renamed.xlsx");
            again = WithKey(again, "SourceFile", "renamed.xlsx");
        }
        EXPECT_EQ(Run("run.xlf", again), c.Status) << Log();
        const std::string log = Log();
        EXPECT_EQ(log.find("Skip rows"), std::string::npos) << log;
        if (c.NothingLeft)
            EXPECT_NE(log.find("SkipRows=" + std::to_string(c.Rows) + " is every row of"), std::string::npos) << log;
        EXPECT_NE(log.find("book_bad.csv now"), std::string::npos) << log;
        EXPECT_EQ(log.find("it carries no checksum, as an earlier version wrote it") != std::string::npos, c.Earlier)
            << log;
        if (c.Renamed) EXPECT_FALSE(fs::exists(Dir + "/renamed_bad.csv"));
        // One file, never kept as an earlier run's: its header, then every refused row once.
        EXPECT_EQ(BadFiles(Dir, "book"), std::vector<std::string>{"book_bad.csv"}) << log;
        EXPECT_EQ(ReadTestFile(Dir + "/book_bad.csv"), kStart + RefusedLines(c.Refused)) << log;
        const long good = c.Rows - static_cast<long>(c.Refused.size());
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + Table),
                  std::to_string(good) + "|" + std::to_string(good) + "\n");
    }
}

// A folder session killed in the COMMIT of a workbook's last unit; the
// workbook is then moved away by hand, or renamed, and the session runs on.
TEST_F(CommitFileSettled, FolderRunSettlesTheCommitFileOfAWorkbookMovedOrRenamed) {
    enum class TThen { Moved, RenamedOutOfTheFilter, RenamedAndResumedAlone };
    const std::pair<const char*, TThen> cases[] = {
        {"moved by hand", TThen::Moved},
        {"renamed out of the filter", TThen::RenamedOutOfTheFilter},
        {"renamed and resumed alone", TThen::RenamedAndResumedAlone},
    };
    const std::string session = MovingFolderSession();
    for (const auto& [name, then] : cases) {
        SCOPED_TRACE(name);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        fs::remove_all(Dir + "/in");
        fs::remove_all(Dir + "/done");
        fs::create_directories(Dir + "/in");
        fs::create_directories(Dir + "/done");
        fs::remove_all(Dir + "/config");
        MakeBook(Dir + "/in/a.xlsx", 30, {{7, "x"}}, "a");
        MakeBook(Dir + "/in/b.xlsx", 30, {}, "b");
        WriteTestFile(Dir + "/run.xln", session);
        KillInCommitOf("run.xln", "av15");
        if (HasFatalFailure()) return;
        ASSERT_TRUE(fs::exists(Dir + "/in/a_bad_commit.csv")) << Log();
        ASSERT_EQ(Count(Table), 29) << "a's last unit landed without its line\n" << Log();
        std::string logs;
        if (then == TThen::Moved) {
            fs::rename(Dir + "/in/a.xlsx", Dir + "/done/a.xlsx");
        } else if (then == TThen::RenamedOutOfTheFilter) {
            fs::rename(Dir + "/in/a.xlsx", Dir + "/in/a.xlsx.imported");
        } else {
            fs::rename(Dir + "/in/a.xlsx", Dir + "/in/a2.xlsx");
            EXPECT_EQ(Run("run.xln", Resumed(WithKey(session, "Filter", "a2.xlsx"), 30)), 0) << Log();
            logs += Log();
        }
        EXPECT_EQ(Run("run.xln", session), 0) << Log();
        logs += Log();
        EXPECT_FALSE(fs::exists(Dir + "/in/a_bad_commit.csv")) << logs;
        EXPECT_NE(logs.find("they are in " + Dir + "/in/a_bad.csv"), std::string::npos) << logs;
        EXPECT_EQ(ReadTestFile(Dir + "/in/a_bad.csv"), kStart + RefusedLines({7}, "a")) << logs;
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "59|59\n") << logs;
    }
}

// A folder session (Append) killed in the COMMIT of a's last unit, then run
// as it stands where the commit file's workbook is not the file of its name:
// the folder copied elsewhere (every file a new one there), or a renamed to
// a2 and a new a put in its place. A commit file is never taken for another
// file's, nor dropped without a word: the copy's is left as it is and its
// workbook not imported (the log names the file); a's goes with a2, which is
// not imported again from its first row, while the new a is imported.
TEST_F(CommitFileSettled, CommitFileOfAnotherFileOfTheNameIsNeitherTakenNorDropped) {
    enum class TThen { FolderCopied, FolderMoved, RenamedAndReplaced };
    const std::pair<const char*, TThen> cases[] = {
        {"folder copied", TThen::FolderCopied},
        // The same files elsewhere: the record is the workbook's, known by its identity.
        {"folder moved", TThen::FolderMoved},
        {"renamed and replaced", TThen::RenamedAndReplaced},
    };
    const std::string session = MovingFolderSession();
    for (const auto& [name, then] : cases) {
        SCOPED_TRACE(name);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        for (const char* d : {"/in", "/done", "/copy", "/moved", "/config"}) fs::remove_all(Dir + d);
        fs::create_directories(Dir + "/in");
        fs::create_directories(Dir + "/done");
        MakeBook(Dir + "/in/a.xlsx", 30, {{7, "x"}}, "a");
        MakeBook(Dir + "/in/b.xlsx", 30, {}, "b");
        WriteTestFile(Dir + "/run.xln", session);
        KillInCommitOf("run.xln", "av15");
        if (HasFatalFailure()) return;
        const std::string record = ReadTestFile(Dir + "/in/a_bad_commit.csv");
        ASSERT_FALSE(record.empty()) << Log();
        ASSERT_EQ(Count(Table), 29) << "a's last unit landed without its line\n" << Log();
        if (then == TThen::FolderCopied) {
            ASSERT_EQ(std::system(("cp -r " + Quote(Dir + "/in") + " " + Quote(Dir + "/copy")).c_str()), 0);
            EXPECT_EQ(Run("run.xln", WithKey(session, "DataFolder", Dir + "/copy")), 2) << Log();
            const std::string log = Log();
            EXPECT_NE(log.find("The commit file " + Dir + "/copy/a_bad_commit.csv beside " + Dir +
                               "/copy/a.xlsx was written by a run of " + Dir + "/in/a.xlsx, another file"),
                      std::string::npos) << log;
            EXPECT_EQ(ReadTestFile(Dir + "/copy/a_bad_commit.csv"), record) << log;
            EXPECT_TRUE(fs::exists(Dir + "/copy/a.xlsx")) << log;
            // b is imported; a's rows are there once.
            EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "59|59\n") << log;
            continue;
        }
        if (then == TThen::FolderMoved) {
            fs::rename(Dir + "/in", Dir + "/moved");
            const std::string moved = WithKey(session, "DataFolder", Dir + "/moved");
            EXPECT_EQ(Run("run.xln", moved), 2) << Log();
            std::string logs = Log();
            EXPECT_NE(logs.find("its commit file " + Dir + "/moved/a_bad_commit.csv lists rows it refused from row 7 on"),
                      std::string::npos) << logs;
            EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "59|59\n") << logs;
            EXPECT_EQ(Run("run.xln", Resumed(WithKey(moved, "Filter", "a.xlsx"), 30)), 0) << Log();
            logs += Log();
            EXPECT_FALSE(fs::exists(Dir + "/moved/a_bad_commit.csv")) << logs;
            EXPECT_EQ(ReadTestFile(Dir + "/moved/a_bad.csv"), kStart + RefusedLines({7}, "a")) << logs;
            EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "59|59\n") << logs;
            continue;
        }
        fs::rename(Dir + "/in/a.xlsx", Dir + "/in/a2.xlsx");
        MakeBook(Dir + "/in/a.xlsx", 5, {}, "n");
        EXPECT_EQ(Run("run.xln", session), 2) << Log();
        std::string logs = Log();
        EXPECT_NE(logs.find("its commit file " + Dir + "/in/a_bad_commit.csv lists rows it refused from row 7 on"),
                  std::string::npos) << logs;
        EXPECT_EQ(ReadTestFile(Dir + "/in/a_bad_commit.csv"), record) << logs;
        EXPECT_TRUE(fs::exists(Dir + "/done/a.xlsx")) << "the new a is imported and moved\n" << logs;
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "64|64\n") << logs;
        // a2 resumed alone after its last row in the table, as the log says:
        // the rows its unit refused join a's bad-rows file.
        EXPECT_EQ(Run("run.xln", Resumed(WithKey(session, "Filter", "a2.xlsx"), 30)), 0) << Log();
        logs += Log();
        EXPECT_FALSE(fs::exists(Dir + "/in/a_bad_commit.csv")) << logs;
        EXPECT_EQ(ReadTestFile(Dir + "/in/a_bad.csv"), kStart + RefusedLines({7}, "a")) << logs;
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"V\") from " + Table), "64|64\n") << logs;
    }
}

// A commit file that does not check out (edited by hand) is left as it is,
// its rows added nowhere, and the run says so; its bad-rows file is not touched.
TEST_F(CommitFileSettled, CommitFileThatDoesNotCheckOutIsLeftAsItIs) {
    const std::pair<const char*, std::string> edits[] = {
        {"a row removed", "drop last row"},
        // Edits that leave it whole: only its checksum tells.
        {"a value changed inside its quotes", "value"},
        {"a row line removed with its row number", "drop row and number"},
        {"a row number changed", "renumber"},
        {"a row cut", "cut row"},
        // An editor's save: the file no longer begins with its first line.
        {"saved with a byte-order mark", "bom"},
        {"saved as UTF-16", "utf16"},
        {"emptied", "empty"},
        // Its header would begin the bad-rows file the unit's rows start.
        {"its header line changed", "header"},
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        RunPsql("drop table if exists " + Table + "; create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
        for (const std::string& f : BadFiles(Dir, "book")) fs::remove(Dir + "/" + f);
        MakeBook(Dir + "/book.xlsx", 30, {{7, "x"}, {12, "x"}});
        const std::string session = SessionText(Schema->Name(), "book.xlsx", 0);
        WriteTestFile(Dir + "/run.xlf", session);
        KillInCommitOf("run.xlf", "v15");
        if (HasFatalFailure()) return;
        const std::string commit = Dir + "/book_bad_commit.csv";
        std::string text = ReadTestFile(commit);
        ASSERT_NE(text.find("\"x\",\"v12\"\r\n"), std::string::npos) << text;
        if (edit == "drop last row") text.erase(text.find("\"x\",\"v12\"\r\n"));
        else if (edit == "value") text.replace(text.find("\"x\",\"v12\"\r\n"), 9, "\"x\",\"v13\"");
        else if (edit == "drop row and number") {
            text.erase(text.find("\"x\",\"v12\"\r\n"), 11);
            text.replace(text.find("\t7,12\t"), 6, "\t7\t");
        }
        else if (edit == "renumber") text.replace(text.find("\t7,12\t"), 6, "\t7,x2\t");
        else if (edit == "cut row") text.replace(text.find("\"x\",\"v12\"\r\n"), 11, "\"x\",\"v12\r\n");
        else if (edit == "bom") text = "\xEF\xBB\xBF" + text;
        else if (edit == "utf16") {
            std::string wide = "\xFF\xFE";
            for (char c : text) wide += std::string{c, '\0'};
            text = wide;
        } else if (edit == "empty") text.clear();
        else text.replace(text.find("\"ID\",\"V\""), 8, "\"Id\",\"Value\"");
        WriteTestFile(commit, text);
        const std::string badBefore = fs::exists(Dir + "/book_bad.csv") ? ReadTestFile(Dir + "/book_bad.csv") : "";

        EXPECT_EQ(Run("run.xlf", Resumed(session, 30)), 1) << Log();
        EXPECT_NE(Log().find("book_bad_commit.csv does not check out"), std::string::npos) << Log();
        EXPECT_EQ(ReadTestFile(commit), text);
        EXPECT_EQ(fs::exists(Dir + "/book_bad.csv") ? ReadTestFile(Dir + "/book_bad.csv") : "", badBefore);
    }
}

// The bad-rows file cannot take the settled rows (a full disk): both files
// stay as they were, the run says so, and a run once there is room settles them.
TEST_F(CommitFileSettled, FullDiskWhileSettlingLeavesBothFilesForTheNextRun) {
    struct TSmall {
        std::string Dir;
        bool Mounted = false;
        ~TSmall() {
            if (Mounted) std::system(("umount " + Quote(Dir)).c_str());
        }
    } small{Dir + "/small"};
    fs::create_directories(small.Dir);
    small.Mounted = std::system(("mount -t tmpfs -o size=64k tmpfs " + Quote(small.Dir)).c_str()) == 0;
    if (!small.Mounted) GTEST_SKIP() << "no small file system could be mounted";
    RunPsql("create table " + Table + " (\"ID\" integer, \"V\" varchar(20))");
    // One unit whose rows are half refused: the rows it refused fill more than a page.
    std::map<int, std::string> refused;
    std::vector<int> rows;
    for (int i = 2; i < 900; i += 2) {
        refused[i] = "x";
        rows.push_back(i);
    }
    MakeBook(small.Dir + "/book.xlsx", 900, refused);
    const std::string session = SessionText(Schema->Name(), "small/book.xlsx", 0);
    WriteTestFile(Dir + "/run.xlf", session);
    KillInCommitOf("run.xlf", "v15");
    if (HasFatalFailure()) return;
    ASSERT_EQ(Count(Table), 451);
    const std::string commit = ReadTestFile(small.Dir + "/book_bad_commit.csv");
    const std::string bad = ReadTestFile(small.Dir + "/book_bad.csv");
    // What is left of the file system is taken.
    std::system(("dd if=/dev/zero of=" + Quote(small.Dir + "/filler") + " bs=1k count=100 2>/dev/null").c_str());

    EXPECT_EQ(Run("run.xlf", Resumed(session, 900)), 1) << Log();
    EXPECT_NE(Log().find("[warn]\tThe run before this one ended while the database committed a unit; "
                         "small/book_bad_commit.csv holds 449 rows it refused: they could not be added to "
                         "small/book_bad.csv"), std::string::npos) << Log();
    EXPECT_EQ(ReadTestFile(small.Dir + "/book_bad_commit.csv"), commit);
    EXPECT_EQ(ReadTestFile(small.Dir + "/book_bad.csv"), bad);

    fs::remove(small.Dir + "/filler");
    EXPECT_EQ(Run("run.xlf", Resumed(session, 900)), 0) << Log();
    EXPECT_FALSE(fs::exists(small.Dir + "/book_bad_commit.csv"));
    EXPECT_EQ(ReadTestFile(small.Dir + "/book_bad.csv"), kStart + RefusedLines(rows));
}

} // namespace
