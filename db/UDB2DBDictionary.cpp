/*
 * Answers questions about schemas and columns from the DB2 catalog. Table lookups quote the given
 * names through the helper, turn them into their catalog form and bind them as parameters. A blank
 * schema drops the schema condition, so same-named tables of several schemas can all contribute
 * rows. The schema lookups and GetValueNeededColumns swallow query errors, whereas GetConstraints
 * lets them reach its caller.
 */
#include "db/UDB2DBDictionary.h"

#include "core/UStringUtil.h"

#include <cctype>
#include <cstdlib>

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UUniMetaData.h"
#include "db/UUniQuery.h"

namespace {
// Reads one column of every row of a catalog query; errors end the list.
void ReadColumn(TUniConnection* c, const std::string& sql, const char* field, std::vector<std::string>& out) {
    // Rows read before an error stay in the list, so a caller cannot tell a shortened list from a
    // complete one.
    try {
        TUniQuery q(c);
        q.SetSQL(sql);
        q.Open();
        for (; !q.Eof(); q.Next()) out.push_back(TrimSpace(q.FieldByName(field).AsString()));
    } catch (const std::exception&) {
    }
}
}  // namespace

std::string TDB2DBDictionary::NormalizeName(const std::string& name) const { return Helper().QuoteName(name); }

std::vector<std::string> TDB2DBDictionary::GetSchemas() {
    std::vector<std::string> out;
    ReadColumn(FConnection, kSchemasSql, "NAME", out);
    // The fallback runs when the first query fails before its first row as well as when it finds
    // none, since ReadColumn hides the difference.
    if (out.empty()) ReadColumn(FConnection, kSchemasFallbackSql, "TABLE_SCHEMA", out);
    return out;
}

std::string TDB2DBDictionary::GetCurrentSchema() {
    // An empty result stands for a failed query, no row or a blank value alike.
    try {
        TUniQuery q(FConnection);
        q.SetSQL(kCurrentSchemaSql);
        q.Open();
        if (q.Eof() || q.FieldCount() == 0) return {};
        return TrimSpace(q.Fields(0).AsString());
    } catch (const std::exception&) {
        return {};
    }
}

// The :tabschema parameter exists only when withSchema is true, so the caller must bind it under
// the same condition.
std::string TDB2DBDictionary::ConstraintSql(bool withSchema) {
    std::string sql = "SELECT COLNAME, KEYSEQ, GENERATED FROM syscat.COLUMNS WHERE \r\n";
    if (withSchema) sql += "tabschema=:tabschema and \r\n";
    sql += "tabname=:tabname ORDER BY COLNO";
    return sql;
}

std::vector<std::string> TDB2DBDictionary::GetValueNeededColumns(const std::string& schema, const std::string& table) {
    std::vector<std::string> out;
    const std::string s = TUniMetaData::CatalogName(NormalizeName(schema));
    const std::string t = TUniMetaData::CatalogName(NormalizeName(table));
    try {
        TUniQuery q(FConnection);
        // Every column of the view: DEFAULT is a reserved word some servers
        // take only quoted, in the case they keep it in. Only a table's: a
        // view's column shows no default though its table's may fill it.
        q.SetSQL(std::string("SELECT * FROM syscat.COLUMNS c WHERE \r\n") +
                 (TrimSpace(schema).empty() ? "" : "c.tabschema=:tabschema and \r\n") +
                 "c.tabname=:tabname and exists (select 1 from syscat.TABLES t where t.tabschema = c.tabschema "
                 "and t.tabname = c.tabname and t.type = 'T') ORDER BY c.COLNO");
        if (!TrimSpace(schema).empty()) q.ParamByName("tabschema").SetAsString(s);
        q.ParamByName("tabname").SetAsString(t);
        q.Open();
        // A column needs a value when it refuses nulls, has no default and is not generated. NULLS
        // "N" with a null DEFAULT and a blank GENERATED is listed; the same column with GENERATED
        // "D" is not, as the server can fill it.
        for (; !q.Eof(); q.Next())
            if (TrimSpace(q.FieldByName("NULLS").AsString()) == "N" && q.FieldByName("DEFAULT").IsNull() &&
                TrimSpace(q.FieldByName("GENERATED").AsString()).empty())
                out.push_back(q.FieldByName("COLNAME").AsString());
    } catch (const std::exception&) {
        // A partial list would look complete and hide columns that need a value, so an error gives
        // an empty list instead.
        out.clear();
    }
    return out;
}

void TDB2DBDictionary::GetConstraints(const std::string& schema, const std::string& table, TTableInfo& info) {
    TLog::GetLogger("Global")->Info("TDB2DBDictionary.GetConstraints: " + schema + "." + table);
    // The catalog holds names as stored: the same normalisation as every
    // other lookup, with the quotes removed again.
    const std::string s = TUniMetaData::CatalogName(NormalizeName(schema));
    const std::string t = TUniMetaData::CatalogName(NormalizeName(table));
    TUniQuery q(FConnection);
    q.SetSQL(ConstraintSql(!TrimSpace(schema).empty()));
    if (!TrimSpace(schema).empty()) q.ParamByName("tabschema").SetAsString(s);
    q.ParamByName("tabname").SetAsString(t);
    q.Open();
    for (; !q.Eof(); q.Next()) {
        const std::string name = q.FieldByName("COLNAME").AsString();
        const std::string keyseq = TrimSpace(q.FieldByName("KEYSEQ").AsString());
        char* end = nullptr;
        long k = keyseq.empty() ? 0 : std::strtol(keyseq.c_str(), &end, 10);
        // KEYSEQ counts only when the whole text is a number: "2" gives 2 and marks a key column,
        // while "2x" stops strtol early and is set to 0, as an empty text is.
        if (!keyseq.empty() && end != keyseq.c_str() + keyseq.size()) k = 0;
        // Both lists get an entry for each column read, with the false text where the flag does
        // not apply, not just for the columns that have it.
        info.PrimaryKeys.SetValue(name, TTableInfo::FlagText(k > 0));
        info.AutoIncrements.SetValue(name, TTableInfo::FlagText(TrimSpace(q.FieldByName("GENERATED").AsString()) == "D"));
    }
}
