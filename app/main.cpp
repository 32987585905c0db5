// Program entry: prepares the process-wide state, creates the application
// object, runs it and ends with its exit status (0 success, 1 rejected rows,
// 2 failure).
#include "app/USheetlane2.h"
#include "app/UStartup.h"
#include "core/UExitStatus.h"
#include "platform/UProcess.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    SetProcessArgs(argc, argv);
    TSheetlane2* app = nullptr;
    try {
        RegisterStartupClasses();
        ReadStartupSettings();
        app = TSheetlane2::Instance();
    } catch (const std::exception& e) {
        // The start-up failure has been shown (error report or stderr); nothing runs.
        std::fprintf(stderr, "%s\n", e.what());
        return esFailure;
    }
    int status = app->Run();
    TSheetlane2::FreeInstance();
    return status;
}
