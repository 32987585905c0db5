// Rows per second into the test server: the database writer beside a bare
// ODBC loop that prepares the same INSERT, binds and executes it per row and
// commits every 1,000 rows. Needs SL2_TEST_ODBC (tests/harness/up.sh); the
// ratio is the quotient of the two rows/s counters.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

namespace {

// Both benchmarks share these sizes, which keeps their rows/s comparable.
constexpr int kColumns = 10;
constexpr int kRows = 200000;

// Returns an empty string when the variable is unset; both benchmarks then skip instead of trying
// to connect.
std::string Odbc()
{
    const char* s = std::getenv("SL2_TEST_ODBC");
    return s ? s : "";
}

// Even columns give integer text, odd ones a label: Cell(3, 2) is "32" and Cell(3, 1) is "text
// 3/1". The parity must agree with the column types in ResetTable, the field types in BM_Writer
// and the bindings in BM_BareOdbc.
std::string Cell(int row, int column)
{
    return column % 2 == 0 ? std::to_string(row * 10 + column) : "text " + std::to_string(row) + "/" + std::to_string(column);
}

void Exec(TUniConnection& c, const std::string& sql)
{
    TUniQuery q(&c);
    q.SetSQL(sql);
    q.Execute();
}

// Drops and recreates the table, so each iteration inserts into an empty one.
void ResetTable(TUniConnection& c)
{
    std::string cols;
    for (int i = 0; i < kColumns; ++i)
        cols += std::string(i ? "," : "") + "\"C" + std::to_string(i) + "\" " + (i % 2 == 0 ? "integer" : "varchar(40)");
    Exec(c, "drop table if exists public.\"BENCHW\"");
    Exec(c, "create table public.\"BENCHW\" (" + cols + ")");
}

void BM_Writer(benchmark::State& state)
{
    if (Odbc().empty()) {
        state.SkipWithError("SL2_TEST_ODBC is not set");
        return;
    }
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TUniConnection c;
    c.ProviderName = "DB2";
    c.SetSpecificOption("ConnectString", Odbc());
    c.Connect();
    TTableStruct table;
    table.SetDBKind("DB2");
    table.Schema = "public";
    table.TableName = "BENCHW";
    table.WriteMode = "Append";
    for (int i = 0; i < kColumns; ++i) {
        std::string n = "C" + std::to_string(i);
        table.FieldNames.push_back(n);
        table.FieldTypes[n] = i % 2 == 0 ? ftInteger : ftString;
    }
    // The values are formatted before the timed loop, so only sending them is measured. Row 1234
    // reuses pool row 234.
    std::vector<std::vector<std::string>> pool(1000);
    for (int r = 0; r < 1000; ++r)
        for (int col = 0; col < kColumns; ++col)
            pool[static_cast<size_t>(r)].push_back(Cell(r, col));
    for (auto _ : state) {
        state.PauseTiming();
        ResetTable(c);
        TDB2Writer w;
        w.SetConnection(&c);
        w.SetTableStruct(&table);
        // The clock restarts before BeforeWork, so the writer's start and finish count towards its
        // time, as preparing and the last commit do in the bare loop.
        state.ResumeTiming();
        w.BeforeWork();
        for (int r = 0; r < kRows; ++r) {
            const auto& row = pool[static_cast<size_t>(r % 1000)];
            w.NewRecord();
            for (int col = 0; col < kColumns; ++col)
                w.SetValue(col, row[static_cast<size_t>(col)]);
            w.Write();
        }
        w.AfterWork();
    }
    // The rate is kRows times the iterations over the elapsed time: one iteration taking 4 s gives
    // 50,000 rows/s.
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// Success with info passes too. Otherwise the first diagnostic record of h becomes the exception
// text, so `type` must name the kind of handle h is.
void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what)
{
    if (SQL_SUCCEEDED(rc))
        return;
    SQLCHAR state[6], text[512];
    SQLINTEGER native;
    SQLSMALLINT len;
    SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len);
    throw std::runtime_error(std::string(what) + ": " + reinterpret_cast<char*>(text));
}

void BM_BareOdbc(benchmark::State& state)
{
    if (Odbc().empty()) {
        state.SkipWithError("SL2_TEST_ODBC is not set");
        return;
    }
    // This second connection only resets the table; the inserts go through dbc.
    TUniConnection admin;
    admin.ProviderName = "DB2";
    admin.SetSpecificOption("ConnectString", Odbc());
    admin.Connect();
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string cs = Odbc();
    Check(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT),
          SQL_HANDLE_DBC, dbc, "connect");
    std::vector<std::vector<std::string>> pool(1000);
    for (int r = 0; r < 1000; ++r)
        for (int col = 0; col < kColumns; ++col)
            pool[static_cast<size_t>(r)].push_back(Cell(r, col));
    std::string marks;
    for (int i = 0; i < kColumns; ++i)
        marks += i ? ",?" : "?";
    for (auto _ : state) {
        state.PauseTiming();
        ResetTable(admin);
        state.ResumeTiming();
        // With autocommit on, each execute would commit its own row and the batches of 1,000 would
        // have no effect.
        SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        // The writer's statement, with "?" for its parameters.
        std::string names;
        for (int i = 0; i < kColumns; ++i)
            names += std::string(i ? "," : "") + "\"C" + std::to_string(i) + "\"";
        std::string sql = "insert into \"public\".\"BENCHW\" (" + names + ") \r\n  values (" + marks + ") ";
        Check(SQLPrepare(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt, "prepare");
        // SQLBindParameter stores addresses and the driver reads them at SQLExecute, so these
        // buffers must stay in place until then; the vectors are sized once and never grow.
        std::vector<SQLINTEGER> ints(kColumns);
        std::vector<std::string> texts(kColumns);
        std::vector<SQLLEN> lens(kColumns);
        for (int r = 0; r < kRows; ++r) {
            const auto& row = pool[static_cast<size_t>(r % 1000)];
            for (int col = 0; col < kColumns; ++col) {
                const std::string& v = row[static_cast<size_t>(col)];
                auto c = static_cast<size_t>(col);
                if (col % 2 == 0) {
                    ints[c] = std::atoi(v.c_str());
                    // The length of a fixed-size integer is ignored, but the indicator must not
                    // hold SQL_NULL_DATA, or a null would be sent.
                    lens[c] = 0;
                    SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(col + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                     &ints[c], 0, &lens[c]);
                } else {
                    // Assigning may move the string's buffer, so the parameter is bound again
                    // after the copy, for each row.
                    texts[c] = v;
                    lens[c] = static_cast<SQLLEN>(v.size());
                    SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(col + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0,
                                     texts[c].data(), static_cast<SQLLEN>(v.size()), &lens[c]);
                }
            }
            Check(SQLExecute(stmt), SQL_HANDLE_STMT, stmt, "execute");
            // Commits after r = 999, 1999 and so on, 200 times for 200,000 rows.
            if ((r + 1) % 1000 == 0)
                SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        }
        // Commits what a row count not divisible by 1,000 would leave over. It also ends the
        // transaction, whose locks would otherwise block the other connection's drop of the table
        // in a following iteration.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    // The order matters: a connection must be disconnected before its handle is freed, and the
    // environment can go only after its connections.
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    state.counters["rows/s"] = benchmark::Counter(kRows, benchmark::Counter::kIsIterationInvariantRate);
}

// One iteration already inserts all 200,000 rows. Wall time is used because waiting for the server
// takes no CPU time in this process.
BENCHMARK(BM_Writer)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareOdbc)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
