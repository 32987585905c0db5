// The table of a database-table source.
#pragma once

#include <string>

#include "engine/UDataConvertModel.h"

class TSourceTableOptions : public TDataConvertModel {
    SL2_CLASS(TSourceTableOptions)
    std::string Table;
    std::string Schema;     // copied from the schema part
    bool ShowViews = false; // copied from the schema part

    // "SourceTable" (read falls back to the legacy "Table").
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
};
