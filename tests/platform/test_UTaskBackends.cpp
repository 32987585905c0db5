/*
 * Turns task data into systemd units, crontab blocks and a shell runner, then compares the text
 * with golden files or runs it. Scripts take the place of crontab, systemctl, loginctl and date,
 * and some record what they are given, so a test can read back what a backend asked for. Tasks
 * made by NewTask go through a TTaskScheduler, where Deactivate(true) installs them; other tests
 * call the builders directly. PATH, umask, the current folder and the environment belong to the
 * whole process, so a test that changes them has to put them back for the tests after it.
 */
#include "platform/UTaskBackends.h"

#include "TaskTestEnv.h"

#include "platform/UAtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

const std::string kGoldenDir = std::string(SL2_TEST_DATA_DIR) + "/platform/tasks";

// Callers ask this only after their own comparisons are done, so a machine without the tool still
// checks the text and skips just the verification.
bool HaveSystemdAnalyze() { return RunCommand({"systemd-analyze", "--version"}).ExitCode == 0; }

// The text to find must not be empty: an empty one matches at each position and the loop would not
// end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement may contain what it replaces.
    // Turning ' into '\'' relies on this; starting again at p would find the new quote and never
    // finish.
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
        s.replace(p, from.size(), to);
    return s;
}

// Compares with tests/data/platform/tasks/<name>; SL2_UPDATE_GOLDEN=1 rewrites the file.
void ExpectGolden(const std::string& name, const std::string& text)
{
    std::string path = kGoldenDir + "/" + name;
    // Only the presence of the variable counts, not its value. The comparison below then reads the
    // file just written, so an updating run passes and the changed golden files have to be judged
    // by their diff.
    if (std::getenv("SL2_UPDATE_GOLDEN")) {
        fs::create_directories(kGoldenDir);
        std::ofstream(path, std::ios::binary) << text;
    }
    EXPECT_EQ(text, SlurpFile(path)) << "golden file " << path;
}

// A task with one trigger of the table; the first calendar row carries every mapped flag
// and duration so that the golden files show each mapping once.
TTaskData TableTask(const TTriggerCase& c, bool allMappings)
{
    TTaskData t;
    t.Id = std::string("row-") + c.Name;
    t.Name = std::string("Row ") + c.Name;
    t.AccountName = "ann";
    t.Backend = "cron";
    TTaskAction a;
    a.ApplicationName = "/bin/echo";
    a.Parameters = "session=/data/nightly.xlf logfile=/data/nightly.log";
    a.WorkingDirectory = "/tmp";
    t.Actions = {a};
    t.Triggers = {c.Trigger};
    if (allMappings) {
        // The tvf constants are bit numbers, hence the shifts; |= keeps the flags a new task
        // already has.
        t.VistaFlags |= (1u << tvfStartOnlyIfNetwork) | (1u << tvfStartWhenAvailable) | (1u << tvfWakeToRun);
        // The fields are filled by position. All six values differ, so two that were swapped on
        // their way into a unit would show in the golden file.
        t.TimeProperties = {"PT2H", "PT15M", "3", "P180D", "PT10M", "PT1H"};
    }
    return t;
}

// Runs systemd-analyze verify on unit files as a user manager would load them, with a
// runtime folder of our own; returns everything it printed.
std::string VerifyUnits(const std::vector<std::string>& files, const std::string& runtimeDir)
{
    fs::create_directories(runtimeDir);
    ::chmod(runtimeDir.c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // A copy is needed because setenv may invalidate the pointer getenv returned.
    std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    std::vector<std::string> argv = {"systemd-analyze", "--user", "verify"};
    argv.insert(argv.end(), files.begin(), files.end());
    TCommandResult r = RunCommand(argv);
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    // Success without output gives exactly "exit 0". A warning alone, with exit status 0, still
    // adds a line, so comparing with "exit 0" demands silence as well as success.
    return "exit " + std::to_string(r.ExitCode) + (r.Out.empty() && r.Err.empty() ? "" : "\n" + r.Out + r.Err);
}

// The unit files and crontab blocks of the trigger table are golden, and the units pass
// systemd-analyze verify without a word.
TEST(TaskBackends, UnitsAndCronBlocksOfTheTriggerTable)
{
    TTempHome home;
    std::string store = home.Path("tasks");
    std::string runner = WriteTaskRunner(store);
    std::string unitDir = home.Path("units");
    fs::create_directories(unitDir);
    std::vector<std::string> files;
    // Units and crontab blocks take the same day number, so guards computed from it agree between
    // the two halves of a golden file.
    const int64_t today = DayNumberOf(TestNow());
    bool first = true;
    for (const TTriggerCase& c : TriggerTable()) {
        SCOPED_TRACE(c.Name);
        // The flag is cleared after the first row whatever its type, so the full mappings appear
        // only when row 0 is a calendar trigger.
        TTaskData t = TableTask(c, first && IsCalendarTrigger(c.Trigger.Type));
        first = false;
        TSystemdUnits u = BuildSystemdUnits(t, runner, today, false, false);
        std::string golden = "### " + u.ServiceName + "\n" + u.Service;
        WriteFileAtomic(unitDir + "/" + u.ServiceName, u.Service);
        files.push_back(unitDir + "/" + u.ServiceName);
        // A unit set without a timer has an empty TimerName; its golden file goes straight from
        // the service to the crontab part.
        if (!u.TimerName.empty()) {
            golden += "### " + u.TimerName + "\n" + u.Timer;
            WriteFileAtomic(unitDir + "/" + u.TimerName, u.Timer);
            files.push_back(unitDir + "/" + u.TimerName);
        }
        EXPECT_EQ(u.StartAtBoot, c.Trigger.Type == ttAtStartup);
        golden += "### crontab\n" + TCronTaskBackend::BuildBlock({t}, runner, today);
        // The runner lies in a temporary folder whose path is not fit for a golden file, so a
        // fixed mark takes its place.
        ExpectGolden(std::string(c.Name) + ".golden", ReplaceAll(golden, runner, "@RUNNER@"));
    }
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
    // All units are verified in one call, after the loop, so each timer is loaded together with
    // the service it starts.
    EXPECT_EQ(VerifyUnits(files, home.Path("runtime")), "exit 0");
}

// A name and parameters with "%", "$", quotes and blanks: the units escape them (and still
// verify), and the cron line, after cron's own "%" rule, runs the program with exactly the
// arguments, creating nothing else.
TEST(TaskBackends, HostileNameReachesTheProgramIntact)
{
    TTempHome home;
    std::string store = home.Path("tasks");
    std::string work = home.Path("work");
    fs::create_directories(work);
    std::string argsFile = home.Path("args.txt");
    std::string program = home.Path("bin/print args");
    fs::create_directories(home.Path("bin"));
    // The program writes one argument per line, so an argument split in two or two joined into one
    // changes the line count. Its own path holds a blank to test the quoting of the program name
    // too.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << argsFile << "'\n";
    ::chmod(program.c_str(), 0755);

    // Each piece would leave a trace if a shell ever evaluated it: the command substitution, the
    // semicolon and the backquotes would create stray, stray2 and stray3. The lone quote in it's
    // and the final backslash would break careless quoting.
    const std::string name = "100% $(touch stray) \"q x\" it's ; touch stray2 `touch stray3` \\";
    TTaskData t;
    t.Id = "hostile-1";
    t.Name = name;
    t.AccountName = "ann";
    t.Backend = "cron";
    TTaskAction a;
    a.ApplicationName = program;
    a.Parameters = "session=/data/x.xlf " + name; // what the wizard stores for the program itself
    a.WorkingDirectory = work;
    t.Actions = {a};
    TTriggerData daily = TriggerTable()[1].Trigger;
    daily.BeginDate = EncodeDateTime(2000, 1, 1); // no guard: the line runs today
    t.Triggers = {daily};
    // The crontab line carries neither program nor arguments and the runner is written from the
    // store path alone, so the saved task is the only way they can reach the run below.
    TTaskStore(store).Save(t);
    std::string runner = WriteTaskRunner(store);

    // The crontab line holds no user text.
    std::string block = TCronTaskBackend::BuildBlock({t}, runner, DayNumberOf(TestNow()));
    std::string line;
    // Keeps the last line that is neither empty nor a comment. The block must end in a line break:
    // without one e would be npos, e + 1 would wrap to 0 and the scan would start over.
    for (size_t p = 0, e; p < block.size(); p = e + 1) {
        e = block.find('\n', p);
        std::string l = block.substr(p, e - p);
        if (!l.empty() && l[0] != '#')
            line = l;
    }
    EXPECT_EQ(line.find("touch"), std::string::npos);
    EXPECT_EQ(line.find("100"), std::string::npos);
    // Skip the five time fields, then apply cron's rule: "\%" is "%", and the first other
    // "%" ends the command (the rest would be its input).
    size_t at = 0;
    // Each step moves behind the next blank, so the fields must be separated by single blanks.
    // With "0 2 * * * cmd" the position goes 2, 4, 6, 8, 10 and ends on the command.
    for (int i = 0; i < 5; ++i)
        at = line.find(' ', at) + 1;
    std::string command;
    for (size_t i = at; i < line.size(); ++i) {
        // A backslash before any other character stays, since only the shell may interpret it:
        // a\%b%c becomes a%b, while a\b is passed on unchanged.
        if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '%') {
            command += '%';
            ++i;
        } else if (line[i] == '%') {
            break;
        } else {
            command += line[i];
        }
    }
    std::string saveDir = fs::current_path().string();
    // Starting in the temporary home makes a stray file land where the recursive search below
    // finds it. The old folder is restored before the checks and searched as well.
    fs::current_path(home.Root);
    TCommandResult r = RunCommand({"/bin/sh", "-c", command});
    fs::current_path(saveDir);
    EXPECT_EQ(r.ExitCode, 0) << r.Out << r.Err;

    std::vector<std::string> got;
    {
        std::ifstream in(argsFile);
        for (std::string l; std::getline(in, l);)
            got.push_back(l);
    }
    std::vector<std::string> expected = SplitParameters(a.Parameters);
    EXPECT_EQ(got, expected);
    // The session argument plus eleven words of the name, "q x" counting as one and the lone
    // backslash as another. The fixed number guards against SplitParameters being wrong in the
    // same way on both sides of the comparison above.
    EXPECT_EQ(expected.size(), 12u);
    for (const auto& e : fs::recursive_directory_iterator(home.Root))
        EXPECT_EQ(e.path().filename().string().rfind("stray", 0), std::string::npos) << e.path();
    for (const char* stray : {"stray", "stray2", "stray3"})
        EXPECT_FALSE(fs::exists(fs::path(saveDir) / stray));

    // The state file records the start and the exit status.
    TCronTaskBackend cron(store);
    std::vector<TTaskRuntime> rt = cron.Query({t});
    ASSERT_EQ(rt.size(), 1u);
    EXPECT_GT(rt[0].LastRun, 1.0);
    EXPECT_EQ(rt[0].LastResult, 0);
    EXPECT_FALSE(rt[0].Running);

    // The unit escapes every "%" and "$" and quotes every argument.
    TSystemdUnits u = BuildSystemdUnits(t, runner, DayNumberOf(TestNow()), false, false);
    EXPECT_NE(u.Service.find("\"100%%\" \"$$(touch\" \"stray)\" \"q x\" \"it's\" \";\""), std::string::npos) << u.Service;
    // Here "%" is doubled but "$" is not: systemd expands specifiers in a description, whereas
    // variables are expanded only in command lines.
    EXPECT_NE(u.Service.find("Description=Sheetlane2 task \"100%% $(touch"), std::string::npos) << u.Service;
    if (!HaveSystemdAnalyze())
        GTEST_SKIP() << "systemd-analyze is not installed";
    std::string unitDir = home.Path("units");
    fs::create_directories(unitDir);
    WriteFileAtomic(unitDir + "/" + u.ServiceName, u.Service);
    WriteFileAtomic(unitDir + "/" + u.TimerName, u.Timer);
    EXPECT_EQ(VerifyUnits({unitDir + "/" + u.ServiceName, unitDir + "/" + u.TimerName}, home.Path("runtime")), "exit 0");
}

// The runner's guard, run by sh on chosen days through a stand-in "date", agrees with ours.
TEST(TaskBackends, RunnerGuardAgreesWithOurs)
{
    TTempHome home;
    std::string runner = WriteTaskRunner(home.Path("tasks"));
    TStandIns bin(home.Path("standins"));
    // FAKE_TODAY is cut with shell patterns. For 2026-12-03, dropping all up to the last dash
    // gives day 03; dropping up to the first gives 12-03, and cutting from its dash gives month
    // 12. Calls with -u or -d still reach the real date, as they do arithmetic rather than ask for
    // today.
    bin.Add("date", R"(case $1 in
-u|-d) exec /bin/date "$@";;
+%Y-%m-%d) echo "$FAKE_TODAY";;
+%d) echo "${FAKE_TODAY##*-}";;
+%m) m=${FAKE_TODAY#*-}; echo "${m%-*}";;
*) exec /bin/date "$@";;
esac
)");
    const int64_t today = DayNumberOf(TestNow());
    for (const TTriggerCase& c : TriggerTable()) {
        std::optional<TTriggerGuard> g = GuardFor(c.Trigger, today, true);
        // A trigger without a guard has nothing to compare.
        if (!g)
            continue;
        SCOPED_TRACE(c.Name);
        std::vector<int64_t> days;
        // The end is exclusive: 28 November to 23 December are 26 days in a row, which cross a
        // month's end. The single days after them reach into the next year.
        for (int64_t d = DayNumber(2026, 11, 28); d < DayNumber(2026, 12, 24); ++d)
            days.push_back(d);
        for (int64_t d : {DayNumber(2027, 3, 24), DayNumber(2027, 3, 25), DayNumber(2027, 6, 23), DayNumber(2027, 6, 24),
                          DayNumber(2027, 2, 21), DayNumber(2027, 2, 22), DayNumber(2027, 12, 14)})
            days.push_back(d);
        std::vector<std::string> argv = {runner, "guard"};
        // The runner takes the guard by position, so this order is part of its interface. "-"
        // stands for a missing last day, because an empty word would vanish and shift the rest.
        std::istringstream words(std::to_string(g->FromDay) + " " + (g->LastDay ? std::to_string(*g->LastDay) : "-") + " " +
                                 std::to_string(g->AnchorDay) + " " + std::to_string(g->UnitDays) + " " +
                                 std::to_string(g->Interval) + " " + std::to_string(g->WeekOfMonth));
        for (std::string w; words >> w;)
            argv.push_back(w);
        for (int64_t d : days) {
            int y, m, dd;
            CivilFromDayNumber(d, y, m, dd);
            char buf[16];
            // The zeros matter: the date script cuts the text at its dashes and prints the pieces
            // as they are, and the real %d and %m have two digits.
            std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, dd);
            ::setenv("FAKE_TODAY", buf, 1);
            TCommandResult r = RunCommand(argv);
            // Exit status 0 means the task may run that day. Both answers are compared, so a guard
            // that always passes or always refuses fails too.
            EXPECT_EQ(r.ExitCode == 0, g->Passes(d)) << buf << " " << r.Err;
        }
    }
    ::unsetenv("FAKE_TODAY");
}

// A stand-in crontab keeping its table in a file.
void AddCrontab(const TStandIns& bin, const std::string& table)
{
    // Like the real command, -l without a table complains and exits with 1, which the backend must
    // take as an empty crontab. Otherwise $1 names the file to install, whose mode is noted beside
    // the table before it is copied. The script sets its own PATH because some tests reduce PATH
    // to the folder of these scripts, where cat and stat would not be found.
    bin.Add("crontab", "PATH=/usr/bin:/bin\nf='" + table + "'\n"
                       "if [ \"$1\" = -l ]; then [ -f \"$f\" ] || { echo 'no crontab for ann' >&2; exit 1; }; cat \"$f\"; exit 0; fi\n"
                       "stat -c %a \"$1\" > \"$f.mode\"\n"
                       "cat \"$1\" > \"$f\"\n");
}

TTaskItem* NewTask(TTaskScheduler& s, const std::string& name, TTriggerData trigger)
{
    TTaskItem* t = s.CreateNewItem(name);
    t->SetApplicationName("/bin/true");
    // The type passed to Add and the one in the assigned data are the same, so overwriting the
    // whole data leaves the trigger consistent. Nothing is installed yet; that takes
    // Deactivate(true).
    t->Triggers().Add(trigger.Type).Data() = trigger;
    return t;
}

// The cron backend writes its marked block and keeps every other line of the crontab.
TEST(TaskBackends, CronKeepsOtherLines)
{
    TTempHome home;
    TStandIns bin(home.Path("standins"));
    std::string table = home.Path("crontab.txt");
    AddCrontab(bin, table);
    // The last line has no line break on purpose: the block must not be glued to it. The "\%"
    // would show a backend that unescapes lines which are not its own.
    const std::string original = "MAILTO=ann@example.org\n# my own jobs\n*/5 * * * * /usr/bin/backup --level 50\\%\n\n"
                                 "@hourly echo hi";
    std::ofstream(table, std::ios::binary) << original;

    std::string store = home.Path("tasks");
    TTaskScheduler s(std::make_unique<TCronTaskBackend>(store), store, FixedSystem(false, TestNow()));
    std::vector<TTriggerCase> rows = TriggerTable();
    const mode_t mask = ::umask(0);
    NewTask(s, "nightly", rows[1].Trigger)->Deactivate(true);
    ::umask(mask);
    NewTask(s, "fortnightly", rows[4].Trigger)->Deactivate(true);
    NewTask(s, "at boot", rows[8].Trigger)->Deactivate(true);
    TTaskItem* logon = NewTask(s, "at logon", [] { TTriggerData l; l.Type = ttAtLogon; return l; }());
    try {
        logon->Deactivate(true);
        ADD_FAILURE() << "a logon trigger was accepted by cron";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("cron cannot start a task at logon"), std::string::npos) << e.what();
    }

    // The text crontab takes was the user's alone, whatever the umask.
    EXPECT_EQ(SlurpFile(table + ".mode"), "600\n");
    // The crontab line holds the runner path in single quotes for the shell, where a quote inside
    // is written '\''. The same form is built here, so the path is found whatever the temporary
    // folder is called.
    std::string runner = ReplaceAll(TaskRunnerPath(store), "'", "'\\''");
    std::string now = ReplaceAll(SlurpFile(table), "'" + runner + "'", "@RUNNER@");
    // The original lines come first and unchanged, plus the one line break they lacked; what
    // follows is the backend's block.
    ASSERT_EQ(now.rfind(original + "\n", 0), 0u) << now;
    ExpectGolden("crontab-three-tasks.golden", now.substr(original.size() + 1));

    s.DeleteTask("nightly");
    s.DeleteTask("at boot");
    now = SlurpFile(table);
    // The start-up line must be gone while the fortnightly one, known by its guard call, stays: a
    // deletion rewrites the block for the remaining tasks.
    EXPECT_EQ(now.rfind(original + "\n", 0), 0u);
    EXPECT_EQ(now.find("@reboot"), std::string::npos);
    EXPECT_NE(now.find(" guard "), std::string::npos);
    s.DeleteTask("fortnightly");
    // With the last task gone the markers go too; only the added line break remains.
    EXPECT_EQ(SlurpFile(table), original + "\n");
    // Three tasks were deleted and the list is empty, so the refused logon task was never stored.
    EXPECT_EQ(s.Store().List().size(), 0u);
}

TEST(TaskBackends, MergeCrontab)
{
    const std::string b = std::string(TCronTaskBackend::BlockBegin()) + "\n";
    const std::string e = std::string(TCronTaskBackend::BlockEnd()) + "\n";
    const std::string block = b + "@reboot x run a\n" + e;
    struct {
        const char* Name;
        std::string Current, Block, Expected;
    } rows[] = {
        {"empty crontab", "", block, block},
        {"no final line break", "MAILTO=x", block, "MAILTO=x\n" + block},
        {"old block replaced in place", "A\n" + b + "old\n" + e + "B\n", block, "A\n" + block + "B\n"},
        {"block removed", "A\n" + b + "old\n" + e + "B\n", "", "A\nB\n"},
        {"unterminated begin kept", "A\n" + b + "mine\n", block, "A\n" + b + "mine\n" + block},
        {"nothing to do", "A\n", "", "A\n"},
        {"unterminated begin before a block", "A\n" + b + "mine\n" + block, "", "A\n" + b + "mine\n"},
    };
    // A begin marker counts only when an end marker follows before another begin. In the last row
    // the first begin has no end of its own, so it stays with "mine" and only the complete block
    // behind it is removed. Text the backend cannot prove to be its own survives.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(TCronTaskBackend::MergeCrontab(r.Current, r.Block), r.Expected);
    }
}

// The systemd backend: one "systemctl --user show" per refresh, whatever the number of
// tasks; run, delete and the enabling calls through a stand-in systemctl.
TEST(TaskBackends, SystemdRefreshAsksOnce)
{
    TTempHome home;
    TStandIns bin(home.Path("standins"));
    std::string log = home.Path("systemctl.log");
    // The subcommand is $2 because --user comes first. Only show gets an answer: one record for
    // each service named, ended by an empty line, so the backend has to tell the records of a
    // single reply apart.
    bin.Add("systemctl", "printf '%s\\n' \"$*\" >> '" + log + "'\n"
                         "[ \"$2\" = show ] || exit 0\n"
                         "for a in \"$@\"; do case $a in sheetlane2-*.service)\n"
                         "printf 'Id=%s\\nLoadState=loaded\\nActiveState=inactive\\n"
                         "ExecMainStartTimestamp=Sat 2026-12-12 02:00:05 UTC\\nExecMainStatus=2\\n\\n' \"$a\";; esac; done\n");
    std::string store = home.Path("tasks"), units = home.Path("units");
    TTaskScheduler s(std::make_unique<TSystemdTaskBackend>(store, units, home.Path("system-units")), store,
                     FixedSystem(false, TestNow()));
    std::vector<TTriggerCase> rows = TriggerTable();
    for (int i = 0; i < 5; ++i)
        NewTask(s, "task " + std::to_string(i), rows[static_cast<size_t>(i % 7)].Trigger)->Deactivate(true);
    // The checks below use this id for Items(0), so the store and the scheduler must list the
    // tasks in the same order.
    std::string id0 = s.Store().List()[0].Id;
    EXPECT_TRUE(fs::exists(units + "/sheetlane2-" + id0 + ".service"));
    EXPECT_TRUE(fs::exists(units + "/sheetlane2-" + id0 + ".timer"));
    EXPECT_NE(SlurpFile(log).find("--user enable --now sheetlane2-" + id0 + ".timer"), std::string::npos);

    // The script appends to the log, so it is removed before each step; what is read afterwards
    // belongs to that step alone.
    fs::remove(log);
    s.Refresh();
    std::string calls = SlurpFile(log);
    // One line is one call. Five tasks asked for one by one would give five.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), '\n'), 1) << calls;
    EXPECT_EQ(calls.rfind("--user show ", 0), 0u) << calls;
    ASSERT_EQ(s.Count(), 5);
    EXPECT_EQ(FormatDateTime(s.Items(0).MostRecentRunTime()), "2026-12-12 02:00:05");
    // 2 is the ExecMainStatus of the reply, and its inactive state becomes ts2Ready below: a
    // failed last run does not keep a task from being ready.
    EXPECT_EQ(s.Items(0).MostRecentExitCode(), 2);
    EXPECT_EQ(s.Items(0).Status(), ts2Ready);

    fs::remove(log);
    s.Items(0).Run();
    EXPECT_EQ(SlurpFile(log), "--user start --no-block sheetlane2-" + id0 + ".service\n");
    s.DeleteTask(s.Items(0).Name());
    EXPECT_FALSE(fs::exists(units + "/sheetlane2-" + id0 + ".service"));
    EXPECT_FALSE(fs::exists(units + "/sheetlane2-" + id0 + ".timer"));

    // A disabled task keeps its units but no enabled timer.
    TTaskItem& t = s.Items(0);
    t.Activate();
    // Clears the one bit and leaves the other flags as they are.
    t.SetVistaFlags(t.VistaFlags() & ~(1u << tvfEnabled));
    fs::remove(log);
    t.Deactivate(true);
    EXPECT_EQ(SlurpFile(log).find(" enable "), std::string::npos);
}

// The machine's scheduler: systemd when a user manager answers, else cron, else none; with
// none, saving a task says what to install and stores nothing.
TEST(TaskBackends, WithoutSystemdAndCronSavingSaysWhatToInstall)
{
    struct TRow {
        bool Systemd, Cron;
        const char* Backend;
    } rows[] = {{true, true, "systemd"}, {false, true, "cron"}, {false, false, "none"}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Backend);
        TTempHome home;
        TStandIns bin(home.Path("standins"));
        std::string oldPath = std::getenv("PATH");
        ::setenv("PATH", bin.Folder.c_str(), 1); // only the stand-ins
        if (row.Systemd)
            bin.Add("systemctl", "exit 0\n");
        if (row.Cron)
            AddCrontab(bin, home.Path("crontab.txt"));
        std::string store = home.Path("tasks");
        // The choice is made while PATH is reduced, so a program without a script here is really
        // absent even if the machine has it. PATH is restored before the checks.
        std::unique_ptr<TTaskBackend> backend = TTaskScheduler::DefaultBackend(store);
        ::setenv("PATH", oldPath.c_str(), 1);
        EXPECT_EQ(backend->Name(), row.Backend);
        if (std::string(row.Backend) != "none")
            continue;
        TTaskScheduler s(std::move(backend), store, FixedSystem(false, TestNow()));
        TTaskItem* t = NewTask(s, "nightly", TriggerTable()[1].Trigger);
        // Step 0 saves through CheckSave, step 1 through Deactivate(true). Both must give the same
        // message, and the first failure must not let the second attempt through.
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0)
                    t->CheckSave();
                else
                    t->Deactivate(true);
                ADD_FAILURE() << "no error";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), NoSchedulerMessage());
            }
        }
        const std::string message = NoSchedulerMessage();
        EXPECT_EQ(message.rfind("No scheduler is available on this machine", 0), 0u) << message;
        EXPECT_NE(message.find("cron"), std::string::npos);
        EXPECT_NE(message.find("systemd user manager"), std::string::npos);
        EXPECT_TRUE(s.Store().List().empty());
        s.Refresh();
        // NewTask did create an item, but it never reached the store, so the refresh drops it.
        EXPECT_EQ(s.Count(), 0);
    }
}

// A start-up trigger fires at boot: through lingering, else cron's @reboot, else refused.
TEST(TaskBackends, StartupNeedsLingerOrCron)
{
    struct TRow {
        const char* Name;
        bool Lingering, EnableWorks, HaveCron;
        const char* Outcome; // "linger", "cron" or "refused"
    } rows[] = {
        {"lingering", true, false, true, "linger"},
        {"linger enabled", false, true, false, "linger"},
        {"cron fallback", false, false, true, "cron"},
        {"refused", false, false, false, "refused"},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Name);
        TTempHome home;
        TStandIns bin(home.Path("standins"));
        std::string oldPath = std::getenv("PATH");
        ::setenv("PATH", bin.Folder.c_str(), 1); // only the stand-ins: no real crontab
        bin.Add("systemctl", "exit 0\n");
        // show-user prints the lingering state and enable-linger only reports success or failure,
        // so the two can be set apart in each row.
        bin.Add("loginctl", std::string("case $1 in show-user) echo ") + (row.Lingering ? "yes" : "no") +
                                ";; enable-linger) exit " + (row.EnableWorks ? "0" : "1") + ";; esac\n");
        std::string table = home.Path("crontab.txt");
        if (row.HaveCron)
            AddCrontab(bin, table);
        std::string store = home.Path("tasks"), units = home.Path("units");
        TTaskScheduler s(std::make_unique<TSystemdTaskBackend>(store, units), store, FixedSystem(false, TestNow()));
        TTaskItem* t = NewTask(s, "boot", TriggerTable()[8].Trigger);
        std::string outcome;
        try {
            t->Deactivate(true);
            TTaskData d;
            // Read back from the store, not from the item in memory, because the way chosen has to
            // outlast this process.
            s.Store().Load(t->Id(), d);
            outcome = d.StartupViaCron ? "cron" : "linger";
        } catch (const std::exception& e) {
            outcome = "refused";
            EXPECT_NE(std::string(e.what()).find("loginctl enable-linger"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("at logon instead"), std::string::npos) << e.what();
        }
        ::setenv("PATH", oldPath.c_str(), 1);
        EXPECT_EQ(outcome, row.Outcome);
        std::string service = units + "/sheetlane2-" + t->Id() + ".service";
        if (outcome == "linger") {
            // A user manager reaches default.target when it starts. With lingering that is at
            // boot, so this line is what starts the task.
            EXPECT_NE(SlurpFile(service).find("WantedBy=default.target"), std::string::npos);
        }
        if (outcome == "cron") {
            // With cron starting the task, a WantedBy line could start it a second time when the
            // user's manager comes up.
            EXPECT_EQ(SlurpFile(service).find("WantedBy="), std::string::npos);
            EXPECT_NE(SlurpFile(table).find("@reboot "), std::string::npos);
        }
        if (outcome == "refused") {
            // A refused task must not leave a unit behind.
            EXPECT_FALSE(fs::exists(service));
        }
    }
}

// Root's tasks for the SYSTEM account or another user become system units.
TEST(TaskBackends, RootUsesSystemUnits)
{
    TTempHome home;
    TStandIns bin(home.Path("standins"));
    std::string log = home.Path("systemctl.log");
    bin.Add("systemctl", "printf '%s\\n' \"$*\" >> '" + log + "'\n");
    std::string store = home.Path("tasks"), units = home.Path("units"), sysUnits = home.Path("system-units");
    TTaskScheduler s(std::make_unique<TSystemdTaskBackend>(store, units, sysUnits), store, FixedSystem(true, TestNow()));
    // Installed under umask 000, what a unit runs (the units, the task file,
    // the runner) is still writable by its owner only.
    const mode_t mask = ::umask(0);
    // The destructor restores the mask even when the ASSERT_TRUE in the loop leaves the test
    // early; a mask of 0 would otherwise carry over to later tests.
    struct TMaskBack {
        mode_t Mask;
        ~TMaskBack() { ::umask(Mask); }
    } maskBack{mask};
    // lstat looks at the path itself, so a symbolic link is not taken for its target. A missing
    // file gives 0, which matches none of the expected modes.
    auto modeOf = [](const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0u;
    };
    struct {
        const char* Account;
        const char* Folder;
        const char* UserLine;
        size_t Trigger;
    } rows[] = {{"", "system", nullptr, 1}, {"bob", "system", "User=bob\n", 2}, {"ann", "user", nullptr, 1}};
    // An empty account gives a system unit without a User line, bob a system unit with one, and
    // ann a unit in the user folder.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Account);
        TTaskItem* t = NewTask(s, std::string("job ") + r.Account, TriggerTable()[r.Trigger].Trigger);
        t->SetAccountInformation(r.Account, "pw");
        fs::remove(log);
        t->Deactivate(true);
        bool system = std::string(r.Folder) == "system";
        std::string service = (system ? sysUnits : units) + "/sheetlane2-" + t->Id() + ".service";
        ASSERT_TRUE(fs::exists(service));
        std::string text = SlurpFile(service);
        EXPECT_EQ(text.find("User=") != std::string::npos, r.UserLine != nullptr);
        if (r.UserLine) {
            // The guard runs with full privileges: the runner lies in root's folder.
            EXPECT_NE(text.find(r.UserLine), std::string::npos);
            EXPECT_NE(text.find("ExecCondition=+\""), std::string::npos) << text;
            if (HaveSystemdAnalyze()) {
                TCommandResult v = RunCommand({"systemd-analyze", "verify", service});
                EXPECT_EQ(v.ExitCode, 0);
                EXPECT_EQ(v.Out + v.Err, "");
            }
        }
        // Both sides are Booleans: system units must be handled without --user, and ann's unit
        // with it.
        EXPECT_EQ(SlurpFile(log).find("--user") == std::string::npos, system) << SlurpFile(log);
        // Under mask 0 a file created with the usual 0666 would stay writable by everyone, so 0644
        // shows that the mode is set explicitly. The runner needs 0755 because it is executed.
        EXPECT_EQ(modeOf(service), 0644u);
        EXPECT_EQ(modeOf(store + "/" + t->Id() + ".task"), 0644u);
        EXPECT_EQ(modeOf(store + "/run-task"), 0755u);
    }
}

} // namespace
