// The access layer's own costs: statement text translation, script
// splitting, and (with SL2_TEST_ODBC set, against the test server) rows
// bound and inserted per second and rows fetched per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "db/UUniScript.h"

namespace {

// The first two benchmarks work on SQL text alone and report bytes per second; the other two need
// a live connection and report rows per second. Their input texts are built before the loops.
// Connect either returns an open connection or marks the benchmark as skipped and returns null, so
// its callers must return at once on null. Connecting happens outside the timed loops.
std::string WideInsert() {
    std::string sql = "insert into \"S\".\"T\" (";
    std::string values;
    for (int i = 0; i < 30; ++i) {
        sql += (i ? "," : "") + std::string("\"F") + std::to_string(i) + "\"";
        values += (i ? "," : "") + std::string("TIMESTAMP_FORMAT(:p_F") + std::to_string(i) + "_0,'YYYY-MM-DD')";
    }
    return sql + ") \r\n  values (" + values + ") ";
}

void BM_ParseNamedParams(benchmark::State& state) {
    const std::string sql = WideInsert();
    for (auto _ : state) benchmark::DoNotOptimize(ParseNamedParams(sql));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(sql.size()));
}
BENCHMARK(BM_ParseNamedParams);

void BM_SplitSqlScript(benchmark::State& state) {
    std::string script;
    // Each line has four semicolons, but only the one after the closing parenthesis ends a
    // statement; the others sit in a literal, a quoted name and a comment. The line break ends the
    // comment, so the next insert counts again.
    for (int i = 0; i < 1000; ++i)
        script += "insert into t values (" + std::to_string(i) + ", 'a;b', \"c;d\"); -- note; here\n";
    for (auto _ : state) benchmark::DoNotOptimize(SplitSqlScript(script));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(script.size()));
}
BENCHMARK(BM_SplitSqlScript);

std::unique_ptr<TUniConnection> Connect(benchmark::State& state) {
    const char* cs = std::getenv("SL2_TEST_ODBC");
    // An empty variable is treated like an unset one.
    if (!cs || !*cs) {
        state.SkipWithError("SL2_TEST_ODBC is not set");
        return nullptr;
    }
    auto c = std::make_unique<TUniConnection>();
    c->ProviderName = "DB2";
    c->SetSpecificOption("ConnectString", cs);
    c->Connect();
    return c;
}

// Prepared insert of 10 columns, one execution per row, a commit every 1000.
void BM_PreparedInsert(benchmark::State& state) {
    auto c = Connect(state);
    if (!c) return;
    TUniQuery q(c.get());
    // A temporary table lives only as long as its session, so the inserts must use this same
    // connection, and nothing needs dropping afterwards.
    q.SetSQL("create temp table sl2_bench (i int, b bigint, n numeric(18,2), s1 varchar(40), s2 varchar(40),"
             " s3 text, d date, f double precision, s4 varchar(10), s5 varchar(10))");
    q.Execute();
    q.SetSQL("insert into sl2_bench values (:i, :b, :n, :s1, :s2, :s3, :d, :f, :s4, :s5)");
    q.Prepare();
    c->StartTransaction();
    int64_t row = 0;
    for (auto _ : state) {
        q.Params(0).SetAsInteger(static_cast<int32_t>(row));
        // The product is computed in 64 bits: row 19,999 gives 19,999,059,997, beyond a 32-bit
        // integer.
        q.Params(1).SetAsLargeInt(row * 1000003);
        q.Params(2).SetAsBCD("12345.67");
        q.Params(3).SetAsString("some text of a row");
        // The literal is split before the e, which would otherwise be read as another digit of the
        // hex escape.
        q.Params(4).SetAsString("Gr\xC3\xBC\xC3\x9F" "e");
        q.Params(5).SetAsString("a longer text that a memo column would hold");
        q.Params(6).SetAsString("2024-02-29");
        q.Params(7).SetAsFloat(1.5);
        q.Params(8).SetAsString("x");
        q.Params(9).Clear();
        q.Execute();
        // The row is counted first, so the commit follows the 1000th insert. A transaction is open
        // at the start of every iteration, and the commit after the loop closes the last one, even
        // if it is empty.
        if (++row % 1000 == 0) {
            c->Commit();
            c->StartTransaction();
        }
    }
    c->Commit();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PreparedInsert)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_FetchRows(benchmark::State& state) {
    auto c = Connect(state);
    if (!c) return;
    TUniQuery q(c.get());
    int64_t rows = 0;
    for (auto _ : state) {
        // The server makes the 20,000 rows itself with generate_series, so no table is read.
        q.SetSQL("select g, 'name ' || g, g * 1.25, date '2020-01-01' + g from generate_series(1, 20000) g");
        q.Open();
        // Only the second column is turned into text, so the figure covers fetching plus one
        // conversion per row.
        for (; !q.Eof(); q.Next()) benchmark::DoNotOptimize(q.Fields(1).AsString().size());
        // Summed over all iterations, so the total goes to SetItemsProcessed without multiplying.
        rows += q.RowsRead();
    }
    state.SetItemsProcessed(rows);
}
BENCHMARK(BM_FetchRows)->Unit(benchmark::kMillisecond);

}  // namespace
