#include "app/UStartup.h"
#include "app/UWorkbookReaders.h"
#include "app/USheetlane2.h"

#include "core/USystemUtil.h"
#include "core/UExitStatus.h"
#include "core/UUIServices.h"
#include "platform/UProcess.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/UTableDestOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "sheet/model/UExcelSourceOptions.h"
#include "db/UDBConvertObjectFactory.h"

#include <cstdio>

void RegisterStartupClasses() {
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    RegisterDB2LogonOption();
    RegisterDB2Writer();
    // The session parts this program's factory names: the table destination,
    // the folder choice of a set session and the spreadsheet source.
    TRttiUtil::RegisterRttiClass<TTableDestOptions>();
    RegisterFolderChoiceOptions();
    RegisterExcelSourceClasses();
    RegisterWorkbookReaders();
}

void ReadStartupSettings() {
    LoadDatabaseSettings();
}

int RunSheetlane2() {
    try {
        RegisterStartupClasses();
    } catch (const std::exception& e) {
        ShowExceptionReport(e.what());
        return esFailure;
    }
    try {
        ReadStartupSettings();
    } catch (const std::exception& e) {
        // An unusable per-user folder, for example: say so instead of ending
        // silently. A command-line run goes on with the default settings: its
        // log is not open yet, and a run that needs the folder (a session's
        // run lock) is refused there, with the reason in the log.
        if (ParamCount() == 0) {
            ShowExceptionReport(e.what());
            return esFailure;
        }
    }
    TSheetlane2* app = nullptr;
    try {
        app = TSheetlane2::Instance();
    } catch (const std::exception& e) {
        // The construction failure has been shown with the error report.
        std::fprintf(stderr, "%s\n", e.what());
        return esFailure;
    }
    int status = app->Run();
    TSheetlane2::FreeInstance();
    return status;
}
