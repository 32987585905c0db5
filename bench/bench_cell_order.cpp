// Reading time whatever the order of the cells: 256,000 numbers
// (bench/gen_cell_order.py) written left to right and right to left, as an
// xlsx sheet part of 16 rows of 16,000 and as an xls stream of NUMBER records
// (1,000 rows of 256: an xls sheet ends at column 256), each loaded whole
// through the workbook component. Counters: ns per cell, and for the right to
// left files their time over the left to right one's (measured in the same
// run; it should stay below 2).
#include "app/UWorkbookReaders.h"
#include "sheet/model/Grivet5.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

namespace {

constexpr int64_t kCells = 256000;

std::string Workbook(const std::string& kind, const std::string& order)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("sl2_bench_cell_order_" + order + "." + kind)).string();
    if (!std::filesystem::exists(path)) {
        const std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_cell_order.py '" + path + "' " + kind + " " +
                                order;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + path);
    }
    return path;
}

// Seconds per load of the left to right files, by kind, for the ratio.
std::map<std::string, double> gAscending;

void Load(benchmark::State& state, const std::string& kind, const std::string& order)
{
    RegisterWorkbookReaders();
    const std::string file = Workbook(kind, order);
    double seconds = 0;
    int64_t loads = 0;
    for (auto _ : state) {
        // The component keeps loaded workbooks by path, size and time: each
        // load reads a copy of its own.
        state.PauseTiming();
        const std::string copy = file + "." + std::to_string(loads) + (kind == "xls" ? ".xls" : ".xlsx");
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        {
            TGrivet5 book;
            book.LoadFromFile(copy);
            benchmark::DoNotOptimize(book.GetCount());
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loads;
        state.PauseTiming();
        std::filesystem::remove(copy);
        state.ResumeTiming();
    }
    const double each = seconds / double(loads);
    if (order == "asc")
        gAscending[kind] = each;
    else if (gAscending.count(kind))
        state.counters["times_ascending"] = each / gAscending[kind];
    state.counters["ns_per_cell"] = each * 1e9 / double(kCells);
}

void BM_CellOrderXlsxLeftToRight(benchmark::State& s) { Load(s, "xlsx", "asc"); }
void BM_CellOrderXlsxRightToLeft(benchmark::State& s) { Load(s, "xlsx", "desc"); }
void BM_CellOrderXlsLeftToRight(benchmark::State& s) { Load(s, "xls", "asc"); }
void BM_CellOrderXlsRightToLeft(benchmark::State& s) { Load(s, "xls", "desc"); }
BENCHMARK(BM_CellOrderXlsxLeftToRight)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CellOrderXlsxRightToLeft)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CellOrderXlsLeftToRight)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CellOrderXlsRightToLeft)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
