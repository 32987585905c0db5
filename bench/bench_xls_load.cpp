// Loading the xls benchmark workbooks (bench/gen_bigxls.py: 65,536 x 20 BIFF8 saved by
// LibreOffice, plain and with a password) into the workbook model: seconds, cells/s,
// and the peak RSS of a child load (xlsdump --sheets reads the whole workbook into the
// model); beside xlrd's open_workbook of the plain file, as a child, in the same run.
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* const kPassword = "bench-password";

std::string XlsBench(bool encrypted)
{
    std::string dir = std::string(SL2_SOURCE_DIR) + "/build/bench/";
    std::string plain = dir + "big.xls", pw = dir + "big_pw.xls";
    if (!std::filesystem::exists(plain) || !std::filesystem::exists(pw)) {
        std::filesystem::create_directories(dir);
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_bigxls.py " + plain + " " + pw;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + plain);
    }
    return encrypted ? pw : plain;
}

int64_t CountCells(TXc12Manager& book)
{
    int64_t n = 0;
    ForEachStoredCell(book, [&n](int32_t, TXLSCellMMU&, const TXLSCellLocator&) { ++n; });
    return n;
}

void Load(benchmark::State& state, bool encrypted)
{
    const std::string file = XlsBench(encrypted);
    int64_t cells = 0;
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        book.Password = kPassword;
        TBIFF5 xls(&book);
        xls.SetFilename(file);
        book.BeginLoad();
        xls.LoadFromFile();
        book.EndLoad();
        state.PauseTiming();
        cells = CountCells(book);
        state.ResumeTiming();
    }
    state.counters["cells"] = double(cells);
    state.counters["cells_per_s"] =
        benchmark::Counter(double(cells) * double(state.iterations()), benchmark::Counter::kIsRate);
    double seconds = 0, peak = 0;
    std::vector<std::string> args = {std::string(SL2_SOURCE_DIR) + "/build-rel/bin/xlsdump", "--sheets"};
    if (encrypted)
        args.insert(args.end(), {"--password", kPassword});
    args.push_back(file);
    if (RunChild(args, seconds, peak)) {
        state.counters["child_s"] = seconds;
        state.counters["child_peak_rss_MB"] = peak;
    }
}

void BM_LoadPlain(benchmark::State& state)
{
    Load(state, false);
}
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_LoadEncrypted(benchmark::State& state)
{
    Load(state, true);
}
BENCHMARK(BM_LoadEncrypted)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// xlrd reading the plain file (it reads no encrypted one): the whole program as a child.
void BM_Xlrd(benchmark::State& state)
{
    const std::string file = XlsBench(false);
    double seconds = 0, peak = 0;
    for (auto _ : state)
        if (!RunChild({"/usr/bin/python3", "-c", "import sys, xlrd; xlrd.open_workbook(sys.argv[1])", file}, seconds,
                      peak))
            state.SkipWithError("xlrd failed");
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}
BENCHMARK(BM_Xlrd)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
