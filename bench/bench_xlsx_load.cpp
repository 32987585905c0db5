// Loading the benchmark workbook (bench/gen_bigxlsx.py) into the model:
// seconds, cells per second and peak RSS, beside LibreOffice's CSV
// conversion of the same file when LibreOffice is installed.
#include "sheet/xlsx/UXLSReadXLSX.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// Heap allocations of the whole program, to tell how many a loaded cell costs
// (the cell store grows in blocks; the reused row and cell objects should add
// nothing per cell).
static std::atomic<uint64_t> gAllocations{0};

void* operator new(std::size_t n)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

std::string BenchWorkbook()
{
    if (const char* p = std::getenv("SL2_BENCH_XLSX"))
        return p;
    std::string path = std::string(SL2_SOURCE_DIR) + "/build/bench/big.xlsx";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_bigxlsx.py " + path;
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

void BM_LoadXlsx(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    int64_t cells = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        TXLSXWorkbook wb;
        const uint64_t before = gAllocations.load();
        TXLSReadXLSX(wb).LoadFromFile(file);
        allocations = gAllocations.load() - before;
        cells = 0;
        for (auto& sh : wb.Sheets) {
            TXLSCellMMU& c = *sh->Cells;
            if (!c.BeginRows(0))
                continue;
            do {
                c.ResetColumn();
                while (c.NextCell())
                    ++cells;
            } while (c.NextRow());
        }
    }
    state.counters["cells"] = double(cells);
    state.counters["cells_per_s"] = benchmark::Counter(double(cells) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["allocs_per_cell"] = cells ? double(allocations) / double(cells) : 0.0;
}
BENCHMARK(BM_LoadXlsx)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Runs a program with its output discarded; false when it cannot start or
// exits non-zero. Its own wall time and peak RSS come back.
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
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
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

void BM_LibreOfficeCsv(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / "sl2bench_lo";
    double seconds = 0, peak = 0;
    for (auto _ : state) {
        if (!RunChild({"soffice", "--headless", "-env:UserInstallation=file://" + tmp.string() + "/profile",
                       "--convert-to", "csv", "--outdir", tmp.string(), file},
                      seconds, peak))
            state.SkipWithError("LibreOffice conversion failed");
    }
    std::filesystem::remove_all(tmp);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}
BENCHMARK(BM_LibreOfficeCsv)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
