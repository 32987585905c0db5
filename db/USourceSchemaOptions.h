// The schema of a database-table source and the tables it lists.
#pragma once

#include <string>
#include <vector>

#include "engine/UDataConvertModel.h"

class TDBObjectFactory;

class TSourceSchemaOptions : public TDataConvertModel {
    SL2_CLASS(TSourceSchemaOptions)
    TSourceSchemaOptions() = default;
    // Takes the dictionary's chosen schema, else its current schema, and
    // lists the tables.
    explicit TSourceSchemaOptions(TDBObjectFactory* sourceFactory);

    std::string Schema;
    bool ShowViews = false;
    std::vector<std::string> Tables;

    void SetSourceFactory(TDBObjectFactory* factory) { FFactory = factory; }
    // Tables of the schema, and its views when ShowViews is set.
    void LoadTables();
    // "SourceSchema" and "ShowViews".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Reads both (the legacy "Schema" when "SourceSchema" is empty), then LoadTables.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

private:
    TDBObjectFactory* FFactory = nullptr;
};
