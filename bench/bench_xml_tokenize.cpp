// XML tokenizing speed against a plain zlib inflate of the same sheet part.
// The workbook: SL2_BENCH_XLSX, or bench/gen_bigxlsx.py's output at
// build/bench/big.xlsx (generated on first use).
#include "sheet/xlsx/UXLSZipArchive.h"
#include "sheet/xlsx/UXpgReadXML.h"
#include "sheet/xlsx/UXpgStream.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace {

struct TSheet {
    std::string File;
    std::string Xml; // the inflated sheet part
    TSheet()
    {
        File = BenchWorkbook();
        TXpgFileStream fs(File);
        TXLSZipArchive zip;
        zip.OpenRead(fs);
        Xml = zip.GetItems(zip.IndexOf("xl/worksheets/sheet1.xml")).Extract();
    }
};

const TSheet& Sheet()
{
    static TSheet s;
    return s;
}

// Counts tags and touches every attribute value, as a binding would.
class TCountingReader : public TXpgReadXML {
public:
    size_t Tags = 0, Bytes = 0;

protected:
    void BeginTag() override
    {
        ++Tags;
        auto& a = Attributes();
        for (int i = 0; i < a.GetCount(); ++i)
            Bytes += a.ValueView(i).size();
        Bytes += ContentView().size();
    }
};

void BM_InflateSheet(benchmark::State& state)
{
    const TSheet& s = Sheet();
    TXpgFileStream fs(s.File);
    TXLSZipArchive zip;
    zip.OpenRead(fs);
    const TXLSZipFile& e = zip.GetItems(zip.IndexOf("xl/worksheets/sheet1.xml"));
    std::string buf(1 << 16, '\0');
    for (auto _ : state) {
        auto in = e.Open();
        size_t total = 0;
        for (size_t n; (n = in->Read(buf.data(), buf.size())) > 0;)
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(e.Size()));
}
BENCHMARK(BM_InflateSheet)->Unit(benchmark::kMillisecond);

void BM_TokenizeSheet(benchmark::State& state)
{
    const TSheet& s = Sheet();
    for (auto _ : state) {
        TXpgMemoryStream in = TXpgMemoryStream::View(s.Xml);
        TCountingReader r;
        r.Read(in);
        benchmark::DoNotOptimize(r.Tags);
        state.counters["tags"] = double(r.Tags);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.Xml.size()));
}
BENCHMARK(BM_TokenizeSheet)->Unit(benchmark::kMillisecond);

} // namespace
