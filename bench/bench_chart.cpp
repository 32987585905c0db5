// Chart loading. A chart part over N rows (an XlsxWriter line chart whose
// category and value caches hold N points each, bench/gen_chart_xlsx.py) read
// into a chart document: ten times the points should take about ten times as
// long; reports points per second and the heap bytes the caches hold per
// point. And workbooks of N sheets with one chart each, loaded whole: reports
// charts per second.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/gen/UXPGDocXLSXChart.h"
#include "sheet/model/XLSDrawing5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Chart loading is timed along two paths: the XML of one large chart handed straight to a chart
// document, and whole workbooks read by the xlsx reader and then walked sheet by sheet. Both take
// their input from Workbook, which runs the generator only when no file for that mode and size
// exists in the temporary directory, so a changed generator has no effect until the old files are
// deleted. A failing generator ends the process. Files are made and the chart part is unzipped
// before the loops, and RegisterSheetDrawing runs before anything is loaded.
std::string Workbook(const char* mode, int n)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("sl2_bench_chart_" + std::string(mode) + "_" + std::to_string(n) + ".xlsx"))
            .string();
    if (!std::filesystem::exists(path)) {
        const std::string cmd =
            "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_chart_xlsx.py '" + path + "' " + mode + " " + std::to_string(n);
        if (std::system(cmd.c_str()) != 0)
            std::abort();
    }
    return path;
}

// Collects the output of unzip in memory; the result is empty if the pipe cannot be opened.
std::string ChartPart(const std::string& path)
{
    const std::string cmd = "unzip -p '" + path + "' xl/charts/chart1.xml";
    std::string text;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            text.append(buf, n);
        pclose(p);
    }
    return text;
}

void BM_LoadBigChartPart(benchmark::State& state)
{
    RegisterSheetDrawing();
    const int n = int(state.range(0));
    const std::string part = ChartPart(Workbook("big", n));
    int64_t points = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        // A new document and a new stream for every pass, so each load starts at the first byte
        // with empty caches.
        xpgChart::TXPGDocXLSXChart doc;
        TXpgMemoryStream s = TXpgMemoryStream::View(part);
        doc.LoadFromStream(s);
        // Relies on the generated chart's shape: a line chart with at least one series, text
        // categories and numeric values. The references point into doc, so the figures are copied
        // out before the iteration ends.
        const auto& ser = *doc.Root.ChartSpace->Chart->PlotArea->LineChartList.GetItems(0)->LineChartShared.SerList.GetItems(0);
        const TXpgChartPoints& cat = ser.Cat->StrRef->StrCache->Pt;
        const TXpgChartPoints& val = ser.Val->NumRef->NumCache->Pt;
        // Both caches count, so 100,000 rows give 200,000 points.
        points = cat.GetCount() + val.GetCount();
        bytes = cat.HeapBytes() + val.HeapBytes();
        benchmark::DoNotOptimize(points);
    }
    state.counters["points"] = double(points);
    // The library divides by the time of all iterations, so one pass's points are multiplied by
    // their number.
    state.counters["points/s"] = benchmark::Counter(double(points) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes/point"] = points ? double(bytes) / double(points) : 0;
    state.counters["part bytes/point"] = points ? double(part.size()) / double(points) : 0;
}
BENCHMARK(BM_LoadBigChartPart)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_LoadManyCharts(benchmark::State& state)
{
    RegisterSheetDrawing();
    const int n = int(state.range(0));
    const std::string path = Workbook("many", n);
    int charts = 0;
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXLSReadXLSX reader(book);
        reader.LoadFromFile(path);
        // Reset on each pass, so the counter reports the charts of one load and not a running sum.
        charts = 0;
        for (int32_t i = 0; i < book.GetWorksheets()->Count(); ++i) {
            // The walk is part of the timed work. AfterLoad has to run before Charts is counted,
            // and the book must outlive walk, which is given a raw pointer to the sheet's drawing.
            TXLSDrawing walk(book.GetWorksheets()->GetItems(i)->Drawing.get());
            walk.AfterLoad();
            charts += int(walk.Charts.size());
        }
        benchmark::DoNotOptimize(charts);
    }
    state.counters["charts"] = charts;
    state.counters["charts/s"] = benchmark::Counter(double(charts) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadManyCharts)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
