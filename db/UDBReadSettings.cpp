/*
 * Reads the reader fetch size from the settings file at start-up and hands it to the convert
 * object factory, using 50 when the file is absent.
 */
#include "db/UDBReadSettings.h"

#include <filesystem>

#include "core/UMyIniFile.h"
#include "core/USystemUtil.h"
#include "db/UDBConvertObjectFactory.h"

void TDBReadSettings::Load() {
    int rows = 50;
    const std::string file = GetAppDataSubfolder("Sheetlane2") + "config.ini";
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        TMyIniFile ini(file);
        rows = ini.ReadInteger("DBRead", "ReadBuffer", 50);
        // An explicit 50 in the first section counts as unset too.
        if (rows == 50) rows = ini.ReadInteger("Unload", "ReadBuffer", 50);
    }
    TDBConvertObjectFactory::SetReadBufferSetting(rows);
}
