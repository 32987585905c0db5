// Rows per second through the record loop: an in-memory source of
// 1,000,000 rows x 10 columns into a destination that keeps nothing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "engine/UConvertItem.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"
#include "engine/UGridDataConverter.h"

// Heap allocations, counted so the run can show that the loop makes none per row.
static size_t gAllocations = 0;

// Replaces the global operator new for the whole program, so allocations made by libraries through
// it count too. The default array form forwards here as well.
void* operator new(std::size_t size)
{
    ++gAllocations;
    // malloc(0) may return null without having failed, so a zero size asks for one byte and null
    // can only mean out of memory.
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
// Memory from the operator new above comes from malloc, so both forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

constexpr int kColumns = 10;
constexpr int kPool = 1024;

// Cycles through a pool of prepared rows, so the source costs next to nothing.
class TMemoryReader : public TDataReader {
    SL2_CLASS(TMemoryReader)
    explicit TMemoryReader(int64_t rows) : Rows(rows)
    {
        // Fills the pool row after row, so column c of pool row r lies at r * 10 + c. Columns
        // cycle through number, text and date: pool row 1 starts with "7919", "text value 1",
        // "2024-01-2".
        for (int r = 0; r < kPool; ++r)
            for (int c = 0; c < kColumns; ++c)
                Pool.push_back(c % 3 == 0 ? std::to_string(r * 7919 % 100000)
                               : c % 3 == 1 ? std::string("text value ").append(std::to_string(r))
                                            : std::string("2024-01-").append(std::to_string(r % 28 + 1)));
        for (int c = 0; c < kColumns; ++c)
            Names.push_back(std::string("C").append(std::to_string(c)));
    }
    // Rows count from 1, and HasRow still accepts the row numbered Rows. Going back to 1 here lets
    // one reader serve repeated runs.
    void Open() override { RowNo = 1; }
    void Close() override {}
    void GotoIndex(int64_t row) override { RowNo = row; }
    bool HasRow() override { return RowNo <= Rows; }
    void Next() override { ++RowNo; }
    std::string GetFieldName(int column) override { return Names[static_cast<size_t>(column)]; }
    std::string_view GetFieldValue(int column) override
    {
        // Row 1025 maps to pool row 1, so its column 3 is entry 13. The returned view points into
        // Pool, which does not change after the constructor, so it outlives a move to the next
        // row.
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
            Names.push_back(std::string("C").append(std::to_string(c)));
    }
    const std::vector<std::string>& GetFieldNames() override { return Names; }
    // Adding up the sizes uses each value without storing it, and gives the benchmark a result to
    // keep alive.
    void SetValue(int, std::string_view value) override { Bytes += value.size(); }
    std::vector<std::string> Names;
    size_t Bytes = 0;
};

class TBenchItem : public TConvertItem {
    SL2_CLASS(TBenchItem)
    TDataReader* Source = nullptr;
    TDataWriter* Dest = nullptr;
    // Source and Dest must be set before this runs; it only passes the pointers on, and both
    // objects stay owned by the benchmark function.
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
    size_t allocations = 0;
    for (auto _ : state) {
        // Taking the difference around the run leaves out what the set-up above allocated, such as
        // the reader's pool.
        size_t before = gAllocations;
        conv.BeginRun();
        conv.Execute();
        allocations += gAllocations - before;
        benchmark::DoNotOptimize(writer.Bytes);
    }
    state.SetItemsProcessed(state.iterations() * rows);
    // An average over all rows, so fixed costs per run show up as a small fraction: 500
    // allocations in a run of 1,000,000 rows give 0.0005.
    state.counters["allocs/row"] =
        static_cast<double>(allocations) / static_cast<double>(state.iterations() * rows);
    // The flag multiplies the rows of one run by the iteration count and divides by the elapsed
    // time.
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_RunLoop)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
