// Opening the xls benchmark workbooks (bench/gen_bigxls.py: 65,536 x 20 BIFF8 saved by
// LibreOffice, and the same with a password): open + record walk, open + walk +
// RC4 decryption, and the decryption pass alone, in MB/s of the workbook stream;
// beside msoffcrypto-tool's decryption of the same file in the same run.
#include "sheet/xls/XLSRecordWalk.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const char* const kPassword = "bench-password";

// build/bench/big.xls and big_pw.xls, generated on first use (LibreOffice needed).
std::string XlsBench(bool encrypted)
{
    std::string dir = std::string(SL2_SOURCE_DIR) + "/build/bench/";
    std::string plain = dir + "big.xls", pw = dir + "big_pw.xls";
    if (!std::filesystem::exists(plain) || !std::filesystem::exists(pw)) {
        std::filesystem::create_directories(dir);
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_bigxls.py " + plain + " " + pw;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + plain);
    }
    return encrypted ? pw : plain;
}

void Walk(benchmark::State& state, bool encrypted)
{
    const std::string file = XlsBench(encrypted);
    const std::string password = kPassword;
    int64_t bytes = 0, records = 0;
    for (auto _ : state) {
        TXLSRecordWalk w;
        w.Open(file, encrypted ? &password : nullptr);
        bytes = w.Stream().Size();
        records = 0;
        w.Walk([&](const TXLSRecordWalk::TRecord&) { ++records; });
    }
    state.counters["stream_MB"] = double(bytes) / 1e6;
    state.counters["records"] = double(records);
    state.counters["MB_per_s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void BM_OpenWalk(benchmark::State& state)
{
    Walk(state, false);
}
BENCHMARK(BM_OpenWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpenWalkDecrypt(benchmark::State& state)
{
    Walk(state, true);
}
BENCHMARK(BM_OpenWalkDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The in-place decryption pass alone over the opened stream.
void BM_DecryptPass(benchmark::State& state)
{
    const std::string file = XlsBench(true);
    const std::string password = kPassword;
    int64_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TXLSStream s;
        s.OpenFile(file);
        // Records up to FILEPASS (the second or third record of the globals).
        const uint8_t* d = s.Data();
        int64_t p = 0;
        uint16_t id = 0, len = 0;
        while (p + 4 <= s.Size()) {
            id = static_cast<uint16_t>(d[p] | (d[p + 1] << 8));
            len = static_cast<uint16_t>(d[p + 2] | (d[p + 3] << 8));
            p += 4 + len;
            if (id == 0x002F)
                break;
        }
        s.Seek(p, 0);
        if (id != 0x002F || !s.SetPassword(d + p - len, len, password)) {
            state.SkipWithError("no FILEPASS that the password opens");
            break;
        }
        bytes = s.Size() - p;
        state.ResumeTiming();
        s.DecryptRestInPlace();
        benchmark::DoNotOptimize(s.Data());
    }
    state.counters["MB_per_s"] = benchmark::Counter(double(bytes) * double(state.iterations()) / 1e6,
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecryptPass)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// msoffcrypto-tool decrypting the same file: its decrypt() call timed inside Python
// (start-up and import excluded), and the whole program as a child.
void BM_Msoffcrypto(benchmark::State& state)
{
    const std::string file = XlsBench(true);
    TXLSStream s;
    s.OpenFile(file);
    const double mb = double(s.Size()) / 1e6;
    const std::string script =
        "import io, sys, time, msoffcrypto\n"
        "f = open(sys.argv[1], 'rb')\n"
        "o = msoffcrypto.OfficeFile(f)\n"
        "o.load_key(password=sys.argv[2])\n"
        "out = io.BytesIO()\n"
        "t = time.perf_counter()\n"
        "o.decrypt(out)\n"
        "print(time.perf_counter() - t)\n";
    double inner = 0;
    for (auto _ : state) {
        std::FILE* p = popen(("/usr/bin/python3 - " + file + " " + kPassword + " <<'EOF'\n" + script + "EOF\n").c_str(),
                             "r");
        char buf[64] = {};
        if (!p || !std::fgets(buf, sizeof buf, p)) {
            if (p)
                pclose(p);
            state.SkipWithError("msoffcrypto-tool failed");
            break;
        }
        pclose(p);
        inner = std::atof(buf);
    }
    state.counters["decrypt_s"] = inner;
    state.counters["MB_per_s_decrypt"] = inner > 0 ? mb / inner : 0;
}
BENCHMARK(BM_Msoffcrypto)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
