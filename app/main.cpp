// Program entry: prepares the process-wide state, creates the application
// object, runs it and ends with its exit status (0 success, 1 rejected rows,
// 2 failure). A run without arguments is a window run: its Qt application and
// error report exist before the application object is built, so that a failed
// start-up is shown. A command-line run never touches the display.
#include "app/USheetlane.h"
#include "app/UStartup.h"
#include "platform/UProcess.h"

#include <csignal>

#if SL2_WITH_UI
#include "ui/main/UGuiRun.h"
#endif

int main(int argc, char** argv)
{
    SetProcessArgs(argc, argv);
    // A file-size limit (ulimit -f) makes the write that passes it fail
    // instead of ending the process: the SQL file is cut back to its last
    // whole unit and the run says what did not reach it.
    std::signal(SIGXFSZ, SIG_IGN);
#if SL2_WITH_UI
    RegisterUiClasses();
    // Without a display the run without arguments prints the usage instead.
    if (ParamCount() == 0 && HasGuiDisplay()) {
        PrepareGuiProcess(argv[0]);
        TSheetlane::SetRunGuiHook(&RunGui);
    }
#endif
    const int status = RunSheetlane2();
#if SL2_WITH_UI
    FinishGuiProcess();
#endif
    return status;
}
