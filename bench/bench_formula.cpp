// Formula compilation speed and the cost of shared formulas on load:
// (a) tokenize + encode of the formula texts of the corpus xlsx files, beside
//     openpyxl's Tokenizer on the same texts in the same run;
// (b) the benchmark workbook with a shared-formula column (a master per 1,000
//     rows) against the same workbook without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/UWorkbookReaders.h"
#include "bench/BenchSupport.h"
#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/xls/formula/XLSTokenizer.h"
#include "sheet/xlsx/UXLSReadXLSX.h"

namespace {

namespace fs = std::filesystem;

// The formula texts the xlsx reader keeps as text, from every corpus xlsx file.
const std::vector<std::string>& CorpusTexts()
{
    static std::vector<std::string> texts = [] {
        std::vector<std::string> t;
        const fs::path corpus = fs::path(SL2_SOURCE_DIR) / ".." / "shared" / "corpus";
        std::error_code ec;
        for (fs::recursive_directory_iterator it(corpus, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->path().extension() != ".xlsx")
                continue;
            TXLSErrorManager errors;
            TXc12Manager book(&errors);
            try {
                TXLSReadXLSX(book).LoadFromFile(it->path().string());
            } catch (...) {
                continue;
            }
            ForEachStoredCell(book, [&t](int32_t, TXLSCellMMU& c, const TXLSCellLocator& l) {
                if (l.Item && c.CellType(l) >= xctFloatFormula && !c.IsFormulaCompiled(l)) {
                    std::string f = c.GetFormulaText(l);
                    if (!f.empty() && f.find('\n') == std::string::npos)
                        t.push_back(f);
                }
            });
        }
        return t;
    }();
    return texts;
}

// Every sheet and book name resolves, as it does in the workbook a text comes
// from; defined names stay unknown (they compile to #NAME?).
class TAnySheet : public TXLSFormulaContext {
public:
    int32_t FindSheet(const std::string&) override { return 0; }
    int32_t FindExternBook(const std::string&) override { return 0; }
    int32_t ExternBookCount() override { return 9; }
    int32_t FindExternSheet(int32_t, const std::string&) override { return 0; }
};

void BM_TokenizeEncode(benchmark::State& state)
{
    const auto& texts = CorpusTexts();
    TAnySheet ctx;
    TXLSTokenizer tok;
    TXLSFormulaEncoder enc(ctx);
    TXLSTokenList list;
    std::vector<uint8_t> out;
    int64_t done = 0, failed = 0;
    for (auto _ : state) {
        for (const std::string& t : texts) {
            try {
                tok.SetFormula(t);
                if (tok.Tokenize(list))
                    enc.Encode(list, out);
            } catch (const std::exception&) {
                ++failed;
            }
            ++done;
        }
    }
    state.counters["formulas"] = double(texts.size());
    state.counters["failed_per_pass"] = double(failed) / double(state.iterations());
    state.counters["formulas_per_s"] = benchmark::Counter(double(done), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TokenizeEncode)->Unit(benchmark::kMillisecond)->UseRealTime();

// openpyxl's Tokenizer over the same texts, timed inside the Python process.
void BM_OpenpyxlTokenizer(benchmark::State& state)
{
    const auto& texts = CorpusTexts();
    const std::string file = (fs::temp_directory_path() / "sl2bench_formulas.txt").string();
    {
        std::ofstream o(file);
        for (const std::string& t : texts)
            o << t << '\n';
    }
    const std::string out = file + ".rate";
    const std::string cmd =
        "/usr/bin/python3 -c \"import sys,time\nfrom openpyxl.formula import Tokenizer\n"
        "t=[l.rstrip('\\n') for l in open(sys.argv[1],encoding='utf-8')]\ns=time.perf_counter()\nn=0\n"
        "for f in t:\n  try:\n    Tokenizer('='+f)\n  except Exception: pass\n  n+=1\n"
        "open(sys.argv[2],'w').write(str(n/(time.perf_counter()-s)))\" " + file + " " + out;
    for (auto _ : state) {
        if (std::system(cmd.c_str()) != 0) {
            state.SkipWithError("openpyxl is not installed");
            return;
        }
    }
    std::ifstream in(out);
    double rate = 0;
    in >> rate;
    state.counters["formulas_per_s"] = rate;
}
BENCHMARK(BM_OpenpyxlTokenizer)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void LoadBench(benchmark::State& state, const std::string& file)
{
    RegisterWorkbookReaders(); // the shared formulas compile through the registered handler
    for (auto _ : state) {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXLSReadXLSX(book).LoadFromFile(file);
    }
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_LoadPlain(benchmark::State& state) { LoadBench(state, BenchWorkbook()); }
BENCHMARK(BM_LoadPlain)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_LoadSharedFormulas(benchmark::State& state)
{
    LoadBench(state, GeneratedBenchWorkbook("SL2_BENCH_XLSX_SHARED", "big_shared.xlsx", "1000000 --shared"));
}
BENCHMARK(BM_LoadSharedFormulas)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
