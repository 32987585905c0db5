// What the benchmark programs share: the generated benchmark workbooks, the
// peak RSS of this process, and child programs timed under wait4.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

// The workbook the environment variable names, else bench/gen_bigxlsx.py's output
// at build/bench/<fileName> (generated on first use; `generatorArgs` after the path).
inline std::string GeneratedBenchWorkbook(const char* envVar, const std::string& fileName,
                                          const std::string& generatorArgs = "")
{
    if (const char* p = std::getenv(envVar))
        return p;
    std::string path = std::string(SL2_SOURCE_DIR) + "/build/bench/" + fileName;
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string cmd = "/usr/bin/python3 " SL2_SOURCE_DIR "/bench/gen_bigxlsx.py " + path;
        if (!generatorArgs.empty())
            cmd += " " + generatorArgs;
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("can not generate " + path);
    }
    return path;
}

// The benchmark workbook: SL2_BENCH_XLSX or build/bench/big.xlsx.
inline std::string BenchWorkbook()
{
    return GeneratedBenchWorkbook("SL2_BENCH_XLSX", "big.xlsx");
}

// The 100,000-row workbook of the same generator: SL2_BENCH_XLSX_100K or build/bench/big100k.xlsx.
inline std::string BenchWorkbook100k()
{
    return GeneratedBenchWorkbook("SL2_BENCH_XLSX_100K", "big100k.xlsx", "100000");
}

inline double PeakRssMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;
}

// Runs a program with its output discarded; false when it cannot start or
// exits non-zero. Its own wall time and peak RSS come back.
inline bool RunChild(const std::vector<std::string>& args, double& seconds, double& peakMB)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
            _exit(126);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid)
        return false;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    peakMB = double(ru.ru_maxrss) / 1024.0;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// LibreOffice's headless CSV conversion of the file, timed as a child program with
// its own profile under the scratch folder; skipped when LibreOffice is not installed.
inline void RunLibreOfficeCsv(benchmark::State& state, const std::string& file, const char* scratchName)
{
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) {
        state.SkipWithError("LibreOffice is not installed");
        return;
    }
    const std::filesystem::path tmp = std::filesystem::temp_directory_path() / scratchName;
    double seconds = 0, peak = 0;
    for (auto _ : state) {
        if (!RunChild({"soffice", "--headless", "-env:UserInstallation=file://" + tmp.string() + "/profile",
                       "--convert-to", "csv", "--outdir", tmp.string(), file},
                      seconds, peak))
            state.SkipWithError("LibreOffice conversion failed");
    }
    std::filesystem::remove_all(tmp);
    state.counters["child_s"] = seconds;
    state.counters["child_peak_rss_MB"] = peak;
}
