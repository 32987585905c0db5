/*
 * Keeps one import setting in memory behind a mutex and copies it from and to the ini file on Load
 * and Save.
 */
#include "db/UDBImportSettings.h"

#include <filesystem>
#include <mutex>

#include "core/UMyIniFile.h"
#include "core/USystemUtil.h"

namespace {
std::mutex gLock;
std::string gDefaultFieldType;
}  // namespace

std::string TDBImportSettings::ConfigFileName() { return GetAppDataSubfolder("Sheetlane2") + "config.ini"; }

void TDBImportSettings::Load() {
    const std::string file = ConfigFileName();
    std::string value;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        TMyIniFile ini(file);
        value = ini.ReadString("DBImport", "DefaultFieldType", "");
    }
    // Taken only after the file is read, so other threads do not wait for the disk.
    std::lock_guard<std::mutex> g(gLock);
    gDefaultFieldType = value;
}

void TDBImportSettings::Save() {
    TMyIniFile ini(ConfigFileName());
    // The getter takes gLock itself; holding it here would deadlock, as std::mutex is not
    // recursive.
    ini.WriteString("DBImport", "DefaultFieldType", GetDefaultFieldType());
    ini.UpdateFile();
}

std::string TDBImportSettings::GetDefaultFieldType() {
    std::lock_guard<std::mutex> g(gLock);
    return gDefaultFieldType;
}

void TDBImportSettings::SetDefaultFieldType(const std::string& type) {
    std::lock_guard<std::mutex> g(gLock);
    gDefaultFieldType = type;
}
