#include "app/USheetlane2.h"

#include "app/UStartup.h"
#include "db/UDB2TableCreator.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDataFieldTypeMap.h"
#include "db/UDBImportSettings.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "support/SessionStandIns.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

namespace {

std::string Message(void (*fn)()) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no exception)";
}

TEST(Sheetlane2, WindowRunReachesTheUiHookAndEndsWithSuccess) {
    std::string dir = MakeSessionTestDir();
    EXPECT_EQ(Message([] { TConvertApp::CurrentConvertApp(); }), "TConvertApp not create.");
    EXPECT_EQ(Message([] { TDBConvertApp::CurrentDBConvertApp(); }), "TDBConvertApp not create.");

    RegisterStartupClasses();
    ReadStartupSettings();
    bool guiRan = false;
    TSheetlane::SetRunGuiHook([&] {
        guiRan = true;
        EXPECT_TRUE(TApp::IsGuiRunning());
    });
    TSheetlane2* app = TSheetlane2::Instance();
    EXPECT_EQ(TSheetlane2::Instance(), app); // one singleton

    // No source database; the destination kind comes from the product code.
    EXPECT_EQ(app->GetSourceDBKind(), "");
    EXPECT_EQ(app->GetDestDBKind(), "DB2");
    EXPECT_EQ(app->GetSourceDBObjectFactory(), nullptr);
    EXPECT_NE(app->GetDestDBObjectFactory(), nullptr);
    EXPECT_NE(app->GetSourceConvertObjectFactory(), nullptr);
    EXPECT_EQ(app->GetSourceDBInfoText(), "");
    EXPECT_EQ(app->GetDestDBInfoText(), ""); // not connected
    EXPECT_NE(dynamic_cast<TSheetlaneSessionObjectFactory*>(CurrentSessionObjectFactory()), nullptr);
    EXPECT_EQ(TDBConvertApp::CurrentDBConvertApp(), app);

    EXPECT_EQ(app->Run(), 0); // this test process has no command-line parameters
    EXPECT_TRUE(guiRan);
    EXPECT_FALSE(TApp::IsGuiRunning());
    TSheetlane2::FreeInstance();
    TSheetlane::SetRunGuiHook(nullptr);
    EXPECT_EQ(CurrentSessionObjectFactory(), nullptr);
    EXPECT_FALSE(TApp::HasInstance());
    std::filesystem::remove_all(dir);
}

// What the Settings dialog saved in "config.ini" is what the next process
// starts with: new columns get the saved default type, readers the saved
// fetch size; without the file the built-in defaults hold again.
TEST(Sheetlane2, StartupReadsTheSavedSettings) {
    std::string dir = MakeSessionTestDir();
    TDBImportSettings::SetDefaultFieldType("");
    WriteTestFile(TDBImportSettings::ConfigFileName(),
                  "[DBImport]\nDefaultFieldType=clob\n[DBRead]\nReadBuffer=200\n");
    ReadStartupSettings();
    EXPECT_EQ(TDBImportSettings::GetDefaultFieldType(), "clob");
    EXPECT_EQ(TDB2TableCreator().DefaultFieldType(), "clob");
    TDataFieldTypeMap map;
    map.SetDBKind("DB2");
    EXPECT_EQ(map.GetDBTypeName("ftString"), "clob");
    EXPECT_EQ(TDBConvertObjectFactory::ReadBufferSetting(), 200);

    std::filesystem::remove(TDBImportSettings::ConfigFileName());
    ReadStartupSettings();
    EXPECT_EQ(TDBImportSettings::GetDefaultFieldType(), "");
    EXPECT_EQ(TDB2TableCreator().DefaultFieldType(), "varchar(255)");
    EXPECT_EQ(TDBConvertObjectFactory::ReadBufferSetting(), 50);
    std::filesystem::remove_all(dir);
}

// Without a display (none named, no Qt platform chosen) the program cannot open
// its window: without arguments it prints the usage, and a command-line run
// never needs one.
TEST(Sheetlane2, ProgramWithoutArgumentsPrintsUsageAndSucceeds) {
    std::string exe = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '" + std::string(SL2_BIN_DIR) + "/sheetlane2'";
    if (!std::filesystem::exists(std::string(SL2_BIN_DIR) + "/sheetlane2")) GTEST_SKIP() << "sheetlane2 is not built";
    std::string dir = MakeSessionTestDir();
    std::string out = dir + "/out.txt";
    int rc = std::system((exe + " >'" + out + "' 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 0);
    EXPECT_NE(ReadTestFile(out).find("usage: sheetlane2 session=FILE logfile=FILE"), std::string::npos);
    // Any parameter at all takes the command-line branch: with something to
    // run it logs on first, and without a logon nothing runs and the run
    // fails. Nothing to run (no parameter names a file to run, a key is
    // misspelt or empty, an argument is no "name=value") fails before the
    // logon, on stderr and in the log, naming what it did not take: a
    // scheduled task with a typo must not report success.
    const std::string nothing = "Nothing to run: the command line gives no file to run (session=, workspace=, sql=, "
                                "source_sql= or dest_sql=)";
    // A logon that goes through where the test database runs.
    const char* user = std::getenv("SL2_TEST_PGUSER");
    const std::string logon = std::string(" db2_server=sl2test db2_protocol=Standard db2_username=") +
                              (user ? user : "u") + " db2_password=";
    struct {
        std::string args;
        std::string said;
    } cases[] = {
        {"session=x.xlf logfile=l.log", "Can not logon Target DB, no cmd params, no ini values."},
        {"notaparameter logfile=l.log", nothing + "; the argument notaparameter is no name=value parameter."},
        // A session file named without its key is named back, with the key it lacks.
        {"big.xlf logfile=l.log", nothing + "; the argument big.xlf is no name=value parameter (session=big.xlf "
                                            "runs the session)."},
        {"sesion=x.xlf logfile=l.log" + logon, nothing + "; unknown key sesion."},
        {"session= logfile=l.log Workspace=" + logon, nothing + "; session= is empty, Workspace= is empty."},
        {"Sql= logfile=l.log  Sesion=x.xlf", nothing + "; Sql= is empty, unknown key Sesion."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::filesystem::remove(dir + "/l.log");
        rc = std::system(("cd '" + dir + "' && " + exe + " " + c.args + " >'" + out + "' 2>&1").c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 2);
        EXPECT_NE(ReadTestFile(dir + "/l.log").find(c.said), std::string::npos) << ReadTestFile(dir + "/l.log");
        if (c.said.rfind("Nothing", 0) == 0) EXPECT_NE(ReadTestFile(out).find(c.said + "\n"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
