/*
 * Reaches the test database described by the SL2_TEST environment variables in two ways: through a
 * TUniConnection using the ODBC string, and through psql run as a child process. The RunPsql
 * variants differ in flags and database and share RunPsqlWith. TScratchSchema uses that path to
 * create its schema and to drop it again.
 */
#include "TestDb.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "db/UUniConnection.h"

namespace {

// An unset variable reads as an empty text, the same as one set to nothing.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        // A quote can't be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened: it's becomes 'it'\''s'.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// flags enters the shell command unquoted so that it can carry several options; a caller must
// quote special characters itself, as in -F '|'.
std::string RunPsqlWith(const std::string& sql, const std::string& flags, std::string database = "") {
    if (database.empty()) database = Env("SL2_TEST_PGDATABASE");
    if (TestOdbcString().empty()) throw std::runtime_error("RunPsql: no test database");
    char dir[] = "/tmp/sl2psqlXXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("RunPsql: mkdtemp failed");
    std::string d = dir;
    {
        // The inner block closes the file, so its buffered text is written out before psql reads
        // it.
        std::ofstream f(d + "/in.sql", std::ios::binary);
        f << sql;
    }
    // -X keeps a user's psqlrc from changing the output. ON_ERROR_STOP makes psql stop with a
    // non-zero status at the first SQL error; without it a failing script would go unnoticed.
    std::string cmd = "psql -X -q " + flags + " -v ON_ERROR_STOP=1 -h " + ShellQuote(Env("SL2_TEST_PGHOST")) +
                      " -p " + ShellQuote(Env("SL2_TEST_PGPORT")) + " -U " + ShellQuote(Env("SL2_TEST_PGUSER")) +
                      " -d " + ShellQuote(database) + " -f " + ShellQuote(d + "/in.sql") + " >" +
                      ShellQuote(d + "/out.txt") + " 2>" + ShellQuote(d + "/err.txt");
    int rc = std::system(cmd.c_str());
    std::string out = ReadFile(d + "/out.txt");
    std::string err = ReadFile(d + "/err.txt");
    // With an error code the removal doesn't throw, so a cleanup problem can't hide the result of
    // the SQL.
    std::error_code ignored;
    std::filesystem::remove_all(d, ignored);
    // rc is the raw wait status, not the exit code: an exit code of 3 shows up as 768.
    if (rc != 0) throw std::runtime_error("psql failed (" + std::to_string(rc) + "): " + err + "\nSQL: " + sql);
    return out;
}

}  // namespace

std::string TestOdbcString() { return Env("SL2_TEST_ODBC"); }

bool TestServersRequired() {
    const std::string v = Env("SL2_HARNESS_REQUIRED");
    return v == "1" || v == "true" || v == "yes";
}

void ConfigureTestConnection(TUniConnection& c) {
    c.ProviderName = "DB2";
    c.Database = Env("SL2_TEST_PGDATABASE");
    c.Server = Env("SL2_TEST_PGHOST");
    c.Port = std::atoi(Env("SL2_TEST_PGPORT").c_str());
    c.SetSpecificOption("ConnectString", TestOdbcString());
}

std::unique_ptr<TUniConnection> ConnectTestDb() {
    auto c = std::make_unique<TUniConnection>();
    ConfigureTestConnection(*c);
    c->Connect();
    return c;
}

std::string RunPsql(const std::string& sql) { return RunPsqlWith(sql, "-A -t -F '|'"); }
std::string RunPsqlTable(const std::string& sql) { return RunPsqlWith(sql, ""); }
std::string RunPsqlFlags(const std::string& sql, const std::string& flags) { return RunPsqlWith(sql, flags); }
std::string RunPsqlOn(const std::string& database, const std::string& sql) {
    return RunPsqlWith(sql, "-A -t -F '|'", database);
}

std::string TestOdbcStringFor(const std::string& database) {
    std::string s = TestOdbcString();
    // The closing semicolon is part of the key, so a database whose name merely starts the same is
    // not matched. If the key isn't found, the string is returned unchanged.
    const std::string key = "DATABASE=" + Env("SL2_TEST_PGDATABASE") + ";";
    size_t p = s.find(key);
    if (p != std::string::npos) s.replace(p, key.size(), "DATABASE=" + database + ";");
    return s;
}

TScratchSchema::TScratchSchema(const std::string& prefix) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running side by side, and the counter separates
    // schemas within one, as in SL2T_4711_1 and SL2T_4711_2. Dropping first removes a leftover
    // from an earlier process with the same id.
    FName = prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
    RunPsql("drop schema if exists \"" + FName + "\" cascade; create schema \"" + FName + "\";");
}

TScratchSchema::~TScratchSchema() {
    // An exception leaving a destructor would end the whole test program, so a failed drop is
    // ignored.
    try {
        RunPsql("drop schema if exists \"" + FName + "\" cascade;");
    } catch (...) {
    }
}

std::string TScratchSchema::Q(const std::string& table) const { return "\"" + FName + "\".\"" + table + "\""; }
