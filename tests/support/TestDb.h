// Helpers for tests that run against the throw-away PostgreSQL server that
// tests/harness/up.sh starts (SL2_TEST_ODBC and SL2_TEST_PG* in the
// environment). Without it the database tests skip.
#pragma once

#include <memory>
#include <string>

class TUniConnection;

// The ODBC connection string of the test database; empty when there is none.
std::string TestOdbcString();

// True when the test servers must be there (SL2_HARNESS_REQUIRED=1, set in CI):
// a test that needs a missing server then fails instead of skipping.
bool TestServersRequired();

// Skips the current test when no test database is available, or fails it when
// the servers are required.
#define SL2_REQUIRE_TEST_DB()                                                          \
    do {                                                                               \
        if (TestOdbcString().empty()) {                                                \
            if (TestServersRequired()) GTEST_FAIL() << "SL2_TEST_ODBC is not set";     \
            GTEST_SKIP() << "SL2_TEST_ODBC is not set";                                \
        }                                                                              \
    } while (0)

// A connected connection of provider "DB2" whose connection string is the
// test database's, so the DB2 dialect classes run against it.
std::unique_ptr<TUniConnection> ConnectTestDb();

// Points an unconnected connection at the test database (provider "DB2").
void ConfigureTestConnection(TUniConnection& connection);

// Runs SQL text (psql meta-commands such as \d allowed) through psql with
// unaligned, tuples-only output ("|" between columns) and returns stdout.
// Raises std::runtime_error with psql's stderr when psql fails.
std::string RunPsql(const std::string& sql);
// psql's output with the given flags ("-A -F X" and so on).
std::string RunPsqlFlags(const std::string& sql, const std::string& flags);
// The same with psql's normal table output (for \d comparisons).
std::string RunPsqlTable(const std::string& sql);
// RunPsql on another database of the test server.
std::string RunPsqlOn(const std::string& database, const std::string& sql);
// The test connection string pointed at another database of the server.
std::string TestOdbcStringFor(const std::string& database);

// A schema of its own for one test, dropped (with its contents) at the end.
// The name is upper case, so DB2-style quoted names reach it unchanged.
class TScratchSchema {
public:
    explicit TScratchSchema(const std::string& prefix = "SL2T");
    ~TScratchSchema();
    TScratchSchema(const TScratchSchema&) = delete;
    TScratchSchema& operator=(const TScratchSchema&) = delete;
    const std::string& Name() const { return FName; }
    // "\"NAME\"." + table, for SQL text.
    std::string Q(const std::string& table) const;

private:
    std::string FName;
};
