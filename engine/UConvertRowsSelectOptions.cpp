#include "engine/UConvertRowsSelectOptions.h"

#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"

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
    // Stored sessions carry whatever their writers put there: "part" in any case
    // is a window, any other type every row. A count that is no whole number
    // ("1 000") refuses the session: no guess at the rows meant. The log says
    // how an odd count was taken.
    LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
    LoadRows = ini.ReadCheckedInteger(section, "LoadRows", 0);
    if (IsPartialLoad() && LoadRows < 0)
        LogRunNote(LOG_WARN, ini.ValueText(section, "LoadRows", ini.ReadString(section, "LoadRows", "")) +
                  " is below 0: with LoadRowsType Part no row is imported.");
    else if (IsPartialLoad() && LoadRows == 0)
        LogRunNote(LOG_INFO, "LoadRowsType Part with LoadRows 0: no row is imported.");
    // A negative number of rows to skip has no meaning: refused.
    SkipRows = ini.ReadCheckedInteger(section, "SkipRows", 0, 0, INT32_MAX, "a row count from 0 to 2147483647");
    if (!LoadRowsType.empty() && !SameText(LoadRowsType, "All") && !IsPartialLoad())
        LogRunNote(LOG_WARN, ini.ValueText(section, "LoadRowsType", LoadRowsType) +
                  " is neither All nor Part: every row is imported.");
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
    return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

bool TConvertRowsSelectOptions::IsPartialLoad() const { return strcasecmp(LoadRowsType.c_str(), "part") == 0; }
