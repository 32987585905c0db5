// The DB2 dialect of the SQL helper.
#pragma once

#include "db/UDBHelper.h"

class TDB2DBHelper : public TDBHelper {
    SL2_CLASS(TDB2DBHelper)
    // The name in double quotes, every double quote in it doubled.
    std::string QuoteName(const std::string& name) const override;
    // MERGE INTO ... USING (VALUES ...) AS merge ... (ten lines, CR LF).
    std::string BuildUpsertSql(const std::string& schema, const std::string& table, const std::string& keyField,
                               const std::vector<std::string>& fieldNames,
                               const std::vector<std::string>& values) const override;
    bool NeedsStringToDateFunction() const override { return true; }
    std::string GetStringToDateFunction(TFieldType) const override { return "TIMESTAMP_FORMAT"; }
    std::string GetTestSql() const override { return "select current time from (values 1) as test"; }
    // DB2 refuses TRUNCATE without IMMEDIATE, and takes it only as the first
    // statement of a unit of work; it cannot be rolled back.
    std::string GetTruncateSql(const std::string& qualifiedName) const override {
        return "TRUNCATE TABLE " + qualifiedName + " IMMEDIATE";
    }
    std::string LimitRows(const std::string& sql, int rowCount) const override;
    // False for a version 6 server (its version text starts with "6").
    bool CanUseQueryRecordCount(TUniConnection* connection, const std::string& sql) const override;
};
