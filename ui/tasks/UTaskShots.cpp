/*
 * Registers factories that build the task forms and bring them into the state to be pictured, by
 * setting fields and clicking as a user would. The data comes from sample schedulers on a fake
 * backend. The wizard and the properties dialog only refer to their scheduler or task, so those
 * schedulers are kept in statics that outlive the forms; the task list owns its own. The sample
 * tasks are saved in the store of the run, so later schedulers find them there.
 */
#include "ui/tasks/UTaskShots.h"

#include "platform/UTaskBackends.h"
#include "ui/framework/UFormShots.h"
#include "ui/tasks/UAccountDetails.h"
#include "ui/tasks/UProps.h"
#include "ui/tasks/UTaskList.h"
#include "ui/tasks/UTaskUi.h"
#include "ui/tasks/UTaskWizard.h"
#include "ui_UAccountDetails.h"
#include "ui_UProps.h"
#include "ui_UTaskList.h"
#include "ui_UTaskWizard.h"

#include <QPushButton>

namespace {

// A fake backend over the per-user store of the picture run (a fresh folder), with
// the tasks a user might have made.
std::unique_ptr<TTaskScheduler> SampleScheduler() {
    auto backend = std::make_unique<TFakeTaskBackend>();
    // The scheduler takes the backend over; this pointer stays behind to set run states and is
    // valid as long as that scheduler lives.
    TFakeTaskBackend* fake = backend.get();
    // User, host and rights are fixed so that the pictures do not depend on the account or machine
    // that makes them.
    TTaskSystem system = TTaskSystem::Real();
    system.LoginName = [] { return std::string("ann"); };
    system.HostName = [] { return std::string("workstation"); };
    system.IsAdministrator = [] { return false; };
    auto s = std::make_unique<TTaskScheduler>(std::move(backend), "", system);
    // Cutting off the fraction of the day count gives today's midnight: 45000.7 becomes 45000.
    const TDateTime today = static_cast<double>(static_cast<int64_t>(NowLocal()));
    // The nightly task ran last night.
    auto ranLastNight = [&] {
        // Yesterday at 02:00:01, one second after the task's start time. The state has to be set
        // before the refresh that follows the loop.
        for (int i = 0; i < s->Count(); ++i)
            if (s->Items(i).Name() == "nightly orders")
                fake->State[s->Items(i).Id()].LastRun = today - 1 + 2 / 24.0 + 1 / 86400.0;
        s->Refresh();
    };
    s->Refresh();
    // An earlier call in this run has already saved the tasks. The run state belongs to the new
    // backend object, though, so it is set again.
    if (s->Count() > 0) {
        ranLastNight();
        return s;
    }
    // Creates, fills and saves one task. Deactivate(true) has to come last, since it does the
    // saving.
    auto add = [&](const std::string& name, const std::string& program, const std::string& params, TTriggerData t,
                   std::array<std::string, 6> times) {
        TTaskItem* task = s->CreateNewItem(name);
        task->SetApplicationName(program);
        task->SetParameters(params);
        task->SetWorkingDirectory("/home/ann/imports");
        task->SetAccountInformation("ann", "");
        task->SetComment("Loads the day's orders into SALES.ORDERS");
        // The tvf values are bit positions, hence the shifts; the flags already set are kept.
        task->SetVistaFlags(task->VistaFlags() | (1u << tvfRunOnlyIfLoggedOn) | (1u << tvfStartWhenAvailable));
        task->SetTimeProperties(std::vector<std::string>(times.begin(), times.end()));
        // The trigger is added with the type of t before its data is overwritten, so the two
        // agree.
        task->Triggers().Add(t.Type).Data() = t;
        task->Deactivate(true);
    };
    auto trig = [&](TTriggerType type, int h, int m, TTriggerDetails d = {}) {
        TTriggerData t;
        t.Type = type;
        t.BeginDate = today;
        // Minutes since midnight as a part of the day: 6:30 is 390 / 1440, about 0.271.
        t.StartTime = today + (h * 60 + m) / 1440.0;
        t.Details = d;
        return t;
    };
    TTriggerDetails week, quarter;
    // Monday (2) and Friday (32), the bits of DayBoxes.
    week.DaysOfTheWeek = 2 | 32;
    quarter.DaysOfTheWeek = 32;
    quarter.WhichWeek = 5;
    // March, June, September and December, the bits of MonthBoxes.
    quarter.Months = 4 | 32 | 256 | 2048;
    add("nightly orders", "/usr/bin/sheetlane2", "-s /home/ann/imports/orders.xln nightly orders", trig(ttDaily, 2, 0),
        {"PT2H", "PT15M", "3", "", "", ""});
    add("weekly report", "/home/ann/bin/report.sh", "--sheet Summary", trig(ttWeekly, 6, 30, week),
        {"PT12H", "", "", "", "", ""});
    add("quarter end", "/home/ann/bin/quarter-end.sh", "", trig(ttMonthlyDow, 18, 0, quarter),
        {"PT3H", "", "", "P180D", "", ""});
    add("at logon", "/home/ann/bin/sync-lists.sh", "", trig(ttAtLogon, 0, 0), {"PT1H", "", "", "", "", ""});
    s->Refresh();
    ranLastNight();
    return s;
}

// Built at the first use and kept until the program ends, because the properties dialogs hold a
// reference to one of its tasks.
TTaskScheduler& Shared() {
    static std::unique_ptr<TTaskScheduler> s = SampleScheduler();
    return *s;
}

// A machine without systemd user manager and cron, as the wizard meets it.
std::unique_ptr<TTaskScheduler> NoScheduler() {
    TTaskSystem system = TTaskSystem::Real();
    system.LoginName = [] { return std::string("ann"); };
    system.IsAdministrator = [] { return false; };
    return std::make_unique<TTaskScheduler>(std::make_unique<TNoTaskBackend>(), "", system);
}

std::unique_ptr<QWidget> WizardAt(int page, bool withoutScheduler = false) {
    // Each picture has a scheduler of its own: an unsaved task of one wizard would
    // make the next one ask whether to replace it.
    static std::vector<std::unique_ptr<TTaskScheduler>> kept;
    kept.push_back(withoutScheduler ? NoScheduler() : SampleScheduler());
    auto w = std::make_unique<TNewTaskWizard>(*kept.back());
    Ui::NewTaskWizard& f = w->Form();
    f.edtApplicationName->setText("/home/ann/imports/orders.sh");
    f.edtParameters->setText("--quiet");
    f.edtWorkDir->setText("/home/ann/imports");
    // The steps add up: page 4 runs the blocks before it too, with one click of Next per page. A
    // disabled button ignores click(), so the fields a page requires have to be filled before the
    // next click. The name must not be that of a sample task, or the wizard would stop to ask
    // about replacing it.
    if (page >= 1) {
        f.btnNext->click();
        f.edtTaskName->setText("monthly orders");
        f.ComboBox1->setCurrentIndex(3);
    }
    if (page >= 2) {
        f.btnNext->click();
        f.rbThe->setChecked(true);
        f.cbWhichWeek->setCurrentText("Last");
        f.cbDaysOfTheWeek->setCurrentText("Friday");
        // At least one month has to be ticked, or Next stays disabled and the later pages are not
        // reached.
        f.ckbMar->setChecked(true);
        f.ckbJun->setChecked(true);
        f.ckbSep->setChecked(true);
        f.ckbDec->setChecked(true);
        f.dtStartTimeMonthly->setTime(QTime(18, 0));
    }
    if (page >= 3) f.btnNext->click();
    if (page >= 4) f.btnNext->click();
    return w;
}

std::unique_ptr<QWidget> PropsAt(int tab) {
    // Activated here because the dialog is built directly and not through EditTaskProperties,
    // which would do it.
    TTaskItem* task = Shared().ActivateTask("nightly orders");
    auto d = std::make_unique<TPropsDlg>(*task);
    d->Load();
    d->Form().PageControl1->setCurrentIndex(tab);
    return d;
}

} // namespace

void RegisterTaskFormShots() {
    RegisterFormShot({"tasks", "TaskListForm", [] {
                          auto form = std::make_unique<TTaskListForm>(nullptr, SampleScheduler());
                          // A selected row makes the run, delete and properties commands appear
                          // enabled; index 1 needs at least two sample tasks.
                          form->Form().ListView->topLevelItem(1)->setSelected(true);
                          return form;
                      }});
    const char* pages[] = {"CustomData", "TaskName", "TriggerDetails", "AccountInfo", "Finish"};
    // The factory runs later, so i is captured by value. Index 0 gives
    // "NewTaskWizard-1-CustomData".
    for (int i = 0; i < 5; ++i)
        RegisterFormShot({"tasks", "NewTaskWizard-" + std::to_string(i + 1) + "-" + pages[i], [i] { return WizardAt(i); }});
    RegisterFormShot({"tasks", "NewTaskWizard-6-NoScheduler", [] { return WizardAt(4, true); }});
    const char* tabs[] = {"Task", "Schedule", "Settings", "Custom"};
    for (int i = 0; i < 4; ++i)
        RegisterFormShot({"tasks", "PropsDlg-" + std::to_string(i + 1) + "-" + tabs[i], [i] { return PropsAt(i); }});
    RegisterFormShot({"tasks", "frmTaskAccount", [] {
                          auto d = std::make_unique<TfrmTaskAccount>();
                          d->Form().edUserName->setText("ann");
                          d->Form().ckbUseSystem->setEnabled(false);
                          // Called directly, as no step here toggles the box and its handler would
                          // not run otherwise.
                          d->ckbUseSystemClick();
                          return d;
                      }});
}
