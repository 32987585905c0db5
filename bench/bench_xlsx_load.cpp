// Loading the benchmark workbook (bench/gen_bigxlsx.py) into the model:
// seconds, cells per second and peak RSS, beside LibreOffice's CSV
// conversion of the same file when LibreOffice is installed.
#include "sheet/xlsx/UXLSReadXLSX.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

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
    for (auto _ : state) {
        TXLSXWorkbook wb;
        TXLSReadXLSX(wb).LoadFromFile(file);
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
}
BENCHMARK(BM_LoadXlsx)->Unit(benchmark::kSecond)->Iterations(1);

void BM_LibreOfficeCsv(benchmark::State& state)
{
    const std::string file = BenchWorkbook();
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    std::string tmp = (std::filesystem::temp_directory_path() / "sl2bench_lo").string();
    for (auto _ : state) {
        std::string cmd = "soffice --headless -env:UserInstallation=file://" + tmp + "/profile --convert-to csv --outdir " +
                          tmp + " " + file + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            state.SkipWithError("LibreOffice conversion failed");
    }
    std::filesystem::remove_all(tmp);
}
BENCHMARK(BM_LibreOfficeCsv)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
