// Writing chart record trees: a default bar chart with N series (each with
// its links and default formats, a frame with effects), written to memory.
// The walk is linear in the records; the time per record grows once the tree
// (about 12 records per series, each with its own body) outgrows the
// processor caches.
#include "sheet/drawing/escher/UDrwCharts.h"
#include "sheet/drawing/xlschart/BIFF_RecordStorageChart5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/xls/XLSStream5.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class TBenchOwner : public TChartTreeOwner {
public:
    explicit TBenchOwner(TXc12Fonts* fonts) : FFonts(fonts) {}
    void ReadChartDrawing(TXLSStream&, uint16_t) override {}
    void WriteChartDrawing(TXLSStream&) override {}
    TXc12Fonts* ChartFonts() const override { return FFonts; }

private:
    TXc12Fonts* FFonts;
};

void BM_WriteChart(benchmark::State& state)
{
    const int series = int(state.range(0));
    TXc12Fonts fonts;
    for (int i = 0; i < 8; ++i)
        fonts.Add();
    TBenchOwner owner(&fonts);
    TChartRecordUpdate root(nullptr, CHARTRECID_ROOT, 0, nullptr);
    root.Owner = &owner;
    root.AddDefaults(0);
    // CHART is the root's child 11; its SERIES records go after the first one.
    TChartRecord* chart = root.GetItems(11);
    for (int i = 1; i < series; ++i) {
        TChartRecord* s = chart->InsertRecord(3, 0x1003, false, 12);
        s->AddDefaults(2);
        for (int32_t k = 0; k < s->Count(); ++k)
            if (s->GetItems(k)->RecId == 0x1006)
                s->GetItems(k)->AddDefaults(3);
    }
    // A frame with effects, rebuilt from its property table at every write.
    TChartRecord* frame = chart->GetItems(2);
    TChartRecord* gel = frame->InsertRecord(-1, CHARTRECID_GELFRAME, true, 0);
    TOPT opt;
    for (uint16_t id = 0x0180; id < 0x0190; ++id)
        opt.AddValue(id, id, false);
    opt.FixCount();
    opt.AppendTable(gel->Data);
    TGelFrame effects;
    effects.Load(gel);
    int64_t bytes = 0;
    for (auto _ : state) {
        TXLSStream s;
        s.OpenMemory();
        root.Write(s);
        bytes = s.Size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["series/s"] =
        benchmark::Counter(double(series) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteChart)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
