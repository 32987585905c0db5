// Number-format engine throughput: values through cached masks of a mix of
// codes as real sheets carry them (mostly plain and grouped numbers, then
// dates, percentages, accounting, General, a few fractions and exponents).
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DSL2_BENCH=ON
//   cmake --build build-rel --target bench_numfmt && build-rel/bench/bench_numfmt
#include "core/ULocale.h"
#include "sheet/model/XLSMask5.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct TWeightedCode {
    const char* Code;
    int Weight;
    int Kind; // 0 number, 1 date-time, 2 small fraction-like, 3 duration
};

const TWeightedCode kMix[] = {
    {"General", 20, 0},
    {"0", 10, 0},
    {"0.00", 12, 0},
    {"#,##0", 8, 0},
    {"#,##0.00", 12, 0},
    {"_(#,##0.00_);(#,##0.00)", 5, 0},
    {"$#,##0.00_);[Red]($#,##0.00)", 4, 0},
    {"0%", 3, 2},
    {"0.00%", 3, 2},
    {"yyyy-mm-dd", 8, 1},
    {"m/d/yy h:mm", 4, 1},
    {"dd-mmm-yyyy", 3, 1},
    {"h:mm:ss AM/PM", 2, 1},
    {"[h]:mm:ss", 2, 3},
    {"0.00E+00", 1, 0},
    {"# ?/?", 1, 2},
    {"#,##0.00;-#,##0.00;\"-\"", 2, 0},
};

struct TWork {
    std::vector<std::string> Codes; // one per value
    std::vector<double> Values;
};

// A deterministic mix of 4096 (code, value) pairs, walked round-robin.
const TWork& Work()
{
    static const TWork work = [] {
        TWork w;
        uint64_t seed = 0x9E3779B97F4A7C15ull;
        auto next = [&seed] {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        };
        std::vector<const TWeightedCode*> pool;
        for (const auto& c : kMix)
            for (int i = 0; i < c.Weight; ++i)
                pool.push_back(&c);
        for (int i = 0; i < 4096; ++i) {
            const TWeightedCode* c = pool[next() % pool.size()];
            double u = static_cast<double>(next() % 1000000007) / 1000000007.0;
            double v;
            switch (c->Kind) {
            case 1: v = 30000 + u * 20000; break;              // dates 1982-2036
            case 2: v = u * 2 - 0.5; break;                     // ratios
            case 3: v = u * 3; break;                           // durations
            default: v = (u - 0.3) * ((next() & 1) ? 1e6 : 100); // amounts
            }
            w.Codes.emplace_back(c->Code);
            w.Values.push_back(v);
        }
        return w;
    }();
    return work;
}

// The realistic road: look the mask up by its code, format into a reused text.
void BM_FormatMixCached(benchmark::State& state)
{
    SetFormatSettings(TFormatSettings::EnUS());
    const TWork& w = Work();
    TExcelMaskCache cache;
    std::string text;
    size_t i = 0, total = 0;
    for (auto _ : state) {
        const size_t k = i++ & 4095;
        cache.Get(w.Codes[k]).FormatTo(w.Values[k], text, false);
        total += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_FormatMixCached)->Iterations(10000000);

// One parsed mask per code kind, without the lookup.
void BM_FormatByCode(benchmark::State& state)
{
    SetFormatSettings(TFormatSettings::EnUS());
    const TWeightedCode& c = kMix[state.range(0)];
    TExcelMask mask(c.Code);
    const TWork& w = Work();
    std::string text;
    size_t i = 0;
    for (auto _ : state) {
        double v = c.Kind == 1 ? 30000 + w.Values[i++ & 4095] * 0.001 : w.Values[i++ & 4095];
        mask.FormatTo(v, text, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetLabel(c.Code);
}
BENCHMARK(BM_FormatByCode)->DenseRange(0, static_cast<int>(sizeof(kMix) / sizeof(kMix[0])) - 1);

// What caching saves: parsing the code for every value.
void BM_ParseAndFormatPerValue(benchmark::State& state)
{
    SetFormatSettings(TFormatSettings::EnUS());
    const TWork& w = Work();
    std::string text;
    size_t i = 0;
    for (auto _ : state) {
        const size_t k = i++ & 4095;
        TExcelMask mask(w.Codes[k]);
        mask.FormatTo(w.Values[k], text, false);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ParseAndFormatPerValue);

} // namespace
