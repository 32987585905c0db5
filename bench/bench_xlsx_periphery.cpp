// Loading a sheet's periphery (bench/gen_periphery_xlsx.py): merged ranges,
// external hyperlinks with their relationships, conditional formats and data
// validations, at two sizes ten times apart, so that the growth per item shows.
#include "sheet/xlsx/UXLSReadXLSX.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// build/bench/periphery_<scale>.xlsx, generated on first use.
std::string PeripheryWorkbook(int scale)
{
    std::string path = std::string(SL2_SOURCE_DIR) + "/build/bench/periphery_" + std::to_string(scale) + ".xlsx";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_periphery_xlsx.py " + path + " " +
                          std::to_string(scale);
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + path);
    }
    return path;
}

void BM_LoadPeriphery(benchmark::State& state)
{
    const int scale = int(state.range(0));
    const std::string file = PeripheryWorkbook(scale);
    int64_t items = 0;
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXLSReadXLSX reader(book);
        reader.LoadFromFile(file);
        TXc12DataWorksheet& s = *book.GetWorksheets()->GetItems(0);
        items = s.MergedCells.Count() + s.Hyperlinks.Count() + s.ConditionalFormatting.Count() +
                s.DataValidations.Count();
        if (!reader.Warnings.empty())
            state.SkipWithError(reader.Warnings.front().c_str());
    }
    state.counters["items"] = double(items);
    state.counters["items_per_s"] = benchmark::Counter(double(items) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_rss_MB"] = PeakRssMB();
}
// Scale 1: 10,000 merges and hyperlinks, 1,000 formats and validations;
// scale 10: 100,000 and 10,000.
BENCHMARK(BM_LoadPeriphery)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
