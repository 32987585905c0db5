// The import settings of "config.ini" in the per-user application folder:
// [DBImport] DefaultFieldType, the type given to new table columns without one.
#pragma once

#include <string>

class TDBImportSettings {
public:
    // Reads the key when the file exists (empty when missing). Run once at start-up.
    static void Load();
    // Writes the key, creating the file.
    static void Save();
    static std::string GetDefaultFieldType();
    static void SetDefaultFieldType(const std::string& type);
    static std::string ConfigFileName();
};
