// Reading .xls drawings (workbooks made by bench/gen_drawing_xls.py from the
// records of a small LibreOffice drawing): N notes and N pictures, and M
// embedded charts; ten times the items should take about ten times as long.
// The cells of a workbook with N notes and pictures read as fast as the same
// cells without any drawing record (the drawing objects are reported apart).
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Workbook(int notes, int pictures, int charts, bool bare)
{
    const std::string name = "sl2_bench_xlsdrawing_" + std::to_string(notes) + "_" + std::to_string(pictures) + "_" +
                             std::to_string(charts) + (bare ? "_bare" : "") + ".xls";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    if (!std::filesystem::exists(path)) {
        const std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_drawing_xls.py '" + path + "' " +
                                std::to_string(notes) + " " + std::to_string(pictures) + " " + std::to_string(charts) +
                                (bare ? " --no-drawing" : "");
        if (std::system(cmd.c_str()) != 0)
            std::abort();
    }
    return path;
}

void Load(benchmark::State& state, const std::string& path, int64_t items)
{
    RegisterSheetDrawing();
    RegisterXLSDrawings();
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        std::vector<std::string> warnings;
        LoadXlsWorkbook(path, nullptr, book, warnings);
        benchmark::DoNotOptimize(book.GetWorksheets()->Count());
    }
    state.counters["items/s"] = benchmark::Counter(double(items) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
}

void BM_NotesAndPictures(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, n, 0, false), 2 * int64_t(n));
}
BENCHMARK(BM_NotesAndPictures)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Notes alone, and pictures alone (each picture also becomes an anchor of the
// worksheet's xlsx drawing, whose element objects are large).
void BM_Notes(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, 0, 0, false), n);
}
BENCHMARK(BM_Notes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Pictures(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(0, n, 0, false), n);
}
BENCHMARK(BM_Pictures)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EmbeddedCharts(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(0, 0, n, false), n);
}
BENCHMARK(BM_EmbeddedCharts)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// The same 10,000 cells with and without the drawing records of 10,000 notes
// and pictures: the first without drawing is the cell reading alone.
void BM_CellsWithoutDrawing(benchmark::State& state)
{
    Load(state, Workbook(10000, 10000, 0, true), 10000);
}
BENCHMARK(BM_CellsWithoutDrawing)->Unit(benchmark::kMillisecond);

} // namespace
