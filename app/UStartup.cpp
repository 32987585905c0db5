#include "app/UStartup.h"
#include "app/UWorkbookReaders.h"
#include "app/USheetlane2.h"

#include "core/UMyIniFile.h"
#include "core/USystemUtil.h"
#include "core/UExitStatus.h"
#include "core/UUIServices.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/UTableDestOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "sheet/model/UExcelSourceOptions.h"
#include "db/UDBConvertObjectFactory.h"

#include <cstdio>
#include <filesystem>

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
    TDBConvertObjectFactory::SetReadBufferSetting(50);
    std::string config = GetAppDataSubfolder("Sheetlane2") + "/config.ini";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(config, ec)) return;
    TMyIniFile ini(config);
    int rows = ini.ReadInteger("DBRead", "ReadBuffer", 50);
    if (rows == 50) rows = ini.ReadInteger("Unload", "ReadBuffer", 50);
    TDBConvertObjectFactory::SetReadBufferSetting(rows);
}

int RunSheetlane2() {
    try {
        RegisterStartupClasses();
        ReadStartupSettings();
    } catch (const std::exception& e) {
        // An unusable per-user folder, for example: say so instead of ending silently.
        ShowExceptionReport(e.what());
        return esFailure;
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
