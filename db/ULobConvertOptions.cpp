/*
 * Copies, stores and compares the two large-object export switches. Saving and loading use the
 * same two keys of one ini section, so a renamed key must change in both.
 */
#include "db/ULobConvertOptions.h"

#include "core/UMyIniFile.h"

void TLobConvertOptions::Assign(const TLobConvertOptions& other) {
    ExportClob = other.ExportClob;
    ExportBlob = other.ExportBlob;
}

void TLobConvertOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "ExportBlob", ExportBlob);
    ini.WriteBool(section, "ExportClob", ExportClob);
    ini.UpdateFile();
}

void TLobConvertOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // A section without these keys loads as both off, whatever the object held before.
    ExportBlob = ini.ReadBool(section, "ExportBlob", false);
    ExportClob = ini.ReadBool(section, "ExportClob", false);
}

bool TLobConvertOptions::Equals(const TDataConvertModel& other) const {
    // A model of another type gives null here and so is never equal.
    auto* o = dynamic_cast<const TLobConvertOptions*>(&other);
    return o && o->ExportClob == ExportClob && o->ExportBlob == ExportBlob;
}
