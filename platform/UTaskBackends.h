// The backends that make the system run stored tasks: systemd units (the default), a
// marked block in the user's crontab when no user manager answers, one that says what to
// install when neither is there, and a fake one for tests.
// Both real backends name the task only by its id ([a-z0-9-]); user text reaches a unit
// file only escaped, and never the crontab: cron lines call the task runner with the id,
// and the runner reads program, arguments and folder from the task file as data.
#pragma once

#include "platform/UTaskScheduler.h"

#include <map>
#include <set>

// True when `systemctl --user` reaches a running user manager.
bool SystemdUserManagerAnswers();

// The task runner (a POSIX shell script) kept beside the task files as "run-task".
std::string TaskRunnerScript();
std::string TaskRunnerPath(const std::string& storeFolder);
// Writes the runner (mode 0755) when it is missing or differs; returns its path.
std::string WriteTaskRunner(const std::string& storeFolder);

// Unit-file escapes: an Exec argument in double quotes ("\\", "\"", "%%", "$$") and a plain
// value with "%%" for specifiers.
std::string UnitExecArg(const std::string& text);
std::string UnitValue(const std::string& text);
// A text in single quotes for sh, with ' as '\'' and, for a crontab line, % as \%.
std::string ShellQuoteArg(const std::string& text, bool forCron);

struct TSystemdUnits {
    std::string ServiceName, Service; // "sheetlane2-<id>.service" and its text
    std::string TimerName, Timer;     // empty when the task has no calendar trigger
    bool StartAtBoot = false;         // WantedBy= on the service (start-up or logon)
};
// The unit texts of a task. systemUnit: root's units (User= for a named account, boot via
// multi-user.target); startupViaCron leaves the start-up trigger out. Raises for what the
// units cannot say.
TSystemdUnits BuildSystemdUnits(const TTaskData& task, const std::string& runnerPath, int64_t today, bool systemUnit,
                                bool startupViaCron);

class TSystemdTaskBackend : public TTaskBackend {
public:
    // unitFolder: "" = $XDG_CONFIG_HOME/systemd/user; systemUnitFolder for root's SYSTEM tasks.
    explicit TSystemdTaskBackend(std::string storeFolder, std::string unitFolder = "",
                                 std::string systemUnitFolder = "/etc/systemd/system");
    std::string Name() const override { return "systemd"; }
    void Check(TTaskData& task, const TTaskSystem& system) override;
    void Install(const TTaskData& task, const TTaskSystem& system) override;
    void Remove(const TTaskData& task, const TTaskSystem& system) override;
    void Run(const TTaskData& task) override;
    std::vector<TTaskRuntime> Query(const std::vector<TTaskData>& tasks) override;

private:
    bool IsSystem(const TTaskData& task) const { return task.Backend == "systemd-system"; }
    std::vector<std::string> Systemctl(bool system) const;
    void Call(bool system, std::vector<std::string> args, bool mustWork) const;
    void UpdateCronStartups(const TTaskData* without, const TTaskSystem& system) const;

    std::string FStoreFolder, FUnitFolder, FSystemUnitFolder;
};

class TCronTaskBackend : public TTaskBackend {
public:
    explicit TCronTaskBackend(std::string storeFolder);
    std::string Name() const override { return "cron"; }
    void Check(TTaskData& task, const TTaskSystem& system) override;
    void Install(const TTaskData& task, const TTaskSystem& system) override;
    void Remove(const TTaskData& task, const TTaskSystem& system) override;
    void Run(const TTaskData& task) override;
    std::vector<TTaskRuntime> Query(const std::vector<TTaskData>& tasks) override;

    static const char* BlockBegin();
    static const char* BlockEnd();
    // The marked block for the tasks: every trigger of tasks installed through cron, only the
    // start-up trigger of systemd tasks that keep it in cron. Empty when there is no line.
    static std::string BuildBlock(const std::vector<TTaskData>& tasks, const std::string& runnerPath, int64_t today);
    // The crontab with its old block (if any) replaced by the new one; other lines unchanged.
    static std::string MergeCrontab(const std::string& current, const std::string& block);
    // Reads the user's crontab and writes it back with the block of the stored tasks
    // (leaving out `without`).
    static void WriteBlockFor(const std::string& storeFolder, const std::string* without, int64_t today);
    // True when a crontab program can be started.
    static bool Available();

private:
    std::string FStoreFolder;
};

// The backend of a machine where neither a systemd user manager nor cron answers: it knows
// no task, and saving or running one raises NoSchedulerMessage().
class TNoTaskBackend : public TTaskBackend {
public:
    std::string Name() const override { return "none"; }
    void Check(TTaskData& task, const TTaskSystem& system) override;
    void Install(const TTaskData& task, const TTaskSystem& system) override;
    void Remove(const TTaskData& task, const TTaskSystem& system) override;
    void Run(const TTaskData& task) override;
    std::vector<TTaskRuntime> Query(const std::vector<TTaskData>& tasks) override;
};

// "No scheduler is available on this machine: ..." with what to install.
std::string NoSchedulerMessage();

// Remembers what the scheduler asked; the tests read and steer it.
class TFakeTaskBackend : public TTaskBackend {
public:
    std::string Name() const override { return "fake"; }
    void Check(TTaskData& task, const TTaskSystem& system) override;
    void Install(const TTaskData& task, const TTaskSystem& system) override;
    void Remove(const TTaskData& task, const TTaskSystem& system) override;
    void Run(const TTaskData& task) override;
    std::vector<TTaskRuntime> Query(const std::vector<TTaskData>& tasks) override;

    std::vector<std::string> Installed, Removed, Runs; // task names, in call order
    std::set<std::string> RefuseRemove;                // names whose removal fails
    std::map<std::string, TTaskRuntime> State;         // by task id
    int Queries = 0;
    TDateTime RunTime = 0; // the moment a Run records (0: none)
};
