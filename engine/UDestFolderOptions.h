// The output folder of a set of file destinations and its encoding.
#pragma once

#include "engine/UDataConvertModel.h"

#include <string>

class TDestFolderOptions : public TDataConvertModel {
    SL2_CLASS(TDestFolderOptions)
    // DestFolder starts as the user's Documents folder + "/export_tables".
    TDestFolderOptions();
    // "DestFolder", "Encoding".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // An empty "DestFolder" comes from the older key "DataFolder"; an empty
    // "Encoding" from "UseUnicode".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

    std::string DestFolder;
    std::string Encoding;
};
