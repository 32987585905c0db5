// "View Table Data" of a table of 1,000,000 rows in the SQL window: the time
// from Run to the first rows in the grid, beside the count query the window
// runs for its status bar, and the process's memory after the first rows
// (VmRSS) and after the user copied everything (VmHWM). Runs against the test
// server (SL2_TEST_ODBC) with a server-side cursor ("UseDeclareFetch=1"), the
// way the DB2 CLI fetches rows in blocks.
#include "app/UStartup.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "ui/sql/UDBGridModel.h"
#include "ui/sql/UPanDBGrid.h"
#include "ui/sql/USqlForm.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const char* const Table = "sl2_bench_view_data";

// A line of /proc/self/status in megabytes.
double StatusMb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::string(key).size()) / 1024.0;
    return 0;
}

void BM_ViewTableData(benchmark::State& state) {
    const char* cs = std::getenv("SL2_TEST_ODBC");
    if (!cs || !*cs) {
        state.SkipWithError("SL2_TEST_ODBC is not set");
        return;
    }
    TDBObjectFactory factory("DB2");
    TUniConnection* c = factory.GetConnection();
    c->ProviderName = "DB2";
    c->SetSpecificOption("ConnectString", std::string(cs) + ";UseDeclareFetch=1;Fetch=1024");
    c->Connect();
    {
        TUniQuery q(c);
        q.ParamCheck = false;
        q.SetSQL(std::string("select count(*) from pg_tables where tablename = '") + Table + "'");
        q.Execute();
        if (q.Fields(0).AsString() != "1") {
            q.SetSQL(std::string("create table ") + Table +
                     " as select g as id, 'name ' || g as name, g * 1.25 as amount, current_date as day"
                     " from generate_series(1, " + std::to_string(state.range(0)) + ") g");
            q.Execute();
        }
    }
    const std::string sql = std::string("select * from ") + Table;
    double countMs = 0, firstMs = 0, rssMb = 0, copyMs = 0, hwmMb = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        {
            TUniQuery q(c);
            q.SetSQL("select count(*) from (" + sql + ") sl2_count");
            q.Execute();
        }
        countMs = static_cast<double>(t.elapsed());
        TSqlForm form;
        form.SetDBObjectFactory(&factory);
        form.SetSqlText(sql);
        form.show();
        t.restart();
        form.Run();
        QApplication::processEvents();
        firstMs = static_cast<double>(t.elapsed());
        benchmark::DoNotOptimize(form.GridModel()->rowCount());
        rssMb = StatusMb("VmRSS:");
        // The user copies everything: every row comes.
        t.restart();
        form.SqlGrid->Selection().SelectAll();
        benchmark::DoNotOptimize(form.SqlGrid->Selection().CopyText().size());
        copyMs = static_cast<double>(t.elapsed());
        hwmMb = StatusMb("VmHWM:");
    }
    state.counters["count_ms"] = countMs;
    state.counters["first_rows_ms"] = firstMs;
    state.counters["beyond_count_ms"] = firstMs - countMs;
    state.counters["rss_after_first_MB"] = rssMb;
    state.counters["copy_all_ms"] = copyMs;
    state.counters["peak_MB"] = hwmMb;
}
BENCHMARK(BM_ViewTableData)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
