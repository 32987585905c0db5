// The new-table action of the destination page: proposes the new table's
// columns from the session's source and lets the user create it.
#pragma once

#include <memory>
#include <string>

#include "db/UCreateTableCommand.h"
#include "db/UTableCreateHelper.h"

class TDBObjectFactory;
class TSourceOptions;
class TTableCreator;
class TSqlExecutor;

class TDestTableCreator {
public:
    // destFactory: the destination database side (its kind, dictionary and
    // executor). dialog: as for TCreateTableCommand.
    explicit TDestTableCreator(TDBObjectFactory& destFactory, std::unique_ptr<TCreateTableDialog> dialog = nullptr);
    ~TDestTableCreator();

    void SetDestSchema(const std::string& schema) { FDestSchema = schema; }
    const std::string& GetDestSchema() const { return FDestSchema; }
    void SetSourceOptions(TSourceOptions* source) { FSource = source; }
    // True when the dialog created the table.
    bool CreateTable();
    std::string GetTableName() const { return FCommand.GetTableName(); }

    const std::string& GetDestKind() const { return FDestKind; }
    TTableCreateHelper& Helper() { return FHelper; }
    TCreateTableCommand& Command() { return FCommand; }
    TTableCreator& TableCreator() const { return *FCreator; }

private:
    std::string FDestKind;
    std::string FDestSchema;
    TSourceOptions* FSource = nullptr;
    TCreateTableCommand FCommand;
    TSqlExecutor* FExecutor = nullptr;
    std::unique_ptr<TTableCreator> FCreator;
    TTableCreateHelper FHelper;
};
