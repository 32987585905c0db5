#include "app/UDBConvertCmdLineProcessor.h"

#include "app/UConvertSessionCmdHandler.h"
#include "core/UExitStatus.h"
#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/UDBObjectFactory.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Records what the processor decided instead of logging on and running.
class TRecordingProcessor : public TDBConvertCmdLineProcessor {
public:
    using TDBConvertCmdLineProcessor::TDBConvertCmdLineProcessor;
    // Kept in the order the calls happen. Tests compare the whole list, so a missing, additional
    // or reordered call fails them.
    std::vector<std::string> Calls;

protected:
    // Both logons report success without using the factory they are given. A case that expects no
    // logon entry therefore shows that no logon was tried, not that one failed.
    bool LoginFromCommandLine(TDBObjectFactory&) override {
        Calls.push_back("logon from parameters");
        return true;
    }
    bool LoginFromIni(TDBObjectFactory&, const std::string& file, const std::string& section) override {
        Calls.push_back("logon from " + section + " of " + file);
        return true;
    }
    // A session named "fails*" fails; "fails_late*" after a commit whose
    // line says where it resumes.
    void RunSession(const std::string& sessionFile) override {
        // Recorded before the name is looked at, so a session that goes on to fail is in the list
        // too.
        Calls.push_back("run " + sessionFile);
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test: "plain.xlf" gives npos and returns here as a success.
        if (sessionFile.rfind("fails", 0) != 0) return;
        // "fails_early.xlf" matches neither inner prefix and leaves the resume line untouched. The
        // workspace test runs it after "fails_late.xlf" and still expects "it committed no row",
        // so the caller has to clear the line between sessions.
        if (sessionFile.rfind("fails_late", 0) == 0)
            FLastResumeLine = "Committed: 1893 rows, SkipRows=1893 resumes at the first row not committed";
        // Fills both the list and the single line, with the single line as the last entry of the
        // list. The expected step names both workbooks, which shows that the list is used when it
        // holds several lines.
        if (sessionFile.rfind("fails_folder", 0) == 0) {
            FLastResumeLine = "To resume c.xlsx alone, ... SkipRows=0, LoadRows=9.";
            FBookResumeLines = {"To resume b.xlsx alone, ... SkipRows=7, LoadRows=2.", FLastResumeLine};
        }
        // This raises the status the processor was built with, which is where the exit status 2 of
        // a failing workspace comes from.
        FStatus.NoteFailure("the session " + sessionFile + " did not run");
    }
};

class CmdLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        Dir = MakeSessionTestDir();
        RegisterSessionStandIns();
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
        Db = std::make_unique<TDBObjectFactory>("DB2");
        // Saved before the switch below, because TearDown has to put the process back: the working
        // folder belongs to the whole process, not to one test.
        OldDir = std::filesystem::current_path();
        std::filesystem::current_path(Dir);
        // The [TargetDB] section is what tells this session from plain.xlf: it can supply a logon
        // when the parameters have none.
        WriteTestFile("with_logon.xlf", "[Load]\r\nConvertType=ExcelToTable\r\n[TargetDB]\r\nHostname=h\r\n");
        WriteTestFile("plain.xlf", "[Load]\r\n");
        WriteTestFile("A.XLF", "[Load]\r\n");
        // Three lines with CRLF ends, the middle one empty. A reader that kept the CR would look
        // for "plain.xlf\r", and one that kept the empty line would run a third session.
        WriteTestFile("w.txt", "plain.xlf\r\n\r\nwith_logon.xlf\r\n");
        WriteTestFile("x.sql", "select 1 from sysibm.sysdummy1;\n");
    }
    void TearDown() override {
        // The folder is left before it is deleted, so the process does not stay in a folder that
        // no longer exists.
        std::filesystem::current_path(OldDir);
        std::filesystem::remove_all(Dir);
    }
    struct Result {
        std::vector<std::string> calls;
        std::string log;
        int status;
    };
    // Runs one command line from a clean start and returns copies of what it did, so a test can
    // call this several times and compare the results. With withDb false the processor gets a null
    // destination factory.
    Result Run(std::vector<std::string> params, bool withDb = true) {
        // Put in front because the first of several equal keys counts: a logfile= among the
        // caller's own parameters would have no effect.
        params.insert(params.begin(), "logfile=" + Dir + "/l.log");
        // Lines left by an earlier run could otherwise satisfy a search in this run's log.
        std::filesystem::remove(Dir + "/l.log");
        // Outcomes only raise a status, so a failure from the run before would still show as 2
        // without this reset.
        Status = TRunStatus();
        Result r;
        {
            // The inner block destroys the processor before the log is read, so nothing it holds
            // open or buffered can be lacking from the text.
            TRecordingProcessor p(Status, params);
            p.SetDestDBObjectFactory(withDb ? Db.get() : nullptr);
            p.SetSessionObjectFactory(&Factory);
            p.Execute();
            r.calls = p.Calls;
        }
        r.log = ReadTestFile(Dir + "/l.log");
        r.status = Status.Current();
        return r;
    }

    std::string Dir;
    std::filesystem::path OldDir;
    std::unique_ptr<TDBObjectFactory> Db;
    TSheetlaneSessionObjectFactory Factory;
    TRunStatus Status; // the outcome of the test's last run
};

TEST_F(CmdLineTest, WhatRunsAndWhatIsLogged) {
    // The logon gets the session's full path while the run gets the name as it was typed, so the
    // expected calls hold both forms.
    const std::string full = Dir + "/with_logon.xlf";
    // The calls must match exactly, while the log lines need only occur somewhere. Several failing
    // rows still expect a logon entry: the logon comes before the check of the file's name or
    // existence, so "session=none.xlf" logs on and then ends with 2.
    struct Case {
        const char* name;
        std::vector<std::string> params;
        std::vector<std::string> calls;
        std::vector<std::string> logLines; // each must appear in the log
        int status;
    } cases[] = {
        {"workspace without logon", {"workspace=w.txt"}, {},
         {"[error]\tCan not logon Target DB, no cmd params, no ini values."}, 2},
        {"session with a logon section, found in the working folder", {"session=with_logon.xlf"},
         {"logon from TargetDB of " + full, "run with_logon.xlf"}, {"[info]\twith_logon.xlf"}, 0},
        {"extension in capitals", {"session=A.XLF", "db2_server=S"}, {"logon from parameters"},
         {"[error]\tinvalid session file: A.XLF"}, 2},
        {"a name with server is a logon parameter", {"TargetServer=x", "session=plain.xlf"},
         {"logon from parameters", "run plain.xlf"}, {}, 0},
        {"workspace lines, CR dropped, a blank line is no session", {"workspace=w.txt", "db2_database=D"},
         {"logon from parameters", "run plain.xlf", "run with_logon.xlf"}, {"[info]\tw.txt"}, 0},
        {"session and workspace: the session only logs on", {"session=with_logon.xlf", "workspace=w.txt"},
         {"logon from TargetDB of " + full, "run plain.xlf", "run with_logon.xlf"}, {}, 0},
        {"missing workspace", {"workspace=none.txt", "db2_database=D"}, {"logon from parameters"},
         {"[error]\tworkspace file: none.txt not exists."}, 2},
        {"missing session", {"session=none.xlf", "db2_database=D"}, {"logon from parameters"},
         {"[error]\tsession file: none.xlf not exists."}, 2},
        {"no source database", {"source_sql=x.sql", "db2_database=D"}, {"logon from parameters"},
         {"[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql."}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Result r = Run(c.params);
        EXPECT_EQ(r.calls, c.calls);
        for (const auto& line : c.logLines) EXPECT_NE(r.log.find(line), std::string::npos) << r.log;
        EXPECT_EQ(r.status, c.status) << r.log;
    }
}

// A workspace that ended ends its log with one step per session: nothing to
// do, run it again as it stands (it committed nothing), or its resume line.
// Empty lines, a list ending in one too, and lines of blanks alone are no sessions.
TEST_F(CmdLineTest, AWorkspaceEndsWithOneStepPerSession) {
    // The files must exist, since a missing one is reported as "not exists" before it runs. What
    // makes them fail is the start of their names, which the recorder looks at.
    for (const char* name : {"fails_late.xlf", "fails_early.xlf"}) WriteTestFile(name, "[Load]\r\n");
    // Six lines for three sessions: the second is empty, the third holds a blank and a tab, and
    // the list ends with an empty line and two blanks. The summary must therefore say "2 of 3".
    WriteTestFile("steps.txt", "fails_late.xlf\r\n\r\n \t\r\nplain.xlf\r\nfails_early.xlf\r\n\r\n  ");
    const Result r = Run({"workspace=steps.txt", "db2_database=D"});
    // The runs after fails_late.xlf show that a failed session does not stop the workspace.
    EXPECT_EQ(r.calls, (std::vector<std::string>{"logon from parameters", "run fails_late.xlf", "run plain.xlf",
                                                 "run fails_early.xlf"}));
    EXPECT_EQ(r.status, 2) << r.log;
    // A blank line taken for a file name would leave this text in the log.
    EXPECT_EQ(r.log.find("not exists"), std::string::npos) << r.log;
    const size_t failed = r.log.find("workspace steps.txt: 2 of 3 sessions failed:");
    ASSERT_NE(failed, std::string::npos) << r.log;
    // The step lines are also written earlier, as each session ends. Cutting the log at the
    // summary makes the search below see the closing list alone.
    const std::string tail = r.log.substr(failed);
    size_t at = 0;
    for (const std::string& line :
         {std::string("failed: fails_late.xlf"), std::string("failed: fails_early.xlf"),
          std::string("workspace steps.txt: what to do now, one step per session"),
          std::string("step: fails_late.xlf: resume it as its last line that says where it resumes: Committed: "
                      "1893 rows, SkipRows=1893 resumes at the first row not committed"),
          std::string("step: plain.xlf: nothing to do"),
          std::string("step: fails_early.xlf: run it again as it stands (it committed no row)")}) {
        // Each search starts where the previous line was found, so the lines must appear in this
        // order and not merely be present.
        at = tail.find(line, at);
        EXPECT_NE(at, std::string::npos) << line << "\n" << r.log;
        // With npos as the next start, the remaining searches would fail as well and hide which
        // line was the first one missing.
        if (at == std::string::npos) break;
    }
    // Each step is logged as its session ends too, before the next session
    // starts, so that a workspace killed later keeps it.
    const size_t early = r.log.find("step: fails_late.xlf: resume it");
    // The tab picks out the line logged when plain.xlf starts, as in "[info]\tplain.xlf". Its step
    // line has a blank before the name and cannot match.
    EXPECT_LT(early, r.log.find("\tplain.xlf")) << r.log;
    EXPECT_LT(r.log.find("step: plain.xlf: nothing to do"), r.log.find("\tfails_early.xlf")) << r.log;
    // A folder session that failed in several workbooks: its step names each.
    WriteTestFile("fails_folder.xlf", "[Load]\r\n");
    WriteTestFile("folder.txt", "fails_folder.xlf\r\n");
    const Result folder = Run({"workspace=folder.txt", "db2_database=D"});
    EXPECT_NE(folder.log.find("step: fails_folder.xlf: take up each workbook as its line says: To resume b.xlsx alone, "
                              "... SkipRows=7, LoadRows=2. | To resume c.xlsx alone, ... SkipRows=0, LoadRows=9."),
              std::string::npos)
        << folder.log;
    // A list of empty lines only runs nothing and fails nothing.
    WriteTestFile("blank.txt", "\r\n \r\n\t\n");
    const Result blank = Run({"workspace=blank.txt", "db2_database=D"});
    EXPECT_EQ(blank.calls, std::vector<std::string>{"logon from parameters"});
    EXPECT_EQ(blank.status, 0) << blank.log;
    EXPECT_EQ(blank.log.find("failed"), std::string::npos) << blank.log;
}

TEST_F(CmdLineTest, WithoutDatabasesNothingNeedsALogon) {
    // The same command line with a destination database would need a logon. Here there is neither
    // a source nor a destination, so the session runs at once.
    Result r = Run({"session=plain.xlf"}, false);
    EXPECT_EQ(r.calls, std::vector<std::string>{"run plain.xlf"});
    EXPECT_EQ(r.status, 0);
}

TEST_F(CmdLineTest, UnwritableLogFileRunsNothingAndFails) {
    // Built by hand because Run would put its own writable log file first, and that one would
    // count.
    TRecordingProcessor p(Status, {"logfile=" + Dir + "/no/such/dir/l.log", "session=plain.xlf", "db2_database=D"});
    p.SetDestDBObjectFactory(Db.get());
    p.SetSessionObjectFactory(&Factory);
    // Not even the logon takes place, although db2_database=D would allow one: the log has to open
    // before anything else is done.
    EXPECT_FALSE(p.Execute());
    EXPECT_TRUE(p.Calls.empty());
    EXPECT_EQ(Status.Current(), esFailure);
}

TEST_F(CmdLineTest, ParametersAreNameValueTextsFoundIgnoringCase) {
    // Covers the blanks around a value, a key given twice in different case, an argument without
    // "=" and a value that contains one. "x=a=b" is split at the first "=", giving the key x and
    // the value "a=b".
    TRecordingProcessor p(Status, {"LogFile=  " + Dir + "/l.log  ", "session=a", "Session=b", "novalue", "x=a=b"});
    ASSERT_TRUE(p.ParseArgs());
    EXPECT_EQ(p.GetLogFile(), Dir + "/l.log");
    EXPECT_EQ(p.GetParam("SESSION"), "a"); // the first one counts
    EXPECT_EQ(p.GetParam("x"), "a=b");
    EXPECT_EQ(p.GetParam("novalue"), "");
    TRecordingProcessor none(Status, std::vector<std::string>{});
    EXPECT_FALSE(none.ParseArgs());
}

TEST_F(CmdLineTest, ItemRatingsGiveTheExitStatus) {
    // A whole command-line session run with a CSV-reading source and a writer
    // that rejects the value "bad": the log's totals, the bad-rows file and
    // the exit status follow the rows.
    struct Case {
        const char* name;
        const char* csv;
        int status;
        const char* badRows; // nullptr: no bad-rows file
    } cases[] = {
        {"all rows good", "A,B\r\n1,x\r\n2,y\r\n", 0, nullptr},
        {"one rejected row", "A,B\r\n1,x\r\n2,bad\r\n3,z\r\n", 1, "\"2\",\"bad\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Status = TRunStatus();
        WriteTestFile(Dir + "/in.csv", c.csv);
        // The bad-rows file may have either ending, so both are removed here and both are read
        // below. A file that does not exist reads as empty text, which is what the good case
        // expects.
        std::filesystem::remove(Dir + "/in_bad.txt");
        std::filesystem::remove(Dir + "/in_bad.csv");
        std::filesystem::remove(Dir + "/run.log");
        // ErrorsToAllow=0 does not end the load at the first rejected row: the second case rejects
        // row 2 and still expects row 3 to be converted.
        WriteTestFile("run.xlf", "[Load]\r\nSourceFile=" + Dir + "/in.csv\r\nDestTable=T\r\n"
                                 "DestFields=A*INTEGER**|B*VARCHAR(9)**\r\nErrorsToAllow=0\r\n");
        TConvertSessionCmdHandler handler(Factory, Status);
        handler.Run("run.xlf", Dir + "/run.log");
        std::string log = ReadTestFile(Dir + "/run.log");
        EXPECT_NE(log.find("End Convert"), std::string::npos) << log;
        EXPECT_EQ(Status.Current(), c.status) << log;
        std::string bad = ReadTestFile(Dir + "/in_bad.txt") + ReadTestFile(Dir + "/in_bad.csv");
        if (c.badRows) {
            EXPECT_NE(bad.find(c.badRows), std::string::npos) << bad;
            EXPECT_EQ(bad.find("\"1\""), std::string::npos) << bad; // only the rejected row
            // Three rows are read and one is rejected, which leaves 2.
            EXPECT_NE(log.find("Total Convert Records: 2"), std::string::npos) << log;
        }
        else EXPECT_EQ(bad, "");
    }
}

TEST_F(CmdLineTest, AFailedItemMakesTheRunFail) {
    // The stand-in source part cannot read rows: the item fails, the run log
    // says so and the run ends with the failure status.
    Status = TRunStatus();
    WriteTestFile("run.xlf", "[Load]\r\nSourceFile=" + Dir + "/in.xlsx\r\nDestTable=T\r\n");
    TConvertSessionCmdHandler handler(Factory, Status);
    handler.Run("run.xlf", Dir + "/run.log");
    std::string log = ReadTestFile(Dir + "/run.log");
    // The closing line is written for a failed item too, so its presence says nothing about
    // success; the status does.
    EXPECT_NE(log.find("End Convert"), std::string::npos) << log;
    EXPECT_EQ(Status.Current(), esFailure);
}

TEST(CmdLineSql, ScriptRunsOnTheDestinationAfterAnArgumentLogon) {
    SL2_REQUIRE_TEST_DB();
    std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    // Skipping here, before the folder and the schema are made, leaves nothing to remove.
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "sheetlane2 is not built";
    const char* user = std::getenv("SL2_TEST_PGUSER");
    std::string dir = MakeSessionTestDir();
    TScratchSchema schema("SL2CMD");
    struct Case {
        const char* name;
        std::string script;
        int status;
        const char* logText;
    } cases[] = {
        {"good script", "create table " + schema.Q("T") + " (A integer);\ninsert into " + schema.Q("T") + " values (7);\n",
         0, "[info]\tend execute sql."},
        {"failing script", "insert into " + schema.Q("NO_SUCH_TABLE") + " values (1);\n", 2, "[error]\texception: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTestFile(dir + "/x.sql", c.script);
        // Both cases expect "start execute sql.", so the first case's log must not be there to
        // answer for the second.
        std::filesystem::remove(dir + "/l.log");
        // The command changes into the folder first because x.sql and l.log are given as relative
        // names. The program's output is dropped, since the checks use the log and the exit
        // status.
        std::string cmd = "cd '" + dir + "' && '" + exe + "' sql=x.sql logfile=l.log db2_server=sl2test " +
                          "db2_protocol=Standard db2_username=" + (user ? user : "") + " db2_password= >/dev/null 2>&1";
        // system returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
        // and WEXITSTATUS takes the 2 out of it.
        int rc = std::system(cmd.c_str());
        std::string log = ReadTestFile(dir + "/l.log");
        EXPECT_EQ(WEXITSTATUS(rc), c.status) << log;
        EXPECT_NE(log.find("[info]\tstart execute sql."), std::string::npos) << log;
        EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    }
    // Read after both cases: the one row from the good script must have been committed, and the
    // failing script must not have disturbed it.
    EXPECT_EQ(RunPsql("select a from " + schema.Q("T")), "7\n");
    std::filesystem::remove_all(dir);
}

} // namespace
