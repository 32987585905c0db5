// Field type names of the data layer (ftString, ftInteger, ...) to column
// type texts of one database kind.
#pragma once

#include <string>

#include "db/UNamedValues.h"

class TDataFieldTypeMap {
public:
    TDataFieldTypeMap();
    // Selects the table of the kind (normalised, lower-cased); an unknown kind
    // leaves the selection as it was.
    void SetDBKind(const std::string& kind);
    const std::string& GetDBKind() const { return FKind; }
    // The column type of a field type name ("ftString" -> "varchar(255)");
    // empty before a kind is selected. "string" gives the configured default
    // field type when there is one; a name without entry gives "unknown"'s.
    std::string GetDBTypeName(const std::string& fieldTypeName) const;

    static const char* const kKinds[8];

private:
    TNamedValues FTables[8];
    int FCurrent = -1;
    std::string FKind;
};
