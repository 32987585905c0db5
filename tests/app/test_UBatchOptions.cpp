/*
 * Exercises the batch options from plain field checks up to a real scheduled run. Options objects
 * receive session, log and batch paths, Validate accepts or refuses them, and WriteBatchFile
 * leaves a shell script on disk that the tests read back. Where the real program is needed,
 * BuildBatchLine produces the same command for the built executable and that script is run through
 * the shell. The tests that write create the session file first, because the logon variant adds
 * its section to the existing text.
 */
#include "core/UBatchOptions.h"

#include "app/ULogonBatchOptions.h"
#include "db/UDB2DBLogonOption.h"

#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace {

class TScriptOptions : public TBatchOptions {
public:
    void WriteBatchFile() override { WriteBatchScript(); }
};

// Only the first row lacks several fields, so it is the one that fixes an order: the session is
// reported ahead of the log and the batch file. An empty message in a row stands for success, so
// Validate must return true exactly there and leave Message empty.
TEST(BatchOptions, ValidationMessagesInOrder) {
    struct Case {
        const char* session;
        const char* log;
        const char* batch;
        const char* message;
    } cases[] = {
        {"", "", "", "Please enter sessoin file name."},
        {"s.xlf", "", "b.sh", "Please enter log file name."},
        {"s.xlf", "s.log", "", "Please enter batch file name."},
        {"s.xlf", "s.log", "b.sh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        TScriptOptions o;
        o.SessionFile = c.session;
        o.LogFile = c.log;
        o.BatchFile = c.batch;
        EXPECT_EQ(o.Validate(), std::string(c.message).empty());
        EXPECT_EQ(o.Message, c.message);
    }
}

TEST(BatchOptions, ProposedNamesAndMaskedPassword) {
    EXPECT_EQ(TBatchOptions::ProposeLogFile("/jobs/b.xlf"), "/jobs/b.log");
    EXPECT_EQ(TBatchOptions::ProposeBatchFile("/jobs/b.xlf"), "/jobs/b.sh");
    // Only the final extension of the file name changes, never a folder's.
    EXPECT_EQ(TBatchOptions::ProposeLogFile("/jobs.xlf/b.xlf"), "/jobs.xlf/b.log");
    // With no extension to replace, the path comes back as it was and no ".sh" is appended.
    EXPECT_EQ(TBatchOptions::ProposeBatchFile("/jobs/b"), "/jobs/b");
    // The mask has six asterisks for a password of four characters, so its length does not show
    // either.
    EXPECT_EQ(TBatchOptions::MaskPassword(" db2_username=\"u\" db2_password=\"s3cr\" db2_server=\"D\""),
              " db2_username=\"u\" db2_password=\"******\" db2_server=\"D\"");
    EXPECT_EQ(TBatchOptions::MaskPassword(" db2_username=\"u\""), " db2_username=\"u\"");
}

TEST(BatchOptions, ScriptArgumentsCannotRunCommands) {
    std::string dir = MakeSessionTestDir();
    // The quote would end a single-quoted argument early, after which the shell would run the
    // substitutions and create pwned and pwned2. The slashes inside the name make it a chain of
    // nested folders, hence create_directories.
    std::string weird = dir + "/it's $(touch " + dir + "/pwned) `touch " + dir + "/pwned2`";
    std::filesystem::create_directories(weird);
    TScriptOptions o;
    o.SessionFile = weird + "/s.xlf";
    o.LogFile = weird + "/s.log";
    o.BatchFile = dir + "/run.sh";
    WriteTestFile(o.SessionFile, "[Load]\r\n");

    // The script for the running program: a shell script, executable, one line.
    o.WriteBatchFile();
    std::string script = ReadTestFile(o.BatchFile);
    // rfind with position 0 can match only at the start, so this is a prefix test; the trailing
    // quote shows that the program path is quoted too.
    EXPECT_EQ(script.rfind("#!/bin/sh\n'", 0), 0u);
    // One newline ends the interpreter line and one ends the command, so the odd paths have not
    // split it.
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2);
    struct stat st {};
    ASSERT_EQ(stat(o.BatchFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);

    // The same line for the real program: its arguments arrive unchanged (the
    // log file with the odd name receives the run's account) and nothing else runs.
    std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    // The checks above need only the script writer; the rest runs the built program, and the skip
    // leaves the test here.
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "sheetlane2 is not built";
    WriteTestFile(dir + "/real.sh", "#!/bin/sh\n" + o.BuildBatchLine(exe) + "\n");
    int rc = std::system(("/bin/sh '" + dir + "/real.sh' >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2); // no logon given
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned2"));
    EXPECT_NE(ReadTestFile(o.LogFile).find("Can not logon Target DB"), std::string::npos);
    std::filesystem::remove_all(dir);
}

TEST(LogonBatchOptions, SessionGetsTheLogonAndTheScriptNoPassword) {
    std::string dir = MakeSessionTestDir();
    TDB2DBLogonOption logon;
    logon.Username = "loader";
    logon.Password = "s3cr3t-pw";
    logon.SavePassword = true;
    logon.Database = "SAMPLE";
    logon.Protocol = "TCPIP";
    logon.Hostname = "db2.example.net";
    logon.Port = "50000";
    TLogonBatchOptions o;
    // The options keep a pointer, so the logon must outlive them, and later changes to it are seen
    // by the next Validate.
    o.DestLogonOption = &logon;
    o.SessionFile = dir + "/s.xlf";
    o.LogFile = dir + "/s.log";
    o.BatchFile = dir + "/s.sh";
    WriteTestFile(o.SessionFile, "[Load]\r\nConvertType=ExcelToTable\r\n");
    ASSERT_TRUE(o.Validate()) << o.Message;
    o.WriteBatchFile();

    std::string session = ReadTestFile(o.SessionFile);
    EXPECT_EQ(session.rfind("[Load]\r\nConvertType=ExcelToTable\r\n", 0), 0u); // the session keys stay first
    EXPECT_NE(session.find("[TargetDB]"), std::string::npos);
    EXPECT_NE(session.find("Hostname=db2.example.net"), std::string::npos);
    EXPECT_EQ(session.find("s3cr3t-pw"), std::string::npos); // enciphered, never in clear
    // Only a destination logon was set, so no source section may appear.
    EXPECT_EQ(session.find("[SourceDB]"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(stat(o.SessionFile.c_str(), &st), 0);
    // Owner access only, since this file carries the enciphered password.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::string script = ReadTestFile(o.BatchFile);
    EXPECT_EQ(script.find("s3cr3t-pw"), std::string::npos);
    // The script must not even name a password argument; the logon comes from the session file.
    EXPECT_EQ(script.find("password"), std::string::npos);

    std::string shown = TLogonBatchOptions::DisplayText(&logon);
    EXPECT_NE(shown.find("db2_password=\"******\""), std::string::npos) << shown;
    EXPECT_EQ(shown.find("s3cr3t-pw"), std::string::npos);

    // A logon that does not validate stops the batch file with its own text.
    logon.Database.clear();
    EXPECT_FALSE(o.Validate());
    EXPECT_EQ(o.Message, logon.ErrorText);
    EXPECT_FALSE(o.Message.empty());
    std::filesystem::remove_all(dir);
}

TEST(LogonBatchOptions, ScriptFromAnOddFolderRunsTheSession) {
    // A whole scheduled run: the session lies in a folder whose name holds a
    // quote and a command substitution; its script logs on from the session's
    // logon section and imports the sheet, and nothing else runs.
    SL2_REQUIRE_TEST_DB();
    std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    TScratchSchema schema("SL2BAT");
    RunPsql("create table " + schema.Q("T") +
            " (\"ID\" integer, \"NAME\" varchar(40), \"AMOUNT\" decimal(12,2), \"QTY\" integer, \"DAY\" date, \"SHIPPED\" date);");
    std::string dir = MakeSessionTestDir();
    std::string weird = dir + "/it's $(touch " + dir + "/pwned)";
    std::filesystem::create_directories(weird);
    std::filesystem::copy_file(std::string(SL2_TEST_DATA_DIR) + "/app/xw.xlsx", weird + "/xw.xlsx");

    TDB2DBLogonOption logon;
    // getenv returns null for an unset variable, which must not reach a std::string.
    const char* user = std::getenv("SL2_TEST_PGUSER");
    logon.Username = user ? user : "";
    logon.Password = "s3cr3t-pw"; // the test server does not ask for it
    logon.SavePassword = true;
    logon.Database = "sl2test";   // the harness's ODBC data source
    logon.Protocol = "Standard";
    TLogonBatchOptions o;
    o.DestLogonOption = &logon;
    o.SessionFile = weird + "/s.xlf";
    o.LogFile = weird + "/s.log";
    o.BatchFile = weird + "/s.sh";
    // Entries of DestFields are split by "|" and their parts by "*": name, type, mask, then the
    // text stored as NULL. NAME*VARCHAR(40)**N/A has no mask and turns "N/A" into NULL. SourceFile
    // is absolute because the script is started from "/".
    WriteTestFile(o.SessionFile, "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                 "SourceFile=" + weird + "/xw.xlsx\r\nSheet=Good\r\nHeader=-1\r\n"
                                 "DestSchema=" + schema.Name() + "\r\nDestTable=T\r\nLoadType=1\r\n"
                                 "DestFields=ID*INTEGER**|NAME*VARCHAR(40)**N/A|AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|"
                                 "DAY*DATE*yyyy-mm-dd*|SHIPPED*DATE*dd.mm.yyyy*\r\nLoadRowsType=All\r\n");
    ASSERT_TRUE(o.Validate()) << o.Message;
    o.WriteBatchFile();
    for (const std::string& file : {o.SessionFile, o.BatchFile})
        EXPECT_EQ(ReadTestFile(file).find("s3cr3t-pw"), std::string::npos) << file;

    // The script names this test program; the same line names the real one.
    std::string script = ReadTestFile(o.BatchFile);
    std::string real = "#!/bin/sh\n" + o.BuildBatchLine(exe) + "\n";
    // The scripts differ in the program path, so they are compared from the first argument on. If
    // that argument were absent, substr would throw and fail the test.
    EXPECT_EQ(script.substr(script.find("'session=")), real.substr(real.find("'session=")));
    WriteTestFile(weird + "/real.sh", real);
    // In the shell, '\'' closes the quoted text, adds a literal quote and reopens it, so this
    // command itself does not run the substitution.
    int rc = std::system(("cd / && /bin/sh '" + dir + "/it'\\''s $(touch " + dir + "/pwned)/real.sh' >/dev/null 2>&1").c_str());
    std::string log = ReadTestFile(o.LogFile);
    EXPECT_EQ(WEXITSTATUS(rc), 0) << log;
    EXPECT_NE(log.find("Total Convert Records: 25"), std::string::npos) << log;
    EXPECT_EQ(RunPsql("select count(*) from " + schema.Q("T")), "25\n");
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
    std::filesystem::remove_all(dir);
}

} // namespace
