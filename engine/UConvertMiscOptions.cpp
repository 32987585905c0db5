#include "engine/UConvertMiscOptions.h"

#include "core/UMyIniFile.h"

#include <cstdint>

void TConvertMiscOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteInteger(section, "ErrorsToAllow", ErrorsToAllow);
    ini.WriteString(section, "LogFile", LogFile);
    ini.UpdateFile();
}

void TConvertMiscOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ErrorsToAllow = ini.ReadCheckedInteger(section, "ErrorsToAllow", 50, 0, INT32_MAX,
                                           "a number of rejected rows, 0 or more (0: no limit)");
    LogFile = ini.ReadString(section, "LogFile", "");
}

bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
    return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile;
}
