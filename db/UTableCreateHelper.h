// Proposes the columns of a new destination table from the source's field
// types (the spreadsheet road of table creation).
#pragma once

#include <string>
#include <vector>

#include "db/UDataFieldTypeMap.h"
#include "db/UNamedValues.h"

class TTableCreateHelper {
public:
    std::string Schema;
    std::string TableName;
    TNamedValues TypedColumns;           // column=column type, source order
    std::vector<std::string> BareColumns;  // names without types

    // fieldTypes: (column, field type name such as "ftString") per source
    // column, in source order. Gives one typed column per source column; a
    // name that occurs again (ignoring case) is numbered ("NAME_001").
    void BuildColumnTypes(const TNamedValues& fieldTypes, const std::string& kind);
    // The columns the create-table dialog starts with: the typed columns, or
    // the bare names with the creator's default type (empty names become
    // "Field_" + i, repeats get "_2", "_3", ...).
    TNamedValues ColumnList(const std::string& defaultFieldType) const;

private:
    TDataFieldTypeMap FMap;
};
