// Reading .xls drawings (workbooks made by bench/gen_drawing_xls.py from the
// records of a small LibreOffice drawing): N notes and N pictures, and M
// embedded charts; ten times the items should take about ten times as long
// (freed memory is kept for the next load: see KeepFreedMemory), with the
// caches as the load before left them and with cold caches (the *Cold cases).
// The cells of a workbook with N notes and pictures read as fast as the same
// cells without any drawing record: the time the drawing library spends is
// measured apart and taken out (see BM_CellsWithDrawing for what is left).
// The heap and the allocations a note or picture costs, and the part of the
// heap that is the picture's anchor in the worksheet's xlsx drawing, are
// counters. bench/count_xls_drawing.py counts the instructions of these
// loads, which do not depend on what the caches hold.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

// Every operator new of the program is counted: heap allocations per note
// and per picture are a counter beside the heap bytes.
namespace {
uint64_t GNews = 0;
} // namespace

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size)
{
    ++GNews;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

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

// Time spent inside the drawing library during the loads (the record reader
// hands it the drawing records and calls it after reading), and the number of
// timed calls.
double GDrawingSeconds = 0;
int64_t GTimedCalls = 0;

class TTimer {
public:
    TTimer() : FStart(std::chrono::steady_clock::now()) {}
    ~TTimer()
    {
        GDrawingSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - FStart).count();
        ++GTimedCalls;
    }

private:
    std::chrono::steady_clock::time_point FStart;
};

// What one timed call costs outside what it measures (about one clock read):
// with many timed calls it would otherwise count as cell time.
double TimerOverheadSeconds()
{
    static const double overhead = [] {
        const double inside = GDrawingSeconds;
        const int64_t calls = GTimedCalls;
        constexpr int kCalls = 200000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i) {
            TTimer t;
            benchmark::ClobberMemory();
        }
        const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double measured = GDrawingSeconds - inside;
        GDrawingSeconds = inside;
        GTimedCalls = calls;
        return std::max(0.0, (total - measured) / kCalls);
    }();
    return overhead;
}

// The file's bytes, read into memory as the reader would read them first.
std::string ReadFileBytes(const std::string& path)
{
    std::string bytes(size_t(std::filesystem::file_size(path)), '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
        std::abort();
    std::fclose(f);
    return bytes;
}

// The drawing layer with every call into it, and its freeing, timed.
class TTimedDrawings : public TXLSDrawingReader {
public:
    explicit TTimedDrawings(TBIFF5& book) : FLayer(std::make_unique<TXLSDrawingLayer>(book)) {}
    ~TTimedDrawings() override
    {
        TTimer t;
        FLayer.reset();
    }
    void ReadDrawingGroup(TXLSStream& stream) override
    {
        TTimer t;
        FLayer->ReadDrawingGroup(stream);
    }
    void ClearGroup() override { FLayer->ClearGroup(); }
    void ReadSheetDrawing(int32_t sheet, const std::string& sheetName, TXLSStream& stream) override
    {
        TTimer t;
        FLayer->ReadSheetDrawing(sheet, sheetName, stream);
    }
    void DropSheetDrawing(int32_t sheet) override { FLayer->DropSheetDrawing(sheet); }
    size_t ReadNotes(int32_t sheet, TXLSStream& stream, std::vector<TXLSNoteFailure>& failures) override
    {
        TTimer t;
        return FLayer->ReadNotes(sheet, stream, failures);
    }
    void ReadChartSheet(int32_t sheet, const std::string& name, TXLSStream& stream, const uint8_t* bof,
                        size_t bofLength) override
    {
        TTimer t;
        FLayer->ReadChartSheet(sheet, name, stream, bof, bofLength);
    }
    void DropChartSheet(int32_t sheet) override { FLayer->DropChartSheet(sheet); }
    void DeleteControlById(int32_t sheet, int32_t key) override { FLayer->DeleteControlById(sheet, key); }
    void AfterRead(std::vector<std::string>& warnings) override
    {
        TTimer t;
        FLayer->AfterRead(warnings);
    }
    void CopyToModel(TXc12Manager& book, std::vector<std::string>& warnings) override
    {
        TTimer t;
        FLayer->CopyToModel(book, warnings);
    }
    void Clear() override
    {
        TTimer t;
        FLayer->Clear();
    }

private:
    std::unique_ptr<TXLSDrawingLayer> FLayer;
};

// Heap bytes in use (all arenas).
size_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The allocator keeps what a load freed for the next load. Otherwise it hands
// a large workbook's heap back to the system after each iteration, and the
// next one pays a page fault for every page again, while a small workbook's
// heap stays below that threshold and is reused warm: a difference made by
// the loop, not by the load (a load in a fresh process faults in every page
// it uses, whatever its size).
void KeepFreedMemory()
{
    static const bool kept = [] {
        mallopt(M_TRIM_THRESHOLD, 1 << 30);
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)kept;
}

// Evicts the caches: a buffer larger than any cache of the machine is written
// through, one byte per line, so that what the last load left there is gone.
void EvictCaches()
{
    static std::vector<char> junk(size_t(256) << 20);
    static char value = 0;
    ++value;
    for (size_t i = 0; i < junk.size(); i += 64)
        junk[i] = value;
    benchmark::DoNotOptimize(junk.data());
    benchmark::ClobberMemory();
}

// cold: each load starts with caches holding other memory, as an import does
// that reads one workbook in a process (the file's bytes in the page cache,
// not in the CPU's caches); otherwise each load finds in the caches what the
// one before it left, all of it for a small workbook, little of a large one.
void Load(benchmark::State& state, const std::string& path, int64_t items, bool timed = false, bool cells = false,
          bool cold = false)
{
    KeepFreedMemory();
    RegisterSheetDrawing();
    if (timed)
        RegisterXLSDrawingReaderFactory(
            [](TBIFF5& book) -> std::unique_ptr<TXLSDrawingReader> { return std::make_unique<TTimedDrawings>(book); });
    else
        RegisterXLSDrawings();
    const double timerOverhead = timed ? TimerOverheadSeconds() : 0.0;
    GDrawingSeconds = 0;
    GTimedCalls = 0;
    double total = 0, read = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            EvictCaches();
            state.ResumeTiming();
        }
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        std::vector<std::string> warnings;
        if (cells) {
            // The file read apart, right before the load that takes its bytes,
            // in the same state of the caches as the reader's own read.
            const auto start = std::chrono::steady_clock::now();
            std::string bytes = ReadFileBytes(path);
            const double reading = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (cold) {
                // The bytes as far from the processor for both files: read
                // whole, a file 30 times larger would otherwise have pushed
                // the cells' records it read first out of the caches, and
                // the bare file's would still be there.
                state.PauseTiming();
                EvictCaches();
                state.ResumeTiming();
            }
            const auto loading = std::chrono::steady_clock::now();
            LoadXlsWorkbook(path, &bytes, book, warnings);
            read += reading;
            total += reading + std::chrono::duration<double>(std::chrono::steady_clock::now() - loading).count();
        } else {
            const auto start = std::chrono::steady_clock::now();
            LoadXlsWorkbook(path, nullptr, book, warnings);
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        benchmark::DoNotOptimize(book.GetWorksheets()->Count());
    }
    const double n = double(state.iterations());
    state.counters["items/s"] = benchmark::Counter(double(items) * n, benchmark::Counter::kIsRate);
    state.counters["bytes"] = double(std::filesystem::file_size(path));
    if (timed) {
        // The load without what the drawing library did (and without what
        // timing it cost): the cells and the rest of the workbook, with the
        // drawing records in the stream.
        const double timers = double(GTimedCalls) * timerOverhead;
        state.counters["drawing_ms"] = GDrawingSeconds / n * 1e3;
        state.counters["timers_ms"] = timers / n * 1e3;
        state.counters["cells_ms"] = (total - GDrawingSeconds - timers) / n * 1e3;
    } else {
        state.counters["load_ms"] = total / n * 1e3; // the load alone, without freeing the workbook
    }
    if (cells) {
        // Reading the file's bytes alone, and the cells without it: a file with
        // the drawing records is 30 times larger.
        const double cellsSeconds = timed ? (total - GDrawingSeconds - double(GTimedCalls) * timerOverhead) / n : total / n;
        state.counters["read_ms"] = read / n * 1e3;
        state.counters["cells_less_read_ms"] = (cellsSeconds - read / n) * 1e3;
    }
    RegisterXLSDrawings();
}

// Heap bytes per item (note or picture) while the workbook is loaded, and of
// that the bytes of the pictures' anchors in the worksheet's xlsx drawing
// (freed by clearing that drawing).
void CountHeap(benchmark::State& state, const std::string& path, int items, const char* kind)
{
    RegisterSheetDrawing();
    RegisterXLSDrawings();
    malloc_trim(0);
    const size_t before = HeapInUse();
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    std::vector<std::string> warnings;
    const uint64_t news = GNews;
    LoadXlsWorkbook(path, nullptr, book, warnings);
    const size_t loaded = HeapInUse();
    // Allocations of the whole load (the temporary ones included).
    state.counters[std::string("allocs/") + kind] = double(GNews - news) / items;
    TXc12DataWorksheet& ws = *book.GetWorksheets()->GetItems(0);
    if (ws.Drawing)
        ws.Drawing->Clear();
    const size_t cleared = HeapInUse();
    state.counters[std::string("heap_B/") + kind] = double(loaded - before) / items;
    if (std::string(kind) == "picture")
        state.counters["anchor_B"] = double(loaded - cleared) / items;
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
    CountHeap(state, Workbook(n, 0, 0, false), n, "note");
}
BENCHMARK(BM_Notes)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Pictures(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(0, n, 0, false), n);
    CountHeap(state, Workbook(0, n, 0, false), n, "picture");
}
BENCHMARK(BM_Pictures)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_EmbeddedCharts(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(0, 0, n, false), n);
}
BENCHMARK(BM_EmbeddedCharts)->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

// The same N cells with and without the drawing records of N notes and
// pictures: without drawing the load is the cell reading alone. With them,
// drawing_ms is the time inside every call into the drawing library: reading
// the drawing group, each sheet's drawing (its MSODRAWING, OBJ, TXO and
// CONTINUE records) and each run of NOTE records, the renumbering after the
// read, the copy of notes into comments and of pictures into the picture list
// and the sheet drawings, and freeing the drawing layer. cells_ms is the load
// less drawing_ms: the cells and the rest of the workbook, and also what the
// drawing records cost the reader itself (the bytes of a file 30 times larger
// read into memory, the seek and record count of each hand-off), but not
// freeing the workbook, nor what the timing of the calls costs (timers_ms,
// measured apart).
// read_ms is the reading of the file's bytes alone, and cells_less_read_ms
// the cells without it, for both files: each load is handed the bytes read
// right before it, that read timed apart (see Load).
void BM_CellsWithoutDrawing(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, n, 0, true), n, false, true);
}
BENCHMARK(BM_CellsWithoutDrawing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CellsWithDrawing(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, n, 0, false), n, true, true);
}
BENCHMARK(BM_CellsWithDrawing)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same loads, each starting with cold caches (see Load). Evicting them
// takes longer than a load and is not timed: a fixed number of loads keeps
// the run short.
void BM_NotesAndPicturesCold(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, n, 0, false), 2 * int64_t(n), false, false, true);
}
BENCHMARK(BM_NotesAndPicturesCold)->Arg(1000)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_CellsWithoutDrawingCold(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, n, 0, true), n, false, true, true);
}
BENCHMARK(BM_CellsWithoutDrawingCold)->Arg(1000)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_CellsWithDrawingCold(benchmark::State& state)
{
    const int n = int(state.range(0));
    Load(state, Workbook(n, n, 0, false), n, true, true, true);
}
BENCHMARK(BM_CellsWithDrawingCold)->Arg(1000)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);

} // namespace
