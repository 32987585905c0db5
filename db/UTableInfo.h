// The description of one table that the dictionary fills and the create-table
// dialog and the table creator read.
#pragma once

#include <string>
#include <vector>

#include "db/UNamedValues.h"

class TTableInfo {
public:
    TTableInfo() = default;
    TTableInfo(std::string schema, std::string table) : Schema(std::move(schema)), Table(std::move(table)) {}

    std::string Schema;
    std::string Table;
    std::vector<std::string> FieldNames;  // column order
    TNamedValues Types;                 // name=type text
    TNamedValues NotNulls;              // name=flag
    TNamedValues PrimaryKeys;           // name=flag
    TNamedValues AutoIncrements;        // name=flag
    TNamedValues Defaults;              // name=default text
    TNamedValues IndexColumns;          // index name=columns joined with ","
    TNamedValues IndexKinds;            // index name="UNIQUE" or "NON_UNIQUE"

    // Flags are written "-1" (true) or "0" (false); missing or unparsable is false.
    static std::string FlagText(bool flag) { return flag ? "-1" : "0"; }
    static bool ReadFlag(const TNamedValues& list, const std::string& name);
    bool IsNotNull(const std::string& name) const { return ReadFlag(NotNulls, name); }
    bool IsPrimaryKey(const std::string& name) const { return ReadFlag(PrimaryKeys, name); }
    bool IsAutoIncrement(const std::string& name) const { return ReadFlag(AutoIncrements, name); }
};
