/*
 * Stores a file destination's path and encoding in one section of an ini file and reads them back,
 * taking older keys where the current ones are empty. Saving writes the current keys alone.
 */
#include "engine/UDestFileOptions.h"

#include "core/UMyIniFile.h"

std::string ReadEncodingKey(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    std::string encoding = ini.ReadString(section, "Encoding", "");
    // With neither key present the false default gives "ANSI", so the result is never empty.
    if (encoding.empty()) encoding = ini.ReadBool(section, "UseUnicode", false) ? "Unicode" : "ANSI";
    return encoding;
}

void TDestFileOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestFile", DestFile);
    ini.WriteString(section, "Encoding", Encoding);
}

void TDestFileOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DestFile = ini.ReadString(section, "DestFile", "");
    if (DestFile.empty()) DestFile = ini.ReadString(section, "DataFile", "");
    Encoding = ReadEncodingKey(fileName, section);
}

bool TDestFileOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TDestFileOptions*>(&other);
    // A part of another type casts to null and compares unequal.
    return o && DestFile == o->DestFile && Encoding == o->Encoding;
}
