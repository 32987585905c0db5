/*
 * Hands stored tasks to the machine's scheduler: systemd services and timers, or a marked block of
 * lines in the crontab. Check comes first, as it validates the task and records the chosen backend
 * and the cron fallback in it; installing and building the cron block then go by those fields. A
 * shell runner in the store folder tests the day conditions left to a guard and, under cron, runs
 * the programs and records their outcome in a state file that Query reads back. Two further
 * backends refuse the work or, as a fake, keep it in memory.
 */
#include "platform/UTaskBackends.h"

#include "platform/UAtomicFile.h"
#include "platform/UShellFolders.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Install, Remove, Run and Query build unit names from this prefix and the task's Id. Changing it
// would leave units already installed out of their reach.
const char* const kUnitPrefix = "sheetlane2-";

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

std::string LowerAscii(std::string s)
{
    // Bytes outside A to Z, such as those of UTF-8 letters, stay as they are, whatever the locale.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool IsSystemAccount(const std::string& account)
{
    std::string a = LowerAscii(account);
    // An empty account name counts as the system account, like "SYSTEM" in any letter case.
    return a.empty() || a == "system";
}

std::string GuardArgs(const TTriggerGuard& g)
{
    // Six words in the order the runner's guard command expects, with "-" for no last day. For
    // example "20000 - 20000 7 2 0" means from day 20000 on, every second period of 7 days: day
    // 20003 passes (3 / 7 % 2 = 0), day 20007 does not (7 / 7 % 2 = 1) and day 20014 passes again.
    return std::to_string(g.FromDay) + " " + (g.LastDay ? std::to_string(*g.LastDay) : std::string("-")) + " " +
           std::to_string(g.AnchorDay) + " " + std::to_string(g.UnitDays) + " " + std::to_string(g.Interval) + " " +
           std::to_string(g.WeekOfMonth);
}

bool HasTrigger(const TTaskData& t, TTriggerType type)
{
    for (const TTriggerData& tr : t.Triggers)
        if (tr.Type == type)
            return true;
    return false;
}

std::vector<const TTaskAction*> ExecActions(const TTaskData& t)
{
    // The pointers lead into t.Actions, so they hold only while the task lives and its actions
    // stay unchanged.
    std::vector<const TTaskAction*> out;
    for (const TTaskAction& a : t.Actions)
        if (a.Type == taExec)
            out.push_back(&a);
    return out;
}

void RequireProgram(const TTaskData& t)
{
    // BuildSystemdUnits takes the first program without a test of its own, so the list must be
    // known to be non-empty by then.
    std::vector<const TTaskAction*> exec = ExecActions(t);
    if (exec.empty())
        throw std::runtime_error("The task \"" + t.Name + "\" has no program to run (e-mail and message actions cannot run here)");
    for (const TTaskAction* a : exec)
        if (Trim(a->ApplicationName).empty())
            throw std::runtime_error("The task \"" + t.Name + "\" has an action without a program");
}

TDateTime FromEpoch(int64_t secs)
{
    // The result is local time. tm counts years from 1900 and months from 0, so December 2026
    // arrives as 126 and 11.
    std::time_t t = static_cast<std::time_t>(secs);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string CommandError(const std::vector<std::string>& argv, const TCommandResult& r)
{
    std::string cmd;
    for (const std::string& a : argv)
        cmd += (cmd.empty() ? "" : " ") + a;
    // Standard error is preferred as the explanation, with standard output when it is empty. A
    // negative exit code stands for a command that could not be run, so no status is quoted for
    // it.
    std::string why = Trim(r.Err.empty() ? r.Out : r.Err);
    if (r.ExitCode < 0)
        return "Cannot run \"" + cmd + "\"" + (why.empty() ? "" : "\n" + why);
    return "\"" + cmd + "\" failed with exit status " + std::to_string(r.ExitCode) + (why.empty() ? "" : "\n" + why);
}

} // namespace

bool SystemdUserManagerAnswers()
{
    // The command has to reach the user's manager for its answer, so success shows a running
    // manager and not just an installed systemctl.
    TCommandResult r = RunCommand({"systemctl", "--user", "show-environment"});
    return r.ExitCode == 0;
}

// ---- the task runner ----

std::string TaskRunnerScript()
{
    // In guard mode exit 1 means "not today" and 2 a wrong call. Day 14 falls in week (14 - 1) / 7
    // + 1 = 2; the leading zero is cut because the shell would read "08" as octal. In run mode,
    // lines collect a program, folder and arguments until Exec.Run starts them and clears the set.
    // Later programs run even after a failure, and the first non-zero status is kept. The state is
    // renamed into place, so a reader sees a whole record; the closing one adds LastEnd and drops
    // Pid.
    return R"SH(#!/bin/sh
# Sheetlane2 task runner: written by Sheetlane2 beside the task files, rewritten when a
# task is saved.
#   run-task run ID
#       runs the programs of task ID, recording the start time and the exit status in ID.state
#   run-task guard FROM LAST ANCHOR UNIT N WEEK
#       succeeds when today (a local day number) is on or after FROM, on or before LAST
#       ("-": no end), in every Nth period of UNIT days counted from ANCHOR, and in the
#       week WEEK of the month (0: any, 5: the last)
# The task file is read line by line as data; nothing in it is run as shell text.
here=$(dirname -- "$0")
today() { echo $(( $(date -u -d "$(date +%Y-%m-%d)" +%s) / 86400 )); }
case ${1-} in
guard)
    [ $# -eq 7 ] || exit 2
    d=$(today) || exit 2
    [ "$d" -ge "$2" ] || exit 1
    [ "$3" = - ] || [ "$d" -le "$3" ] || exit 1
    if [ "$5" -gt 0 ] && [ "$6" -gt 1 ]; then
        [ "$d" -ge "$4" ] || exit 1
        [ $(( (d - $4) / $5 % $6 )) -eq 0 ] || exit 1
    fi
    if [ "$7" -ge 5 ]; then
        [ "$(date -d "$(date +%Y-%m-%d) +7 days" +%m)" != "$(date +%m)" ] || exit 1
    elif [ "$7" -gt 0 ]; then
        dom=$(date +%d)
        dom=${dom#0}
        [ $(( (dom - 1) / 7 + 1 )) -eq "$7" ] || exit 1
    fi
    exit 0;;
run)
    [ $# -eq 2 ] || exit 2
    case $2 in ''|*[!a-z0-9-]*) exit 2;; esac
    task=$here/$2.task
    state=$here/$2.state
    [ -r "$task" ] || exit 2
    start=$(date +%s)
    printf 'LastStart=%s\nPid=%s\n' "$start" "$$" > "$state.tmp" && mv -f "$state.tmp" "$state"
    status=0
    prog=
    dir=
    set --
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
        Exec.Program=*) prog=${line#Exec.Program=};;
        Exec.Dir=*) dir=${line#Exec.Dir=};;
        Exec.Arg=*) set -- "$@" "${line#Exec.Arg=}";;
        Exec.Run=*)
            if [ -n "$dir" ]; then
                (cd -- "$dir" && exec "$prog" "$@") </dev/null
            else
                (exec "$prog" "$@") </dev/null
            fi
            rc=$?
            [ "$status" -ne 0 ] || status=$rc
            prog=
            dir=
            set --;;
        esac
    done < "$task"
    printf 'LastStart=%s\nLastEnd=%s\nLastExit=%s\n' "$start" "$(date +%s)" "$status" > "$state.tmp" && mv -f "$state.tmp" "$state"
    exit "$status";;
esac
exit 2
)SH";
}

std::string TaskRunnerPath(const std::string& storeFolder) { return storeFolder + "/run-task"; }

std::string WriteTaskRunner(const std::string& storeFolder)
{
    std::string path = TaskRunnerPath(storeFolder);
    std::string current;
    std::error_code ec;
    fs::create_directories(storeFolder, ec);
    // Written anew, executable from the start, when it differs or is no
    // executable regular file: its mode is never changed by its name, where a
    // link put there would lead the change to another file.
    struct stat st {};
    // Comparing the text also brings an older runner up to date. lstat looks at the name itself,
    // so a link fails the regular-file test, and the mask 07777 includes the set-id and sticky
    // bits: a mode of 04755 leads to a rewrite just as 0644 does.
    if (!TryReadWholeFile(path, current) || current != TaskRunnerScript() || ::lstat(path.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode) || (st.st_mode & 07777) != 0755)
        WriteFileAtomicWithMode(path, TaskRunnerScript(), 0755, true);
    return path;
}

// ---- escapes ----

std::string UnitExecArg(const std::string& text)
{
    // Within a quoted ExecStart argument systemd still interprets backslashes, quotes, percent
    // specifiers and dollar variables, so these four are doubled or escaped. The text 5% of $x
    // becomes "5%% of $$x", and the program receives the original.
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '%': out += "%%"; break;
        case '$': out += "$$"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string UnitValue(const std::string& text)
{
    // For settings that take their value as it stands, such as Description. Only the percent sign
    // needs doubling there; quotes added as in UnitExecArg would become part of the value.
    std::string out;
    for (char c : text)
        out += c == '%' ? std::string("%%") : std::string(1, c);
    return out;
}

std::string ShellQuoteArg(const std::string& text, bool forCron)
{
    // Within single quotes the shell treats only the quote itself as special, so it is written by
    // closing, adding an escaped quote and reopening: it's becomes 'it'\''s'. cron looks for
    // percent signs before the shell sees any quoting and would end the command at a bare one,
    // hence the extra backslash for crontab lines.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else if (c == '%' && forCron)
            out += "\\%";
        else
            out += c;
    }
    return out + "'";
}

// ---- systemd ----

TSystemdUnits BuildSystemdUnits(const TTaskData& t, const std::string& runnerPath, int64_t today, bool systemUnit,
                                bool startupViaCron)
{
    RequireProgram(t);
    const uint32_t f = t.VistaFlags;
    auto flag = [f](TTaskVistaFlag b) { return (f & (1u << b)) != 0; };

    std::vector<std::string> calendars;
    std::vector<TTriggerGuard> guards;
    bool atBoot = false;
    for (const TTriggerData& tr : t.Triggers) {
        ValidateTrigger(tr);
        if (IsCalendarTrigger(tr.Type)) {
            calendars.push_back(SystemdCalendar(tr));
            if (auto g = GuardFor(tr, today, false))
                guards.push_back(*g);
        } else if (tr.Type == ttAtLogon && systemUnit) {
            throw std::runtime_error("The task \"" + t.Name + "\" has a logon trigger, which runs in the user's own "
                                     "service manager; it cannot run under the SYSTEM account or another user's");
        } else if (tr.Type == ttAtLogon || (tr.Type == ttAtStartup && !startupViaCron)) {
            // Logon and start-up share one flag because both come down to enabling the service for
            // the target its manager reaches when it starts. A start-up trigger handed to cron
            // must not set it, or the service would start at logon as well.
            atBoot = true;
        }
    }
    // One service serves every trigger, and it cannot tell which one fired: a guard is only
    // right when it belongs to the only trigger that starts the service.
    if (!guards.empty() && (calendars.size() > 1 || atBoot))
        throw std::runtime_error("The task \"" + t.Name + "\" combines a trigger with an interval or a later start date "
                                 "with other triggers; give such a trigger a task of its own");

    std::vector<const TTaskAction*> exec = ExecActions(t);
    // WorkingDirectory applies to a whole service, so programs with different folders cannot share
    // one. The comparison is by text: "/srv" and "/srv/" count as different.
    std::string dir = exec.front()->WorkingDirectory;
    for (const TTaskAction* a : exec)
        if (a->WorkingDirectory != dir)
            throw std::runtime_error("The programs of the task \"" + t.Name + "\" must share one working folder");
    if (!dir.empty() && dir[0] != '/')
        throw std::runtime_error("The working folder of the task \"" + t.Name + "\" must be an absolute path: " + dir);

    TSystemdUnits u;
    u.ServiceName = kUnitPrefix + t.Id + ".service";
    u.StartAtBoot = atBoot;
    std::string desc = "Description=Sheetlane2 task \"" + UnitValue(t.Name) + "\"\n";
    std::string head = "# Written by Sheetlane2 for one scheduled task; changes here are overwritten.\n";

    std::string s = head + "[Unit]\n" + desc;
    if (flag(tvfStartOnlyIfNetwork))
        s += "Wants=network-online.target\nAfter=network-online.target\n";
    if (flag(tvfStartOnlyOnAC))
        s += "ConditionACPower=true\n";
    auto restartSecs = ParseIsoDuration(t.TimeProperties[ttpRestartInterval]);
    uint32_t restartCount = 0;
    {
        const std::string& c = t.TimeProperties[ttpRestartCount];
        if (!c.empty())
            restartCount = static_cast<uint32_t>(std::stoul(c));
    }
    bool restart = restartSecs && *restartSecs > 0;
    if (restart) {
        // Up to restartCount restarts after the first start within the window they need.
        uint32_t burst = (restartCount == 0 ? 3 : restartCount) + 1;
        // A count of 3 with 60 seconds between restarts gives a burst of 4 and a window of 4 * 61
        // = 244 seconds. A count that is missing or zero is taken as 3. The product is formed in
        // 64 bits so that long intervals do not overflow.
        s += "StartLimitIntervalSec=" + std::to_string(static_cast<int64_t>(burst) * (*restartSecs + 1)) + "\n";
        s += "StartLimitBurst=" + std::to_string(burst) + "\n";
    }
    // The oneshot type is what permits several ExecStart lines in one service. systemd runs them
    // in order and stops at the first that fails, and the service stays "activating" until the
    // last has ended, which Query counts as running.
    s += "\n[Service]\nType=oneshot\n";
    if (systemUnit && !IsSystemAccount(t.AccountName))
        s += "User=" + UnitValue(t.AccountName) + "\n";
    if (!guards.empty()) {
        // Under User= the runner in root's folder is out of the user's reach: "+" runs the
        // guard with full privileges.
        bool asOther = systemUnit && !IsSystemAccount(t.AccountName);
        // ExecCondition runs before the programs. The guard's exit status 1 makes systemd skip the
        // run without marking the service as failed, so a day that does not match sets off no
        // restart either.
        s += std::string("ExecCondition=") + (asOther ? "+" : "") + UnitExecArg(runnerPath) + " guard " +
             GuardArgs(guards.front()) + "\n";
    }
    for (const TTaskAction* a : exec) {
        std::string line = "ExecStart=" + UnitExecArg(a->ApplicationName);
        // Each argument is quoted separately, so one that contains spaces reaches the program
        // whole instead of being split again by systemd.
        for (const std::string& arg : SplitParameters(a->Parameters)) {
            line += ' ';
            line += UnitExecArg(arg);
        }
        s += line;
        s += '\n';
    }
    if (!dir.empty()) {
        // A trailing backslash would join the next line; a trailing slash names the same folder.
        s += "WorkingDirectory=" + UnitValue(dir) + (dir.back() == '\\' ? "/" : "") + "\n";
    }
    // A oneshot service counts as starting for as long as its programs run, so the start timeout
    // is the one that limits the whole run.
    if (auto stop = ParseIsoDuration(t.TimeProperties[ttpStopAfter]); stop && *stop > 0)
        s += "TimeoutStartSec=" + std::to_string(*stop) + "\n";
    if (restart)
        s += "Restart=on-failure\nRestartSec=" + std::to_string(*restartSecs) + "\n";
    // A service started by its timer alone needs no install section; with one, enabling it would
    // also start it at boot or logon.
    if (atBoot)
        s += std::string("\n[Install]\nWantedBy=") + (systemUnit ? "multi-user.target" : "default.target") + "\n";
    u.Service = s;

    if (!calendars.empty()) {
        // The timer text has no Unit= line, so systemd pairs it with the service of the same base
        // name. Both names must therefore be built alike.
        u.TimerName = kUnitPrefix + t.Id + ".timer";
        std::string tm = head + "[Unit]\nDescription=Sheetlane2 task \"" + UnitValue(t.Name) + "\" schedule\n\n[Timer]\n";
        for (const std::string& c : calendars)
            tm += "OnCalendar=" + c + "\n";
        // systemd may otherwise delay a timer by up to a minute to group wake-ups.
        tm += "AccuracySec=1s\n";
        if (flag(tvfStartWhenAvailable))
            tm += "Persistent=true\n";
        if (flag(tvfWakeToRun))
            tm += "WakeSystem=true\n";
        tm += "\n[Install]\nWantedBy=timers.target\n";
        u.Timer = tm;
    }
    return u;
}

TSystemdTaskBackend::TSystemdTaskBackend(std::string storeFolder, std::string unitFolder, std::string systemUnitFolder)
    : FStoreFolder(std::move(storeFolder)), FUnitFolder(std::move(unitFolder)), FSystemUnitFolder(std::move(systemUnitFolder))
{
    // An empty folder selects the user's own unit folder. Asking for it creates the configuration
    // folder when that is missing, so constructing the backend can write to disk.
    if (FUnitFolder.empty())
        FUnitFolder = GetXdgConfigFolder() + "/systemd/user";
}

std::vector<std::string> TSystemdTaskBackend::Systemctl(bool system) const
{
    if (system)
        return {"systemctl"};
    return {"systemctl", "--user"};
}

// With mustWork false the outcome is ignored, for steps that may have nothing to do, such as
// disabling a unit that was not installed before.
void TSystemdTaskBackend::Call(bool system, std::vector<std::string> args, bool mustWork) const
{
    std::vector<std::string> argv = Systemctl(system);
    argv.insert(argv.end(), args.begin(), args.end());
    TCommandResult r = RunCommand(argv);
    if (mustWork && r.ExitCode != 0)
        throw std::runtime_error(CommandError(argv, r));
}

void TSystemdTaskBackend::Check(TTaskData& t, const TTaskSystem& system)
{
    RequireProgram(t);
    bool admin = system.IsAdministrator();
    // An administrator's task for the administrator's own login name gets user units; one for an
    // empty name, SYSTEM or another account gets system units.
    bool sys = admin && (IsSystemAccount(t.AccountName) || t.AccountName != system.LoginName());
    t.Backend = sys ? "systemd-system" : "systemd-user";
    t.StartupViaCron = false;
    if (HasTrigger(t, ttAtStartup) && !sys) {
        // A user manager starts at boot only for a lingering user; without that the unit
        // would run at the first logon, which is not what a start-up task promises.
        std::string user = system.LoginName();
        TCommandResult linger = RunCommand({"loginctl", "show-user", user, "--property=Linger", "--value"});
        bool lingering = linger.ExitCode == 0 && Trim(linger.Out) == "yes";
        // This can change the machine while the task is still being checked: lingering is switched
        // on for the user. Cron is considered only when that fails.
        if (!lingering)
            lingering = RunCommand({"loginctl", "enable-linger", user}).ExitCode == 0;
        if (!lingering) {
            if (!TCronTaskBackend::Available())
                throw std::runtime_error("The start-up trigger of \"" + t.Name + "\" needs lingering for " + user +
                                         " (loginctl enable-linger) or cron, and neither is available; "
                                         "without them the task would run at logon instead");
            t.StartupViaCron = true;
        }
    }
    // Called for its exceptions alone; the units are thrown away. A task that systemd cannot
    // express is refused here, before Install writes a file. The runner's path is enough for this,
    // so the runner itself need not exist yet.
    BuildSystemdUnits(t, TaskRunnerPath(FStoreFolder), DayNumberOf(system.Now()), sys, t.StartupViaCron);
}

void TSystemdTaskBackend::UpdateCronStartups(const TTaskData* without, const TTaskSystem& system) const
{
    // The cron block is rebuilt from the store, so a task being removed is named here to leave it
    // out even while its file is still listed.
    std::string id = without ? without->Id : std::string();
    TCronTaskBackend::WriteBlockFor(FStoreFolder, without ? &id : nullptr, DayNumberOf(system.Now()));
}

void TSystemdTaskBackend::Install(const TTaskData& t, const TTaskSystem& system)
{
    bool sys = IsSystem(t);
    std::string runner = WriteTaskRunner(FStoreFolder);
    TSystemdUnits u = BuildSystemdUnits(t, runner, DayNumberOf(system.Now()), sys, t.StartupViaCron);
    std::string folder = sys ? FSystemUnitFolder : FUnitFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("Cannot create the unit folder " + folder + "\n" + ec.message());
    std::string timerName = std::string(kUnitPrefix) + t.Id + ".timer";
    // Stop what runs from the old units before they change.
    Call(sys, {"disable", "--now", timerName}, false);
    // Without --now a run in progress is left to finish; only the links that start the service at
    // boot or logon go.
    Call(sys, {"disable", u.ServiceName}, false);
    // What the units run, a system one as root, is writable by their owner
    // only (0644), whatever the umask of the process that installs them.
    WriteFileAtomicWithMode(folder + "/" + u.ServiceName, u.Service, 0644, true);
    // A task that has lost its calendar triggers must not keep its old timer file, or the earlier
    // schedule could be enabled again.
    if (u.Timer.empty())
        fs::remove(folder + "/" + timerName, ec);
    else
        WriteFileAtomicWithMode(folder + "/" + timerName, u.Timer, 0644, true);
    // The manager works from the unit files it has loaded, so the reload has to come before the
    // new timer is started.
    Call(sys, {"daemon-reload"}, true);
    // A disabled task keeps its files but is not enabled, so Run can still start it by hand.
    if (t.VistaFlags & (1u << tvfEnabled)) {
        if (!u.Timer.empty())
            Call(sys, {"enable", "--now", timerName}, true);
        // No --now here: the service is to run at the next boot or logon, not at the moment of
        // saving.
        if (u.StartAtBoot)
            Call(sys, {"enable", u.ServiceName}, true);
    }
    if (t.StartupViaCron || HasTrigger(t, ttAtStartup))
        UpdateCronStartups(nullptr, system);
}

void TSystemdTaskBackend::Remove(const TTaskData& t, const TTaskSystem& system)
{
    bool sys = IsSystem(t);
    std::string folder = sys ? FSystemUnitFolder : FUnitFolder;
    std::string base = std::string(kUnitPrefix) + t.Id;
    // The units are disabled while their files still exist, and the reload after deletion makes
    // the manager forget them. These systemctl calls may fail without stopping the removal, so a
    // task whose units are already gone can still be removed.
    Call(sys, {"disable", "--now", base + ".timer"}, false);
    Call(sys, {"disable", base + ".service"}, false);
    std::error_code ec;
    fs::remove(folder + "/" + base + ".timer", ec);
    fs::remove(folder + "/" + base + ".service", ec);
    Call(sys, {"daemon-reload"}, false);
    if (t.StartupViaCron)
        UpdateCronStartups(&t, system);
}

void TSystemdTaskBackend::Run(const TTaskData& t)
{
    // Starting a oneshot service normally waits until its programs have ended; --no-block returns
    // as soon as the start is queued.
    Call(IsSystem(t), {"start", "--no-block", std::string(kUnitPrefix) + t.Id + ".service"}, true);
}

std::vector<TTaskRuntime> TSystemdTaskBackend::Query(const std::vector<TTaskData>& tasks)
{
    std::vector<TTaskRuntime> out(tasks.size());
    // Results go back to tasks by unit name, not by the order of the answer, while out keeps the
    // order of the input. The unit lists are split by manager, index 0 for the user's and 1 for
    // the system's, so one command per manager covers its tasks.
    std::map<std::string, size_t> byUnit;
    std::vector<std::string> units[2];
    for (size_t i = 0; i < tasks.size(); ++i) {
        std::string name = std::string(kUnitPrefix) + tasks[i].Id + ".service";
        byUnit[name] = i;
        units[IsSystem(tasks[i]) ? 1 : 0].push_back(name);
    }
    for (int scope = 0; scope < 2; ++scope) {
        if (units[scope].empty())
            continue;
        std::vector<std::string> argv = Systemctl(scope == 1);
        argv.push_back("show");
        argv.push_back("--property=Id,LoadState,ActiveState,ExecMainStartTimestamp,ExecMainStatus");
        argv.insert(argv.end(), units[scope].begin(), units[scope].end());
        TCommandResult r = RunCommand(argv);
        if (r.ExitCode != 0)
            continue; // no manager: every task stays unknown
        // Blocks of Key=Value lines, one block per unit, separated by blank lines.
        std::map<std::string, std::string> block;
        auto flush = [&]() {
            // A key absent from the block reads as an empty string, and an Id that was not asked
            // for is passed over.
            auto it = byUnit.find(block["Id"]);
            if (it != byUnit.end()) {
                TTaskRuntime& rt = out[it->second];
                rt.Known = block["LoadState"] == "loaded";
                const std::string& a = block["ActiveState"];
                rt.Running = a == "active" || a == "activating" || a == "reloading";
                // "Sat 2026-12-12 02:00:00 UTC": the local time as the manager shows it.
                int y, mo, d, h, mi, s;
                char wd[8];
                // All seven fields must match. A service that has not run has an empty timestamp,
                // so LastRun keeps its initial value. The width 7 leaves room for the terminating
                // zero in wd.
                if (std::sscanf(block["ExecMainStartTimestamp"].c_str(), "%7s %d-%d-%d %d:%d:%d", wd, &y, &mo, &d, &h, &mi, &s) == 7)
                    rt.LastRun = EncodeDateTime(y, mo, d, h, mi, s);
                if (!block["ExecMainStatus"].empty())
                    rt.LastResult = std::atoi(block["ExecMainStatus"].c_str());
            }
            block.clear();
        };
        size_t pos = 0;
        const std::string& o = r.Out;
        // The bound includes o.size(): output that ends in a newline then yields one last empty
        // line, which closes the final block. The test after the loop serves output without that
        // newline.
        while (pos <= o.size()) {
            size_t eol = o.find('\n', pos);
            std::string line = o.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
            pos = eol == std::string::npos ? o.size() + 1 : eol + 1;
            if (line.empty()) {
                if (!block.empty())
                    flush();
                continue;
            }
            // Splitting at the first equals sign leaves later ones in the value.
            size_t eq = line.find('=');
            if (eq != std::string::npos)
                block[line.substr(0, eq)] = line.substr(eq + 1);
        }
        if (!block.empty())
            flush();
    }
    return out;
}

// ---- cron ----

const char* TCronTaskBackend::BlockBegin() { return "# BEGIN Sheetlane2 scheduled tasks (written by Sheetlane2; edits here are lost)"; }
// MergeCrontab finds the block by the exact text of both markers. If either were changed, a block
// already in a crontab would no longer be recognised, and its lines would stay in force beside the
// new ones.
const char* TCronTaskBackend::BlockEnd() { return "# END Sheetlane2 scheduled tasks"; }

TCronTaskBackend::TCronTaskBackend(std::string storeFolder) : FStoreFolder(std::move(storeFolder)) {}

// A user without a crontab gets a non-zero status from this command, which still proves it can be
// run; only a negative code means that it could not.
bool TCronTaskBackend::Available() { return RunCommand({"crontab", "-l"}).ExitCode >= 0; }

std::string TCronTaskBackend::BuildBlock(const std::vector<TTaskData>& tasks, const std::string& runnerPath, int64_t today)
{
    std::string runner = ShellQuoteArg(runnerPath, true);
    std::string lines;
    for (const TTaskData& t : tasks) {
        // Two kinds of task contribute lines: those that cron runs entirely, and systemd tasks
        // whose start-up trigger was handed over. The latter get just their @reboot line, as their
        // timer already covers the calendar triggers.
        bool viaCron = t.Backend == "cron";
        if (!viaCron && !t.StartupViaCron)
            continue;
        if (!(t.VistaFlags & (1u << tvfEnabled)))
            continue;
        std::string run = runner + " run " + t.Id;
        for (const TTriggerData& tr : t.Triggers) {
            if (tr.Type == ttAtStartup) {
                lines += "@reboot " + run + "\n";
            } else if (viaCron && IsCalendarTrigger(tr.Type)) {
                std::string line = CronFields(tr) + " ";
                // cron starts the line at each calendar match and the guard decides about the day:
                // "guard ... && run ..." reaches the second command only on exit status 0.
                if (auto g = GuardFor(tr, today, true))
                    line += runner + " guard " + GuardArgs(*g) + " && ";
                lines += line + run + "\n";
            }
        }
    }
    // Without lines there are no markers either, so merging an empty block removes the old one
    // entirely.
    if (lines.empty())
        return {};
    return std::string(BlockBegin()) + "\n" + lines + BlockEnd() + "\n";
}

std::string TCronTaskBackend::MergeCrontab(const std::string& current, const std::string& block)
{
    std::string kept;
    // The first block found is replaced where it stands, further ones are dropped, and without one
    // the new block goes to the end. Lines A, BEGIN, old, END, B merged with a new block give A,
    // the new block, B.
    bool inBlock = false, placed = false;
    size_t pos = 0;
    while (pos < current.size()) {
        size_t eol = current.find('\n', pos);
        std::string line = current.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
        bool hadEol = eol != std::string::npos;
        pos = hadEol ? eol + 1 : current.size();
        // A begin marker starts a block only when an end marker follows before any other
        // begin marker; otherwise the lines after it are someone else's and stay.
        size_t nextEnd = current.find(std::string("\n") + BlockEnd(), pos - 1);
        size_t nextBegin = current.find(std::string("\n") + BlockBegin(), pos - 1);
        bool closed = hadEol && nextEnd != std::string::npos && (nextBegin == std::string::npos || nextEnd < nextBegin);
        if (!inBlock && line == BlockBegin() && closed) {
            inBlock = true;
            if (!placed) {
                kept += block;
                placed = true;
            }
            continue;
        }
        if (inBlock) {
            if (line == BlockEnd())
                inBlock = false;
            continue;
        }
        kept += line + (hadEol ? "\n" : "");
    }
    if (!placed && !block.empty()) {
        // A last line without a newline would otherwise run together with the begin marker.
        if (!kept.empty() && kept.back() != '\n')
            kept += '\n';
        kept += block;
    }
    return kept;
}

void TCronTaskBackend::WriteBlockFor(const std::string& storeFolder, const std::string* without, int64_t today)
{
    // The block is built from the whole store instead of being patched for one task, so repeating
    // the call gives the same crontab. A new or changed task must be saved before this is called.
    std::vector<TTaskData> tasks = TTaskStore(storeFolder).List();
    if (without)
        std::erase_if(tasks, [&](const TTaskData& t) { return t.Id == *without; });
    std::string block = BuildBlock(tasks, TaskRunnerPath(storeFolder), today);
    // The runner has to be in place before the crontab names it.
    if (!block.empty())
        WriteTaskRunner(storeFolder);
    TCommandResult cur = RunCommand({"crontab", "-l"});
    if (cur.ExitCode < 0 && block.empty())
        return; // no cron and nothing to put there
    if (cur.ExitCode < 0)
        throw std::runtime_error(NoSchedulerMessage()); // cron has gone since the backend was chosen
    std::string current;
    // Only the message that there is no crontab may be read as an empty one. Taking another
    // failure for empty would replace the user's own lines with the block alone.
    if (cur.ExitCode == 0)
        current = cur.Out;
    else if (cur.ExitCode < 0 || cur.Err.find("no crontab") == std::string::npos)
        throw std::runtime_error("Cannot read the crontab\n" + CommandError({"crontab", "-l"}, cur));
    std::string merged = MergeCrontab(current, block);
    if (merged == current)
        return;
    // The crontab command replaces the entire table with this file, which is why it holds the
    // merged text and not just the block.
    std::string tmp = storeFolder + "/crontab.new";
    // The commands crontab takes from it: the user's alone whatever the umask.
    WriteFileAtomicWithMode(tmp, merged, 0600);
    TCommandResult w = RunCommand({"crontab", tmp});
    std::error_code ec;
    // Removed before the status is looked at, so that a refused crontab leaves no temporary file
    // behind.
    fs::remove(tmp, ec);
    if (w.ExitCode != 0)
        throw std::runtime_error("Cannot write the crontab\n" + CommandError({"crontab", tmp}, w));
}

void TCronTaskBackend::Check(TTaskData& t, const TTaskSystem& system)
{
    RequireProgram(t);
    if (HasTrigger(t, ttAtLogon))
        throw std::runtime_error("The task \"" + t.Name + "\" has a logon trigger, which needs the systemd user manager; "
                                 "cron cannot start a task at logon");
    // A crontab runs its lines as its owner, so SYSTEM is accepted just for an administrator,
    // whose crontab has the needed rights.
    bool ownAccount = t.AccountName == system.LoginName() || (IsSystemAccount(t.AccountName) && system.IsAdministrator());
    if (!ownAccount)
        throw std::runtime_error("cron runs a task as the owner of the crontab; the task \"" + t.Name +
                                 "\" cannot run as " + t.AccountName + " without systemd");
    for (const TTriggerData& tr : t.Triggers)
        ValidateTrigger(tr);
    t.Backend = "cron";
    t.StartupViaCron = false;
}

void TCronTaskBackend::Install(const TTaskData& t, const TTaskSystem& system)
{
    (void)t;
    // The task passed in is not consulted: its lines come from the store. The runner is written
    // even if the block turns out empty, as it is for a lone disabled task.
    WriteTaskRunner(FStoreFolder);
    WriteBlockFor(FStoreFolder, nullptr, DayNumberOf(system.Now()));
}

void TCronTaskBackend::Remove(const TTaskData& t, const TTaskSystem& system)
{
    WriteBlockFor(FStoreFolder, &t.Id, DayNumberOf(system.Now()));
}

void TCronTaskBackend::Run(const TTaskData& t)
{
    // Written here as well, so that a start by hand works even if the runner has been deleted
    // since the task was installed.
    std::string runner = WriteTaskRunner(FStoreFolder);
    // Detached, so that the caller never waits for the task.
    std::vector<std::string> argv = {"/bin/sh", "-c", "nohup " + ShellQuoteArg(runner, false) + " run " + t.Id + " >/dev/null 2>&1 &"};
    TCommandResult r = RunCommand(argv);
    // The status is that of the shell that put the runner in the background. A failure of the task
    // itself shows later, in its state file.
    if (r.ExitCode != 0)
        throw std::runtime_error("Cannot start the task \"" + t.Name + "\"\n" + CommandError(argv, r));
}

std::vector<TTaskRuntime> TCronTaskBackend::Query(const std::vector<TTaskData>& tasks)
{
    std::vector<TTaskRuntime> out(tasks.size());
    for (size_t i = 0; i < tasks.size(); ++i) {
        TTaskRuntime& rt = out[i];
        // A task without a state file is known but has not run yet, so it keeps the initial values
        // for the rest.
        rt.Known = true;
        std::string text;
        if (!TryReadWholeFile(FStoreFolder + "/" + tasks[i].Id + ".state", text))
            continue;
        long long start = 0, end = 0, pid = 0;
        int exitCode = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t eol = text.find('\n', pos);
            std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
            pos = eol == std::string::npos ? text.size() : eol + 1;
            // sscanf changes its variable only when the line starts with that key, so trying the
            // four patterns on each line leaves the others alone. A key that is missing stays 0,
            // and LastEnd is missing until the run ends.
            std::sscanf(line.c_str(), "LastStart=%lld", &start);
            std::sscanf(line.c_str(), "LastEnd=%lld", &end);
            std::sscanf(line.c_str(), "Pid=%lld", &pid);
            std::sscanf(line.c_str(), "LastExit=%d", &exitCode);
        }
        if (start > 0)
            rt.LastRun = FromEpoch(start);
        rt.LastResult = exitCode;
        // Signal 0 delivers nothing and only tests whether the process can be signalled. A run cut
        // off before it wrote LastEnd therefore stops counting as running once its process is
        // gone.
        rt.Running = start > 0 && end == 0 && pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
    }
    return out;
}

// ---- none ----

std::string NoSchedulerMessage()
{
    return "No scheduler is available on this machine: neither a systemd user manager nor cron is running.\n"
           "Install cron (the package \"cron\" or \"cronie\") and start its service, or log on to a session "
           "with a systemd user manager; then schedule the task again.";
}

void TNoTaskBackend::Check(TTaskData& task, const TTaskSystem& system)
{
    (void)task;
    (void)system;
    throw std::runtime_error(NoSchedulerMessage());
}

void TNoTaskBackend::Install(const TTaskData& task, const TTaskSystem& system)
{
    (void)task;
    (void)system;
    throw std::runtime_error(NoSchedulerMessage());
}

void TNoTaskBackend::Remove(const TTaskData& task, const TTaskSystem& system)
{
    // Nothing was installed: removing leaves only the task file to go.
    (void)task;
    (void)system;
}

void TNoTaskBackend::Run(const TTaskData& task)
{
    (void)task;
    throw std::runtime_error(NoSchedulerMessage());
}

std::vector<TTaskRuntime> TNoTaskBackend::Query(const std::vector<TTaskData>& tasks)
{
    // One default entry per task keeps the result aligned with the input.
    return std::vector<TTaskRuntime>(tasks.size());
}

// ---- fake ----

void TFakeTaskBackend::Check(TTaskData& task, const TTaskSystem& system)
{
    (void)system;
    // Triggers are validated as in the real backends, so a bad one is refused here too, without a
    // command being run.
    for (const TTriggerData& tr : task.Triggers)
        ValidateTrigger(tr);
    task.Backend = "fake";
}

void TFakeTaskBackend::Install(const TTaskData& task, const TTaskSystem& system)
{
    (void)system;
    Installed.push_back(task.Name);
    State[task.Id].Known = true;
}

void TFakeTaskBackend::Remove(const TTaskData& task, const TTaskSystem& system)
{
    (void)system;
    // Refusing comes before the bookkeeping, so a denied removal leaves the task's state as it
    // was.
    if (RefuseRemove.count(task.Name))
        throw std::runtime_error("Access to the task \"" + task.Name + "\" is denied");
    Removed.push_back(task.Name);
    State.erase(task.Id);
}

void TFakeTaskBackend::Run(const TTaskData& task)
{
    // The time comes from RunTime instead of the clock, which makes the recorded run predictable.
    Runs.push_back(task.Name);
    TTaskRuntime& rt = State[task.Id];
    rt.Known = true;
    rt.LastRun = RunTime;
}

std::vector<TTaskRuntime> TFakeTaskBackend::Query(const std::vector<TTaskData>& tasks)
{
    ++Queries;
    std::vector<TTaskRuntime> out;
    for (const TTaskData& t : tasks) {
        auto it = State.find(t.Id);
        // A task without recorded state still gets an entry, so results stay in step with the
        // tasks asked about.
        out.push_back(it == State.end() ? TTaskRuntime{0, 0, false, true} : it->second);
    }
    return out;
}
