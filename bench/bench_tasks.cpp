// The scheduled-task list: refreshing 200 stored tasks through the systemd backend (one
// "systemctl --user show" answered by a stand-in on PATH) and reading every column the
// task list shows. Target: under a second for 200 tasks.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DSL2_BENCH=ON
//   cmake --build build-rel --target bench_tasks && build-rel/bin/bench_tasks
#include "platform/UTaskBackends.h"
#include "platform/UTaskScheduler.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A throwaway directory tree holding `count` saved tasks and a fake systemctl in bin. The script
// exits with success and no output unless its second argument is "show", as in "systemctl --user
// show"; then it prints a block for each argument matching sheetlane2-*.service.
struct TBenchStore {
    explicit TBenchStore(int count)
    {
        // mkdtemp replaces the X's in place, so it needs a writable buffer; the unique name keeps
        // repeated constructions apart.
        std::string tmpl = (fs::temp_directory_path() / "sl2benchtasksXXXXXX").string();
        Root = ::mkdtemp(tmpl.data());
        std::string bin = Root + "/bin";
        fs::create_directories(bin);
        // The stand-in answers "show" with one block per service, as systemctl does.
        std::ofstream(bin + "/systemctl")
            << "#!/bin/sh\n[ \"$2\" = show ] || exit 0\n"
               "for a in \"$@\"; do case $a in sheetlane2-*.service)\n"
               "printf 'Id=%s\\nLoadState=loaded\\nActiveState=inactive\\n"
               "ExecMainStartTimestamp=Sat 2026-12-12 02:00:05 UTC\\nExecMainStatus=0\\n\\n' \"$a\";; esac; done\n";
        ::chmod((bin + "/systemctl").c_str(), 0755);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin + ":" + (path ? path : "")).c_str(), 1);

        TTaskStore store(Root + "/tasks");
        // Taken in turn by i % 5, so 200 tasks hold 40 of each kind.
        const TTriggerType kinds[] = {ttOnce, ttDaily, ttWeekly, ttMonthlyDate, ttMonthlyDow};
        for (int i = 0; i < count; ++i) {
            TTaskData t;
            t.Name = "Nightly import " + std::to_string(i);
            t.Id = store.MakeId(t.Name);
            t.Creator = t.AccountName = "ann";
            t.Backend = "systemd-user";
            TTaskAction a;
            a.ApplicationName = "/usr/bin/sheetlane2";
            a.Parameters = "session=/data/import" + std::to_string(i) + ".xlf logfile=/data/import.log";
            t.Actions = {a};
            TTriggerData tr;
            tr.Type = kinds[i % 5];
            tr.BeginDate = EncodeDateTime(2026, 12, 1);
            // For i = 37 the trigger is weekly, starts at 13:37, and has a days interval of 2,
            // day-of-week mask 4 (bit 2), day mask 512 (bit 9) and week 3.
            tr.StartTime = EncodeDateTime(1899, 12, 30, i % 24, i % 60, 0);
            tr.Details.DaysInterval = 1 + i % 3;
            tr.Details.DaysOfTheWeek = 1u << (i % 7);
            tr.Details.Days = 1u << (i % 28);
            tr.Details.Months = 0xFFF;
            tr.Details.WhichWeek = 1 + i % 5;
            t.Triggers = {tr};
            store.Save(t);
        }
    }
    ~TBenchStore()
    {
        // With an error_code, remove_all reports a failure in ec; an exception leaving a
        // destructor would end the program.
        std::error_code ec;
        fs::remove_all(Root, ec);
    }
    std::string Root;
};

void BM_RefreshAndListTasks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    TBenchStore store(count);
    std::string folder = store.Root + "/tasks";
    // The scheduler must be given the folder the store saved into. `store` is declared first, so
    // its directory is removed only after the scheduler is gone.
    TTaskScheduler scheduler(std::make_unique<TSystemdTaskBackend>(folder, store.Root + "/units"), folder);
    size_t chars = 0;
    for (auto _ : state) {
        scheduler.Refresh();
        for (int i = 0; i < scheduler.Count(); ++i) {
            // What the list shows of each task.
            TTaskItem& t = scheduler.Items(i);
            t.Activate();
            // Summing the lengths into chars, which DoNotOptimize takes after the loop, keeps the
            // compiler from dropping the string work.
            chars += t.Name().size() + t.TriggerString().size() + FormatDateTime(t.NextRunTime()).size() +
                     FormatDateTime(t.MostRecentRunTime()).size() + t.Creator().size() + t.ApplicationName().size() +
                     static_cast<size_t>(t.Status());
            t.Deactivate(false);
        }
        // A shorter list would pass for a faster refresh, so a wrong count ends the run as an
        // error.
        if (scheduler.Count() != count)
            state.SkipWithError("not every task was listed");
    }
    benchmark::DoNotOptimize(chars);
    state.counters["tasks"] = count;
}
BENCHMARK(BM_RefreshAndListTasks)->Arg(200)->Unit(benchmark::kMillisecond);

} // namespace
