/*
 * Keeps the folder and encoding of a set of file destinations in an ini section, taking the
 * encoding through the same ReadEncodingKey as the single-file part.
 */
#include "engine/UDestFolderOptions.h"

#include "core/UMyIniFile.h"
#include "core/USystemUtil.h"
#include "engine/UDestFileOptions.h"

TDestFolderOptions::TDestFolderOptions() : DestFolder(GetDocumentsFolder() + "/export_tables") {}

void TDestFolderOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestFolder", DestFolder);
    ini.WriteString(section, "Encoding", Encoding);
}

void TDestFolderOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DestFolder = ini.ReadString(section, "DestFolder", "");
    // A load replaces the constructor's default folder even when both keys are empty; DestFolder
    // is then empty.
    if (DestFolder.empty()) DestFolder = ini.ReadString(section, "DataFolder", "");
    Encoding = ReadEncodingKey(fileName, section);
}

bool TDestFolderOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TDestFolderOptions*>(&other);
    return o && DestFolder == o->DestFolder && Encoding == o->Encoding;
}
