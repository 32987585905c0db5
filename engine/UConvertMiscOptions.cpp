/*
 * Stores the rejected-row limit and log file name in one ini section; saving and loading must keep
 * using the same two keys.
 */
#include "engine/UConvertMiscOptions.h"

#include "core/ULog.h"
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
    // 0 or less allows any number of rejected rows (stored sessions carry -1);
    // a value that is no whole number refuses the session.
    ErrorsToAllow = ini.ReadCheckedInteger(section, "ErrorsToAllow", 50);
    // Only a negative count is noted: -1 is logged and kept as -1, while 0 passes without a note.
    if (ErrorsToAllow < 0)
        LogRunNote(LOG_INFO, ini.ValueText(section, "ErrorsToAllow", ini.ReadString(section, "ErrorsToAllow", "")) +
                                 " is below 0: any number of rejected rows is allowed.");
    LogFile = ini.ReadString(section, "LogFile", "");
}

// A part of another kind makes the cast null and so compares unequal; log names are compared as
// exact text, so two spellings of one path differ.
bool TConvertMiscOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TConvertMiscOptions*>(&other);
    return o && ErrorsToAllow == o->ErrorsToAllow && LogFile == o->LogFile;
}
