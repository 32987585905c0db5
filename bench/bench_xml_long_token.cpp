// One cell holding an inline string of 16 to 256 MiB (a workbook of a few
// hundred kilobytes): the load time must grow linearly with the token (each
// doubling at most 2.2 times the time) and the peak memory stay within three
// times the token. Each size loads in a child process of its own, so that its
// peak RSS is its own.
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"
#include "tests/support/ZipBuilder.h"

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

std::string LongTokenWorkbook(uint64_t mib)
{
    std::vector<ziptest::TEntry> e = ziptest::MinimalWorkbook("");
    e.back() = ziptest::RepeatedEntry(
        "xl/worksheets/sheet1.xml",
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
        std::string(1 << 20, 'x'), mib, "</t></is></c></row></sheetData></worksheet>");
    return ziptest::BuildZip(e);
}

void BM_LongInlineString(benchmark::State& state)
{
    const uint64_t mib = uint64_t(state.range(0));
    const std::string package = LongTokenWorkbook(mib);
    double seconds = 0, cpuSeconds = 0, childPeakMB = 0, baseMB = 0;
    for (auto _ : state) {
        int fds[2];
        if (pipe(fds) != 0)
            state.SkipWithError("pipe");
        const pid_t pid = fork();
        if (pid == 0) {
            close(fds[0]);
            // The child's own start: its RSS before the load.
            const double base = PeakRssMB();
            const auto start = std::chrono::steady_clock::now();
            int rc = 0;
            try {
                TXpgMemoryStream s = TXpgMemoryStream::View(package);
                TXLSErrorManager errors;
                TXc12Manager wb(&errors);
                TXLSReadXLSX(wb).LoadFromStream(s);
            } catch (...) {
                rc = 1;
            }
            const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            double msg[2] = {t, base};
            ssize_t w = write(fds[1], msg, sizeof msg);
            (void)w;
            _exit(rc);
        }
        close(fds[1]);
        double msg[2] = {0, 0};
        ssize_t r = read(fds[0], msg, sizeof msg);
        close(fds[0]);
        int status = 0;
        rusage ru{};
        wait4(pid, &status, 0, &ru);
        if (r != sizeof msg || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("the load failed");
        seconds = msg[0];
        baseMB = msg[1];
        childPeakMB = double(ru.ru_maxrss) / 1024.0;
        // The child's CPU time: the same figure on a busy machine.
        cpuSeconds = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
        state.SetIterationTime(seconds);
    }
    state.counters["token_MiB"] = double(mib);
    state.counters["package_KB"] = double(package.size()) / 1024.0;
    state.counters["load_s"] = seconds;
    state.counters["child_cpu_s"] = cpuSeconds;
    state.counters["peak_rss_MB"] = childPeakMB;
    // The load's own growth over the child's start, in tokens.
    state.counters["peak_per_token"] = (childPeakMB - baseMB) / double(mib);
}
BENCHMARK(BM_LongInlineString)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

} // namespace
