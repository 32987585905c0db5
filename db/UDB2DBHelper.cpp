/*
 * Builds the SQL text that is particular to DB2 and decides by server version whether a query may
 * be used for the record count. Identifiers are quoted here, but the values of the upsert enter
 * the statement as they are, so the caller must pass finished SQL expressions.
 */
#include "db/UDB2DBHelper.h"

#include <stdexcept>

#include "db/UDB2RecordCounter.h"

std::string TDB2DBHelper::QuoteName(const std::string& name) const {
    // Always a delimited identifier with every embedded quote doubled: a name
    // can then never end the identifier and continue the statement.
    std::string out;
    out.reserve(name.size() + 2);
    out += '"';
    // The name a"b comes out as "a""b"; an empty name gives just the two outer quotes.
    for (char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

std::string TDB2DBHelper::BuildUpsertSql(const std::string& schema, const std::string& table,
                                         const std::string& keyField, const std::vector<std::string>& fieldNames,
                                         const std::vector<std::string>& values) const {
    // The loop below reads values by field index, so too few would run past the end; surplus
    // values are ignored.
    if (values.size() < fieldNames.size())
        throw std::runtime_error("BuildUpsertSql: " + std::to_string(fieldNames.size()) + " fields but only " +
                                 std::to_string(values.size()) + " values for " + QualifiedName(schema, table));
    std::string fields, vals, merged, assigns;
    // The four lists grow in step, so position i means the same column in each. For the second
    // field N, fields gains ,"N", merged gains ,merge."N" and assigns gains ,"N"=merge."N".
    for (size_t i = 0; i < fieldNames.size(); ++i) {
        const std::string f = QuoteName(fieldNames[i]);
        if (i) {
            fields += ',';
            vals += ',';
            merged += ',';
            assigns += ',';
        }
        fields += f;
        vals += values[i];
        merged += "merge." + f;
        // The SET target stays unqualified: the standard and the servers
        // refuse a correlation name there.
        assigns += f + "=merge." + f;
    }
    // The key must also be among fieldNames, because merge has only those columns and the ON
    // condition refers to merge's key.
    const std::string k = QuoteName(keyField);
    std::string sql;
    sql += "MERGE INTO " + QualifiedName(schema, table) + " AS tab\r\n";
    sql += "USING (VALUES\r\n";
    sql += "\t(" + vals + ")\r\n";
    sql += ") AS merge (" + fields + ")\r\n";
    sql += "ON tab." + k + " = merge." + k + "\r\n";
    sql += "WHEN MATCHED THEN\r\n";
    sql += "\tUPDATE SET " + assigns + "\r\n";
    sql += "WHEN NOT MATCHED THEN\r\n";
    sql += "\tINSERT (" + fields + ")\r\n";
    sql += "\tVALUES (" + merged + ")";
    return sql;
}

std::string TDB2DBHelper::LimitRows(const std::string& sql, int rowCount) const {
    // The clause is simply appended, so sql must not end in a semicolon or already carry a fetch
    // clause: with rowCount 10 the text ends in "fetch first 10 rows only".
    return sql + " fetch first " + std::to_string(rowCount) + " rows only";
}

bool TDB2DBHelper::CanUseQueryRecordCount(TUniConnection* connection, const std::string&) const {
    TDB2RecordCounter counter;
    counter.SetConnection(connection);
    return !counter.IsVersion6();
}
