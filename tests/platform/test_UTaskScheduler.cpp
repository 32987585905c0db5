/*
 * Tests saving tasks to files and managing them through the scheduler, with a fake backend in
 * place of systemd or cron. TFakeScheduler connects a temporary directory, a fixed clock and user,
 * and the fake, which records runs and supplies run states. An edit goes through an item's setters
 * and ends in Deactivate, where true validates and saves and false drops the changes. Refresh then
 * rebuilds the list from the stored tasks and the backend's state, so the tests call it before
 * they read either. The store tests work on files directly, without a scheduler.
 */
#include "platform/UTaskScheduler.h"

#include "platform/UTaskBackends.h"

#include "TaskTestEnv.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

struct TFakeScheduler {
    explicit TFakeScheduler(const TTempHome& home, bool admin = false)
    {
        // The raw pointer is taken before ownership moves to the scheduler, since b is empty
        // afterwards.
        auto b = std::make_unique<TFakeTaskBackend>();
        Fake = b.get();
        Scheduler = std::make_unique<TTaskScheduler>(std::move(b), home.Path("tasks"), FixedSystem(admin, TestNow()));
    }
    // A daily task at 02:00 for the program, saved.
    TTaskItem& Add(const std::string& name, const std::string& program = "/bin/true")
    {
        // A new item is already open for editing, so it needs no Activate before the setters and
        // the saving Deactivate.
        TTaskItem* t = Scheduler->CreateNewItem(name);
        t->SetApplicationName(program);
        TTrigger& tr = t->Triggers().Add(ttDaily);
        tr.SetBeginDate(EncodeDateTime(2026, 12, 1));
        // 30 December 1899 is day zero of TDateTime, so this value is the time of day alone.
        tr.SetStartTime(EncodeDateTime(1899, 12, 30, 2, 0, 0));
        t->Deactivate(true);
        return *t;
    }
    // Not owned: it points into Scheduler and is valid only as long as that lives.
    TFakeTaskBackend* Fake;
    std::unique_ptr<TTaskScheduler> Scheduler;
};

// Fills the fields with values that are easy to lose or damage in a text file, so a field missing
// from saving or loading shows up in the comparison. The edits in RefusesLineBreaks rely on the
// order of the actions: program first, mail second.
TTaskData FullTask()
{
    TTaskData t;
    t.Id = "full-1";
    t.Name = "Full task; with = and \"quotes\" and \xC3\xA4";
    t.Creator = "ann";
    t.Comment = "Type your comments here...";
    t.AccountName = "ann";
    t.Flags = 0xFFF;
    t.VistaFlags = (1u << tvfCount) - 1; // all 13
    t.Priority = tpHigh;
    // Two 16-bit halves in one number: 10 in the high half and 5 in the low one, 655365 in all.
    t.IdleTime = 10 * 65536 + 5;
    t.RunLevel = 1;
    // Indexed by the ttp constants; the third entry is the restart count, a plain number among
    // durations.
    t.TimeProperties = {"PT2H", "PT15M", "3", "P180D", "PT10M", "PT1H"};
    // The explicit length is needed because the data starts with a zero byte; without it the
    // string would be empty. Unlike the text fields, binary data may contain a line break.
    t.BinaryData = std::string("\x00\x01\xFF\n", 4);
    t.Backend = "fake";
    TTaskAction exec;
    exec.ApplicationName = "/opt/x y/prog";
    // The double blank and the one at the end have to survive as well, so the store may not trim
    // or normalize parameters.
    exec.Parameters = "session=\"/a b.xlf\" logfile=/l.log  nightly ";
    exec.WorkingDirectory = "/opt/x y";
    TTaskAction mail;
    mail.Type = taEmail;
    mail.MailSendFrom = "a@b";
    mail.MailSendTo = "c@d";
    mail.MailSubject = "s=1";
    mail.MailContent = "hello";
    mail.MailServer = "smtp";
    TTaskAction mess;
    mess.Type = taMessage;
    mess.MessTitle = "t";
    mess.MessText = "x";
    t.Actions = {exec, mail, mess};
    for (const TTriggerCase& c : TriggerTable())
        t.Triggers.push_back(c.Trigger);
    t.Triggers.back().UserName = "ann;bob";
    return t;
}

// Every field survives the file, the 13 flags and six durations included.
TEST(TaskStore, RoundTrip)
{
    TTempHome home;
    TTaskStore store(home.Path("tasks"));
    TTaskData t = FullTask();
    store.Save(t);
    TTaskData back;
    ASSERT_TRUE(store.Load(t.Id, back));
    EXPECT_EQ(back, t);
    // (1 << 13) - 1 = 8191 = 0x1FFF, so a flag added to or removed from the enumeration is noticed
    // here.
    EXPECT_EQ(back.VistaFlags, 0x1FFFu);
    EXPECT_EQ(back.TimeProperties[ttpRestartCount], "3");
    std::vector<TTaskData> all = store.List();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], t);
    // A damaged file is skipped by the list and reported by a direct load.
    std::ofstream(store.FileOf("bad-1")) << "Id=bad-1\nName=x\nFlags=lots\n";
    // "lots" is not a number, which is what makes the file unreadable. One such file must not hide
    // the good tasks from the list.
    EXPECT_EQ(store.List().size(), 1u);
    TTaskData bad;
    EXPECT_THROW(store.Load("bad-1", bad), std::runtime_error);
}

// A stored duration no list offers is kept as it is.
TEST(TaskStore, KeepsAnyDurationAndRefusesOthers)
{
    TTempHome home;
    TTaskStore store(home.Path("tasks"));
    TTaskData t = FullTask();
    // Units may be mixed, and an empty entry means not set. "Immediately" is accepted in the
    // delete-after place although ParseIsoDuration does not know it.
    t.TimeProperties = {"PT3H", "P1DT2H3M4S", "", "Immediately", "PT0S", "P2W"};
    store.Save(t);
    TTaskData back;
    ASSERT_TRUE(store.Load(t.Id, back));
    EXPECT_EQ(back.TimeProperties, t.TimeProperties);
    for (const char* bad : {"3 hours", "PT", "P3H"}) {
        t.TimeProperties[ttpStopAfter] = bad;
        EXPECT_THROW(store.Save(t), std::runtime_error) << bad;
    }
    // Clears the last bad duration first, so that it does not cause the refusal expected for the
    // restart count.
    t.TimeProperties[ttpStopAfter] = "";
    t.TimeProperties[ttpRestartCount] = "x";
    EXPECT_THROW(store.Save(t), std::runtime_error);
}

// No control character reaches a file: names, comments, paths, parameters and the rest.
TEST(TaskStore, RefusesLineBreaks)
{
    TTempHome home;
    TTaskStore store(home.Path("tasks"));
    // Each edit spoils one field. The file holds one Key=value pair per line, so a line break
    // inside a value would be read back as a further entry, such as the Exec.Program line in the
    // first edit.
    std::vector<std::function<void(TTaskData&)>> edits = {
        [](TTaskData& t) { t.Name = "a\nExec.Program=/bin/evil"; },
        [](TTaskData& t) { t.Comment = "line 1\r\nline 2"; },
        [](TTaskData& t) { t.Actions[0].ApplicationName = "/bin/x\n"; },
        [](TTaskData& t) { t.Actions[0].Parameters = "a\nExec.Run=1"; },
        [](TTaskData& t) { t.Actions[0].WorkingDirectory = "/tmp\t"; },
        [](TTaskData& t) { t.Actions[1].MailContent = "hi\n"; },
        [](TTaskData& t) { t.Creator = std::string("a\0b", 3); },
        [](TTaskData& t) { t.Triggers[0].UserName = "x\n"; },
    };
    for (size_t i = 0; i < edits.size(); ++i) {
        // A fresh task each time, so an edit cannot be refused because of an earlier one.
        TTaskData t = FullTask();
        edits[i](t);
        EXPECT_THROW(store.Save(t), std::runtime_error) << "edit " << i;
        // The check has to come before the file is opened; a refused save leaves nothing behind,
        // not even an empty file.
        EXPECT_FALSE(fs::exists(store.FileOf(t.Id))) << "edit " << i;
    }
}

TEST(TaskScheduler, DuplicateNamesRefused)
{
    TTempHome home;
    TFakeScheduler s(home);
    s.Add("nightly");
    // Names are compared without regard to case.
    EXPECT_THROW(s.Scheduler->CreateNewItem("NIGHTLY"), std::runtime_error);
    EXPECT_THROW(s.Scheduler->CreateNewItem("a\nb"), std::runtime_error);
    EXPECT_THROW(s.Scheduler->CreateNewItem("  "), std::runtime_error);
    // Two new items of one name: the second save is refused and the first stays.
    TTaskItem* a = s.Scheduler->CreateNewItem("weekly");
    // Allowed at this point because the first "weekly" is not saved yet. The clash can only be
    // found on saving, so Deactivate has to check the name again.
    TTaskItem* b = s.Scheduler->CreateNewItem("Weekly");
    a->SetApplicationName("/bin/a");
    b->SetApplicationName("/bin/b");
    a->Deactivate(true);
    EXPECT_THROW(b->Deactivate(true), std::runtime_error);
    s.Scheduler->Refresh();
    // "nightly" and the first "weekly"; the refused item never reached the store and is gone after
    // Refresh.
    ASSERT_EQ(s.Scheduler->Count(), 2);
    EXPECT_EQ(s.Scheduler->Items(1).Name(), "weekly");
    EXPECT_EQ(s.Scheduler->Items(1).ApplicationName(), "/bin/a");
    // Replacing is the caller's choice: the wizard opens the task of that name instead.
    TTaskItem* same = s.Scheduler->ActivateTask("WEEKLY");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->ApplicationName(), "/bin/a");
    // ActivateTask opened the task for editing, so it is closed again without saving.
    same->Deactivate(false);
    EXPECT_EQ(s.Scheduler->ActivateTask("monthly"), nullptr);
}

// What the task list and the wizard do through the scheduler, on the fake backend.
TEST(TaskScheduler, ListRunDeleteOnFake)
{
    TTempHome home;
    TFakeScheduler s(home);
    s.Add("alpha");
    s.Add("beta");
    s.Add("gamma");
    // The fake will refuse to remove this task, which stands for a backend failure during
    // deletion.
    s.Fake->RefuseRemove = {"beta"};
    s.Fake->RunTime = EncodeDateTime(2026, 12, 12, 9, 0, 0);

    s.Scheduler->Refresh();
    // One query serves all three tasks, and the saves before it made none. A query for each task
    // would make long lists slow.
    EXPECT_EQ(s.Fake->Queries, 1);
    ASSERT_EQ(s.Scheduler->Count(), 3);
    TTaskItem& alpha = s.Scheduler->Items(0);
    EXPECT_EQ(alpha.TriggerString(), "At 02:00 every day, starting 2026-12-01");
    // 02:00 on the 12th is already past at the fixed time, so the next run is on the 13th.
    EXPECT_EQ(FormatDateTime(alpha.NextRunTime()), "2026-12-13 02:00:00");
    EXPECT_EQ(FormatDateTime(alpha.MostRecentRunTime()), "Never");
    EXPECT_EQ(alpha.Status(), ts2Ready);
    EXPECT_EQ(alpha.Creator(), "ann");
    EXPECT_EQ(s.Scheduler->TargetComputer(), "testhost");
    EXPECT_TRUE(s.Scheduler->RunningVistaOrLater());
    EXPECT_FALSE(s.Scheduler->UseTaskScheduler1Only());

    s.Scheduler->Items(0).Run();
    s.Scheduler->Items(2).Run();
    EXPECT_EQ(s.Fake->Runs, (std::vector<std::string>{"alpha", "gamma"}));
    s.Scheduler->Refresh();
    // The last run comes from the backend's state, which is why it appears after another Refresh.
    EXPECT_EQ(FormatDateTime(s.Scheduler->Items(0).MostRecentRunTime()), "2026-12-12 09:00:00");

    // Deleting from the last to the first; the refused one stays, the others go.
    for (const char* name : {"gamma", "beta", "alpha"}) {
        // The failure for "beta" is swallowed so that the loop still reaches "alpha". A task the
        // backend would not remove has to stay in the store, or its installed schedule would be
        // left with no task to manage it.
        try {
            s.Scheduler->DeleteTask(name);
        } catch (const std::exception&) {
        }
    }
    s.Scheduler->Refresh();
    ASSERT_EQ(s.Scheduler->Count(), 1);
    EXPECT_EQ(s.Scheduler->Items(0).Name(), "beta");
    EXPECT_THROW(s.Scheduler->DeleteTask("nothing"), std::runtime_error);
}

// Activate/Deactivate: without save every edit is dropped; a failing save keeps the old task.
TEST(TaskScheduler, EditingIsAllOrNothing)
{
    TTempHome home;
    TFakeScheduler s(home);
    s.Add("job");
    s.Scheduler->Refresh();
    TTaskItem& job = s.Scheduler->Items(0);
    job.Activate();
    job.SetComment("changed");
    job.Triggers().Items(0).SetTriggerType(ttWeekly);
    job.Deactivate(false);
    // The item itself must show the old values again, not just the file.
    EXPECT_EQ(job.Comment(), "");
    EXPECT_EQ(job.Triggers().Items(0).TriggerType(), ttDaily);

    job.Activate();
    job.SetComment("new");
    job.Triggers().Items(0).SetTriggerType(ttWeekly); // no weekday: cannot fire
    EXPECT_THROW(job.Deactivate(true), std::runtime_error);
    // Read from the store and not from the item, because this is about what the failed save left
    // on disk. The valid comment must not be saved either when the trigger is refused.
    TTaskData stored;
    ASSERT_TRUE(s.Scheduler->Store().Load(job.Id(), stored));
    EXPECT_EQ(stored.Comment, "");
    EXPECT_EQ(stored.Triggers[0].Type, ttDaily);

    // Actions: insert before the current one; the lists the properties grid shows.
    job.Activate();
    // Actions count from 1 here, so this is the only existing one. The inserted action takes its
    // place and becomes current, which is why SetMessTitle changes the message and not the
    // program.
    job.SetCurrentAction(1);
    job.InsertAction(taMessage);
    job.SetMessTitle("Hello");
    std::vector<std::string> details, kinds;
    job.GetTasksLists(details, kinds);
    EXPECT_EQ(kinds, (std::vector<std::string>{"Display message", "Start a programm"}));
    EXPECT_EQ(details, (std::vector<std::string>{"Hello", "/bin/true"}));
    // This save can succeed only because Activate started again from the stored task; the weekly
    // trigger without a weekday would have been refused once more.
    job.Deactivate(true);
    ASSERT_TRUE(s.Scheduler->Store().Load(job.Id(), stored));
    EXPECT_EQ(stored.Actions.size(), 2u);
}

// The password is taken and never written; the account rules for users and root.
TEST(TaskScheduler, AccountsAndPasswords)
{
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "root" : "user");
        TTempHome home;
        TFakeScheduler s(home, admin);
        TTaskItem& t = s.Add("job");
        t.Activate();
        t.SetAccountInformation("ann", "s3cret-pass");
        t.Deactivate(true);
        // Searches all files under the home, not just the task's own, so a password in an
        // installed or temporary file would be found too.
        for (const auto& e : fs::recursive_directory_iterator(home.Root)) {
            if (e.is_regular_file()) {
                EXPECT_EQ(SlurpFile(e.path().string()).find("s3cret-pass"), std::string::npos) << e.path();
            }
        }

        // A normal user may save only tasks for the own account at run level 0. Root may save
        // every row, including the empty account and SYSTEM.
        struct {
            const char* Account;
            int RunLevel;
            bool UserMay, RootMay;
        } rows[] = {
            {"ann", 0, true, true},   {"", 0, false, true}, {"SYSTEM", 0, false, true},
            {"bob", 0, false, true},  {"ann", 1, false, true},
        };
        for (const auto& r : rows) {
            SCOPED_TRACE(r.Account);
            t.Activate();
            // Each row sets both account and run level, so nothing carries over from a row that
            // was saved before.
            t.SetAccountInformation(r.Account, "");
            t.SetRunLevel(r.RunLevel);
            bool may = admin ? r.RootMay : r.UserMay;
            if (may)
                EXPECT_NO_THROW(t.Deactivate(true));
            else
                EXPECT_THROW(t.Deactivate(true), std::runtime_error);
            // A refused save leaves the edits pending; dropping them lets the next row start from
            // the stored task.
            if (!may)
                t.Deactivate(false);
        }
    }
}

TEST(TaskScheduler, DemandStartAndDisabledTasks)
{
    TTempHome home;
    TFakeScheduler s(home);
    TTaskItem& t = s.Add("job");
    t.Activate();
    t.SetVistaFlags(t.VistaFlags() & ~(1u << tvfAllowDemandStart) & ~(1u << tvfEnabled));
    t.Deactivate(true);
    EXPECT_THROW(t.Run(), std::runtime_error);
    // The daily trigger is still there, but a disabled task has no next run.
    EXPECT_EQ(t.NextRunTime(), 0.0);
    EXPECT_EQ(t.Status(), ts2Disabled);
    // The refusal comes before the backend is asked, so the fake has recorded no run.
    EXPECT_TRUE(s.Fake->Runs.empty());
}

// "Delete after": a task with no run to come goes once the time since its last run has passed.
TEST(TaskScheduler, DeleteAfterLastRun)
{
    struct {
        const char* Name;
        const char* DeleteAfter;
        bool OneTime;     // else daily: runs again
        // Both conditions are needed: no run to come, and a known last run that is old enough. A
        // one-time task whose date passed without a run is therefore kept.
        double LastRunAgo; // days before now; 0 = never ran
        bool Deleted;
    } rows[] = {
        {"30 days passed", "P30D", true, 31, true},
        {"30 days not yet", "P30D", true, 29, false},
        {"immediately", "Immediately", true, 0.01, true},
        {"never ran", "PT0S", true, 0, false},
        {"runs again", "PT0S", false, 40, false},
        {"not set", "", true, 400, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.Name);
        TTempHome home;
        TFakeScheduler s(home);
        TTaskItem* t = s.Scheduler->CreateNewItem("job");
        t->SetApplicationName("/bin/true");
        TTrigger& tr = t->Triggers().Add(r.OneTime ? ttOnce : ttDaily);
        // Well before the fixed time in December, so a one-time trigger has no run left while a
        // daily one goes on.
        tr.SetBeginDate(EncodeDateTime(2026, 10, 1));
        tr.SetStartTime(EncodeDateTime(1899, 12, 30, 2, 0, 0));
        std::vector<std::string> times;
        // The six entries are set as a whole, so they are read first and just one is changed.
        t->GetTimeProperties(times);
        times[ttpDeleteAfter] = r.DeleteAfter;
        t->SetTimeProperties(times);
        t->Deactivate(true);
        if (r.LastRunAgo > 0) {
            TTaskRuntime rt;
            rt.Known = true;
            // TDateTime counts in days, so subtracting 31 gives 11 November; 30 days later is 11
            // December, already past on the 12th. With 29 the limit is 13 December and the task
            // stays. 0.01 is about 14 minutes.
            rt.LastRun = TestNow() - r.LastRunAgo;
            // The state is keyed by task id, which is read from the only task in the store.
            s.Fake->State[s.Scheduler->Store().List()[0].Id] = rt;
        }
        s.Scheduler->Refresh();
        // Refresh does the deleting, and the task must be gone from the list and from the store
        // alike.
        EXPECT_EQ(s.Scheduler->Count(), r.Deleted ? 0 : 1);
        EXPECT_EQ(s.Scheduler->Store().List().size(), r.Deleted ? 0u : 1u);
    }
}

} // namespace
