#include "engine/UConvertRowsSelectOptions.h"

#include "core/UMyIniFile.h"

#include <cstdint>
#include <strings.h>

void TConvertRowsSelectOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "LoadRowsType", LoadRowsType);
    ini.WriteInteger(section, "LoadRows", LoadRows);
    ini.WriteInteger(section, "SkipRows", SkipRows);
    ini.UpdateFile();
}

void TConvertRowsSelectOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    LoadRowsType = ini.ReadCheckedChoice(section, "LoadRowsType", {"All", "Part"},
                                         "empty or All (every row), Part (SkipRows and LoadRows apply)");
    LoadRows = ini.ReadCheckedInteger(section, "LoadRows", 0, 0, INT32_MAX, "a row count, 0 or more");
    SkipRows = ini.ReadCheckedInteger(section, "SkipRows", 0, 0, INT32_MAX, "a row count, 0 or more");
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
    return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

bool TConvertRowsSelectOptions::IsPartialLoad() const { return strcasecmp(LoadRowsType.c_str(), "part") == 0; }
