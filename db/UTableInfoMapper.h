// Copies the structure of a database table into a table description for
// another database kind (the database-table road of table creation).
#pragma once

#include <memory>
#include <string>

#include "db/UDBFieldTypeMap.h"

class TTableInfo;
class TDBDictionary;

class TTableInfoMapper {
public:
    // Reads the source table through the source dictionary and converts
    // types, defaults and indexes for the destination kind.
    std::unique_ptr<TTableInfo> Map(TDBDictionary& sourceDictionary, const std::string& sourceKind,
                                    const std::string& sourceSchema, const std::string& destTable,
                                    const std::string& destSchema, const std::string& destKind,
                                    const std::string& sourceTable);
    // The steps of Map, for a description already read.
    void Convert(TTableInfo& info, const std::string& sourceKind, const std::string& destKind);

    static std::string SimplifyDefaultValue(const std::string& value);

private:
    void ConvertDefaultValuesBySourceDBType(TTableInfo& info);
    void FixTypesForDest(TTableInfo& info);
    void ConvertDefaultValuesByDestDBType(TTableInfo& info);
    void FixIndexesForDest(TTableInfo& info);
    bool KindsDiffer() const { return FSourceKey != FDestKey; }

    std::string FSourceKind, FDestKind, FSourceKey, FDestKey;
    TDBFieldTypeMap FMap;
};
