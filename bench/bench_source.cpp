// The spreadsheet source over the benchmark workbook (bench/gen_bigxlsx.py):
// every cell's shown text through the engine's row reader into a null
// destination, and `sheetdump --as-shown` of the same file, beside
// LibreOffice's CSV conversion. Child programs run under wait4 so that each
// reports its own seconds and peak RSS. SheetJS runs over the 100,000-row file.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "sheet/model/Grivet5.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "app/UWorkbookReaders.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

void BM_RowReaderAsShown(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterWorkbookReaders();
    int64_t cells = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        TGrivet5::ClearCache();
        TAdaptiveExcelReader r;
        r.SetFileName(file);
        r.SetSheetName("");
        r.SetHeader(true);
        r.Open();
        const int n = r.GetFieldCount();
        cells = 0;
        r.GotoIndex(1);
        while (r.HasRow()) {
            for (int c = 0; c < n; ++c)
                bytes += r.GetFieldValue(c).size();
            cells += n;
            r.Next();
        }
        r.Close();
    }
    TGrivet5::ClearCache();
    benchmark::DoNotOptimize(bytes);
    state.counters["cells"] = double(cells);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
BENCHMARK(BM_RowReaderAsShown)->Unit(benchmark::kSecond)->Iterations(1);

// `sheetdump --as-shown` of the file into a scratch folder, timed as a child program.
void RunSheetdump(benchmark::State& state, const std::string& file, const char* outName)
{
    const char* given = std::getenv("SL2_SHEETDUMP");
    const std::string exe = given ? given : std::string(SL2_SOURCE_DIR) + "/build/bin/sheetdump";
    const fs::path out = fs::temp_directory_path() / outName;
    double seconds = 0, peak = 0;
    for (auto _ : state)
        if (!RunChild({exe, "--as-shown", file, out.string()}, seconds, peak))
            state.SkipWithError("sheetdump failed (set SL2_SHEETDUMP to the built tool)");
    fs::remove_all(out);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}

void BM_SheetdumpAsShown(benchmark::State& state)
{
    RunSheetdump(state, BenchWorkbook(), "sl2bench_sheetdump");
}
BENCHMARK(BM_SheetdumpAsShown)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LibreOfficeCsv(benchmark::State& state)
{
    RunLibreOfficeCsv(state, BenchWorkbook(), "sl2bench_lo_source");
}
BENCHMARK(BM_LibreOfficeCsv)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// sheetdump and SheetJS (the npm package "xlsx", installed by hand in the
// folder SL2_SHEETJS_DIR names; skipped without it) over the 100,000-row file,
// each writing every sheet as CSV.
void BM_Sheetdump100k(benchmark::State& state)
{
    RunSheetdump(state, BenchWorkbook100k(), "sl2bench_sheetdump100k");
}
BENCHMARK(BM_Sheetdump100k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_SheetJsCsv100k(benchmark::State& state)
{
    const char* dir = std::getenv("SL2_SHEETJS_DIR");
    if (!dir || !fs::exists(fs::path(dir) / "node_modules" / "xlsx")) {
        state.SkipWithError("SL2_SHEETJS_DIR does not hold node_modules/xlsx");
        return;
    }
    const std::string file = BenchWorkbook100k();
    const fs::path out = fs::temp_directory_path() / "sl2bench_sheetjs";
    fs::create_directories(out);
    const std::string script = "const X=require('" + std::string(dir) + "/node_modules/xlsx');const fs=require('fs');"
                               "const wb=X.readFile(process.argv[1]);wb.SheetNames.forEach((n,i)=>fs.writeFileSync("
                               "process.argv[2]+'/'+i+'.csv',X.utils.sheet_to_csv(wb.Sheets[n])));";
    double seconds = 0, peak = 0;
    for (auto _ : state)
        if (!RunChild({"node", "-e", script, file, out.string()}, seconds, peak))
            state.SkipWithError("SheetJS conversion failed");
    fs::remove_all(out);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}
BENCHMARK(BM_SheetJsCsv100k)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
