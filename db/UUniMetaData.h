// Catalog questions ("Tables", "Columns", "Indexes", "IndexColumns") answered
// through the ODBC catalog calls, as result sets whose column names the
// dictionary reads.
//
//   Tables:       TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE
//   Columns:      TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, POSITION,
//                 DATA_TYPE (the database's type name), DATA_LENGTH, DATA_PRECISION,
//                 DATA_SCALE, NULLABLE (1 or 0), DEFAULT_VALUE
//   Indexes:      TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG,
//                 INDEX_SCHEMA, INDEX_NAME, UNIQUE (1 or 0)
//   IndexColumns: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, INDEX_CATALOG,
//                 INDEX_SCHEMA, INDEX_NAME, COLUMN_NAME, COLUMN_POSITION, SORT_ORDER
//
// Restrictions: TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE (Tables),
// INDEX_NAME (Indexes, IndexColumns). A name in double quotes is used exactly
// (the quotes removed, "" undoubled); an unquoted name is folded to upper case
// as DB2 folds identifiers. The catalog is passed as given, or not at all when
// the driver has no catalogs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/UUniConnection.h"

class TUniMetaData {
public:
    explicit TUniMetaData(TUniConnection* connection = nullptr) : Connection(connection) {}

    TUniConnection* Connection;
    std::string MetaDataKind;
    std::map<std::string, std::string, TCaseInsensitiveLess> Restrictions;

    // Runs the catalog call and reads its rows; raises on a database error or
    // an unknown kind.
    void Open();
    void Close();

    bool Eof() const { return FRow >= FRows.size(); }
    void Next() { if (FRow < FRows.size()) ++FRow; }
    size_t RecordCount() const { return FRows.size(); }
    const std::vector<std::string>& FieldNames() const { return FNames; }
    // The current row's value of a column (empty for NULL); raises for an
    // unknown column name.
    std::string FieldAsString(std::string_view name) const;
    bool FieldIsNull(std::string_view name) const;

    // The name as the catalog stores it: quotes removed, or folded to upper case.
    static std::string CatalogName(std::string_view name);

private:
    int ColumnIndex(std::string_view name) const;
    std::vector<std::string> FNames;
    std::vector<std::vector<std::optional<std::string>>> FRows;
    size_t FRow = 0;
};
