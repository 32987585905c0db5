// Writing a sheet drawing back as BIFF records: the drawings of workbooks made
// by bench/gen_drawing_xls.py with 1,000 and 10,000 shapes (half notes, half
// pictures), read once, then written to memory. Ten times the shapes should
// take about ten times as long.
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Workbook(int notes, int pictures)
{
    const std::string name = "sl2_bench_xlsdrawing_" + std::to_string(notes) + "_" + std::to_string(pictures) + "_0.xls";
    const std::string path = (std::filesystem::temp_directory_path() / name).string();
    if (!std::filesystem::exists(path)) {
        const std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_drawing_xls.py '" + path + "' " +
                                std::to_string(notes) + " " + std::to_string(pictures) + " 0";
        if (std::system(cmd.c_str()) != 0)
            std::abort();
    }
    return path;
}

void BM_WriteDrawing(benchmark::State& state)
{
    const int shapes = int(state.range(0));
    RegisterXLSDrawings();
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    book.Clear();
    book.BeginLoad();
    TBIFF5 xls(&book);
    xls.SetFilename(Workbook(shapes / 2, shapes / 2));
    xls.LoadFromStream(nullptr);
    auto* layer = dynamic_cast<TXLSDrawingLayer*>(xls.Drawings());
    TXLSSheetDrawing* sheet = layer ? layer->SheetDrawing(0) : nullptr;
    if (!sheet || sheet->Drawing->GetShapeCount() != shapes) {
        state.SkipWithError("the bench workbook's drawing does not hold the shapes");
        return;
    }
    int64_t bytes = 0;
    for (auto _ : state) {
        TXLSStream s;
        s.OpenMemory();
        sheet->Drawing->WriteDrawing(s);
        bytes = s.Size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["shapes/s"] = benchmark::Counter(double(shapes) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteDrawing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
