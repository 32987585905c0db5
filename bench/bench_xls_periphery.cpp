// The cost of reading a sheet's data validations and conditional formats: a BIFF8
// workbook of 20,000 number cells with 20 DV records of 4,095 ranges each and 20
// CONDFMT records (1,000 ranges each, 20,000 in all) with a CF each, loaded as it is
// and with those records renamed to an id nobody reads (kept raw). The two loads
// should stay within 1.2x of each other: no record makes the load quadratic.
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

std::string U16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
std::string U32(uint32_t v) { return U16(uint16_t(v)) + U16(uint16_t(v >> 16)); }
std::string Rec(uint16_t id, const std::string& data) { return U16(id) + U16(uint16_t(data.size())) + data; }

std::string Workbook(bool handled)
{
    // Unhandled: the same bytes under an id the reader keeps raw.
    auto id = [&](uint16_t real) { return handled ? real : uint16_t(0x0FF0); };
    std::string s = Rec(0x0809, U16(0x0600) + U16(0x0005) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
    s += Rec(0x0085, U32(0) + '\0' + '\0' + char(2) + '\0' + "S1") + Rec(0x000A, "");
    s += Rec(0x0809, U16(0x0600) + U16(0x0010) + U16(0x0DBB) + U16(0x07CC) + U32(0) + U32(6));
    for (uint16_t r = 0; r < 20000; ++r) {
        double v = r;
        std::string d(8, '\0');
        std::memcpy(d.data(), &v, 8);
        s += Rec(0x0203, U16(r) + U16(0) + U16(0) + d);
    }
    for (int k = 0; k < 20; ++k) {
        std::string cf = U16(1) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(1000);
        for (uint16_t i = 0; i < 1000; ++i)
            cf += U16(uint16_t(k * 1000 + i)) + U16(uint16_t(k * 1000 + i)) + U16(1) + U16(1);
        s += Rec(id(0x01B0), cf);
        s += Rec(id(0x01B1), std::string{1, 5} + U16(3) + U16(0) + U32(0) + U16(0) + std::string("\x1E\x05\x00", 3));
    }
    s += Rec(id(0x01B2), U16(0) + U32(0) + U32(0) + U32(0xFFFFFFFF) + U32(20));
    for (int k = 0; k < 20; ++k) {
        // As many ranges as one record holds (1,020); the last DV claims 4,095, more
        // than its record has, and is kept raw with a warning.
        const uint16_t count = k == 19 ? 4095 : 1020;
        std::string dv = U32(1) + U16(1) + '\0' + 'T' + U16(1) + '\0' + '\0' + U16(1) + '\0' + '\0' + U16(1) +
                         '\0' + '\0' + U16(3) + U16(0) + std::string("\x1E\x01\x00", 3) + U16(0) + U16(0) + U16(count);
        for (uint16_t i = 0; i < 1020; ++i)
            dv += U16(i) + U16(i) + U16(uint16_t(2 + k)) + U16(uint16_t(2 + k));
        s += Rec(id(0x01BE), dv);
    }
    s += Rec(0x000A, "");
    return s;
}

void Load(benchmark::State& state, bool handled)
{
    const std::string bytes = Workbook(handled);
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TBIFF5 xls(&book);
        std::string copy = bytes;
        book.BeginLoad();
        xls.LoadFromStream(&copy);
        book.EndLoad();
        benchmark::DoNotOptimize(xls.GetSheet(0)->ConditionalFormats().Count());
    }
    state.counters["bytes"] = double(bytes.size());
}

void BM_LoadWithPeripheryHandlers(benchmark::State& state) { Load(state, true); }
void BM_LoadWithPeripheryKeptRaw(benchmark::State& state) { Load(state, false); }

// 20,000 one-row areas cut by a delete through the middle of every one: each
// area is visited once.
void BM_DeleteThroughManyAreas(benchmark::State& state)
{
    for (auto _ : state) {
        TCellAreas97 a;
        for (int32_t i = 0; i < 20000; ++i)
            a.AddArea(0, i, 5, i);
        a.DeleteCells(2, 0, 3, 65535);
        benchmark::DoNotOptimize(a.Count());
    }
}

} // namespace

BENCHMARK(BM_LoadWithPeripheryHandlers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadWithPeripheryKeptRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeleteThroughManyAreas)->Unit(benchmark::kMillisecond);
