/*
 * Checks the application base class: its name and single instance, the choice between the
 * command-line and the window branch, and the exit status of each. A test sets the process
 * arguments, builds an application whose two branches call functions supplied by the test, and
 * calls Run. Hooks in the fixture collect reported messages and count update notices, while a
 * temporary home folder receives the exception log. Arguments, hooks and the instance are global
 * to the process, so each test has to leave them as it found them.
 */
#include "core/UApp.h"

#include "core/UDebugHelper.h"
#include "core/UExceptionStat.h"
#include "core/ULocale.h"
#include "core/ULog.h"
#include "core/UUIServices.h"
#include "platform/UProcess.h"

#include "CoreTestEnv.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class TTestApp : public TApp {
public:
    // Registers itself as the one instance, so two of these must not be alive at once. That is why
    // the tests build it in a block or loop body and let it end there.
    TTestApp() { SetInstance(this); }
    bool RunCommandLine(TRunStatus& status) override
    {
        // Without a function from the test the command line counts as successful.
        if (CommandLine)
            return CommandLine(status);
        return true;
    }
    void RunGui() override
    {
        // Sampled inside the branch because Run undoes this state before it returns; afterwards a
        // test could see only the cleared values.
        SawGuiRunning = IsGuiRunning();
        SawExceptionLog = FExceptionLog != nullptr;
        SawStat = TExceptionStat::Appender() != nullptr;
        if (Gui)
            Gui(*this);
    }
    std::function<bool(TRunStatus&)> CommandLine;
    std::function<void(TTestApp&)> Gui;
    bool SawGuiRunning = false, SawExceptionLog = false, SawStat = false;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        SetShowExceptionReportHook([this](const std::string& m) { Shown.push_back(m); });
        SetNotifyUpdateHook([this] { ++Notified; });
    }
    void TearDown() override
    {
        // The hooks capture the fixture, so they must be gone before it is destroyed.
        SetShowExceptionReportHook(nullptr);
        SetNotifyUpdateHook(nullptr);
        // Back to the program name alone. A parameter left over would send the next run in this
        // process into the command-line branch.
        const char* argv[] = {"sheetlane2"};
        SetProcessArgs(1, argv);
    }
    void Args(std::vector<const char*> args)
    {
        // The first argument is the program name, so Args({}) gives a count of 1, which means no
        // parameters and selects the window branch.
        args.insert(args.begin(), "sheetlane2");
        SetProcessArgs(static_cast<int>(args.size()), args.data());
    }
    // As a member it is set up before SetUp and removed after TearDown, so the temporary home
    // covers the whole test.
    TTempHome Home;
    std::vector<std::string> Shown;
    int Notified = 0;
};

TEST_F(AppTest, NameAndInstance)
{
    // Both kinds of path give the last part, and only a lower-case ".exe" is cut off:
    // "Sheetlane2.EXE" stays whole.
    EXPECT_EQ(TApp::AppNameFromPath("/opt/x/sheetlane2"), "sheetlane2");
    EXPECT_EQ(TApp::AppNameFromPath("C:/x/Sheetlane2.exe"), "Sheetlane2");
    EXPECT_EQ(TApp::AppNameFromPath("/x/Sheetlane2.EXE"), "Sheetlane2.EXE");
    EXPECT_FALSE(TApp::HasInstance());
    try {
        TApp::Instance();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TApp not create.");
    }
    {
        TTestApp app;
        EXPECT_EQ(TApp::Instance(), &app);
        // Equal positions mean that the language entry begins at the first line break, so it is
        // the second line of the text.
        EXPECT_EQ(app.GetSystemInfoText().find("\r\nSystem Language: "), app.GetSystemInfoText().find("\r\n"));
        EXPECT_NE(app.GetSystemInfoText().find("\r\nSystem Decimal Separator: ."), std::string::npos);
    }
    EXPECT_FALSE(TApp::HasInstance());
}

// Any parameter at all takes the command-line branch; its outcome is the exit
// status. Each run has an outcome of its own: a run after a failed one in the
// same process starts from success.
TEST_F(AppTest, CommandLineBranchAndExitStatus)
{
    struct TCase {
        const char* Name;
        std::function<bool(TRunStatus&)> Body;
        int Status;
    };
    // The "failure noted" case reports rejected rows before and after the failure: the status goes
    // 1, 2 and then stays 2. The order of the rows matters, as the last one has to follow failures
    // to show that nothing carries over.
    const std::vector<TCase> cases = {
        {"success", [](TRunStatus&) { return true; }, 0},
        {"rejected rows", [](TRunStatus& s) { s.NoteRejectedRows(); return true; }, 1},
        {"failure noted", [](TRunStatus& s) { s.NoteRejectedRows(); s.NoteFailure("logon failed"); s.NoteRejectedRows(); return false; }, 2},
        {"escaped exception", [](TRunStatus&) -> bool { throw std::runtime_error("session file missing"); }, 2},
        {"success after failures", [](TRunStatus& s) { return s.Current() == esSuccess && s.FailureCount() == 0; }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Args({"not-a-name-value-pair"});
        TTestApp app;
        app.CommandLine = c.Body;
        // An escaped exception is caught by Run, printed to stderr as its message and a line
        // break, and turned into status 2.
        testing::internal::CaptureStderr();
        int status = app.Run();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.Status);
        EXPECT_FALSE(app.SawGuiRunning);
        EXPECT_EQ(Notified, 0); // never the window branch
        if (std::string(c.Name) == "escaped exception")
            EXPECT_EQ(err, "session file missing\n");
    }
    // Command-line errors do not reach the report hook, which belongs to the window.
    EXPECT_TRUE(Shown.empty());
}

// Outcomes only raise the status; the first failure's reason is the one kept.
TEST_F(AppTest, RunStatusRisesAndKeepsTheFirstFailure)
{
    TRunStatus s;
    EXPECT_EQ(s.Current(), esSuccess);
    // Lost values and rejected rows share status 1, and neither adds to the failure count. The two
    // failures below make that count 2.
    s.NoteLostValues();
    EXPECT_EQ(s.Current(), esRejectedRows);
    s.NoteFailure("logon failed");
    s.NoteRejectedRows();
    s.NoteFailure("item a failed");
    EXPECT_EQ(s.Current(), esFailure);
    EXPECT_EQ(s.FailureCount(), 2);
    EXPECT_EQ(s.FirstFailure(), "logon failed");
    TRunStatus other;
    EXPECT_EQ(other.Current(), esSuccess);
    EXPECT_EQ(other.FirstFailure(), "");
}

TEST_F(AppTest, WindowRunLogs)
{
    Args({});
    TTestApp app;
    app.Gui = [](TTestApp& a) {
        a.HandleException("boom in the event loop");
        EXPECT_FALSE(TExceptionStat::HasErrors()); // cleared after its own report
    };
    // An error handled inside the event loop is shown and logged but does not change the exit
    // status, unlike a failure at start-up.
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(Notified, 1);
    EXPECT_TRUE(app.SawGuiRunning);
    EXPECT_TRUE(app.SawExceptionLog);
    EXPECT_TRUE(app.SawStat);
    EXPECT_EQ(Shown, (std::vector<std::string>{"boom in the event loop"}));
    EXPECT_FALSE(TApp::IsGuiRunning());
    EXPECT_EQ(TExceptionStat::Appender(), nullptr);
    // Both exception-log appenders are off the default logger after the run: a later
    // error does not reach the file.
    std::string log = SlurpFile(Home.Root + "/home/.config/" + app.GetAppName() + "/exception.log");
    EXPECT_NE(log.find("] [error]\tboom in the event loop\r\n"), std::string::npos) << log;
    TLog::GetGlobalLogger()->Error("after the run");
    // Compared with the text read before the extra error, so even one added line would fail.
    EXPECT_EQ(SlurpFile(Home.Root + "/home/.config/" + app.GetAppName() + "/exception.log"), log);
}

// A start-up failure of the window run is reported and ends with status 2.
TEST_F(AppTest, WindowStartupFailure)
{
    Args({});
    TTestApp app;
    // A plain file already has the name of the folder the log needs, so creating that folder fails
    // whatever rights the user has.
    WriteBytes(Home.Root + "/home/.config/" + app.GetAppName(), "a file blocks the folder");
    testing::internal::CaptureStderr();
    EXPECT_EQ(app.Run(), 2);
    std::string err = testing::internal::GetCapturedStderr();
    // An assertion that ends the test, because the next lines read the first element.
    ASSERT_EQ(Shown.size(), 1u);
    EXPECT_EQ(Shown[0].rfind("Cannot create \"", 0), 0u) << Shown[0];
    EXPECT_EQ(err, Shown[0] + "\n");
    EXPECT_FALSE(TApp::IsGuiRunning());
}

} // namespace
