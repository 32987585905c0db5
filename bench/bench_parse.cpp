// Per-value cost of the date and number parsing that every imported cell goes through.
#include "core/ULocale.h"
#include "engine/UDateFormatParser.h"
#include "engine/UNumberFormatParser.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Measures date detection, date parsing and number conversion one text at a time, each with a
// parser built once before its loop. Detection and number conversion walk a fixed list of mixed
// samples, so their rates are averages over the list, while the two ParseValue runs repeat a
// single value and format. The date runs set the en-US format settings first.
const std::vector<std::string>& DateSamples() {
    static const std::vector<std::string> v = {"2020-01-31",           "13/06/2020",          "2020-01-31T10:11:12Z",
                                               "Mar 5 2020 1:30PM",    "43831.5",             "xyz",
                                               "2020-01-02 03:04:05+0600", "yyyy", "05 OCT 2020"};
    return v;
}

class TBenchParser : public TDateFormatParser {
public:
    // The steps pass nothing between them, so each works on the value the parser holds, as the
    // step before left it.
    void CleanValue() override {
        TranslateLocalAmPm();
        TranslateLocalMonthNames();
        UnwrapIsoDateValue();
        StripZoneFromValue();
        ReplaceTWithSpace();
        DropTrailingZ();
    }
};

void BM_DetectDateFormat(benchmark::State& state) {
    SetFormatSettings(TFormatSettings::EnUS());
    TDateFormatParser parser;
    const auto& s = DateSamples();
    size_t i = 0;
    // The index wraps at nine samples: call 9 takes the first text again.
    for (auto _ : state) benchmark::DoNotOptimize(parser.Detect(s[i++ % s.size()]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DetectDateFormat);

void BM_ParseValueIso(benchmark::State& state) {
    SetFormatSettings(TFormatSettings::EnUS());
    TBenchParser parser;
    for (auto _ : state) benchmark::DoNotOptimize(parser.ParseValue("2020-01-02T03:04:05.123+05:00", "yyyy-mm-ddThh24:mi:ss.fffTZR"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseValueIso);

void BM_ParseValueExcelDateTime(benchmark::State& state) {
    SetFormatSettings(TFormatSettings::EnUS());
    TBenchParser parser;
    // In Excel's 1900 date system 43831.5 is noon on 2020-01-01: the whole part is the day, the
    // fraction the time.
    for (auto _ : state) benchmark::DoNotOptimize(parser.ParseValue("43831.5", "Excel DateTime"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseValueExcelDateTime);

void BM_ConvertNumberText(benchmark::State& state) {
    const TNumberFormatParser parser('.');
    const std::vector<std::string> s = {"1,234,567.89", "(1,234)", "$100.50", "42", "1.23E+05", "-0.5"};
    size_t i = 0;
    for (auto _ : state) {
        // A new column form for every value keeps one text from influencing the next; its
        // construction is part of the measured time.
        TNumberColumnForm column;
        benchmark::DoNotOptimize(parser.ConvertNumberText(s[i++ % s.size()], column, "DB"));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertNumberText);

} // namespace
