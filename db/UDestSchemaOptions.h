// The schema of a table destination.
#pragma once

#include <string>

#include "engine/UDataConvertModel.h"

class TDestSchemaOptions : public TDataConvertModel {
    SL2_CLASS(TDestSchemaOptions)
    // Starts with the destination's current schema when one is known.
    TDestSchemaOptions();
    // Writes "DestSchema".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "DestSchema", falling back to the older key "Schema" when empty.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

    std::string Schema;
};
