// Rows per second through the record loop: an in-memory source of
// 1,000,000 rows x 10 columns into a destination that keeps nothing.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"
#include "engine/UGridDataConverter.h"

namespace {

constexpr int kColumns = 10;
constexpr int kPool = 1024;

// Cycles through a pool of prepared rows, so the source costs next to nothing.
class TMemoryReader : public TDataReader {
    SL2_CLASS(TMemoryReader)
    explicit TMemoryReader(int64_t rows) : Rows(rows)
    {
        for (int r = 0; r < kPool; ++r)
            for (int c = 0; c < kColumns; ++c)
                Pool.push_back(c % 3 == 0 ? std::to_string(r * 7919 % 100000)
                               : c % 3 == 1 ? "text value " + std::to_string(r)
                                            : "2024-01-" + std::to_string(r % 28 + 1));
        for (int c = 0; c < kColumns; ++c)
            Names.push_back("C" + std::to_string(c));
    }
    void Open() override { RowNo = 1; }
    void Close() override {}
    void GotoIndex(int64_t row) override { RowNo = row; }
    bool HasRow() override { return RowNo <= Rows; }
    void Next() override { ++RowNo; }
    std::string GetFieldName(int column) override { return Names[static_cast<size_t>(column)]; }
    std::string_view GetFieldValue(int column) override
    {
        return Pool[static_cast<size_t>((RowNo % kPool) * kColumns + column)];
    }
    int64_t GetRowCount() override { return Rows; }
    int GetFieldCount() override { return kColumns; }
    std::string GetSourceDesc() override { return "memory"; }
    // Never written: the destination rejects nothing.
    std::string GetBadFileName() override { return (std::filesystem::temp_directory_path() / "bench_runloop_bad.csv").string(); }

    int64_t Rows;
    std::vector<std::string> Pool, Names;
};

class TNullWriter : public TDataWriter {
    SL2_CLASS(TNullWriter)
    TNullWriter()
    {
        for (int c = 0; c < kColumns; ++c)
            Names.push_back("C" + std::to_string(c));
    }
    const std::vector<std::string>& GetFieldNames() override { return Names; }
    void SetValue(int, std::string_view value) override { Bytes += value.size(); }
    std::vector<std::string> Names;
    size_t Bytes = 0;
};

class TBenchItem : public TConvertItem {
    SL2_CLASS(TBenchItem)
    TDataReader* Source = nullptr;
    TDataWriter* Dest = nullptr;
    void Prepare() override
    {
        Reader = Source;
        Writer = Dest;
    }
};

void BM_RunLoop(benchmark::State& state)
{
    const int64_t rows = state.range(0);
    TMemoryReader reader(rows);
    TNullWriter writer;
    TConvertMiscOptions misc;
    misc.ErrorsToAllow = 0;
    TBenchItem item;
    item.Source = &reader;
    item.Dest = &writer;
    item.Misc = &misc;
    TGridDataConverter conv;
    conv.SetItem(&item);
    for (auto _ : state) {
        conv.BeginRun();
        conv.Execute();
        benchmark::DoNotOptimize(writer.Bytes);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_RunLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
