/*
 * Holds the single application object and takes the process through either a command-line run or a
 * window run, both ending in the exit status that Run returns. The presence of a parameter selects
 * the branch, and outcomes are gathered in a TRunStatus local to Run. The window branch puts
 * OpenLogs and CloseLogs around RunGui, so the exception log hangs on the global logger just for
 * that span. FGuiRunning marks the same span and decides whether ReportException shows anything.
 */
#include "core/UApp.h"

#include "core/UExceptionStat.h"
#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "core/UUIServices.h"
#include "platform/UProcess.h"

#include <cstdio>
#include <stdexcept>

namespace {

TApp* gInstance = nullptr;

} // namespace

std::string TApp::AppNameFromPath(const std::string& exePath)
{
    size_t slash = exePath.rfind('/');
    std::string name = slash == std::string::npos ? exePath : exePath.substr(slash + 1);
    // The match may sit anywhere in the name: "/opt/Tool.exe.bak" gives "Tool.bak", while
    // "TOOL.EXE" stays whole.
    size_t exe = name.find(".exe");
    if (exe != std::string::npos)
        name.erase(exe, 4);
    return name;
}

TApp::TApp() : FAppName(AppNameFromPath(GetExecutablePath())) {}

TApp::~TApp()
{
    CloseLogs();
    // Another object registered in the meantime keeps its registration.
    if (gInstance == this)
        gInstance = nullptr;
}

void TApp::SetInstance(TApp* app)
{
    gInstance = app;
}

TApp* TApp::Instance()
{
    if (!gInstance)
        throw std::runtime_error("TApp not create.");
    return gInstance;
}

bool TApp::HasInstance()
{
    return gInstance != nullptr;
}

bool TApp::IsGuiRunning()
{
    return gInstance && gInstance->FGuiRunning;
}

bool TApp::IsCommandLineRun()
{
    return ParamCount() > 0;
}

bool TApp::RunCommandLine(TRunStatus& /*status*/)
{
    return false;
}

int TApp::Run()
{
    TLog::GetGlobalLogger()->Debug("Start " + FAppName);
    TRunStatus status;
    if (IsCommandLineRun()) {
        try {
            // The bool result is not used; the exit code comes from what was noted in status.
            RunCommandLine(status);
        } catch (const std::exception& e) {
            // A failed command-line run must not look like a success to its caller.
            TLog::GetGlobalLogger()->Debug(e.what());
            std::fprintf(stderr, "%s\n", e.what());
            status.NoteFailure(e.what());
        } catch (...) {
            TLog::GetGlobalLogger()->Debug("Unknown exception");
            std::fprintf(stderr, "Unknown exception\n");
            status.NoteFailure("Unknown exception");
        }
        return status.Current();
    }
    try {
        StartUpdateNotify();
        FGuiRunning = true;
        OpenLogs();
        RunGui();
        CloseLogs();
        FGuiRunning = false;
    } catch (const std::exception& e) {
        // A start-up failure (an unwritable exception.log folder, a window that cannot
        // open) is shown instead of ending the process silently.
        std::string msg = e.what();
        TLog::GetGlobalLogger()->Debug(msg);
        std::fprintf(stderr, "%s\n", msg.c_str());
        // Called directly, not through ReportException: a throw from StartUpdateNotify arrives
        // here with FGuiRunning still false and would go unshown.
        ShowExceptionReport(msg);
        // A second exception from closing the logs would escape Run, and the failure status below
        // would never be returned.
        try {
            CloseLogs();
        } catch (...) {
        }
        FGuiRunning = false;
        status.NoteFailure(msg);
    }
    return status.Current();
}

std::string TApp::GetSystemInfoText()
{
    return GetOSVersionText() + "\r\nSystem Language: " + GetSystemLanguageName() +
           "\r\nSystem Decimal Separator: " + GetSystemDecimalSeparator();
}

void TApp::HandleException(const std::string& message)
{
    try {
        TLog::GetGlobalLogger()->Error(message);
    } catch (const std::exception& e) {
        // exception.log may be unwritable; the report below still shows the cause.
        std::fprintf(stderr, "%s\n", e.what());
    }
    ReportException(message);
    TExceptionStat::Clear();
}

void TApp::ReportException(const std::string& message)
{
    if (FGuiRunning)
        ShowExceptionReport(message);
}

void TApp::CreateFileLog()
{
    if (FExceptionLog)
        return;
    auto appender = std::make_unique<TFileLogAppender>(GetExceptionLogPath(FAppName));
    appender->SetErrorLevel();
    TLog::GetGlobalLogger()->AddAppender(appender.get());
    // Stored last, so that if creating or attaching the appender throws, FExceptionLog stays null
    // and a later call tries again.
    FExceptionLog = std::move(appender);
}

void TApp::OpenLogs()
{
    CreateFileLog();
    TExceptionStat::Init();
}

void TApp::CloseLogs()
{
    if (FExceptionLog) {
        // The logger was handed a raw pointer, so the appender is detached before reset destroys
        // it.
        TLog::GetGlobalLogger()->RemoveAppender(FExceptionLog.get());
        FExceptionLog.reset();
    }
    TExceptionStat::Done();
}

void TApp::StartUpdateNotify()
{
    ::NotifyUpdate();
}
