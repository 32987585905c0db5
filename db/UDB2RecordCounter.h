// Reads the DB2 server version and counts the rows of a query.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TUniConnection;
class TUniQuery;

class TDB2RecordCounter {
public:
    TDB2RecordCounter();
    ~TDB2RecordCounter();
    void SetConnection(TUniConnection* connection);
    // "select VERSIONNUMBER from sysibm.sysversions", first field of the first
    // row, cached once read; empty (and asked again next time) on any error.
    std::string GetVersion();
    bool IsVersion6();
    // "select count(1) from (" + sql + ")" as an integer; 0 on any error.
    int64_t CountRows(const std::string& sql);
    static std::string CountSql(const std::string& sql) { return "select count(1) from (" + sql + ")"; }

private:
    std::unique_ptr<TUniQuery> FQuery;
    std::string FVersion;
};
