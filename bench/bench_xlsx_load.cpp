// Loading the benchmark workbook (bench/gen_bigxlsx.py) into the workbook container:
// seconds, cells per second and peak RSS, beside LibreOffice's CSV
// conversion of the same file when LibreOffice is installed.
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"

#include "bench/BenchSupport.h"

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

void BM_LoadXlsx(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    int64_t cells = 0;
    uint64_t allocations = 0;
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        const uint64_t before = gAllocations.load();
        TXLSReadXLSX(book).LoadFromFile(file);
        allocations = gAllocations.load() - before;
        cells = 0;
        ForEachStoredCell(book, [&cells](int32_t, TXLSCellMMU&, const TXLSCellLocator&) { ++cells; });
    }
    state.counters["cells"] = double(cells);
    state.counters["cells_per_s"] = benchmark::Counter(double(cells) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["allocs_per_cell"] = cells ? double(allocations) / double(cells) : 0.0;
}
BENCHMARK(BM_LoadXlsx)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LibreOfficeCsv(benchmark::State& state)
{
    RunLibreOfficeCsv(state, BenchWorkbook(), "sl2bench_lo");
}
BENCHMARK(BM_LibreOfficeCsv)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
