// Table, load type, update key and SQL-file output of a table destination.
#pragma once

#include <string>

#include "engine/UDataConvertModel.h"

class TDestTableOptions : public TDataConvertModel {
    SL2_CLASS(TDestTableOptions)
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    // Table, load type, update key, SQL file and encoding (not the schema).
    bool Equals(const TDataConvertModel& other) const override;

    std::string Schema; // the schema part's value, set by the owner
    std::string DestTable;
    // A new part appends: a session without a load type never turns into a
    // Replace that empties the table.
    std::string LoadType = "Append";
    std::string UpdateKey;
    std::string SaveToSqlFile;
    std::string SqlToSqlEncoding;
};
