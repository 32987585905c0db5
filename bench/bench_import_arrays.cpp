// Rows per second of a whole command-line import into the test server, rows
// sent in parameter arrays beside rows sent one by one (SL2_PARAM_ARRAYS=0),
// and beside two bare ODBC loops through the same DSN that insert the same
// rows' displayed texts (read back from the all-text import) into all-text
// tables: one prepared INSERT per row, and 1,000-row (and 250-row)
// parameter arrays; all commit every 1,000 rows. The 1,000-row loop runs
// twice: with the plain "insert into T values (...)" and with the column
// list the import's statement has.
//
// bench/run_import_arrays.sh runs it in one command (build, workbooks,
// test server, two runs beside the machine's load, ratios).
//
// SL2_BENCH_BOOK names the workbook (bench/gen_bigxlsx.py OUT.xlsx ROWS:
// 10 columns, no header row); SL2_TEST_ODBC, SL2_TEST_PGUSER and the DSN
// "sl2test" come from tests/harness/up.sh. Counters: rows/s, and the peak
// resident memory of the import (MB). The 1 % case imports into a table
// whose check refuses every hundredth row.
#include <benchmark/benchmark.h>

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const std::string kExe = std::string(SL2_SOURCE_DIR) + "/build-rel/bin/sheetlane2";
const char* const kSchema = "SL2BENCHARR";
constexpr int kColumns = 10;

std::string Env(const char* name, const char* fallback = "")
{
    const char* v = std::getenv(name);
    return v ? v : fallback;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what)
{
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA)
        return;
    SQLCHAR state[6] = {0}, msg[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT len = 0;
    SQLGetDiagRec(type, h, 1, state, &native, msg, sizeof msg, &len);
    throw std::runtime_error(std::string(what) + ": [" + reinterpret_cast<char*>(state) + "] " +
                             reinterpret_cast<char*>(msg));
}

struct TDb {
    SQLHENV Env = SQL_NULL_HANDLE;
    SQLHDBC Dbc = SQL_NULL_HANDLE;
    TDb()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &Env);
        SQLSetEnvAttr(Env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, Env, &Dbc);
        std::string cs = ::Env("SL2_TEST_ODBC");
        Check(SQLDriverConnect(Dbc, nullptr, reinterpret_cast<SQLCHAR*>(cs.data()), SQL_NTS, nullptr, 0, nullptr,
                               SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, Dbc, "connect");
    }
    ~TDb()
    {
        SQLDisconnect(Dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, Dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, Env);
    }
    void Exec(const std::string& sql)
    {
        SQLHSTMT st = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &st);
        SQLRETURN rc = SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.c_str())), SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        Check(rc, SQL_HANDLE_DBC, Dbc, sql.c_str());
    }
    long Count(const std::string& table)
    {
        SQLHSTMT st = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, Dbc, &st);
        std::string sql = "select count(*) from " + table;
        Check(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, st, "count");
        SQLFetch(st);
        SQLBIGINT n = 0;
        SQLGetData(st, 1, SQL_C_SBIGINT, &n, 0, nullptr);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        return static_cast<long>(n);
    }
};

std::string Q(const std::string& table) { return std::string("\"") + kSchema + "\".\"" + table + "\""; }

std::string TextColumns()
{
    std::string s;
    for (int i = 1; i <= kColumns; ++i)
        s += std::string(i > 1 ? ", " : "") + "\"C" + std::to_string(i) + "\" varchar(100)";
    return s;
}

// Once per process: the tables.
void Setup()
{
    static bool done = false;
    if (done)
        return;
    TDb db;
    db.Exec(std::string("drop schema if exists \"") + kSchema + "\" cascade");
    db.Exec(std::string("create schema \"") + kSchema + "\"");
    for (const char* t : {"TXT", "FAIL", "LOOP1", "LOOPN"})
        db.Exec("create table " + Q(t) + " (" + TextColumns() + ")");
    db.Exec("alter table " + Q("FAIL") + " add check (right(\"C1\", 2) <> '37')");
    db.Exec("create table " + Q("TYPED") + " (\"C1\" integer, \"C2\" numeric(12,2), \"C3\" date, \"C4\" varchar(10), "
            "\"C5\" varchar(40), \"C6\" varchar(40), \"C7\" varchar(10), \"C8\" integer, \"C9\" timestamp, "
            "\"C10\" double precision)");
    // The update's table: the typed columns, every key of the workbook there.
    db.Exec("create table " + Q("UPD") + " (\"C1\" integer primary key, \"C2\" numeric(12,2), \"C3\" date, "
            "\"C4\" varchar(10), \"C5\" varchar(40), \"C6\" varchar(40), \"C7\" varchar(10), \"C8\" integer, "
            "\"C9\" timestamp, \"C10\" double precision)");
    done = true;
}

std::string Fields(bool typed)
{
    const char* types[kColumns] = {"INTEGER", "DECIMAL(12,2)", "DATE", "VARCHAR(10)", "VARCHAR(40)",
                                   "VARCHAR(40)", "VARCHAR(10)", "INTEGER", "TIMESTAMP", "DOUBLE"};
    std::string s;
    for (int i = 0; i < kColumns; ++i)
        s += std::string(i ? "|" : "") + "C" + std::to_string(i + 1) + "*" + (typed ? types[i] : "VARCHAR(100)") + "**";
    return s;
}

// Runs the import of the workbook into `table` (Replace; with `update` an
// Update on C1 of a table that holds every key); returns seconds and the
// peak resident memory in MB.
void Import(benchmark::State& state, const std::string& table, bool typed, bool arrays, bool inTurn = false,
            bool update = false)
{
    const std::string book = Env("SL2_BENCH_BOOK");
    if (book.empty() || Env("SL2_TEST_ODBC").empty()) {
        state.SkipWithError("SL2_BENCH_BOOK and SL2_TEST_ODBC are needed");
        return;
    }
    Setup();
    const std::string dir = "/tmp/sl2_bench_arrays_" + std::to_string(getpid());
    std::system(("mkdir -p " + dir).c_str());
    {
        std::ofstream f(dir + "/run.xlf");
        f << "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" << book
          << "\r\nSheet=Data\r\nHeader=0\r\nDestSchema=" << kSchema << "\r\nDestTable=" << table
          << (update ? "\r\nLoadType=2\r\nUpdateKey=C1" : "\r\nLoadType=1") << "\r\nDestFields=" << Fields(typed)
          << "\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n";
    }
    long rows = 0;
    for (auto _ : state) {
        // Emptied outside the timing, as the bare loops' tables are: the
        // import's Replace then has nothing to delete.
        TDb().Exec("delete from " + Q(table));
        if (update)
            TDb().Exec("insert into " + Q(table) + " (\"C1\") select generate_series(1, " +
                       Env("SL2_BENCH_ROWS", "100000") + ")");
        const auto t0 = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0)
                _exit(126);
            if (!arrays)
                setenv("SL2_PARAM_ARRAYS", "0", 1);
            if (inTurn)
                setenv("SL2_ARRAY_PIPELINE", "0", 1);
            const std::string user = "db2_username=" + Env("SL2_TEST_PGUSER", "sl2");
            execl(kExe.c_str(), kExe.c_str(), "session=run.xlf", "logfile=run.log", "db2_server=sl2test",
                  "db2_protocol=Standard", user.c_str(), "db2_password=", static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(secs);
        const int rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        TDb db;
        rows = db.Count(Q(table));
        if (rc != 0 && !(table == "FAIL" && rc == 1)) {
            state.SkipWithError(("the import ended with status " + std::to_string(rc) + ", see " + dir).c_str());
            return;
        }
        state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        state.counters["rows_in_table"] = static_cast<double>(rows);
    }
    std::ifstream log(dir + "/run.log");
    long read = 0;
    for (std::string line; std::getline(log, line);) {
        const size_t p = line.find("Total Convert Records: ");
        if (p != std::string::npos)
            read = std::atol(line.c_str() + p + 23);
    }
    // Rows read per second: imported plus rejected (SL2_BENCH_ROWS, the workbook's rows).
    const long total = Env("SL2_BENCH_ROWS").empty() ? rows : std::atol(Env("SL2_BENCH_ROWS").c_str());
    (void)read;
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(total) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

// The displayed texts of the all-text import.
std::vector<std::vector<std::string>> TextRows()
{
    TDb db;
    std::vector<std::vector<std::string>> rows;
    SQLHSTMT st = SQL_NULL_HANDLE;
    SQLAllocHandle(SQL_HANDLE_STMT, db.Dbc, &st);
    std::string sql = "select * from " + Q("TXT");
    Check(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, st, "select");
    while (SQLFetch(st) == SQL_SUCCESS) {
        std::vector<std::string> row(kColumns);
        for (int c = 0; c < kColumns; ++c) {
            char buf[128];
            SQLLEN ind = 0;
            SQLGetData(st, static_cast<SQLUSMALLINT>(c + 1), SQL_C_CHAR, buf, sizeof buf, &ind);
            row[static_cast<size_t>(c)] = ind == SQL_NULL_DATA ? std::string() : std::string(buf);
        }
        rows.push_back(std::move(row));
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

void BareLoop(benchmark::State& state, size_t arraySize, bool columnList = false)
{
    if (Env("SL2_BENCH_BOOK").empty() || Env("SL2_TEST_ODBC").empty()) {
        state.SkipWithError("SL2_BENCH_BOOK and SL2_TEST_ODBC are needed");
        return;
    }
    Setup();
    const std::vector<std::vector<std::string>> rows = TextRows();
    if (rows.empty()) {
        state.SkipWithError("run the all-text import first (ImportText)");
        return;
    }
    const std::string table = arraySize > 1 ? "LOOPN" : "LOOP1";
    TDb db;
    for (auto _ : state) {
        db.Exec("delete from " + Q(table));
        const auto t0 = std::chrono::steady_clock::now();
        SQLSetConnectAttr(db.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLHSTMT st = SQL_NULL_HANDLE;
        SQLAllocHandle(SQL_HANDLE_STMT, db.Dbc, &st);
        std::string sql = "insert into " + Q(table);
        if (columnList) {
            for (int c = 1; c <= kColumns; ++c)
                sql += std::string(c == 1 ? " (" : ",") + "\"C" + std::to_string(c) + "\"";
            sql += ")";
        }
        sql += " values (?,?,?,?,?,?,?,?,?,?)";
        Check(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(sql.data()), SQL_NTS), SQL_HANDLE_STMT, st, "prepare");
        constexpr SQLLEN kWidth = 101;
        std::vector<char> buf(static_cast<size_t>(kColumns) * arraySize * kWidth);
        std::vector<SQLLEN> ind(static_cast<size_t>(kColumns) * arraySize);
        std::vector<SQLUSMALLINT> status(arraySize);
        SQLULEN processed = 0;
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
        SQLSetStmtAttr(st, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
        for (int c = 0; c < kColumns; ++c)
            Check(SQLBindParameter(st, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 100,
                                   0, buf.data() + static_cast<size_t>(c) * arraySize * kWidth, kWidth,
                                   ind.data() + static_cast<size_t>(c) * arraySize),
                  SQL_HANDLE_STMT, st, "bind");
        size_t inUnit = 0;
        for (size_t r = 0; r < rows.size(); r += arraySize) {
            const size_t n = std::min(arraySize, rows.size() - r);
            SQLSetStmtAttr(st, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(n)), 0);
            for (size_t k = 0; k < n; ++k)
                for (int c = 0; c < kColumns; ++c) {
                    const std::string& v = rows[r + k][static_cast<size_t>(c)];
                    const size_t at = static_cast<size_t>(c) * arraySize + k;
                    std::copy(v.begin(), v.end(), buf.data() + at * kWidth);
                    ind[at] = static_cast<SQLLEN>(v.size());
                }
            Check(SQLExecute(st), SQL_HANDLE_STMT, st, "execute");
            inUnit += n;
            if (inUnit >= 1000) {
                SQLEndTran(SQL_HANDLE_DBC, db.Dbc, SQL_COMMIT);
                inUnit = 0;
            }
        }
        SQLEndTran(SQL_HANDLE_DBC, db.Dbc, SQL_COMMIT);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
        SQLSetConnectAttr(db.Dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(rows.size()) * state.iterations(),
                                                      benchmark::Counter::kIsRate);
}

void ImportTextArrays(benchmark::State& s) { Import(s, "TXT", false, true); }
void ImportTextPerRow(benchmark::State& s) { Import(s, "TXT", false, false); }
// Arrays run in turn with the reading of the rows, not on a thread of their
// own while the next rows are read (as they do by default).
void ImportTextInTurn(benchmark::State& s) { Import(s, "TXT", false, true, true); }
void ImportTypedArrays(benchmark::State& s) { Import(s, "TYPED", true, true); }
void ImportTypedPerRow(benchmark::State& s) { Import(s, "TYPED", true, false); }
// An update of every row of a table that holds every key: each row's
// affected-row count is checked.
void ImportTypedUpdate(benchmark::State& s) { Import(s, "UPD", true, true, false, true); }
void ImportFailing1PctArrays(benchmark::State& s) { Import(s, "FAIL", false, true); }
void ImportFailing1PctPerRow(benchmark::State& s) { Import(s, "FAIL", false, false); }
void BareRowLoop(benchmark::State& s) { BareLoop(s, 1); }
void BareArrayLoop(benchmark::State& s) { BareLoop(s, 1000); }
// The same loop sending the import's own statement, which names the table's
// columns: with server-side prepare off the driver sends, and the server
// parses, each row's statement text, so the column list is part of the cost
// of every row on this test server.
void BareArrayLoopColumns(benchmark::State& s) { BareLoop(s, 1000, true); }
// Arrays of a quarter unit: what running a unit in several arrays costs.
void BareArrayLoop250(benchmark::State& s) { BareLoop(s, 250); }

} // namespace

// The imports first: a child forked after the loops have read a million rows
// would count the parent's pages in its peak memory.
BENCHMARK(ImportTextPerRow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportTextArrays)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportTextInTurn)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportTypedPerRow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportTypedArrays)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportTypedUpdate)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportFailing1PctPerRow)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(ImportFailing1PctArrays)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BareRowLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BareArrayLoop)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BareArrayLoopColumns)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BareArrayLoop250)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
