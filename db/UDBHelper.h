// The per-dialect SQL helper: identifier quoting, literal escaping, parameter
// expressions, row limits, large-object type names, text-to-date function,
// connection test and the insert-or-update statement of one database kind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/UFieldType.h"
#include "db/UNamedValues.h"
#include "engine/URttiUtil.h"

class TUniConnection;

class TDBHelper : public TObject {
    SL2_CLASS(TDBHelper)
    virtual std::string QuoteName(const std::string& name) const;
    virtual std::string EscapeString(const std::string& text) const;  // "'" doubled
    virtual bool UseTransaction() const { return true; }
    virtual int GetCommitCount() const { return 1000; }
    // Field names and value expressions are parallel; value i belongs to field i.
    virtual std::string BuildUpsertSql(const std::string& schema, const std::string& table,
                                       const std::string& keyField, const std::vector<std::string>& fieldNames,
                                       const std::vector<std::string>& values) const = 0;
    virtual std::string GetParamExpr(const std::string& paramName, const std::string& dbType) const;
    virtual std::string GetLobParamExpr(const std::string& paramName, const std::string& dbType) const;
    virtual std::string GetDateLiteralFormat() const { return {}; }
    virtual bool NeedsStringToDateFunction() const = 0;
    // Raises "Class: <name> Should implement GetStringToDateFunction" when the
    // dialect needs a function but does not name one.
    virtual std::string GetStringToDateFunction(TFieldType fieldType) const;
    virtual std::string GetTestSql() const { return {}; }
    // The statement that empties the table (a qualified, quoted name).
    virtual std::string GetTruncateSql(const std::string& qualifiedName) const {
        return "truncate table " + qualifiedName;
    }
    virtual std::string LimitRows(const std::string& sql, int rowCount) const { return sql; }
    virtual std::string QuoteNameAlt(const std::string& name) const { return QuoteName(name); }
    virtual std::string QuoteNameAlt2(const std::string& name) const { return QuoteName(name); }
    virtual std::string GetBlobTypeName() const { return "BLOB"; }
    virtual std::string GetClobTypeName() const { return "CLOB"; }
    virtual bool ReservedFlagA() const { return false; }
    virtual bool CanUseQueryRecordCount(TUniConnection* connection, const std::string& sql) const { return true; }
    virtual bool ReservedFlagB() const { return false; }
    virtual bool ReservedFlagC() const { return false; }
    virtual bool ReservedFlagD() const { return false; }
    // Hook for a dialect to rewrite a list of column names with their types.
    virtual void AdjustFieldTypes(TNamedValues& nameTypePairs) const {}

    // QuoteName(trimmed table), prefixed by QuoteName(trimmed schema) + "."
    // when the schema is not blank.
    std::string QualifiedName(const std::string& schema, const std::string& table) const;
    // QuoteName of every item, joined with ",".
    std::string QuoteNameList(const std::vector<std::string>& names) const;
};
