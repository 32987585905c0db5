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
    TLogger* log = TLog::GetGlobalLogger();
    // Stored sessions carry whatever their writers put there: "part" in any case
    // is a window, any other type every row; counts that are no integers take
    // their defaults. The log says how an odd value was taken.
    LoadRowsType = ini.ReadString(section, "LoadRowsType", "");
    std::string unread;
    LoadRows = ini.ReadIntegerOr(section, "LoadRows", 0, unread);
    if (!unread.empty())
        log->Warn(ini.ValueText(section, "LoadRows", unread) + " is not an integer; 0 is used" +
                  (IsPartialLoad() ? ": no row is imported." : "."));
    else if (IsPartialLoad() && LoadRows < 0)
        log->Warn(ini.ValueText(section, "LoadRows", ini.ReadString(section, "LoadRows", "")) +
                  " is below 0: with LoadRowsType Part no row is imported.");
    else if (IsPartialLoad() && LoadRows == 0)
        log->Info("LoadRowsType Part with LoadRows 0: no row is imported.");
    // A negative number of rows to skip has no meaning: refused.
    SkipRows = ini.ReadIntegerOr(section, "SkipRows", 0, unread);
    if (!unread.empty())
        log->Warn(ini.ValueText(section, "SkipRows", unread) + " is not an integer; 0 is used: no row is skipped.");
    else if (SkipRows < 0)
        ini.ValueError(section, "SkipRows", ini.ReadString(section, "SkipRows", ""), "a row count, 0 or more");
    if (!LoadRowsType.empty() && !SameText(LoadRowsType, "All") && !IsPartialLoad())
        log->Warn(ini.ValueText(section, "LoadRowsType", LoadRowsType) +
                  " is neither All nor Part: every row is imported.");
}

bool TConvertRowsSelectOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertRowsSelectOptions*>(&other);
    return o && LoadRowsType == o->LoadRowsType && LoadRows == o->LoadRows && SkipRows == o->SkipRows;
}

bool TConvertRowsSelectOptions::IsPartialLoad() const { return strcasecmp(LoadRowsType.c_str(), "part") == 0; }
