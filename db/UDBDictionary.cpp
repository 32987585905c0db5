/*
 * Answers questions about a database's tables from driver metadata and short SQL texts. Setting
 * the connection also creates the helper for its provider, and the SQL builders go through that
 * helper, so the connection has to come first. Columns and indexes are read from metadata filtered
 * by normalized schema and table names. GetTableInfo gathers columns, indexes and constraints into
 * one object, while GetUniqueKeys uses the index part alone. The connection is borrowed and must
 * stay alive while it is set here.
 */
#include "db/UDBDictionary.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"
#include "db/UUniMetaData.h"
#include "db/UUniQuery.h"

namespace {
void Info(const std::string& text) { TLog::GetLogger("Global")->Info(text); }
}  // namespace

TDBDictionary::TDBDictionary() = default;
TDBDictionary::~TDBDictionary() = default;

void TDBDictionary::SetConnection(TUniConnection* connection) {
    FConnection = connection;
    // The helper always belongs to the current connection's provider. A null connection drops it,
    // and Helper() then throws instead of answering for the earlier provider.
    FHelper = connection ? TDBObjectFactory::NewDBHelper(connection->ProviderName) : nullptr;
}

TDBHelper& TDBDictionary::Helper() const {
    if (!FHelper) throw std::runtime_error("TDBDictionary: no connection has been set");
    return *FHelper;
}

std::string TDBDictionary::GetProviderName() const { return FConnection ? FConnection->ProviderName : std::string(); }

bool TDBDictionary::SupportsSchemas() const {
    // This is a list of exceptions: an unlisted provider counts as having schemas, and so does the
    // empty name given without a connection.
    const std::string p = LowerCase(GetProviderName());
    return !(p == "access" || p == "sqlite" || p == "dbf");
}

std::string TDBDictionary::GetDatabaseName() const { return FConnection ? FConnection->Database : std::string(); }

std::string TDBDictionary::GetQualifiedName(const std::string& schema, const std::string& table) const {
    return Helper().QualifiedName(schema, table);
}

std::string TDBDictionary::GetSelectAllSql(const std::string& schema, const std::string& table) const {
    return "select * from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetCountSql(const std::string& schema, const std::string& table) const {
    return "select count(1) from " + GetQualifiedName(schema, table);
}

std::string TDBDictionary::GetDropTableSql(const std::string& schema, const std::string& table) {
    return "drop table " + GetQualifiedName(schema, table);
}

bool TDBDictionary::CanQueryRecordCount(const std::string& sql) const {
    return Helper().CanUseQueryRecordCount(FConnection, sql);
}

std::vector<std::string> TDBDictionary::GetFieldNames(const std::string& schema, const std::string& table) {
    std::vector<std::string> names;
    // The condition is never true, so the server describes the columns without sending a row.
    const std::string sql = GetSelectAllSql(schema, table) + " where 1=0";
    try {
        TUniQuery q(FConnection);
        q.QueryRecordCount = false;
        q.UniDirectional = true;
        q.FetchRows = 1;
        // With parameter scanning off, a colon inside a table name stays plain text.
        q.ParamCheck = false;
        q.SetSQL(sql);
        q.Open();
        for (int i = 0; i < q.FieldCount(); ++i) names.push_back(q.Fields(i).FieldName);
    } catch (const std::exception&) {
        // A failure gives an empty list, never a partial one. The statement is logged below in
        // either case.
        names.clear();
    }
    Info("TDBDictionary.GetFieldNames: " + sql);
    return names;
}

TNamedValues TDBDictionary::GetDBFieldTypes(const std::string& schema, const std::string& table,
                                            std::vector<std::string>* notNull) {
    Info("TDBDictionary.GetDBFieldTypes: " + NormalizeName(schema) + "." + NormalizeName(table));
    TUniMetaData md(FConnection);
    md.MetaDataKind = "Columns";
    md.Restrictions["TABLE_SCHEMA"] = NormalizeName(schema);
    md.Restrictions["TABLE_NAME"] = NormalizeName(table);
    md.Open();
    TNamedValues out;
    // Cleared only after the metadata has opened, so if Open raises, the caller's list keeps what
    // it held.
    if (notNull) notNull->clear();
    for (; !md.Eof(); md.Next()) {
        const std::string name = md.FieldAsString("COLUMN_NAME");
        const std::string t = LowerCase(md.FieldAsString("DATA_TYPE"));
        // Only the text "0" marks a column as not null; an empty or different answer leaves it
        // nullable.
        if (notNull && md.FieldAsString("NULLABLE") == "0") notNull->push_back(name);
        std::string typeText = t;
        // Precision 18 and scale 2 give "decimal(18,2)", with no blank after the comma.
        if (t == "decimal" || t == "numeric")
            typeText = t + "(" + md.FieldAsString("DATA_PRECISION") + "," + md.FieldAsString("DATA_SCALE") + ")";
        else if (t == "decfloat" && md.FieldAsString("DATA_PRECISION") == "16")
            // DB2's DECFLOAT(16) keeps 16 digits and exponents to 384; one of
            // 34 digits is the type without a size.
            typeText = "decfloat(16)";
        else if (t == "varchar" || t == "nvarchar" || t == "char" || t == "nchar" || t == "vargraphic" ||
                 t == "varbinary" || t == "graphic" || t == "character" || t == "bpchar")
            typeText = t + "(" + md.FieldAsString("DATA_LENGTH") + ")";
        else if (t == "timestamp") {
            // TIMESTAMP(p) where it keeps other than the 6 digits of a second
            // DB2 keeps without a size.
            const std::string digits = md.FieldAsString("DATA_SCALE");
            // Only one or two decimal digits are accepted: "3" gives "timestamp(3)", while "6", an
            // empty text or "-1" leaves the plain type name.
            if (!digits.empty() && digits != "6" && digits.size() <= 2 &&
                digits.find_first_not_of("0123456789") == std::string::npos)
                typeText = t + "(" + digits + ")";
        } else if (t == "time") {
            // TIME(p): the digits of a second it keeps (DB2's TIME none),
            // which the tool cuts a text's fraction to, as a server would
            // round what it does not keep.
            const std::string digits = md.FieldAsString("DATA_SCALE");
            // Unlike for timestamp, no digit count is left out as the default: "0" gives "time(0)"
            // and "6" gives "time(6)".
            if (!digits.empty() && digits.size() <= 2 && digits.find_first_not_of("0123456789") == std::string::npos)
                typeText = t + "(" + digits + ")";
        }
        out.SetValue(name, typeText);
    }
    return out;
}

// Names no column, whatever the table.
std::vector<std::string> TDBDictionary::GetValueNeededColumns(const std::string& /*schema*/,
                                                             const std::string& /*table*/) {
    return {};
}

// The type texts are built by rules separate from those in GetDBFieldTypes, so a change to one
// does not reach the other. Here, for instance, timestamp, time and decfloat keep the name the
// driver gives, without a size.
void TDBDictionary::FillColumns(const std::string& schema, const std::string& table, TTableInfo& info) {
    TUniMetaData md(FConnection);
    md.MetaDataKind = "Columns";
    md.Restrictions["TABLE_SCHEMA"] = NormalizeName(schema);
    md.Restrictions["TABLE_NAME"] = NormalizeName(table);
    md.Open();
    for (; !md.Eof(); md.Next()) {
        const std::string name = md.FieldAsString("COLUMN_NAME");
        const std::string t = LowerCase(md.FieldAsString("DATA_TYPE"));
        std::string typeText = t;
        if (t == "decimal" || t == "numeric") {
            typeText = t + "(" + md.FieldAsString("DATA_PRECISION") + "," + md.FieldAsString("DATA_SCALE") + ")";
        } else if (t == "varchar" || t == "nvarchar" || t == "varchar2" || t == "nvarchar2" || t == "vargraphic" ||
                   t == "varbinary") {
            std::string len = md.FieldAsString("DATA_LENGTH");
            // A length of -1 stands for no fixed limit, so an nvarchar column then reads
            // "nvarchar(MAX)".
            typeText = t + "(" + (len == "-1" ? std::string("MAX") : len) + ")";
        } else if (t == "char" || t == "nchar") {
            typeText = t + "(" + md.FieldAsString("DATA_LENGTH") + ")";
        }
        // The name list and the three value lists are filled together under the same column name.
        // Names are appended without a check, so info should arrive with no columns in it.
        info.FieldNames.push_back(name);
        info.Types.SetValue(name, typeText);
        info.NotNulls.SetValue(name, TTableInfo::FlagText(md.FieldAsString("NULLABLE") == "0"));
        info.Defaults.SetValue(name, md.FieldAsString("DEFAULT_VALUE"));
    }
}

std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& schema, const std::string& table) {
    Info("TDBDictionary.GetTableInfo: " + NormalizeName(schema) + "." + NormalizeName(table));
    auto info = std::make_unique<TTableInfo>(schema, table);
    // The order matters to GetConstraints: it receives an object that already holds the columns
    // and indexes.
    FillColumns(schema, table, *info);
    FillIndexes(schema, table, *info);
    GetConstraints(schema, table, *info);
    return info;
}

// Works in two passes over one metadata object: the first records whether each index is unique,
// the second collects its columns. The two results are linked only by index name.
void TDBDictionary::FillIndexes(const std::string& schema, const std::string& table, TTableInfo& info) {
    TUniMetaData md(FConnection);
    md.MetaDataKind = "Indexes";
    md.Restrictions["TABLE_SCHEMA"] = NormalizeName(schema);
    md.Restrictions["TABLE_NAME"] = NormalizeName(table);
    md.Open();
    for (; !md.Eof(); md.Next()) {
        const std::string u = md.FieldAsString("UNIQUE");
        // A true flag may come as 1, -1 or the word in either letter case; everything else, an
        // empty text included, counts as not unique.
        bool unique = u == "1" || u == "-1" || LowerCase(u) == "true";
        info.IndexKinds.SetValue(md.FieldAsString("INDEX_NAME"), unique ? "UNIQUE" : "NON_UNIQUE");
    }
    // The same name handling as above, so mixed-case tables find their columns.
    md.MetaDataKind = "IndexColumns";
    // Opened again for the new kind, with the schema and table restrictions from above still set.
    md.Open();
    for (; !md.Eof(); md.Next()) {
        const std::string index = md.FieldAsString("INDEX_NAME");
        const std::string column = md.FieldAsString("COLUMN_NAME");
        int i = info.IndexColumns.IndexOfName(index);
        // Columns are joined in the order they arrive: for an index on A and B the entry is "A"
        // after the first row and "A,B" after the second.
        if (i < 0) info.IndexColumns.Add(index, column);
        else info.IndexColumns.SetValueAt(static_cast<size_t>(i), info.IndexColumns.ValueAt(static_cast<size_t>(i)) + "," + column);
    }
}

std::vector<std::string> TDBDictionary::GetUniqueKeys(const std::string& schema, const std::string& table) {
    TTableInfo info(schema, table);
    // A temporary object is enough, since only its index lists are read; columns and constraints
    // are not queried.
    FillIndexes(schema, table, info);
    std::vector<std::string> keys;
    for (const auto& [index, kind] : info.IndexKinds.Items()) {
        if (kind != "UNIQUE") continue;
        int i = info.IndexColumns.IndexOfName(index);
        // A unique index for which no column was listed is passed over.
        if (i < 0) continue;
        const std::string& cols = info.IndexColumns.ValueAt(static_cast<size_t>(i));
        // The comma shows that several columns were joined: "ID" is returned as a key, while
        // "ID,LINE" is left out because neither column is unique by that index alone.
        if (cols.find(',') == std::string::npos) keys.push_back(cols);
    }
    return keys;
}
