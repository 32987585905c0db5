// The 1,000,000 x 10 benchmark workbook imported into a SQL file by one
// session, twice: through the import wizard's convert step (its execute
// controller, progress controls and memo, offscreen) and through the command
// line program. Target: the wizard takes at most 1.10 x the command line's time.
// Both log on to the test server (tests/harness/up.sh: SL2_TEST_PGUSER and the
// DSN "sl2test"), which holds the target table; the rows go only to the file.
// Three rounds, each side first in turn; counters: the median wall seconds of
// each, the wizard's split into loading the session and running it, and the
// ratio of the medians ("wizard_vs_cli").
#include "app/UStartup.h"
#include "bench/BenchSupport.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UNamedValues.h"
#include "db/UTableDestOptions.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "ui/framework/UConvertDlg.h"
#include "ui/framework/UModalLoop.h"
#include "ui/main/UGuiRun.h"
#include "ui/wizard/UConvertExecute.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "ui/wizard/UConvertWizard.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <algorithm>

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::vector<std::string> LogonArgs()
{
    return {"db2_server=sl2test", "db2_protocol=Standard", "db2_username=" + Env("SL2_TEST_PGUSER"), "db2_password="};
}

// The bench table: the workbook's ten columns, typed as their shown values load.
const char* const kFields = "A*INTEGER**|B*DECIMAL(12,2)**|C*DATE*yyyy-mm-dd*|D*VARCHAR(10)**|E*VARCHAR(40)**|"
                            "F*VARCHAR(40)**|G*VARCHAR(10)**|H*VARCHAR(20)**|I*VARCHAR(30)**|J*DOUBLE**";

void ResetTable(TUniConnection& c)
{
    for (const char* sql : {"drop table if exists public.\"BENCHWIZ\"",
                            "create table public.\"BENCHWIZ\" (\"A\" integer, \"B\" decimal(12,2), \"C\" date, \"D\" "
                            "varchar(10), \"E\" varchar(40), \"F\" varchar(40), \"G\" varchar(10), \"H\" varchar(20), "
                            "\"I\" varchar(30), \"J\" double precision)"}) {
        TUniQuery q(&c);
        q.SetSQL(sql);
        q.Execute();
    }
}

std::string WriteSession(const std::string& dir, const std::string& workbook, const std::string& sqlFile,
                         const std::string& logFile)
{
    const std::string path = dir + "/bench.xlf";
    std::ofstream out(path, std::ios::binary);
    out << "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" << workbook
        << "\r\nSheet=Data\r\nHeader=0\r\nDestSchema=public\r\nDestTable=BENCHWIZ\r\nLoadType=0\r\nDestFields="
        << kFields << "\r\nSaveToSqlFile=" << sqlFile << "\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\nLogFile=" << logFile
        << "\r\n";
    return path;
}

bool SameBytes(const std::string& a, const std::string& b)
{
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    std::vector<char> ba(1 << 20), bb(1 << 20);
    while (fa && fb) {
        fa.read(ba.data(), static_cast<std::streamsize>(ba.size()));
        fb.read(bb.data(), static_cast<std::streamsize>(bb.size()));
        if (fa.gcount() != fb.gcount() || !std::equal(ba.begin(), ba.begin() + fa.gcount(), bb.begin()))
            return false;
    }
    return !fa && !fb;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void BM_WizardVsCommandLine(benchmark::State& state)
{
    if (Env("SL2_TEST_PGUSER").empty()) {
        state.SkipWithError("SL2_TEST_PGUSER is not set (source tests/harness/up.sh)");
        return;
    }
    const std::string workbook = BenchWorkbook();
    const std::string dir = fs::temp_directory_path().string() + "/sl2-bench-wizard";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string exe = std::string(SL2_SOURCE_DIR) + "/build-rel/bin/sheetlane2";
    const std::string session = WriteSession(dir, workbook, dir + "/out.sql", dir + "/run.log");

    TDBObjectFactory dest("DB2");
    if (!dest.GetLogon()->LoginFromCommandLine(TNamedValues::FromStrings(LogonArgs()))) {
        state.SkipWithError("can not log on to the test server");
        return;
    }
    ResetTable(*dest.GetLogon()->GetConnection());
    TTableDestOptions::SetDestinationFactory(&dest);
    TSheetlaneSessionObjectFactory factory;
    SetCurrentSessionObjectFactory(&factory);

    // The workbook read once beforehand, so neither run pays for a cold page cache.
    {
        std::ifstream in(workbook, std::ios::binary);
        std::vector<char> buffer(1 << 20);
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
        }
    }
    double cliPeak = 0;
    std::vector<double> cliTimes, wizardTimes, loadTimes, runTimes;
    uint64_t sqlBytes = 0;
    bool sameFiles = true;
    std::string error;

    // The command line: the whole program, logon and all.
    auto runCli = [&] {
        std::vector<std::string> args{exe, "session=" + session, "logfile=" + dir + "/cli.log"};
        for (const std::string& a : LogonArgs())
            args.push_back(a);
        double seconds = 0;
        fs::remove(dir + "/out.sql");
        if (!RunChild(args, seconds, cliPeak)) {
            error = "the command line run failed (see cli.log)";
            return;
        }
        cliTimes.push_back(seconds);
        fs::rename(dir + "/out.sql", dir + "/cli.sql");
    };
    // The wizard: the session loaded as "Open 1 To 1 Session" loads it, then its
    // convert step runs it with the progress controls and the memo shown.
    auto runWizard = [&] {
        fs::remove(dir + "/out.sql");
        const auto start = std::chrono::steady_clock::now();
        auto options = TConvertTypeOptions::FromConvertType("ExcelToTable");
        options->LoadSourceStoreType(session);
        T1To1Wizard wizard;
        wizard.Create(std::move(options));
        wizard.Configuration().LoadSessionFile(session);
        const auto loaded = std::chrono::steady_clock::now();
        wizard.ConvertDialog()->show();
        wizard.Configuration().SaveAll();
        if (!wizard.Configuration().Execute()) {
            error = "the wizard's run failed";
            return;
        }
        wizard.ConvertDialog()->hide();
        const auto done = std::chrono::steady_clock::now();
        loadTimes.push_back(std::chrono::duration<double>(loaded - start).count());
        runTimes.push_back(std::chrono::duration<double>(done - loaded).count());
        wizardTimes.push_back(std::chrono::duration<double>(done - start).count());
        fs::rename(dir + "/out.sql", dir + "/wizard.sql");
    };
    int round = 0;
    for (auto _ : state) {
        // Each goes first every other round, so neither always meets a warmer machine.
        if (round++ % 2 == 0) {
            runCli();
            if (error.empty())
                runWizard();
        } else {
            runWizard();
            if (error.empty())
                runCli();
        }
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
            break;
        }
        sameFiles = sameFiles && SameBytes(dir + "/cli.sql", dir + "/wizard.sql");
        sqlBytes = fs::file_size(dir + "/wizard.sql");
        fs::remove(dir + "/cli.sql");
        fs::remove(dir + "/wizard.sql");
    }
    SetCurrentSessionObjectFactory(nullptr);
    TTableDestOptions::SetDestinationFactory(nullptr);
    if (error.empty()) {
        state.counters["cli_s"] = Median(cliTimes);
        state.counters["wizard_s"] = Median(wizardTimes);
        state.counters["wizard_load_s"] = Median(loadTimes);
        state.counters["wizard_run_s"] = Median(runTimes);
        state.counters["wizard_vs_cli"] = Median(wizardTimes) / Median(cliTimes);
        state.counters["cli_peak_rss_MB"] = cliPeak;
        state.counters["sql_files_equal"] = sameFiles ? 1 : 0;
        state.counters["sql_MB"] = static_cast<double>(sqlBytes) / 1e6;
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_WizardVsCommandLine)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
