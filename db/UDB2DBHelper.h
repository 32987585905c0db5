// The DB2 dialect of the SQL helper.
#pragma once

#include "db/UDBHelper.h"

class TDB2DBHelper : public TDBHelper {
    SL2_CLASS(TDB2DBHelper)
    // The name in double quotes, unless it already holds a double quote.
    std::string QuoteName(const std::string& name) const override;
    // MERGE INTO ... USING (VALUES ...) AS merge ... (ten lines, CR LF).
    std::string BuildUpsertSql(const std::string& schema, const std::string& table, const std::string& keyField,
                               const std::vector<std::string>& fieldNames,
                               const std::vector<std::string>& values) const override;
    bool NeedsStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction(TFieldType) const override { return "TIMESTAMP_FORMAT"; }
    std::string GetTestSql() const override { return "select current time from (values 1) as test"; }
    std::string LimitRows(const std::string& sql, int rowCount) const override;
    // False for a version 6 server (its version text starts with "6").
    bool CanUseQueryRecordCount(TUniConnection* connection, const std::string& sql) const override;
};
