// Cell store and shared strings: 10,000,000 cells written in row order and
// read back, 10,000,000 doubles checked bit for bit, 1,000,000 unique
// shared strings. Counters: ns per cell and bytes per cell.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// Three benchmarks build their input before the timed loop, then create a new style sheet, string
// table and cell store (or just the first two) in every iteration, so no data carries over from
// one pass to the next. Building those objects, filling them and reading them back all count
// towards the time. Each benchmark also checks its own result and reports a mismatch through
// SkipWithError, so a fast but wrong store shows up as an error, not as a good figure. The number
// of cells is shared by the first two; the string benchmark has its own size.
constexpr int64_t Cells = 10000000;
constexpr int32_t Cols = 20;

// A typical import sheet: ids, quantities, prices with cents, rates with
// four places, measured values with full precision, and a blank now and then.
std::vector<double> MakeMix() {
    // The fixed seed gives the same sequence on every run, which keeps timings comparable.
    std::mt19937_64 rng(7);
    std::vector<double> v(static_cast<size_t>(Cells));
    for (int64_t i = 0; i < Cells; ++i) {
        // The column picks the kind of value, so each kind fills 4 of the 20 columns. For i = 47
        // the column is 7 and the row 2; 7 % 5 = 2 gives a price with cents.
        int32_t col = static_cast<int32_t>(i % Cols);
        double x;
        switch (col % 5) {
        case 0: x = static_cast<double>(i / Cols + 1); break;
        case 1: x = static_cast<double>(rng() % 1000); break;
        case 2: x = static_cast<double>(rng() % 10000000) / 100.0; break;
        case 3: x = static_cast<double>(rng() % 100000) / 10000.0; break;
        // Dividing by 2 to the 64th scales the draw to between 0 and 1, then to at most 1000, with
        // a long binary fraction.
        default: x = static_cast<double>(rng()) / 18446744073709551616.0 * 1000.0; break;
        }
        v[static_cast<size_t>(i)] = x;
    }
    return v;
}

void BM_CellStoreWriteReadRowOrder(benchmark::State& state) {
    // Static, so the 10,000,000 values are made once, outside the timing, even if the function is
    // entered again.
    static const std::vector<double> values = MakeMix();
    double usedPerCell = 0, reservedPerCell = 0;
    for (auto _ : state) {
        TXc12DataStyleSheet styles;
        TXc12DataSST sst(&styles);
        TXLSCellMMU store(&styles, &sst);
        // Rows ascend, and columns ascend within a row: 20 columns make 500,000 rows.
        for (int64_t i = 0; i < Cells; ++i)
            store.WriteFloatCell(static_cast<int32_t>(i % Cols), static_cast<int32_t>(i / Cols),
                                 values[static_cast<size_t>(i)], 0);
        // Compacting is timed too, and it comes before the byte counts below, which therefore
        // describe the compacted store.
        store.Compact();
        double sum = 0;
        int64_t n = 0;
        // BeginRows already stands on a row, hence the do-while: calling NextRow first would pass
        // over that row's cells. If it returns false, n stays 0 and the check below reports it.
        if (store.BeginRows(0)) {
            do {
                while (store.NextCell()) {
                    sum += store.GetNumber(store.CurrentCell());
                    ++n;
                }
            } while (store.NextRow());
        }
        if (n != Cells) state.SkipWithError("walk lost cells");
        benchmark::DoNotOptimize(sum);
        usedPerCell = static_cast<double>(store.UsedBytes()) / Cells;
        reservedPerCell = static_cast<double>(store.CapacityBytes()) / Cells;
    }
    state.SetItemsProcessed(state.iterations() * Cells);
    // The rate is cells per second; kInvert turns it into seconds per cell. 10,000,000 cells in
    // 0.5 s give 5e-8, which the console prints as 50n.
    state.counters["ns_per_cell"] = benchmark::Counter(static_cast<double>(state.iterations() * Cells),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_cell"] = usedPerCell;
    state.counters["reserved_bytes_per_cell"] = reservedPerCell;
}
BENCHMARK(BM_CellStoreWriteReadRowOrder)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CellStoreLosslessDoubles(benchmark::State& state) {
    std::mt19937_64 rng(99);
    // Values that a shortened or decimal storage form could change: 0.1 + 0.2 differs from 0.3 in
    // its last bits, -0.0 carries only a sign, and 5e-324 is the smallest subnormal.
    const double specials[] = {0.2718281828459045, 3.141592653589793, 1.23456789e-7, 0.1 + 0.2, -0.0,
                               5e-324, 9007199254740992.0};
    std::vector<double> v(static_cast<size_t>(Cells));
    for (int64_t i = 0; i < Cells; ++i) {
        double x;
        if (i % 3 == 0) {
            uint64_t bits = rng();
            std::memcpy(&x, &bits, 8);
            if (x != x) x = 1.5; // NaN payloads are not compared bitwise
        } else if (i % 3 == 1) {
            // Keeps 1 to 17 leading digits and adds an exponent from -12 to 7. With digits = 3, a
            // draw beginning 482 and exponent -7, the text is 482e-7.
            int digits = 1 + static_cast<int>(rng() % 17);
            std::string m = std::to_string(rng() % 100000000000000000ull).substr(0, static_cast<size_t>(digits));
            x = std::stod(m + "e" + std::to_string(static_cast<int>(rng() % 20) - 12));
        } else {
            // The 7 must match the number of entries in specials.
            x = specials[rng() % 7];
        }
        v[static_cast<size_t>(i)] = x;
    }
    for (auto _ : state) {
        TXc12DataStyleSheet styles;
        TXc12DataSST sst(&styles);
        TXLSCellMMU store(&styles, &sst);
        for (int64_t i = 0; i < Cells; ++i)
            store.WriteFloatCell(static_cast<int32_t>(i % 1000), static_cast<int32_t>(i / 1000), v[static_cast<size_t>(i)], 0);
        TXLSCellLocator l;
        for (int64_t i = 0; i < Cells; ++i) {
            store.LocateCell(static_cast<int32_t>(i % 1000), static_cast<int32_t>(i / 1000), l);
            double got = store.GetNumber(l);
            // Compares bytes because == would accept 0.0 in place of -0.0.
            if (std::memcmp(&got, &v[static_cast<size_t>(i)], 8) != 0) {
                state.SkipWithError("a double did not come back bit-identical");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * Cells);
}
BENCHMARK(BM_CellStoreLosslessDoubles)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SharedStringsUnique(benchmark::State& state) {
    constexpr int32_t N = 1000000;
    std::vector<std::string> texts;
    texts.reserve(N);
    // The product needs 64 bits: the last one is 999,999 * 7919 = 7,918,992,081. Different
    // multiples keep the texts unique, and the two trailing bytes are a UTF-8 letter outside
    // ASCII.
    for (int32_t i = 0; i < N; ++i) texts.push_back("Customer " + std::to_string(static_cast<int64_t>(i) * 7919) + " \xC3\xA9");
    for (auto _ : state) {
        TXc12DataStyleSheet styles;
        TXc12DataSST sst(&styles);
        for (const auto& t : texts) sst.AddString(t);
        sst.RebuildHash();
        int64_t hits = 0;
        // Every text is already present, so this pass must only find. A text that was missed and
        // added again would push Count above N, which the check below catches.
        for (const auto& t : texts) hits += sst.AddOrFindString(t) >= 0;
        benchmark::DoNotOptimize(hits);
        if (sst.Count() != N) state.SkipWithError("duplicate entries");
    }
    state.SetItemsProcessed(state.iterations() * N);
}
BENCHMARK(BM_SharedStringsUnique)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
