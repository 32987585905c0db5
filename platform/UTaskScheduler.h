// Scheduled tasks of the logged-on user (or, for root, of the system): a store of one
// file per task under the per-user config folder ("Sheetlane2/tasks/"), and a backend
// that makes the system run them (systemd units by default, cron when no user manager
// answers, a fake one for the tests). The classes carry the operations the task forms use:
// a scheduler with its task items, and each item's triggers.
//
// An item is read and edited between Activate and Deactivate; Deactivate(true) checks the
// task, writes its file atomically and installs it in the backend, or raises and changes
// nothing. Passwords are taken for the forms' sake and never stored anywhere.
#pragma once

#include "platform/UTaskSchedule.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The status texts of the task list follow this order.
enum TTaskStatus {
    tsReady,
    tsRunning,
    tsDisabled,
    tsHasNotRun,
    tsNoMoreRuns,
    tsNotScheduled,
    tsTerminated,
    tsNoValidTriggers,
    ts2Unknown,
    ts2Disabled,
    ts2Queued,
    ts2Ready,
    ts2Running
};

// Bits of TTaskItem::Flags (the older flag set, kept as stored).
enum TTaskFlag {
    tfInteractive,
    tfDeleteWhenDone,
    tfDisabled,
    tfHidden,
    tfRunOnlyIfLoggedOn,
    tfStartOnlyIfIdle,
    tfSystemRequired,
    tfKillOnIdleEnd,
    tfRestartOnIdleResume,
    tfDontStartIfOnBatteries,
    tfKillIfGoingOnBatteries,
    tfRunIfConnectedToInternet
};

// Bits of TTaskItem::VistaFlags, the flag set the forms edit.
enum TTaskVistaFlag {
    tvfAllowDemandStart,          // Run is allowed
    tvfForceStop,
    tvfStartOnlyOnAC,             // ConditionACPower=true
    tvfStopOnBattery,
    tvfEnabled,                   // the timer is enabled
    tvfHidden,
    tvfStartOnlyIfIdle,
    tvfStopOnIdleEnd,
    tvfRestartOnIdleResume,
    tvfStartOnlyIfNetwork,        // waits for network-online.target
    tvfStartWhenAvailable,        // Persistent=true: a missed run starts as soon as possible
    tvfWakeToRun,                 // WakeSystem=true
    tvfRunOnlyIfLoggedOn,
    tvfCount
};

enum TTaskPriority { tpIdle, tpNormal, tpHigh, tpRealTime };

// What creating a task whose name exists does.
enum TTaskDuplicates { tdError, tdReplace };

enum TTaskActionType { taExec = 0, taEmail = 1, taMessage = 2 };

// The six time properties, in GetTimeProperties order. Durations are ISO 8601 texts
// ("PT2H", "P180D"), the restart count a whole number; empty means unset.
enum TTaskTimeProperty { ttpStopAfter, ttpRestartInterval, ttpRestartCount, ttpDeleteAfter, ttpIdleDuration, ttpIdleWait };

struct TTaskAction {
    TTaskActionType Type = taExec;
    std::string ApplicationName, Parameters, WorkingDirectory;
    std::string MailSendFrom, MailSendTo, MailSubject, MailContent, MailServer;
    std::string MessTitle, MessText;
    bool operator==(const TTaskAction&) const = default;
};

// Everything the store keeps of one task.
struct TTaskData {
    std::string Id;   // file and unit name part: [a-z0-9-], derived from the name once
    std::string Name;
    std::string Creator, Comment;
    std::string AccountName;      // empty: the SYSTEM account (root only)
    uint32_t Flags = 0;
    uint32_t VistaFlags = (1u << tvfAllowDemandStart) | (1u << tvfStartOnlyOnAC) | (1u << tvfStopOnBattery) | (1u << tvfEnabled);
    int Priority = tpNormal;
    uint32_t IdleTime = 0;
    int RunLevel = 0;             // 1: highest (root only)
    std::array<std::string, 6> TimeProperties{"P3D", "", "", "", "", ""};
    std::string BinaryData;
    std::vector<TTaskAction> Actions;
    std::vector<TTriggerData> Triggers;
    // Backend bookkeeping: where the task was installed, and whether its start-up trigger
    // went to cron because the user manager cannot start at boot.
    std::string Backend;
    bool StartupViaCron = false;
    bool operator==(const TTaskData&) const = default;
};

// Splits a parameter text into the program's arguments: blanks and tabs separate, double
// quotes group (and are removed), a backslash before a double quote makes it literal,
// 2n backslashes before a quote give n. Everything else is taken as it stands.
std::vector<std::string> SplitParameters(const std::string& text);

// Raises when the text holds a control character (a line break could add a line to a unit
// file, a crontab or the task file); `what` names the field in the message.
void RefuseControlChars(const std::string& text, const std::string& what);

// The task files of one folder.
class TTaskStore {
public:
    explicit TTaskStore(std::string folder); // "" = <config>/Sheetlane2/tasks
    const std::string& Folder() const { return FFolder; }
    // Every readable task, ordered by name (ignoring case); unreadable files are skipped.
    std::vector<TTaskData> List() const;
    bool Load(const std::string& id, TTaskData& task) const;
    // Checks the fields (control characters, durations) and writes <id>.task atomically.
    void Save(const TTaskData& task) const;
    void Remove(const std::string& id) const;
    std::string FileOf(const std::string& id) const { return FFolder + "/" + id + ".task"; }
    // A fresh id for a name: lower-case letters and digits of the name and a hash.
    std::string MakeId(const std::string& name) const;

    static std::string Serialize(const TTaskData& task);
    static bool Parse(const std::string& text, TTaskData& task);
    static void Validate(const TTaskData& task);

private:
    std::string FFolder;
};

// What a backend knows of a task at a refresh.
struct TTaskRuntime {
    TDateTime LastRun = 0;
    int LastResult = 0;
    bool Running = false;
    bool Known = false; // false: the backend has no trace of it
};

// The services the scheduler asks of the system; the tests replace them.
struct TTaskSystem {
    std::function<bool()> IsAdministrator;        // euid 0
    std::function<std::string()> LoginName;
    std::function<std::string()> HostName;
    std::function<TDateTime()> Now;
    static TTaskSystem Real();
};

// Runs a program (looked up on PATH) with arguments, no shell, its standard input empty;
// the output and the exit status (-1 when it could not be started).
struct TCommandResult {
    int ExitCode = -1;
    std::string Out, Err;
};
TCommandResult RunCommand(const std::vector<std::string>& argv);

class TTaskBackend {
public:
    virtual ~TTaskBackend() = default;
    virtual std::string Name() const = 0;
    // Raises with a clear message for what this backend cannot do with the task; may set
    // the bookkeeping fields. Called before the task file is written.
    virtual void Check(TTaskData& task, const TTaskSystem& system) = 0;
    // Makes the system run the task as stored (the file exists when this is called).
    virtual void Install(const TTaskData& task, const TTaskSystem& system) = 0;
    virtual void Remove(const TTaskData& task, const TTaskSystem& system) = 0;
    virtual void Run(const TTaskData& task) = 0;
    // Last runs and states of all tasks with one question to the system.
    virtual std::vector<TTaskRuntime> Query(const std::vector<TTaskData>& tasks) = 0;
};

class TTaskScheduler;
class TTaskItem;

class TTrigger {
public:
    explicit TTrigger(TTriggerType type = ttOnce) { FData.Type = type; }
    TTriggerType TriggerType() const { return FData.Type; }
    void SetTriggerType(TTriggerType type) { FData.Type = type; }
    TDateTime BeginDate() const { return FData.BeginDate; }
    void SetBeginDate(TDateTime value) { FData.BeginDate = value; }
    TDateTime StartTime() const { return FData.StartTime; }
    void SetStartTime(TDateTime value) { FData.StartTime = value; }
    // The begin date and the start time as one moment.
    TDateTime GetStartVistaDateTime() const;
    const std::string& UserName() const { return FData.UserName; }
    void SetUserName(const std::string& value) { FData.UserName = value; }
    int ConnectionType() const { return FData.ConnectionType; }
    void SetConnectionType(int value) { FData.ConnectionType = value; }
    const TTriggerDetails& Details() const { return FData.Details; }
    void SetDetails(const TTriggerDetails& value) { FData.Details = value; }
    int GetDailyTrigger() const { return FData.Details.DaysInterval; }
    void GetWeeklyTrigger(int& weeksInterval, uint32_t& daysOfTheWeek) const;
    void GetMonthlyTrigger(uint32_t& days, uint32_t& months) const;
    void GetMonthlyDOWTrigger(int& whichWeek, uint32_t& daysOfTheWeek, uint32_t& months) const;
    std::string TriggerString() const { return TriggerText(FData); }
    const TTriggerData& Data() const { return FData; }
    TTriggerData& Data() { return FData; }

private:
    TTriggerData FData;
};

class TTriggers {
public:
    void Clear() { FItems.clear(); }
    TTrigger& Add(TTriggerType type);
    int Count() const { return static_cast<int>(FItems.size()); }
    TTrigger& Items(int index);
    const TTrigger& Items(int index) const;
    // Checks every trigger (raises on the first that cannot fire); the item saves them.
    void UpdateTriggers() const;
    void GetTriggerStrings(std::vector<std::string>& lines) const;
    std::vector<TTriggerData> Data() const;
    void Assign(const std::vector<TTriggerData>& triggers);

private:
    std::vector<std::unique_ptr<TTrigger>> FItems;
};

class TTaskItem {
public:
    TTaskItem(TTaskScheduler& scheduler, TTaskData data, bool isNew);

    TTaskScheduler& TaskScheduler() const { return FScheduler; }
    // Re-reads the stored task for reading or editing (a new task keeps its fields).
    void Activate();
    // Ends the editing: with save, checks, stores and installs the task (raises and keeps
    // the old task when that fails); without, drops every change since Activate.
    void Deactivate(bool save);
    // Raises what Deactivate(true) would raise before storing anything (a field the store
    // refuses, a trigger that cannot fire, an account, a name in use, what the backend
    // cannot do); stores and installs nothing.
    void CheckSave() const;
    bool Active() const { return FActive; }

    const std::string& Name() const { return FData.Name; }
    const std::string& Id() const { return FData.Id; }
    // The fields of the current action (a program action is made when there is none).
    std::string ApplicationName() const { return Action().ApplicationName; }
    void SetApplicationName(const std::string& v) { EditAction().ApplicationName = v; }
    std::string Parameters() const { return Action().Parameters; }
    void SetParameters(const std::string& v) { EditAction().Parameters = v; }
    std::string WorkingDirectory() const { return Action().WorkingDirectory; }
    void SetWorkingDirectory(const std::string& v) { EditAction().WorkingDirectory = v; }
    std::string MailSendFrom() const { return Action().MailSendFrom; }
    void SetMailSendFrom(const std::string& v) { EditAction().MailSendFrom = v; }
    std::string MailSendTo() const { return Action().MailSendTo; }
    void SetMailSendTo(const std::string& v) { EditAction().MailSendTo = v; }
    std::string MailSubject() const { return Action().MailSubject; }
    void SetMailSubject(const std::string& v) { EditAction().MailSubject = v; }
    std::string MailContent() const { return Action().MailContent; }
    void SetMailContent(const std::string& v) { EditAction().MailContent = v; }
    std::string MailServer() const { return Action().MailServer; }
    void SetMailServer(const std::string& v) { EditAction().MailServer = v; }
    std::string MessTitle() const { return Action().MessTitle; }
    void SetMessTitle(const std::string& v) { EditAction().MessTitle = v; }
    std::string MessText() const { return Action().MessText; }
    void SetMessText(const std::string& v) { EditAction().MessText = v; }

    // 1-based; 0 when the task has no action.
    int CurrentAction() const { return FCurrentAction; }
    void SetCurrentAction(int index);
    int ActionCount() const { return static_cast<int>(FData.Actions.size()); }
    // Inserts an action of the kind before the current one (first when there is none) and
    // makes it current.
    void InsertAction(TTaskActionType type);
    // One line per action: its details ("program parameters", "To: address", the title) and
    // its kind text ("Start a programm", "Send E-mail", "Display message").
    void GetTasksLists(std::vector<std::string>& details, std::vector<std::string>& kinds) const;

    const std::string& Comment() const { return FData.Comment; }
    void SetComment(const std::string& v) { FData.Comment = v; }
    const std::string& Creator() const { return FData.Creator; }
    void SetCreator(const std::string& v) { FData.Creator = v; }
    uint32_t Flags() const { return FData.Flags; }
    void SetFlags(uint32_t v) { FData.Flags = v; }
    uint32_t VistaFlags() const { return FData.VistaFlags; }
    void SetVistaFlags(uint32_t v) { FData.VistaFlags = v; }
    int Priority() const { return FData.Priority; }
    void SetPriority(int v) { FData.Priority = v; }
    uint32_t IdleTime() const { return FData.IdleTime; }
    void SetIdleTime(uint32_t v) { FData.IdleTime = v; }
    // The run level of the task's principal: 1 is the highest (root only), 0 the normal.
    int RunLevel() const { return FData.RunLevel; }
    void SetRunLevel(int v) { FData.RunLevel = v; }
    const std::string& AccountName() const { return FData.AccountName; }
    // The account the task runs under; an empty name is the SYSTEM account. The password is
    // not kept: tasks run through the user's own manager or root's system units.
    void SetAccountInformation(const std::string& name, const std::string& password);

    void GetTimeProperties(std::vector<std::string>& values) const;
    void SetTimeProperties(const std::vector<std::string>& values);
    const std::string& GetBinaryData() const { return FData.BinaryData; }
    void SetBinaryData(const std::string& bytes) { FData.BinaryData = bytes; }

    TTriggers& Triggers() { return FTriggers; }
    const TTriggers& Triggers() const { return FTriggers; }
    // The schedule text of every trigger, joined by "; " ("Not scheduled" without one).
    std::string TriggerString() const;

    // As of the last refresh (or save): 0 means never.
    TDateTime MostRecentRunTime() const { return FRuntime.LastRun; }
    int MostRecentExitCode() const { return FRuntime.LastResult; }
    TDateTime NextRunTime() const;
    TTaskStatus Status() const;

    // Starts the stored task now (not the unsaved edits).
    void Run();

    // The stored form of the item as edited.
    TTaskData Data() const;
    void SetRuntime(const TTaskRuntime& runtime) { FRuntime = runtime; }

private:
    const TTaskAction& Action() const;
    TTaskAction& EditAction();

    TTaskScheduler& FScheduler;
    TTaskData FData;
    TTaskData FSaved;
    TTriggers FTriggers;
    TTaskRuntime FRuntime;
    int FCurrentAction = 0;
    bool FNew;
    bool FActive = false;
};

class TTaskScheduler {
public:
    // backend: none picks DefaultBackend; storeFolder: "" is the per-user folder.
    explicit TTaskScheduler(std::unique_ptr<TTaskBackend> backend = nullptr, const std::string& storeFolder = "",
                            TTaskSystem system = TTaskSystem::Real());
    ~TTaskScheduler();
    TTaskScheduler(const TTaskScheduler&) = delete;
    TTaskScheduler& operator=(const TTaskScheduler&) = delete;

    // The systemd backend when a user manager answers, else the cron backend when a
    // crontab program runs, else the backend that refuses every task and says what to install.
    static std::unique_ptr<TTaskBackend> DefaultBackend(const std::string& storeFolder);

    // Re-reads every task and asks the backend once for their states. Item references
    // taken before are invalid afterwards.
    void Refresh();
    int Count() const { return static_cast<int>(FItems.size()); }
    TTaskItem& Items(int index);

    std::string TargetComputer() const { return FSystem.HostName(); }
    bool RunningVistaOrLater() const { return true; }
    bool UseTaskScheduler1Only() const { return false; }
    bool IsAdministrator() const { return FSystem.IsAdministrator(); }
    std::string LoginName() const { return FSystem.LoginName(); }
    TTaskDuplicates Duplicates = tdError;

    // The task of that name (ignoring case), activated; none when there is no such task.
    TTaskItem* ActivateTask(const std::string& name);
    // A new, activated task of that name with one program action and the login name as
    // creator; nothing is stored until Deactivate(true). A name in use raises (tdError).
    TTaskItem* CreateNewItem(const std::string& name);
    // Removes the task from the backend and the store; raises when there is none.
    void DeleteTask(const std::string& name);

    TTaskBackend& Backend() { return *FBackend; }
    const TTaskStore& Store() const { return FStore; }
    const TTaskSystem& System() const { return FSystem; }

private:
    friend class TTaskItem;
    // Checks a task about to be saved (its start times made whole minutes first).
    void CheckItem(TTaskData& data, bool isNew);
    void SaveItem(TTaskData& data, bool isNew);
    void CheckAccount(const TTaskData& data) const;

    TTaskStore FStore;
    std::unique_ptr<TTaskBackend> FBackend;
    TTaskSystem FSystem;
    std::vector<std::unique_ptr<TTaskItem>> FItems;
};
