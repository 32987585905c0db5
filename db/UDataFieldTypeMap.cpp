/*
 * Turns a data-layer field type name into the column type text of one database kind. The
 * constructor spreads a constant table into eight name lists, one per kind; SetDBKind picks a list
 * and GetDBTypeName looks the name up in it. Until a known kind has been set, a lookup gives an
 * empty text.
 */
#include "db/UDataFieldTypeMap.h"

#include "core/UStringUtil.h"

#include <cctype>

#include "db/UDBImportSettings.h"
#include "db/UDBUtil.h"

// The position of a kind here is also its column in kRows, its list in FTables and its value in
// FCurrent. A kind moved or added must move or be added in all of them, and the loops run to a
// fixed 8.
const char* const TDataFieldTypeMap::kKinds[8] = {"access", "mssql", "oracle", "mysql",
                                                  "db2",    "postgres", "sqlite", "dbf"};

namespace {

// One row per field type name, one column per kind (kKinds order); "" = none.
// DB2 maps date-times to timestamp (a date would drop the time of day) and
// long text to clob (text is no binary large object).
struct TRow { const char* Name; const char* Types[8]; };
const TRow kRows[] = {
    {"integer", {"integer", "int", "number", "bigint", "integer", "integer", "integer", "integer"}},
    {"largeint", {"number", "bigint", "number", "bigint", "bigint", "bigint", "bigint", "numeric"}},
    {"bytes", {"longbinary", "binary", "blob", "binary", "graphic(127)", "bit(127)", "string", "varchar(254)"}},
    {"boolean", {"yesno", "bit", "number(1)", "boolean", "smallint", "boolean", "boolean", "logical"}},
    {"string", {"text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)", "varchar(255)",
                "varchar(255)", "varchar(254)"}},
    {"datetime", {"datetime", "datetime", "date", "datetime", "timestamp", "timestamp", "datetime", "datetime"}},
    {"date", {"date", "datetime", "date", "date", "date", "date", "date", "date"}},
    {"time", {"time", "datetime", "date", "time", "time", "time", "time", "datetime"}},
    {"timestamp", {"timestamp", "datetime", "timestamp", "timestamp", "timestamp", "timestamp", "timestamp",
                   "datetime"}},
    {"float", {"number", "float", "number", "float", "double", "numeric", "double", "float"}},
    {"blob", {"longbinary", "varbinary(MAX)", "blob", "longblob", "blob", "bytea", "blob", "blob"}},
    {"widestring", {"text(255)", "nvarchar(255)", "nvarchar2(255)", "varchar(255)", "vargraphic(255)",
                    "varchar(255)", "vargraphic(255)", "varchar(254)"}},
    {"memo", {"memo", "varchar(MAX)", "clob", "longtext", "clob", "text", "text", "memo"}},
    {"unknown", {"text(255)", "varchar(255)", "varchar2(255)", "varchar(255)", "varchar(255)", "varchar(255)",
                 "varchar(255)", "varchar(254)"}},
    {"guid", {"", "uniqueidentifier", "", "", "", "", "", ""}},
};

}  // namespace

TDataFieldTypeMap::TDataFieldTypeMap() {
    // Empty cells are left out, so "guid" gets an entry for mssql alone and takes the type of
    // "unknown" elsewhere.
    for (const TRow& r : kRows)
        for (int k = 0; k < 8; ++k)
            if (*r.Types[k]) FTables[k].Add(r.Name, r.Types[k]);
}

void TDataFieldTypeMap::SetDBKind(const std::string& kind) {
    // Kept as the caller wrote it; only the key compared below is normalised.
    FKind = kind;
    const std::string key = LowerCase(NormalizeProviderName(kind));
    for (int k = 0; k < 8; ++k)
        if (key == kKinds[k]) FCurrent = k;
}

std::string TDataFieldTypeMap::GetDBTypeName(const std::string& fieldTypeName) const {
    if (FCurrent < 0) return {};
    std::string name = LowerCase(fieldTypeName);
    // Works on the lower-cased name: "ftWideString" is "ftwidestring" by now and becomes
    // "widestring". No name in kRows contains "ft", so a name given without the prefix passes
    // unchanged.
    for (size_t p; (p = name.find("ft")) != std::string::npos;) name.erase(p, 2);
    if (name == "string") {
        // The configured type replaces only "string", for whichever kind is selected; "widestring"
        // and "unknown" keep their table types.
        const std::string configured = TDBImportSettings::GetDefaultFieldType();
        if (!configured.empty()) return configured;
    }
    // With oracle selected, "ftMemo" gives "clob", while "ftGuid" has no entry and gives
    // "varchar2(255)".
    std::string v = FTables[FCurrent].Value(name);
    return v.empty() ? FTables[FCurrent].Value("unknown") : v;
}
