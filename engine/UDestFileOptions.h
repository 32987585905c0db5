// The output file of a file destination and its encoding.
#pragma once

#include "engine/UDataConvertModel.h"

#include <string>

// An empty "Encoding" comes from the older key "UseUnicode": 1 gives
// "Unicode", anything else "ANSI". Shared by the file and folder parts.
std::string ReadEncodingKey(const std::string& fileName, const std::string& section);

class TDestFileOptions : public TDataConvertModel {
    SL2_CLASS(TDestFileOptions)
    // "DestFile", "Encoding".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // An empty "DestFile" comes from the older key "DataFile".
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

    std::string DestFile; // may hold the date placeholders the writer fills
    std::string Encoding;
};
