// The destination part of a session whose destination is a table: schema,
// table, load type, update key, field map, and the writer of a run (the
// database writer, or the SQL file writer when a SQL file is named).
#pragma once

#include <memory>
#include <string>

#include "engine/UDestOptions.h"

class TDestSchemaOptions;
class TDestTableOptions;
class TDBTableStruct;
class TDBObjectFactory;
class TDBWriter;
class TSqlWriter;
class TTableDateFormatMatcher;

class TTableDestOptions : public TDestOptions {
    SL2_CLASS(TTableDestOptions)
    TTableDestOptions();
    ~TTableDestOptions() override;

    // Schema part, table part, then "DestFields". A field name or NULLIF text
    // holding "|" or "*" is refused before anything is written: the stored
    // field list could not be read back.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // Schema part, table part, then "DestFields" (or the older "Fields").
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    // Fills the table structure from the part and the live table.
    void AfterLoad() override;
    std::string GetDescription() const override;
    void CreateParts() override;
    void FreeParts() override;
    void PrepareDataWriter() override;
    bool IsItemToConvert() override;
    std::string GetDestDescription() const override;
    std::string GetItemName() const override;
    // SaveToSqlFile.
    std::string GetOutputFile() const override;
    // The SQL file's (TSqlWriter::AddRunOutputs).
    void AddRunOutputs(std::vector<TRunOutput>& outputs) const override;
    void FillDefaultFields() override;

    std::string GetSchema() const;
    std::string GetDestTable() const;
    std::string GetLoadType() const override;
    std::string GetUpdateKey() const;
    TDBTableStruct& GetTableStruct() const { return *TableStruct; }
    // The session file and section the part was last loaded from.
    const std::string& SessionFile() const { return FSessionFile; }
    TDestSchemaOptions& GetSchemaOptions() const { return *SchemaOptions; }
    TDestTableOptions& GetTableOptions() const { return *TableOptions; }

    // Before anything touches the table: the session names a table, and its
    // field map fits the table's columns as the dictionary reported them (no
    // unknown or repeated field, no more fields than columns, an Update or
    // Upsert key among the mapped fields). Raises naming the session, the
    // field and the table's columns.
    void CheckFieldMap() const;

    // Reads one "DestFields" text into the field map (entries before a
    // malformed one stay added).
    void ParseFields(const std::string& text);
    // The "DestFields" text of the field map.
    std::string FieldsText() const;

    // The destination side of the application; the start-up sets it once it
    // has made the destination's database object factory.
    static void SetDestinationFactory(TDBObjectFactory* factory);
    static TDBObjectFactory* GetDestinationFactory();
    // The destination's current schema; empty when it cannot be asked.
    static std::string CurrentSchema();

private:
    std::unique_ptr<TDestSchemaOptions> SchemaOptions;
    std::unique_ptr<TDestTableOptions> TableOptions;
    std::unique_ptr<TDBTableStruct> TableStruct;
    std::unique_ptr<TTableDateFormatMatcher> FMatcher;
    TDBWriter* DBWriter = nullptr; // held by Writer while it is the part's writer
    TSqlWriter* SqlWriter = nullptr;

private:
    std::string FSessionFile;
    std::string FSessionSection;
};
