// The root of the application object: name, run-branch choice, the logs of a window run,
// the application-wide exception handler and the exit status of the process.
#pragma once

#include "core/UExitStatus.h"

#include <memory>
#include <string>

class TFileLogAppender;

class TApp {
public:
    TApp();
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    // True when the process has at least one command-line parameter.
    virtual bool IsCommandLineRun();
    // The singleton; raises "TApp not create." when there is none.
    static TApp* Instance();
    static bool HasInstance();
    static bool IsGuiRunning();
    // Runs the branch the command line asks for and returns the process exit status
    // (0 success, 1 rejected rows, 2 failure). An exception escaping either branch is
    // logged, reported (stderr for a command-line run, the error report for a window
    // run) and ends the run with status 2.
    virtual int Run();
    // The command-line run; its outcomes are noted in `status`, the run's own.
    virtual bool RunCommandLine(TRunStatus& status);
    virtual void RunGui() = 0;
    virtual std::string GetSystemInfoText();

    // For exceptions that reach the window's event loop: logs at error level, reports,
    // clears the error statistics; the window keeps running.
    void HandleException(const std::string& message);
    void ReportException(const std::string& message);
    void CreateFileLog();
    void OpenLogs();
    void CloseLogs();
    void StartUpdateNotify();

    const std::string& GetAppName() const { return FAppName; }
    // The executable's file name with the first ".exe" removed (with case).
    static std::string AppNameFromPath(const std::string& exePath);

protected:
    // Called by the concrete constructor once the object is complete.
    static void SetInstance(TApp* app);

    bool FGuiRunning = false;
    std::unique_ptr<TFileLogAppender> FExceptionLog;
    std::string FAppName;
};
