// Loading a sheet whose drawing holds N pictures and N text boxes (an
// XlsxWriter workbook made by bench/gen_drawing_xlsx.py): ten times the
// anchors should take about ten times as long. Reports anchors per second
// and the drawing part's bytes per anchor; pictures are never decoded.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/model/XLSUtils5.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string Workbook(int n)
{
    const std::string path = (std::filesystem::temp_directory_path() / ("sl2_bench_drawing_" + std::to_string(n) + ".xlsx")).string();
    if (!std::filesystem::exists(path)) {
        const std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_drawing_xlsx.py '" + path + "' " + std::to_string(n);
        if (std::system(cmd.c_str()) != 0)
            std::abort();
    }
    return path;
}

uint64_t DrawingBytes(const std::string& path)
{
    const std::string cmd = "unzip -p '" + path + "' xl/drawings/drawing1.xml | wc -c";
    std::FILE* p = popen(cmd.c_str(), "r");
    unsigned long long n = 0;
    if (p) {
        if (std::fscanf(p, "%llu", &n) != 1)
            n = 0;
        pclose(p);
    }
    return n;
}

void BM_LoadDrawing(benchmark::State& state)
{
    RegisterSheetDrawing();
    const int n = int(state.range(0));
    const std::string path = Workbook(n);
    int32_t anchors = 0;
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXLSReadXLSX reader(book);
        reader.LoadFromFile(path);
        anchors = book.GetWorksheets()->GetItems(0)->Drawing->GetObjectCount();
        benchmark::DoNotOptimize(anchors);
    }
    state.counters["anchors"] = anchors;
    state.counters["anchors/s"] = benchmark::Counter(double(anchors) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/anchor"] = anchors ? double(DrawingBytes(path)) / anchors : 0;
}
BENCHMARK(BM_LoadDrawing)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace
