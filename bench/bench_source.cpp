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

namespace fs = std::filesystem;

namespace {

std::string BenchWorkbook()
{
    if (const char* p = std::getenv("SL2_BENCH_XLSX"))
        return p;
    std::string path = std::string(SL2_SOURCE_DIR) + "/build/bench/big.xlsx";
    if (!fs::exists(path)) {
        fs::create_directories(fs::path(path).parent_path());
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_bigxlsx.py " + path;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + path);
    }
    return path;
}

// The 100,000-row workbook of the same generator, for the comparison with SheetJS.
std::string BenchWorkbook100k()
{
    if (const char* p = std::getenv("SL2_BENCH_XLSX_100K"))
        return p;
    std::string path = std::string(SL2_SOURCE_DIR) + "/build/bench/big100k.xlsx";
    if (!fs::exists(path)) {
        fs::create_directories(fs::path(path).parent_path());
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_bigxlsx.py " + path + " 100000";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + path);
    }
    return path;
}

double PeakRssMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// Runs a program; false when it cannot start or exits non-zero.
bool RunChild(const std::vector<std::string>& args, double& seconds, double& peakMB)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMB = double(ru.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

void BM_SheetdumpAsShown(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    const std::string tool = std::string(SL2_SOURCE_DIR) + "/build/bin/sheetdump";
    const char* given = std::getenv("SL2_SHEETDUMP");
    const std::string exe = given ? given : tool;
    const fs::path out = fs::temp_directory_path() / "sl2bench_sheetdump";
    double seconds = 0, peak = 0;
    for (auto _ : state)
        if (!RunChild({exe, "--as-shown", file, out.string()}, seconds, peak))
            state.SkipWithError("sheetdump failed (set SL2_SHEETDUMP to the built tool)");
    fs::remove_all(out);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}
BENCHMARK(BM_SheetdumpAsShown)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LibreOfficeCsv(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    const fs::path tmp = fs::temp_directory_path() / "sl2bench_lo_source";
    double seconds = 0, peak = 0;
    for (auto _ : state)
        if (!RunChild({"soffice", "--headless", "-env:UserInstallation=file://" + tmp.string() + "/profile", "--convert-to", "csv",
                       "--outdir", tmp.string(), file},
                      seconds, peak))
            state.SkipWithError("LibreOffice conversion failed");
    fs::remove_all(tmp);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}
BENCHMARK(BM_LibreOfficeCsv)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// sheetdump and SheetJS (the npm package "xlsx", installed by hand in the
// folder SL2_SHEETJS_DIR names; skipped without it) over the 100,000-row file,
// each writing every sheet as CSV.
void BM_Sheetdump100k(benchmark::State& state)
{
    const std::string file = BenchWorkbook100k();
    const char* given = std::getenv("SL2_SHEETDUMP");
    const std::string exe = given ? given : std::string(SL2_SOURCE_DIR) + "/build/bin/sheetdump";
    const fs::path out = fs::temp_directory_path() / "sl2bench_sheetdump100k";
    double seconds = 0, peak = 0;
    for (auto _ : state)
        if (!RunChild({exe, "--as-shown", file, out.string()}, seconds, peak))
            state.SkipWithError("sheetdump failed (set SL2_SHEETDUMP to the built tool)");
    fs::remove_all(out);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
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
