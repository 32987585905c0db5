// A database table as the source of a conversion: schema and table parts and
// a database reader over the selected columns.
#pragma once

#include <memory>
#include <string>

#include "db/USourceSchemaOptions.h"
#include "db/USourceTableOptions.h"
#include "engine/USourceOptions.h"

class TDBObjectFactory;
class TDBHelper;

class TTableSourceOptions : public TSourceOptions {
    SL2_CLASS(TTableSourceOptions)
    TTableSourceOptions();
    explicit TTableSourceOptions(TDBObjectFactory* sourceFactory);
    ~TTableSourceOptions() override;

    TSourceSchemaOptions SchemaPart;
    TSourceTableOptions TablePart;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The base, the schema and the table part; then "SelectedFields" (legacy
    // "UnloadFields") for the section "Unload" while nothing is selected.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    std::string GetDescription() const override;

    void CreateTableStruct() override;
    TDataReader* GetDataReader() override { return Reader.get(); }
    void CreateDataReader() override;
    void ConfigDataReader() override;
    void PrepareDataReader() override;
    void FillTableStruct() override;
    // "DB: " + connection text + ", Table: " + [schema + "."] + table.
    std::string GetSourcePath() const override;
    std::string GetItemName() const override;
    void SetSourceName(const std::string& name) override;
    void SetParam(const std::string& key, const std::string& value) override;
    void GetParam(const std::string& key, std::string& result) const override;
    // "select " + quoted selected columns + " from " + quoted schema.table.
    std::string BuildSelectSql() const;
    // The source database side the part reads from (null when none was given).
    TDBObjectFactory* SourceFactory() const { return FFactory; }

private:
    TDBObjectFactory* FFactory = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
};
