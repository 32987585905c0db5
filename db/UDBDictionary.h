// Catalog questions about one connected database: schemas, tables, views, the
// current schema, columns with types, nullability and defaults, indexes and
// unique keys, and the plain select/count/drop statements of a table.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/UNamedValues.h"
#include "db/UTableInfo.h"
#include "engine/URttiUtil.h"

class TUniConnection;
class TDBHelper;

class TDBDictionary : public TObject {
    SL2_CLASS(TDBDictionary)
    TDBDictionary();
    ~TDBDictionary() override;

    // Index kinds (metadata "Indexes") and index columns ("IndexColumns").
    virtual void FillIndexes(const std::string& schema, const std::string& table, TTableInfo& info);
    // Primary-key and generated flags; nothing here.
    virtual void GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info) {}
    virtual std::string NormalizeName(const std::string& name) const { return name; }
    virtual std::string GetConnectionText() = 0;
    virtual std::vector<std::string> GetSchemas() = 0;
    virtual std::string GetCurrentSchema() = 0;
    virtual std::vector<std::string> GetTables(const std::string& schema) = 0;
    virtual std::vector<std::string> GetViews(const std::string& schema) = 0;
    // name=type text ("varchar(40)", "decimal(10,2)", "integer"); with
    // `notNull`, also the columns the same catalog rows say take no NULL.
    virtual TNamedValues GetDBFieldTypes(const std::string& schema, const std::string& table,
                                         std::vector<std::string>* notNull = nullptr);
    // The NOT NULL columns an insert must give a value: no default and not
    // generated, so a row that leaves one out is refused. Empty where the
    // catalog does not say (nothing is then checked).
    virtual std::vector<std::string> GetValueNeededColumns(const std::string& schema, const std::string& table);
    virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& schema, const std::string& table);
    // Columns of the single-column unique indexes, index order.
    virtual std::vector<std::string> GetUniqueKeys(const std::string& schema, const std::string& table);
    virtual std::string GetDropTableSql(const std::string& schema, const std::string& table);

    // Keeps the connection (not owned) and makes the helper of its provider.
    void SetConnection(TUniConnection* connection);
    TUniConnection* GetConnection() const { return FConnection; }
    TDBHelper& Helper() const;
    std::string GetProviderName() const;
    bool SupportsSchemas() const;
    std::string GetDatabaseName() const;
    std::string GetSelectAllSql(const std::string& schema, const std::string& table) const;
    std::string GetCountSql(const std::string& schema, const std::string& table) const;
    std::string GetQualifiedName(const std::string& schema, const std::string& table) const;
    // The table's column names from an empty select; empty on any error.
    std::vector<std::string> GetFieldNames(const std::string& schema, const std::string& table);
    bool CanQueryRecordCount(const std::string& sql) const;

    // What the user last chose in the schema and table lists (object tree and
    // pages share them through the dictionary).
    std::string ChosenSchema;
    std::string ChosenTable;

protected:
    void FillColumns(const std::string& schema, const std::string& table, TTableInfo& info);
    TUniConnection* FConnection = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
};
