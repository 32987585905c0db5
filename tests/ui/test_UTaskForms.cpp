// The scheduled-task forms over the fake backend: the list, the new-task wizard,
// the properties dialog and the account question, driven as a user would.
#include "ui/support/UiTestSupport.h"

#include "platform/UProcess.h"
#include "platform/UTaskBackends.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UFormDump.h"
#include "ui/notify/UNotifyUpdateDlg.h"
#include "ui/tasks/UAccountDetails.h"
#include "ui/tasks/UProps.h"
#include "ui/tasks/UTaskList.h"
#include "ui/tasks/UTaskUi.h"
#include "ui/tasks/UTaskWizard.h"
#include "ui_UAccountDetails.h"
#include "ui_UProps.h"
#include "ui_UTaskList.h"
#include "ui_UTaskWizard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QTest>

#include <filesystem>

namespace {

// A Monday, and late enough that early-morning schedules have already fired that day. A daily
// 02:00 task starting 2024-05-06 therefore has its next run on 2024-05-07, and the date strings
// expected below rest on this value.
const TDateTime kNow = EncodeDateTime(2024, 5, 6, 7, 8, 9); // the fake services' clock

// Each test gets its own folder and fake services, and builds schedulers on demand with
// MakeScheduler. Tasks put in with AddTask are read back with Stored, while Column and Select work
// on what the list form shows, so a test can compare the store with the screen.
class TaskForms : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static because gtest builds a new fixture object for each test. Numbering
        // the folders keeps one test's tasks out of the next test's store.
        static int n = 0;
        Folder = UiTestRoot() + "/tasks-" + std::to_string(++n);
        std::filesystem::create_directories(Folder);
    }
    // A scheduler over the fake backend in this test's folder (the backend stays readable).
    std::unique_ptr<TTaskScheduler> MakeScheduler() {
        auto backend = std::make_unique<TFakeTaskBackend>();
        // The raw pointer is taken before the move, since the scheduler owns the backend from then
        // on. It is valid only while that scheduler lives, and a second MakeScheduler call points
        // Fake at the newer backend.
        Fake = backend.get();
        TTaskSystem s;
        // The lambda holds the address of the fixture's flag, not its value, so a change to Admin
        // reaches a scheduler that already exists. The scheduler must not outlive the fixture for
        // the same reason.
        const bool* admin = &Admin;
        s.IsAdministrator = [admin] { return *admin; };
        s.LoginName = [] { return std::string("ann"); };
        s.HostName = [] { return std::string("testhost"); };
        s.Now = [] { return kNow; };
        // Repeated calls in one test give separate backends but the same Folder.
        return std::make_unique<TTaskScheduler>(std::move(backend), Folder, s);
    }
    // Stores a task directly.
    void AddTask(TTaskScheduler& s, const std::string& name, TTriggerData trigger, uint32_t vistaFlags = 0,
                 std::array<std::string, 6> times = {"", "", "", "", "", ""}) {
        // Works on the scheduler alone, so a list form that is already open shows the task only
        // after TaskSchedulerRefresh.
        TTaskItem* t = s.CreateNewItem(name);
        t->SetApplicationName("/usr/local/bin/" + name + ".sh");
        t->SetAccountInformation("ann", "");
        // Zero means the caller has no wish about the flags, and the new item keeps the ones it
        // was created with.
        if (vistaFlags) t->SetVistaFlags(vistaFlags);
        t->SetTimeProperties(std::vector<std::string>(times.begin(), times.end()));
        // Add needs the type to create the trigger; the assignment then overwrites its whole data
        // with the caller's, dates and details included.
        t->Triggers().Add(trigger.Type).Data() = trigger;
        // Comes last, once the properties and the trigger are set, because the tests look the task
        // up in the store right afterwards.
        t->Deactivate(true);
    }
    // Returns a copy of the first task with that name. A missing name records a failure but does
    // not stop the test, as a fatal assertion cannot be used in a function that returns a value.
    // The caller then gets an empty task, which is why callers check the sizes or use at(0) before
    // reading an action or trigger.
    TTaskData Stored(TTaskScheduler& s, const std::string& name) {
        for (const TTaskData& t : s.Store().List())
            if (t.Name == name) return t;
        ADD_FAILURE() << "no task " << name;
        return {};
    }
    // Starts on the clock's own day at a full hour. Hours 0 to 7 are already past at 07:08:09, so
    // Daily(6) is next due on 7 May at 06:00.
    static TTriggerData Daily(int hour) {
        TTriggerData t;
        t.Type = ttDaily;
        t.BeginDate = EncodeDateTime(2024, 5, 6);
        t.StartTime = EncodeDateTime(2024, 5, 6, hour, 0, 0);
        return t;
    }
    // Reads the rows from top to bottom, so comparing the result with a list checks the number of
    // rows and their order as well as the texts.
    static QStringList Column(TTaskListForm& list, int column) {
        QStringList out;
        for (int i = 0; i < list.Form().ListView->topLevelItemCount(); ++i)
            out << list.Form().ListView->topLevelItem(i)->text(column);
        return out;
    }
    // Sets the state of each row, so rows that are not named become unselected and an empty list
    // clears the selection. A name that matches no row in column 0 is passed over without a
    // failure.
    static void Select(TTaskListForm& list, const QStringList& names) {
        for (int i = 0; i < list.Form().ListView->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = list.Form().ListView->topLevelItem(i);
            item->setSelected(names.contains(item->text(0)));
        }
    }

    // Declared first, so it is built before the other members and destroyed after them. It records
    // the message boxes and supplies their answers from MessageAnswers.
    TFakeServicesScope Fakes;
    std::string Folder;
    TFakeTaskBackend* Fake = nullptr;
    bool Admin = false;
};

// The cast is unchecked: w must really be a TNewTaskWizard. The callers get it from a driver entry
// for "NewTaskWizard" or pass a wizard they built themselves.
Ui::NewTaskWizard& W(QWidget* w) { return static_cast<TNewTaskWizard*>(w)->Form(); }

// From "Custom Data" to "Trigger Details" (or further for the event kinds).
void ToDetails(QWidget* w, const QString& name, int kind) {
    // Expects the wizard on its first page. If it is already on the name page with no name, Next
    // is disabled and this click changes nothing, so the steps below still work.
    ClickButton(w, "btnNext");
    W(w).edtTaskName->setText(name);
    // The index picks the kind of schedule. The tests use 0 for once, 1 for daily, 2 for weekly, 3
    // for monthly and 5 for at logon.
    W(w).ComboBox1->setCurrentIndex(kind);
    ClickButton(w, "btnNext");
}

// Next until Finish closes the wizard.
void ToFinish(QWidget* w) {
    // From the details page three clicks are enough: to the account page, to the last page, and
    // Finish. The limit of four ends the loop when a page refuses to go on, so the test fails on
    // its expectations and does not hang.
    for (int i = 0; i < 4 && w->isVisible(); ++i) ClickButton(w, "btnNext");
}

TEST_F(TaskForms, NewTaskForTheProgramItselfAppendsTheTaskNameToItsParameters) {
    TTaskListForm list(nullptr, MakeScheduler());
    TModalDriver driver;
    // The handler is registered before acNewExecute because that call blocks while the wizard is
    // open. The driver runs the handler from inside it, and the checks after the call see the
    // finished result.
    driver.When("NewTaskWizard", [](QWidget* w) {
        EXPECT_EQ(W(w).edtApplicationName->text().toStdString(), GetExecutablePath());
        W(w).edtParameters->setText("-s orders.xln");
        ToDetails(w, "nightly", 1);
        EXPECT_EQ(W(w).PageControl1->currentWidget(), W(w).tsTriggerDetails);
        EXPECT_EQ(W(w).pnlTriggerPanels->currentWidget(), W(w).pnlDaily);
        // An explicit time replaces the one the picker took from the clock, so the texts and the
        // stored value below are known.
        W(w).dtStartTimeDaily->setTime(QTime(2, 0));
        ClickButton(w, "btnNext");
        ClickButton(w, "btnNext"); // account: the login name
        EXPECT_EQ(W(w).lblTaskResult->text(), "nightly");
        EXPECT_EQ(W(w).lblTaskNextTime->text(), "At 02:00 every day, starting 2024-05-06");
        EXPECT_EQ(W(w).btnNext->text(), "&Finish");
        ClickButton(w, "btnNext");
    });
    list.acNewExecute();
    EXPECT_TRUE(driver.AllDone()) << driver.Missed().join(",").toStdString();
    const TTaskData t = Stored(list.Scheduler(), "nightly");
    ASSERT_EQ(t.Actions.size(), 1u);
    // The typed "-s orders.xln" is followed by a space and the task name. This happens when the
    // task starts the program itself; the script test below expects its parameters unchanged.
    EXPECT_EQ(t.Actions[0].Parameters, "-s orders.xln nightly");
    EXPECT_EQ(t.AccountName, "ann");
    EXPECT_EQ(t.Creator, "ann");
    EXPECT_EQ(t.Comment, "");
    ASSERT_EQ(t.Triggers.size(), 1u);
    EXPECT_EQ(t.Triggers[0].Type, ttDaily);
    // The start time is compared as seconds since midnight, here 7200, which leaves its date part
    // out of the check.
    EXPECT_EQ(SecondsOfDay(t.Triggers[0].StartTime), 2 * 3600);
    EXPECT_EQ(Column(list, 0), QStringList{"nightly"});
    EXPECT_EQ(Column(list, 1), QStringList{"At 02:00 every day, starting 2024-05-06"});
    // The schedule starts on 6 May, but 02:00 on that day is before the clock's 07:08:09, so the
    // first run still to come is on the 7th.
    EXPECT_EQ(Column(list, 2), QStringList{"2024-05-07 02:00"});
    EXPECT_EQ(Column(list, 3), QStringList{"Never"});
    EXPECT_EQ(Column(list, 5), QStringList{"ann"});
    EXPECT_EQ(list.Form().pnlTarget->text(), " Scheduled tasks on testhost");
}

TEST_F(TaskForms, AddTaskForAScriptKeepsTheTypedParametersAndRunRunsIt) {
    TTaskListForm list(nullptr, MakeScheduler());
    // The space in the file name is deliberate: the path has to survive the wizard, the store and
    // the runner's shell as a single word.
    const std::string script = Folder + "/load orders.sh";
    // The script writes each argument it gets on a line of its own, to args.txt in its own folder.
    // That makes the splitting of the parameters visible.
    WriteFileText(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args.txt\"\n");
    // A newly written file has no execute permission, so it is added here.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    TModalDriver driver;
    driver.When("NewTaskWizard", [&](QWidget* w) {
        EXPECT_EQ(W(w).edtApplicationName->text().toStdString(), script);
        W(w).edtParameters->setText("--fast \"a b\"");
        ToDetails(w, "orders", 0);
        ToFinish(w);
    });
    EXPECT_TRUE(list.AddTaskFor(script));
    EXPECT_EQ(Stored(list.Scheduler(), "orders").Actions.at(0).Parameters, "--fast \"a b\"");
    EXPECT_EQ(Stored(list.Scheduler(), "orders").Actions.at(0).ApplicationName, script);
    Select(list, {"orders"});
    list.Form().acRun->trigger();
    EXPECT_EQ(Fake->Runs, std::vector<std::string>{"orders"});
    // What the real backends start for it: the task runner with the task's id runs the
    // script with the parameters as typed.
    const TCommandResult run = RunCommand({"sh", WriteTaskRunner(Folder), "run", Stored(list.Scheduler(), "orders").Id});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Two lines, not three: --fast is one argument and the quoted "a b" arrives as one more, with
    // its space kept and its quotes gone.
    EXPECT_EQ(ReadFileText(Folder + "/args.txt"), "--fast\na b\n");

    // A cancelled wizard leaves the list as it was.
    TModalDriver cancel;
    cancel.When("NewTaskWizard", [](QWidget* w) {
        // Cancels from the details page, after the name and the kind were accepted, so what the
        // wizard has gathered by then must be dropped.
        ToDetails(w, "other", 0);
        ClickButton(w, "btnCancel");
    });
    EXPECT_FALSE(list.AddTaskFor(script));
    EXPECT_EQ(Column(list, 0), QStringList{"orders"});
    // The store is checked besides the list, since a leftover task could be stored without being
    // shown until the next refresh.
    EXPECT_EQ(list.Scheduler().Store().List().size(), 1u);
}

TEST_F(TaskForms, WithoutAnySchedulerFinishSaysWhatToInstallInsteadOfSuccess) {
    TTaskSystem system;
    system.IsAdministrator = [] { return false; };
    system.LoginName = [] { return std::string("ann"); };
    system.HostName = [] { return std::string("testhost"); };
    system.Now = [] { return kNow; };
    // Built by hand because MakeScheduler would put the fake backend in. It is declared before the
    // wizard, which refers to it, and so is destroyed after it.
    TTaskScheduler scheduler(std::make_unique<TNoTaskBackend>(), Folder, system);
    TNewTaskWizard w(scheduler);
    // The wizard is shown without a modal loop, so the test drives it in a straight line with no
    // TModalDriver. Showing it matters: isVisible is true for a label only when its window and its
    // page are shown too.
    w.show();
    ToDetails(&w, "nightly", 1);
    ClickButton(&w, "btnNext");
    ClickButton(&w, "btnNext");
    ASSERT_EQ(w.Form().PageControl1->currentWidget(), w.Form().tsFinished);
    EXPECT_TRUE(w.Form().lblCannotSchedule->isVisible());
    EXPECT_EQ(w.Form().lblCannotSchedule->text().toStdString(), NoSchedulerMessage());
    EXPECT_FALSE(w.Form().lblScheduled->isVisible()) << "the page must not claim success";
    EXPECT_FALSE(w.Form().lblClickFinish->isVisible());
    EXPECT_EQ(w.Form().btnNext->text(), "&Finish");
    EXPECT_FALSE(w.Form().btnNext->isEnabled());
    EXPECT_TRUE(w.Form().btnBack->isEnabled());
    // Clicking the disabled Finish must have no effect. The lines below check that the wizard
    // stays open, nothing is stored and no message box appears.
    ClickButton(&w, "btnNext");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(scheduler.Store().List().empty());
    EXPECT_TRUE(Fakes->CallsOf("MessageBox").empty());

    // With a scheduler the same page says the task is scheduled.
    auto fake = MakeScheduler();
    // A second wizard walks the same pages over the fake backend, so the only difference between
    // the two results is whether a scheduler exists.
    TNewTaskWizard ok(*fake);
    ok.show();
    ToDetails(&ok, "nightly", 1);
    ClickButton(&ok, "btnNext");
    ClickButton(&ok, "btnNext");
    EXPECT_FALSE(ok.Form().lblCannotSchedule->isVisible());
    EXPECT_TRUE(ok.Form().lblScheduled->isVisible());
    EXPECT_TRUE(ok.Form().btnNext->isEnabled());
}

TEST_F(TaskForms, TheScheduleShownIsTheWholeMinuteTheTaskFiresOn) {
    // The time pickers start at the clock's time, 07:08:09.
    TTaskListForm list(nullptr, MakeScheduler());
    TModalDriver driver;
    driver.When("NewTaskWizard", [](QWidget* w) {
        ToDetails(w, "daily", 1);
        ClickButton(w, "btnNext");
        ClickButton(w, "btnNext");
        // The picker's 07:08:09 loses its seconds already in the summary, before the task is
        // stored.
        EXPECT_EQ(W(w).lblTaskNextTime->text(), "At 07:08 every day, starting 2024-05-06");
        ClickButton(w, "btnNext");
    });
    list.acNewExecute();
    EXPECT_TRUE(driver.AllDone());
    // 7 * 3600 + 8 * 60 is 25680. With the clock's nine seconds kept it would be 25689, and the
    // text and the stored time would disagree.
    EXPECT_EQ(SecondsOfDay(Stored(list.Scheduler(), "daily").Triggers.at(0).StartTime), 7 * 3600 + 8 * 60);
    EXPECT_EQ(Column(list, 1), QStringList{"At 07:08 every day, starting 2024-05-06"});
    // 07:08:00 on 6 May is nine seconds before the clock, so the next run moves to the following
    // day.
    EXPECT_EQ(Column(list, 2), QStringList{"2024-05-07 07:08"});
}

TEST_F(TaskForms, TheWizardOpensCentredOnItsParentFromBothEntries) {
    // The factory is global and captures this fixture, so it has to be reset before the test ends.
    SetTaskSchedulerFactory([this] { return MakeScheduler(); });
    // The batch dialog in the middle of the (800 x 600) offscreen screen.
    QDialog owner;
    owner.setGeometry(190, 150, 420, 300);
    owner.show();
    auto centre = [](QWidget* w) { return w->geometry().center(); };
    // Adds the horizontal and the vertical distance and allows 40 pixels in total, which leaves
    // room for rounding and window frames. Offsets of 30 and 15 would already fail.
    auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 40; };
    // From the batch dialog: the wizard before the list.
    QPoint wizardAt, listAt;
    // The positions are taken inside the handlers because the windows are gone when
    // ScheduleBatchFile returns.
    TModalDriver driver;
    driver.When("NewTaskWizard", [&](QWidget* w) {
        wizardAt = centre(w);
        ClickButton(w, "btnCancel");
    });
    driver.When("TaskListForm", [&](QWidget* w) {
        listAt = centre(w);
        // New Task from the list: centred on the list.
        TModalDriver inner;
        QPoint second;
        inner.When("NewTaskWizard", [&](QWidget* n) {
            second = centre(n);
            ClickButton(n, "btnCancel");
        });
        static_cast<TTaskListForm*>(w)->acNewExecute();
        EXPECT_TRUE(near(second, centre(w))) << second.x() << "," << second.y();
        // Closes the list; ScheduleBatchFile does not return while it is open.
        static_cast<QDialog*>(w)->accept();
    });
    // False because the wizard was cancelled. The list opens all the same, which AllDone confirms
    // below.
    EXPECT_FALSE(ScheduleBatchFile(&owner, Folder + "/orders.sh"));
    SetTaskSchedulerFactory(nullptr);
    EXPECT_TRUE(driver.AllDone());
    EXPECT_TRUE(near(wizardAt, centre(&owner))) << wizardAt.x() << "," << wizardAt.y();
    EXPECT_TRUE(near(listAt, centre(&owner))) << listAt.x() << "," << listAt.y();
}

TEST_F(TaskForms, TheScheduleColumnShowsTheLongestScheduleWhole) {
    auto scheduler = MakeScheduler();
    TTriggerData weekly = Daily(6);
    weekly.Type = ttWeekly;
    // One bit for each weekday, from Monday as 2 to Friday as 32, which gives 62. Five day names
    // and an interval above one make the text long.
    weekly.Details.DaysOfTheWeek = 2 | 4 | 8 | 16 | 32;
    weekly.Details.WeeksInterval = 2;
    AddTask(*scheduler, "working days", weekly);
    TTaskListForm list(nullptr, std::move(scheduler));
    // The column and window widths are read from the laid-out window, so it has to be shown first.
    list.show();
    QTreeWidget* view = list.Form().ListView;
    const QString text = view->topLevelItem(0)->text(1);
    EXPECT_EQ(text, "At 06:00 every Mon, Tue, Wed, Thu, Fri of every 2 weeks, starting 2024-05-06");
    // The column must be wider than the text by at least 8 pixels, since a cell also needs margins
    // and text without room would be cut short.
    EXPECT_GE(view->header()->sectionSize(1), view->fontMetrics().horizontalAdvance(text) + 8);
    // The window grows to hold every column, as far as the screen allows.
    int columns = 0;
    for (int i = 0; i < view->header()->count(); ++i) columns += view->header()->sectionSize(i);
    // Columns wider than the view are accepted only if the window already takes the screen's full
    // available width.
    if (columns > view->viewport()->width()) EXPECT_GE(list.width(), list.screen()->availableGeometry().width());
    EXPECT_GE(list.width(), 900);
}

TEST_F(TaskForms, LogonGoesStraightToTheAccountPageAndBackReturns) {
    auto scheduler = MakeScheduler();
    TNewTaskWizard w(*scheduler);
    w.show();
    // A logon trigger has no date or time to fill in, so the second Next passes over the details
    // page.
    ToDetails(&w, "at logon", 5);
    EXPECT_EQ(w.Form().PageControl1->currentWidget(), w.Form().tsAccountInfo);
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(w.Task(), nullptr);
    EXPECT_EQ(w.Task()->Triggers().Items(0).TriggerType(), ttAtLogon);
    ClickButton(&w, "btnBack");
    // Back skips the details page too and returns to the name, so both directions follow the same
    // path.
    EXPECT_EQ(w.Form().PageControl1->currentWidget(), w.Form().tsTaskName);
}

TEST_F(TaskForms, NextNeedsADayForWeeklyAndAMonthForMonthly) {
    auto scheduler = MakeScheduler();
    TNewTaskWizard w(*scheduler);
    w.show();
    ClickButton(&w, "btnNext");
    EXPECT_FALSE(w.Form().btnNext->isEnabled()) << "no name yet";
    // The wizard is already on the name page, so the first Next inside ToDetails meets the
    // disabled button. The name is then filled in and the second Next moves on.
    ToDetails(&w, "weekly", 2);
    EXPECT_EQ(w.Form().pnlTriggerPanels->currentWidget(), w.Form().pnlWeekly);
    // A weekly schedule with no day ticked would have no run at all, so Next waits for the first
    // tick.
    EXPECT_FALSE(w.Form().btnNext->isEnabled());
    w.Form().ckbWednesday->setChecked(true);
    EXPECT_TRUE(w.Form().btnNext->isEnabled());
    ClickButton(&w, "btnBack");
    EXPECT_EQ(w.Task(), nullptr) << "Back from the details forgets the task";
    // The name typed before is still in its field, so changing the kind is enough for Next to work
    // again.
    w.Form().ComboBox1->setCurrentIndex(3);
    ClickButton(&w, "btnNext");
    EXPECT_EQ(w.Form().pnlTriggerPanels->currentWidget(), w.Form().pnlMonthly);
    EXPECT_FALSE(w.Form().btnNext->isEnabled());
    w.Form().ckbDec->setChecked(true);
    EXPECT_TRUE(w.Form().btnNext->isEnabled());
}

TEST_F(TaskForms, LastFridayOfMarchAndJuneStoresWeekFiveTheFridayBitAndTheMonthBits) {
    TTaskListForm list(nullptr, MakeScheduler());
    TModalDriver driver;
    driver.When("NewTaskWizard", [](QWidget* w) {
        ToDetails(w, "quarter end", 3);
        // Changes the monthly schedule from a day number to a weekday within the month. This
        // choice is what makes the stored type ttMonthlyDow, and the input for the other form is
        // disabled.
        W(w).rbThe->setChecked(true);
        EXPECT_FALSE(W(w).seMonthDay->isEnabled());
        EXPECT_TRUE(W(w).cbWhichWeek->isEnabled());
        W(w).cbWhichWeek->setCurrentText("Last");
        W(w).cbDaysOfTheWeek->setCurrentText("Friday");
        W(w).ckbMar->setChecked(true);
        W(w).ckbJun->setChecked(true);
        W(w).dtStartTimeMonthly->setTime(QTime(18, 30));
        ToFinish(w);
    });
    list.acNewExecute();
    const TTaskData t = Stored(list.Scheduler(), "quarter end");
    ASSERT_EQ(t.Triggers.size(), 1u);
    EXPECT_EQ(t.Triggers[0].Type, ttMonthlyDow);
    // "Last" is stored as 5, whether or not the month has a fifth Friday.
    EXPECT_EQ(t.Triggers[0].Details.WhichWeek, 5);
    // Friday is bit 5 of the weekday mask, so 1 << 5 gives 32.
    EXPECT_EQ(t.Triggers[0].Details.DaysOfTheWeek, 32u);
    // The months count from bit 0 for January: March is 1 << 2 = 4 and June is 1 << 5 = 32.
    EXPECT_EQ(t.Triggers[0].Details.Months, 4u | 32u);
}

TEST_F(TaskForms, AnExistingNameAsksBeforeReplacing) {
    TTaskListForm list(nullptr, MakeScheduler());
    AddTask(list.Scheduler(), "nightly", Daily(2));
    // The task was added behind the form's back, so the list reads the scheduler again.
    list.TaskSchedulerRefresh();
    // Used in order, one for each question: the first Next on the name page gets No, the second
    // gets Yes.
    Fakes->MessageAnswers = {TMsgResult::No, TMsgResult::Yes};
    TModalDriver driver;
    driver.When("NewTaskWizard", [](QWidget* w) {
        ToDetails(w, "nightly", 0);
        EXPECT_EQ(W(w).PageControl1->currentWidget(), W(w).tsTaskName) << "No keeps the wizard on the name";
        ClickButton(w, "btnNext");
        EXPECT_EQ(W(w).PageControl1->currentWidget(), W(w).tsTriggerDetails);
        W(w).dtStartTimeOnce->setTime(QTime(5, 0));
        W(w).dtStartDateOnce->setDate(QDate(2024, 6, 1));
        ToFinish(w);
    });
    list.acNewExecute();
    const auto asked = Fakes->CallsOf("MessageBox");
    // Exactly two questions: one for each Next on the name page, and none later at Finish.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Text, "A task with the name nightly already exists.  Do you want to replace it?");
    // A single row shows that the old task was replaced and not joined by a second one of the same
    // name. Its new schedule is in the next check.
    EXPECT_EQ(Column(list, 0), QStringList{"nightly"});
    EXPECT_EQ(Column(list, 1), QStringList{"At 05:00 on 2024-06-01"});
}

TEST_F(TaskForms, DeleteGoesOnPastARefusedTaskAndTwoSelectedRunBoth) {
    TTaskListForm list(nullptr, MakeScheduler());
    for (const char* n : {"a", "b", "c"}) AddTask(list.Scheduler(), n, Daily(3));
    list.TaskSchedulerRefresh();

    Select(list, {"a", "b"});
    // Properties works on one task at a time, so two selected rows disable it while Run stays
    // available for both.
    EXPECT_FALSE(list.Form().acProperties->isEnabled());
    EXPECT_TRUE(list.Form().acRun->isEnabled());
    list.Form().acRun->trigger();
    EXPECT_EQ(Fake->Runs, (std::vector<std::string>{"a", "b"}));
    Select(list, {"b"});
    EXPECT_TRUE(list.Form().acProperties->isEnabled());

    // Makes the fake backend refuse to remove b, which lies between the two tasks that can go.
    Fake->RefuseRemove = {"b"};
    Select(list, {"a", "b", "c"});
    Fakes->MessageAnswers = {TMsgResult::Yes};
    list.Form().acDelete->trigger();
    EXPECT_EQ(Fakes->CallsOf("MessageBox").at(0).Text, "Are you sure you want to delete the selected task(s)?");
    // The rows are deleted from the last to the first. The refusal of b comes between c and a and
    // does not stop the loop.
    EXPECT_EQ(Fake->Removed, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(Column(list, 0), QStringList{"b"});
    // The task that stayed is named with its reason, not passed over in silence.
    const auto said = Fakes->CallsOf("MessageBox");
    // The first box is the confirmation and the second the report, which lists just the task that
    // failed. A refusal shown in a box of its own would change the count.
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].Text, "These tasks could not be deleted:\nb: Access to the task \"b\" is denied");
    Select(list, {});
    EXPECT_FALSE(list.Form().acRun->isEnabled());
    EXPECT_FALSE(list.Form().acDelete->isEnabled());
}

TEST_F(TaskForms, RunsThatDoNotExistShowNever) {
    TTaskListForm list(nullptr, MakeScheduler());
    TTriggerData past;
    // Its only run lies four months before the clock, so there is no next one. The fake has no
    // last run for it either, and both columns show "Never".
    past.Type = ttOnce;
    past.BeginDate = EncodeDateTime(2024, 1, 2);
    past.StartTime = EncodeDateTime(2024, 1, 2, 9, 0, 0);
    AddTask(list.Scheduler(), "old", past);
    AddTask(list.Scheduler(), "ran", Daily(6));
    // The backend's state is kept by task id, not by name, so the id is looked up in the store
    // first.
    Fake->State[Stored(list.Scheduler(), "ran").Id].LastRun = EncodeDateTime(2024, 5, 6, 6, 0, 1);
    list.TaskSchedulerRefresh();
    EXPECT_EQ(Column(list, 0), (QStringList{"old", "ran"}));
    EXPECT_EQ(Column(list, 2), (QStringList{"Never", "2024-05-07 06:00"}));
    EXPECT_EQ(Column(list, 3), (QStringList{"Never", "2024-05-06 06:00:01"}));
}

TEST_F(TaskForms, NextRunTimesShowTheMinuteAndLastRunsTheSecond) {
    TTaskListForm list(nullptr, MakeScheduler());
    TTriggerData once;  // the last minute of a year
    once.Type = ttOnce;
    once.BeginDate = EncodeDateTime(2027, 12, 31);
    once.StartTime = EncodeDateTime(2027, 12, 31, 23, 59, 0);
    AddTask(list.Scheduler(), "a-year-end", once);
    TTriggerData monthly = Daily(3);  // the 1st of every month at 03:28
    monthly.Type = ttMonthlyDate;
    monthly.StartTime = EncodeDateTime(2024, 5, 6, 3, 28, 0);
    // Days is a bit mask as well, where bit 0 is the 1st of the month. 0xFFF sets the twelve month
    // bits. The 1st of May is past at the clock's date, so the next run is on 1 June.
    monthly.Details.Days = 1;
    monthly.Details.Months = 0xFFF;
    AddTask(list.Scheduler(), "b-monthly", monthly);
    // Midnight is an ordinary time here and must not be taken for a missing one: the next run
    // shows as 2024-05-07 00:00.
    AddTask(list.Scheduler(), "c-nightly", Daily(0));
    Fake->State[Stored(list.Scheduler(), "c-nightly").Id].LastRun = EncodeDateTime(2024, 5, 6, 0, 0, 42);
    list.TaskSchedulerRefresh();
    EXPECT_EQ(Column(list, 0), (QStringList{"a-year-end", "b-monthly", "c-nightly"}));
    EXPECT_EQ(Column(list, 2), (QStringList{"2027-12-31 23:59", "2024-06-01 03:28", "2024-05-07 00:00"}));
    EXPECT_EQ(Column(list, 3), (QStringList{"Never", "Never", "2024-05-06 00:00:42"}));
    // The text itself: no seconds whatever the value holds; nothing to come is "Never".
    EXPECT_EQ(NextRunTimeText(EncodeDateTime(2027, 3, 1, 3, 28, 0)), "2027-03-01 03:28");
    // The seconds are cut off, not rounded: 03:28:59 stays 03:28 and does not become 03:29.
    EXPECT_EQ(NextRunTimeText(EncodeDateTime(2027, 3, 1, 3, 28, 59)), "2027-03-01 03:28");
    EXPECT_EQ(NextRunTimeText(1), "Never");
    EXPECT_EQ(NextRunTimeText(0), "Never");
    // The properties dialog says the same in its long form.
    TModalDriver driver;
    // Filled inside the handler, while the dialog and its labels exist, and compared after it has
    // closed.
    QString next, last;
    driver.When("PropsDlg", [&](QWidget* w) {
        next = w->findChild<QLabel*>("lblNextRunTime")->text();
        last = w->findChild<QLabel*>("lblLastRunTime")->text();
        ClickButton(w, "btnCancel");
    });
    // The usual way to edit a stored task in these tests: ActivateTask gives the item,
    // Deactivate(false) comes before the dialog, and the same item is then passed to
    // EditTaskProperties.
    TTaskItem* task = list.Scheduler().ActivateTask("c-nightly");
    task->Deactivate(false);
    EditTaskProperties(*task);
    EXPECT_EQ(next, "00:00, Tuesday, May 7, 2024");
    EXPECT_EQ(last, "00:00:42, Monday, May 6, 2024");
}

// ---- properties ----

const uint32_t kLoggedOn = (1u << tvfEnabled) | (1u << tvfRunOnlyIfLoggedOn);

TEST_F(TaskForms, DurationsShowTheirItemsAndSaveBackUnchanged) {
    // One row for each stored duration. Slot is the index in the task's six time properties, List
    // the object name of the combo box that shows it, and Shown and Saved are what must appear on
    // loading and be stored after OK.
    struct TCase {
        int Slot;
        const char* Stored;
        const char* List;
        const char* Shown; // "" = no selection
        const char* Saved;
    } cases[] = {
        {ttpStopAfter, "PT2H", "EditStopRuning", "2 hours", "PT2H"},
        {ttpStopAfter, "PT3H", "EditStopRuning", "3 hours", "PT3H"}, // no item has it: added and kept
        {ttpRestartInterval, "PT1M", "EditRestartTime", "1 minute", "PT1M"},
        {ttpRestartInterval, "PT10M", "EditRestartTime", "10 minutes", "PT10M"},
        {ttpDeleteAfter, "", "EditDeleteAfter", "", ""},
        {ttpDeleteAfter, "Immediately", "EditDeleteAfter", "Immediately", "Immediately"},
        {ttpIdleWait, "PT0M", "EditIdleWait", "0 minutes", "PT0M"},
    };
    auto scheduler = MakeScheduler();
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Stored);
        // The cases share one store, so each gets a name of its own: d1, d2 and so on.
        const std::string name = "d" + std::to_string(++n);
        std::array<std::string, 6> times{"", "", "", "", "", ""};
        // Only the slot under test has a value; the other five stay empty.
        times[static_cast<size_t>(c.Slot)] = c.Stored;
        // kLoggedOn is set so that OK saves directly. Without the logged-on flag the account
        // question would open, and this driver has no handler for it.
        AddTask(*scheduler, name, Daily(1), kLoggedOn, times);
        TModalDriver driver;
        driver.When("PropsDlg", [&](QWidget* w) {
            auto* list = w->findChild<QComboBox*>(c.List);
            EXPECT_EQ(list->currentText(), c.Shown);
            // The idle lists wait for "Start if the computer is idle"; the others for a value.
            const bool idleList = QString(c.List).startsWith("EditIdle");
            // *c.Shown is the first character of the text, which is zero for an empty string, so a
            // list with no value is expected to be disabled. The idle list stays disabled even
            // with "0 minutes" in it, as the idle flag is not among kLoggedOn.
            EXPECT_EQ(list->isEnabled(), idleList ? false : *c.Shown != 0);
            ClickButton(w, "btnOK");
        });
        TTaskItem* task = scheduler->ActivateTask(name);
        task->Deactivate(false);
        EXPECT_TRUE(EditTaskProperties(*task));
        // Opening the dialog and pressing OK must not alter the value. "PT0M" in particular has to
        // stay a zero duration and not turn into an empty one.
        EXPECT_EQ(Stored(*scheduler, name).TimeProperties[static_cast<size_t>(c.Slot)], c.Saved);
    }
}

TEST_F(TaskForms, TickingDeleteAfterStores180Days) {
    auto scheduler = MakeScheduler();
    AddTask(*scheduler, "t", Daily(1), kLoggedOn);
    TModalDriver driver;
    driver.When("PropsDlg", [](QWidget* w) {
        auto& f = static_cast<TPropsDlg*>(w)->Form();
        EXPECT_EQ(w->windowTitle(), "t Properties");
        EXPECT_FALSE(f.CheckDeleteAfter->isChecked());
        EXPECT_FALSE(f.EditDeleteAfter->isEnabled());
        // Nothing was stored for this slot, so ticking the box has to choose a value as well as
        // enable the list. The choice is saved as P180D.
        f.CheckDeleteAfter->setChecked(true);
        EXPECT_EQ(f.EditDeleteAfter->currentText(), "180 days");
        EXPECT_TRUE(f.EditDeleteAfter->isEnabled());
        // The idle lists follow "Start if the computer is idle".
        EXPECT_FALSE(f.EditIdle->isEnabled());
        // The rows of the flag list are in the order of the flag numbers, so the constant serves
        // as the row index.
        f.ListVistaFlags->item(tvfStartOnlyIfIdle)->setCheckState(Qt::Checked);
        EXPECT_TRUE(f.EditIdle->isEnabled());
        f.ListVistaFlags->item(tvfStartOnlyIfIdle)->setCheckState(Qt::Unchecked);
        ClickButton(w, "btnOK");
    });
    TTaskItem* task = scheduler->ActivateTask("t");
    task->Deactivate(false);
    EXPECT_TRUE(EditTaskProperties(*task));
    EXPECT_EQ(Stored(*scheduler, "t").TimeProperties[ttpDeleteAfter], "P180D");
}

TEST_F(TaskForms, WithoutLoggedOnOnlyTheAccountIsAskedAndCancelKeepsIt) {
    auto scheduler = MakeScheduler();
    // Only the enabled flag is set. A task that may run without its user logged on needs an
    // account, so OK leads to the question.
    AddTask(*scheduler, "t", Daily(1), 1u << tvfEnabled);
    TModalDriver driver;
    driver.When("PropsDlg", [](QWidget* w) {
        static_cast<TPropsDlg*>(w)->Form().memComments->setPlainText("edited");
        // OK opens the account question modally and blocks until it is answered. Posting the click
        // lets this handler return first; the driver then handles the question as a separate
        // window.
        QTimer::singleShot(0, w, [w] { ClickButton(w, "btnOK"); });
    });
    driver.When("frmTaskAccount", [](QWidget* w) {
        auto& f = static_cast<TfrmTaskAccount*>(w)->Form();
        EXPECT_EQ(f.edUserName->text(), "ann");
        EXPECT_FALSE(f.ckbUseSystem->isChecked());
        EXPECT_FALSE(f.ckbUseSystem->isEnabled()) << "not root";
        // A changed name makes the cancel meaningful: "bob" must be dropped, while the comment
        // edited in the other dialog is still saved and the call still returns true.
        f.edUserName->setText("bob");
        ClickButton(w, "btnCancel");
    });
    TTaskItem* task = scheduler->ActivateTask("t");
    task->Deactivate(false);
    EXPECT_TRUE(EditTaskProperties(*task));
    EXPECT_TRUE(driver.AllDone()) << driver.Missed().join(",").toStdString();
    EXPECT_EQ(Stored(*scheduler, "t").AccountName, "ann");
    EXPECT_EQ(Stored(*scheduler, "t").Comment, "edited");
}

// A plain TEST, because AskTaskAccount takes the rights as an argument and needs no scheduler or
// folder.
TEST(TaskAccount, SystemAccountForRootAndCancelLeavesTheAnswer) {
    // The system account is stored as an empty name. For root, both "" and "SYSTEM" open with the
    // box ticked and come back as "". Without root rights an empty name leaves the box unticked
    // and disabled.
    struct TCase {
        const char* Name;
        bool Admin;
        bool UseSystem;   // ticked on entry
        const char* Press;
        bool Result;
        const char* After;
    } cases[] = {
        {"", true, true, "btnOK", true, ""},
        {"SYSTEM", true, true, "btnOK", true, ""},
        {"ann", true, false, "btnOK", true, "ann"},
        {"", false, false, "btnOK", true, ""},
        {"ann", false, false, "btnCancel", false, "ann"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + (c.Admin ? " root" : " user"));
        TModalDriver driver;
        driver.When("frmTaskAccount", [&](QWidget* w) {
            auto& f = static_cast<TfrmTaskAccount*>(w)->Form();
            EXPECT_EQ(f.ckbUseSystem->isChecked(), c.UseSystem);
            EXPECT_EQ(f.ckbUseSystem->isEnabled(), c.Admin);
            // The system account has no name to type, so the field is enabled only when the box is
            // not ticked.
            EXPECT_EQ(f.edUserName->isEnabled(), !c.UseSystem);
            f.ckbShowPassword->setChecked(true);
            EXPECT_EQ(f.edPassword->echoMode(), QLineEdit::Normal);
            ClickButton(w, c.Press);
        });
        // Both strings go in as the starting values and come out as the answer, so name is
        // compared with After when the call has returned.
        std::string name = c.Name, password;
        EXPECT_EQ(AskTaskAccount(name, password, c.Admin), c.Result);
        EXPECT_EQ(name, c.After);
    }
}

TEST_F(TaskForms, EverySchedulePanelLoadsAndSaves) {
    // Gives the cases the same begin date and default details, so a row states only what is
    // special about its kind.
    auto make = [](TTriggerType type, int h, int m, TTriggerDetails d = {}) {
        TTriggerData t;
        t.Type = type;
        t.BeginDate = EncodeDateTime(2024, 5, 6);
        t.StartTime = EncodeDateTime(2024, 5, 6, h, m, 0);
        t.Details = d;
        return t;
    };
    TTriggerDetails every3, monWed, d1and15, lastFri;
    every3.DaysInterval = 3;
    monWed.DaysOfTheWeek = 2 | 8;
    monWed.WeeksInterval = 2;
    // Day n is bit n - 1: bit 0 is the 1st and bit 14 the 15th. The months 1 | 4 are January and
    // March by the same counting.
    d1and15.Days = 1 | (1u << 14);
    d1and15.Months = 1 | 4;
    lastFri.DaysOfTheWeek = 32;
    lastFri.WhichWeek = 5;
    lastFri.Months = 4 | 32;
    // Panel is the page expected for the trigger's type. The two monthly kinds share pnlMonthly
    // and differ in the radio button that is checked.
    struct TCase {
        const char* Name;
        TTriggerData Trigger;
        const char* Panel;
    } cases[] = {
        {"once", make(ttOnce, 2, 0), "pnlOneTimeOnly"},
        {"every 3 days", make(ttDaily, 4, 15, every3), "pnlDaily"},
        {"mon wed", make(ttWeekly, 6, 30, monWed), "pnlWeekly"},
        {"days", make(ttMonthlyDate, 8, 0, d1and15), "pnlMonthly"},
        {"last friday", make(ttMonthlyDow, 22, 45, lastFri), "pnlMonthly"},
    };
    auto scheduler = MakeScheduler();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        AddTask(*scheduler, c.Name, c.Trigger, kLoggedOn);
        // Load: the panel and its fields; then one change made on the panel.
        TModalDriver driver;
        driver.When("PropsDlg", [&](QWidget* w) {
            auto& f = static_cast<TPropsDlg*>(w)->Form();
            EXPECT_EQ(f.pnlTriggerPanels->currentWidget()->objectName(), c.Panel);
            // Each branch checks the fields of its kind and then moves the time to 03:00, which
            // none of the cases starts with. The saved time therefore proves that the panel was
            // written back.
            switch (c.Trigger.Type) {
            case ttOnce: f.dtStartTimeOnce->setTime(QTime(3, 0)); break;
            case ttDaily:
                EXPECT_TRUE(f.rbEvery->isChecked());
                EXPECT_EQ(f.seIntervalDaily->value(), 3);
                f.dtStartTimeDaily->setTime(QTime(3, 0));
                break;
            case ttWeekly:
                EXPECT_TRUE(f.ckbMonday->isChecked() && f.ckbWednesday->isChecked() && !f.ckbFriday->isChecked());
                EXPECT_EQ(f.seWeekInterval->value(), 2);
                f.dtStartTimeWeekly->setTime(QTime(3, 0));
                break;
            case ttMonthlyDate:
                EXPECT_TRUE(f.rbDay->isChecked());
                // The trigger's monthly kind is fixed once it is stored, so the button for the
                // other kind is disabled.
                EXPECT_FALSE(f.rbThe->isEnabled());
                // The rows count from zero, so row 14 is the 15th of the month.
                EXPECT_EQ(f.seMonthDays->item(14)->checkState(), Qt::Checked);
                EXPECT_TRUE(f.ckbJan->isChecked() && f.ckbMar->isChecked() && !f.ckbFeb->isChecked());
                f.dtStartTimeMonthly->setTime(QTime(3, 0));
                break;
            // This is ttMonthlyDow, the one case kind without a label of its own.
            default:
                EXPECT_TRUE(f.rbThe->isChecked());
                EXPECT_EQ(f.cbWhichWeek->currentText(), "Last");
                // Row 5 is Friday, the same number as its bit in the mask: 1 << 5 = 32.
                EXPECT_EQ(f.cbDaysOfTheWeeks->item(5)->checkState(), Qt::Checked);
                f.dtStartTimeMonthly->setTime(QTime(3, 0));
                break;
            }
            ClickButton(w, "btnOK");
        });
        TTaskItem* task = scheduler->ActivateTask(c.Name);
        task->Deactivate(false);
        EXPECT_TRUE(EditTaskProperties(*task));
        const TTaskData t = Stored(*scheduler, c.Name);
        ASSERT_EQ(t.Triggers.size(), 1u);
        EXPECT_EQ(t.Triggers[0].Type, c.Trigger.Type);
        // The details are compared as a whole, so a field that the panel reset or mixed up while
        // saving the new time would show here.
        EXPECT_EQ(t.Triggers[0].Details, c.Trigger.Details);
        EXPECT_EQ(SecondsOfDay(t.Triggers[0].StartTime), 3 * 3600);
        // Compares the calendar day only; a time of day within BeginDate does not matter.
        EXPECT_EQ(DayNumberOf(t.Triggers[0].BeginDate), DayNumberOf(c.Trigger.BeginDate));
    }
}

TEST_F(TaskForms, CreateAndScheduleTaskEndsInAListedTask) {
    SetTaskSchedulerFactory([this] { return MakeScheduler(); });
    const std::string batch = Folder + "/orders.sh";
    TModalDriver driver;
    driver.When("NewTaskWizard", [](QWidget* w) {
        ToDetails(w, "orders batch", 1);
        ToFinish(w);
    });
    QStringList listed;
    driver.When("TaskListForm", [&](QWidget* w) {
        // Read while the list is open, since the window no longer exists after ScheduleBatchFile
        // returns.
        listed = Column(*static_cast<TTaskListForm*>(w), 0);
        static_cast<QDialog*>(w)->accept();
    });
    // True because the wizard was finished this time. The list opens after it and must already
    // hold the new task.
    EXPECT_TRUE(ScheduleBatchFile(nullptr, batch));
    SetTaskSchedulerFactory(nullptr);
    EXPECT_EQ(listed, QStringList{"orders batch"});
}

// ---- keyboard ----

TEST_F(TaskForms, WizardKeysNextBackEnterAndEscape) {
    auto scheduler = MakeScheduler();
    TNewTaskWizard w(*scheduler);
    w.show();
    QApplication::setActiveWindow(&w);
    // Fatal, because without an active window focusWidget can be null and the key clicks below
    // would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // A mnemonic presses its button the way a click does, after the button's short press animation.
    w.Form().edtApplicationName->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_EQ(w.Form().PageControl1->currentWidget(), w.Form().tsTaskName);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::AltModifier);
    QTest::qWait(300);
    EXPECT_EQ(w.Form().PageControl1->currentWidget(), w.Form().tsCustomData);
    w.Form().edtParameters->setFocus();
    // Return in a line edit presses the dialog's default button, which has to be Next and not Back
    // or Cancel.
    QTest::keyClick(w.Form().edtParameters, Qt::Key_Return);
    EXPECT_EQ(w.Form().PageControl1->currentWidget(), w.Form().tsTaskName);
    // Escape rejects the dialog from any field, with the same result as the Cancel button.
    QTest::keyClick(w.Form().edtTaskName, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

// ---- control tables ----

struct TFormCase {
    // The class name with its leading T. The object name and the file of the control table are the
    // same name without it.
    const char* Class;
    // Builds the form anew for each case. The argument is the shared scheduler that holds the
    // "nightly" task; the list form makes its own, because it takes ownership of the scheduler it
    // is given.
    std::function<std::unique_ptr<QWidget>(TTaskScheduler&)> Make;
};

TEST_F(TaskForms, DumpsEqualTheCommittedControlTables) {
    auto scheduler = MakeScheduler();
    AddTask(*scheduler, "nightly", Daily(2), kLoggedOn, {"PT2H", "", "", "", "", ""});
    std::vector<TFormCase> forms = {
        {"TTaskListForm", [this](TTaskScheduler&) { return std::make_unique<TTaskListForm>(nullptr, MakeScheduler()); }},
        {"TNewTaskWizard",
         [](TTaskScheduler& s) {
             auto w = std::make_unique<TNewTaskWizard>(s);
             // The field starts with the path of the running program, which differs between
             // machines. A fixed text keeps the dump comparable.
             w->Form().edtApplicationName->setText("/usr/bin/sheetlane2");
             return w;
         }},
        {"TPropsDlg",
         [](TTaskScheduler& s) {
             TTaskItem* t = s.ActivateTask("nightly");
             auto d = std::make_unique<TPropsDlg>(*t);
             // Fills the controls from the task, since the constructor alone is not relied on for
             // that here.
             d->Load();
             return d;
         }},
        {"TfrmTaskAccount", [](TTaskScheduler&) { return std::make_unique<TfrmTaskAccount>(); }},
        {"TNotifyUpdateDlg", [](TTaskScheduler&) { return std::make_unique<TNotifyUpdateDlg>(); }},
    };
    for (const TFormCase& f : forms) {
        // f.Class + 1 skips the first character, so "TPropsDlg" is compared with PropsDlg.json.
        const std::string file = std::string(SL2_SOURCE_DIR) + "/tests/ui/data/forms/" + (f.Class + 1) + ".json";
        SCOPED_TRACE(file);
        std::unique_ptr<QWidget> form = f.Make(*scheduler);
        EXPECT_EQ(form->objectName(), QString(f.Class).mid(1));
        // The tests find controls by object name, and a name used twice would make that lookup
        // ambiguous.
        EXPECT_EQ(DuplicateComponentNames(form.get()), QStringList());
        // Comes before the dump, so that the form is dumped as it stands when open.
        form->show();
        const QJsonObject dump = DumpForm(form.get());
        const QJsonObject expected = ReadJsonFile(file);
        // An unreadable table gives an empty object. The separate check tells that case apart from
        // a form that really differs.
        EXPECT_FALSE(expected.isEmpty()) << "missing or unreadable";
        // On a mismatch the message holds the form's present dump in full, ready to be compared
        // with the committed table.
        EXPECT_EQ(dump, expected) << "the form dumps as:\n" << DumpFormText(form.get()).toStdString();
    }
}

} // namespace
