/*
 * Answers catalog questions by running one ODBC catalog call on its own statement, reading the
 * whole result as text and keeping the wanted columns in memory. Open drops the previous answer,
 * turns the restrictions into call arguments, picks the call by MetaDataKind and copies the
 * driver's columns, found by position, into FRows. FNames and FRows must agree in order and width,
 * because a field read looks up the index in one and uses it in the other. After Open the cursor
 * FRow stands on the first row, and stepping on does not go back to the database.
 */
#include "db/UUniMetaData.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

using TRow = std::vector<std::optional<std::string>>;

// Reads every row of a catalog result as text.
std::vector<TRow> ReadAll(SQLHSTMT stmt) {
    // One entry per result column; an entry without a value stands for NULL, so NULL stays apart
    // from empty text.
    std::vector<TRow> rows;
    SQLSMALLINT cols = 0;
    SQLNumResultCols(stmt, &cols);
    std::vector<char16_t> wide;
    for (;;) {
        SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "Can not read the catalog");
        TRow row(static_cast<size_t>(cols));
        for (SQLSMALLINT c = 1; c <= cols; ++c) {
            wide.clear();
            bool isNull = false;
            char16_t buf[1024];
            // A value longer than the buffer comes in pieces, so the same column is asked for
            // again until the driver reports plain success.
            for (;;) {
                SQLLEN ind = 0;
                rc = SQLGetData(stmt, static_cast<SQLUSMALLINT>(c), SQL_C_WCHAR, buf, sizeof buf, &ind);
                if (rc == SQL_NO_DATA) break;
                OdbcCheck(rc, SQL_HANDLE_STMT, stmt, "Can not read the catalog");
                if (ind == SQL_NULL_DATA) { isNull = true; break; }
                size_t cap = sizeof buf / sizeof(char16_t) - 1;
                // The indicator gives the bytes still to come before this call, not the bytes
                // delivered. A value of 3000 units reports 6000, 3954 and 1908 bytes in turn, and
                // 1023, 1023 and 954 units are taken; the last buffer slot holds the terminator.
                size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / 2 > cap) ? cap : static_cast<size_t>(ind) / 2;
                wide.insert(wide.end(), buf, buf + got);
                if (rc == SQL_SUCCESS) break;
            }
            if (!isNull) row[static_cast<size_t>(c - 1)] = Utf16ToUtf8(wide.data(), wide.size());
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// In a pattern argument _ and % are wildcards, so MY_TAB would also match MYXTAB. With a backslash
// as the escape it becomes MY\_TAB, and an escape character within the name is escaped too.
// Without an escape string the name goes out unchanged and its wildcards stay active.
std::string EscapePattern(const std::string& s, const std::string& esc) {
    if (esc.empty()) return s;
    std::string out;
    for (char c : s) {
        if (c == '_' || c == '%' || esc.find(c) != std::string::npos) out += esc;
        out += c;
    }
    return out;
}

// A text argument as the ODBC calls take it: pointer and length. It starts as NULL, which sets no
// restriction, so filling Text has no effect until Null is cleared. The pointer leads into Text,
// so the object must outlive the call.
struct TArg {
    std::string Text;
    bool Null = true;
    SQLCHAR* Ptr() { return Null ? nullptr : reinterpret_cast<SQLCHAR*>(Text.data()); }
    SQLSMALLINT Len() const { return Null ? 0 : static_cast<SQLSMALLINT>(Text.size()); }
};

// Expects lower case and compares the whole name: "decimal" matches, "decimal(10,2)" does not.
// Open uses the answer to choose between length and precision.
bool IsNumericTypeName(std::string lower) {
    static const char* names[] = {"decimal", "numeric", "decfloat", "number", "money"};
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return lower == n; });
}

}  // namespace

std::string TUniMetaData::CatalogName(std::string_view name) {
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < name.size(); ++i) {
            out += name[i];
            // A doubled quote yields one: "a""b" gives a"b. The bound i + 2 keeps the closing
            // quote from being taken as the second half of a pair.
            if (name[i] == '"' && i + 2 < name.size() && name[i + 1] == '"') ++i;
        }
        return out;
    }
    return UpperCase(name);
}

// The kind and the restrictions stay, so Open can be called again with them.
void TUniMetaData::Close() {
    FNames.clear();
    FRows.clear();
    FRow = 0;
}

// Two names are equal when neither sorts before the other, which makes the search ignore case. The
// result is -1 when there is no such column.
int TUniMetaData::ColumnIndex(std::string_view name) const {
    TCaseInsensitiveLess less;
    for (size_t i = 0; i < FNames.size(); ++i)
        if (!less(FNames[i], name) && !less(name, FNames[i])) return static_cast<int>(i);
    return -1;
}

// The column name is checked before the position, so an unknown name raises even when there are no
// rows. Past the last row the result is empty, the same as for NULL; FieldIsNull tells NULL from
// empty text.
std::string TUniMetaData::FieldAsString(std::string_view name) const {
    int i = ColumnIndex(name);
    if (i < 0) throw std::runtime_error("Metadata " + MetaDataKind + " has no column " + std::string(name));
    if (Eof()) return {};
    const auto& v = FRows[FRow][static_cast<size_t>(i)];
    return v ? *v : std::string();
}

bool TUniMetaData::FieldIsNull(std::string_view name) const {
    int i = ColumnIndex(name);
    if (i < 0) throw std::runtime_error("Metadata " + MetaDataKind + " has no column " + std::string(name));
    return Eof() || !FRows[FRow][static_cast<size_t>(i)].has_value();
}

void TUniMetaData::Open() {
    // Cleared before anything can fail, so an Open that raises does not leave the rows of an
    // earlier question behind.
    Close();
    if (!Connection) throw std::runtime_error("Metadata " + MetaDataKind + ": no connection");
    Connection->CheckConnected("Metadata " + MetaDataKind);
    auto restriction = [&](const char* key) -> std::string {
        auto it = Restrictions.find(key);
        return it == Restrictions.end() ? std::string() : it->second;
    };
    TArg catalog;
    if (Connection->SupportsCatalogs() && !restriction("TABLE_CATALOG").empty()) {
        catalog.Text = restriction("TABLE_CATALOG");
        catalog.Null = false;
    }
    const std::string schemaName = CatalogName(restriction("TABLE_SCHEMA"));
    const std::string tableName = CatalogName(restriction("TABLE_NAME"));
    const std::string indexName = CatalogName(restriction("INDEX_NAME"));
    const std::string esc = Connection->SearchPatternEscape();

    TOdbcStmt stmt = TOdbcStmt::Create(Connection->Handle());
    SQLHSTMT h = stmt.Get();
    const std::string what = "Can not read metadata " + MetaDataKind + " of " +
                             (schemaName.empty() ? "" : schemaName + ".") + tableName;
    // The order matters: the diagnostics belong to the statement handle and must be read before it
    // is released, and the statement is gone before NoteFailure, which may close a lost
    // connection.
    auto check = [&](SQLRETURN rc) {
        if (OdbcSucceeded(rc)) return;
        std::string state;
        std::string diag = OdbcDiagnostics(SQL_HANDLE_STMT, h, &state);
        stmt.Reset();
        Connection->NoteFailure(state);
        throw std::runtime_error(what + "\r\n" + diag);
    };
    TCaseInsensitiveLess less;
    auto is = [&](const char* k) { return !less(MetaDataKind, k) && !less(k, MetaDataKind); };

    if (is("Tables") || is("Columns")) {
        TArg schema, table;
        // Without a schema restriction the argument stays NULL and does not narrow the search; the
        // table pattern is given in both cases, with % matching any name.
        if (!schemaName.empty()) { schema.Text = EscapePattern(schemaName, esc); schema.Null = false; }
        table.Text = tableName.empty() ? "%" : EscapePattern(tableName, esc);
        table.Null = false;
        if (is("Tables")) {
            TArg type;
            type.Text = restriction("TABLE_TYPE");
            type.Null = type.Text.empty();
            check(SQLTables(h, catalog.Ptr(), catalog.Len(), schema.Ptr(), schema.Len(), table.Ptr(), table.Len(),
                            type.Ptr(), type.Len()));
            std::vector<TRow> rows = ReadAll(h);
            FNames = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "TABLE_TYPE"};
            for (auto& r : rows) {
                r.resize(std::max<size_t>(r.size(), 4));
                FRows.push_back({r[0], r[1], r[2], r[3]});
            }
        } else {
            TArg column;
            column.Text = "%";
            column.Null = false;
            check(SQLColumns(h, catalog.Ptr(), catalog.Len(), schema.Ptr(), schema.Len(), table.Ptr(), table.Len(),
                             column.Ptr(), column.Len()));
            std::vector<TRow> rows = ReadAll(h);
            FNames = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "COLUMN_NAME", "POSITION", "DATA_TYPE",
                      "DATA_LENGTH", "DATA_PRECISION", "DATA_SCALE", "NULLABLE", "DEFAULT_VALUE"};
            for (auto& r : rows) {
                // Short rows are padded so that the fixed positions below exist. They count from 0
                // in the SQLColumns result: 5 is the type name, 6 the column size, 8 the decimal
                // digits, 10 the nullable code, 12 the default and 16 the ordinal position.
                r.resize(std::max<size_t>(r.size(), 18));
                std::string typeName = r[5].value_or("");
                bool numeric = IsNumericTypeName(LowerCase(typeName));
                TRow out(FNames.size());
                out[0] = r[0]; out[1] = r[1]; out[2] = r[2]; out[3] = r[3];
                out[4] = r[16];
                out[5] = typeName;
                // DECIMAL(10,2) is stored as precision 10 and scale 2 with a NULL length;
                // VARCHAR(40) as length 40 with a NULL precision and scale.
                if (numeric) { out[7] = r[6]; out[8] = r[8]; }
                else out[6] = r[6];
                // A timestamp's or time's digits of a second (DB2's TIMESTAMP(p)).
                if (LowerCase(typeName) == "timestamp" || LowerCase(typeName) == "time") out[8] = r[8];
                // Code 1 alone counts as nullable; the ODBC code 2 for "unknown" and a NULL both
                // give 0.
                out[9] = std::string(r[10].value_or("0") == "1" ? "1" : "0");
                out[10] = r[12];
                FRows.push_back(std::move(out));
            }
        }
    } else if (is("Indexes") || is("IndexColumns")) {
        TArg schema, table;
        // Not escaped as above, because SQLStatistics takes these names as plain values and not as
        // patterns.
        if (!schemaName.empty()) { schema.Text = schemaName; schema.Null = false; }
        table.Text = tableName;
        table.Null = false;
        check(SQLStatistics(h, catalog.Ptr(), catalog.Len(), schema.Ptr(), schema.Len(), table.Ptr(), table.Len(),
                            SQL_INDEX_ALL, SQL_QUICK));
        std::vector<TRow> rows = ReadAll(h);
        const bool indexes = is("Indexes");
        if (indexes) FNames = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_CATALOG", "INDEX_SCHEMA",
                               "INDEX_NAME", "UNIQUE"};
        else FNames = {"TABLE_CATALOG", "TABLE_SCHEMA", "TABLE_NAME", "INDEX_CATALOG", "INDEX_SCHEMA",
                       "INDEX_NAME", "COLUMN_NAME", "COLUMN_POSITION", "SORT_ORDER"};
        // SQLStatistics returns a row for each column of an index. For "Indexes" the first row of
        // each name is kept, so an index on three columns is listed once.
        std::vector<std::string> seen;
        for (auto& r : rows) {
            r.resize(std::max<size_t>(r.size(), 10));
            if (r[6].value_or("0") == "0" || !r[5]) continue;  // table statistics row
            const std::string& name = *r[5];
            // The call has no argument for an index name, so the restriction is applied here, and
            // case counts.
            if (!indexName.empty() && name != indexName) continue;
            std::optional<std::string> qualifier = r[4] ? r[4] : r[1];
            if (indexes) {
                if (std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
                seen.push_back(name);
                // The driver reports "non-unique", so the flag is turned round: 0 becomes UNIQUE
                // 1, while 1 or NULL becomes 0.
                FRows.push_back({r[0], r[1], r[2], r[0], qualifier, r[5],
                                 std::string(r[3].value_or("1") == "0" ? "1" : "0")});
            } else {
                // A missing sort order counts as ascending.
                std::string order = r[9].value_or("") == "D" ? "DESC" : "ASC";
                FRows.push_back({r[0], r[1], r[2], r[0], qualifier, r[5], r[8], r[7], order});
            }
        }
    } else {
        throw std::runtime_error("Unknown metadata kind: " + MetaDataKind);
    }
    FRow = 0;
}
