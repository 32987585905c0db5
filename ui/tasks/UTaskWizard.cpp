/*
 * Leads through five pages and builds the task in the scheduler on the way. Leaving the name page
 * creates a task or takes over an existing one, the trigger page rebuilds its trigger, and the
 * account page sets who runs it. The last page first asks whether saving would be refused, and
 * Finish then saves; until then the changes live only in the scheduler's item that FTask points
 * to. GoTo makes the page changes after construction, and UpdateActions decides from the current
 * page whether Next is enabled.
 */
#include "ui/tasks/UTaskWizard.h"

#include "platform/UProcess.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/tasks/UTaskUi.h"
#include "ui_UTaskWizard.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <filesystem>

namespace {

// The wizard's own picture: a calendar sheet and a clock on a blue band.
QPixmap WizardPicture(int width, int height) {
    // Placed from the width: at 150 the sheet is 106 wide and ends at 146, which puts the clock's
    // centre at (75, 216) and its lower edge at 254, so the height has to leave room for that.
    QPixmap pix(width, height);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient band(0, 0, 0, height);
    band.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    band.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
    p.fillRect(pix.rect(), band);
    // Calendar sheet.
    const QRectF sheet(22, 40, width - 44, width - 44);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(sheet.translated(3, 3), 6, 6);
    p.setBrush(Qt::white);
    p.drawRoundedRect(sheet, 6, 6);
    p.setBrush(QColor(0xd9, 0x3b, 0x30));
    // The plain rectangle squares off the lower corners, so that only the upper two are round. The
    // shapes overlap, and under the default odd-even fill the overlap would stay empty;
    // simplified() merges them first.
    QPainterPath top;
    top.addRoundedRect(QRectF(sheet.left(), sheet.top(), sheet.width(), 20), 6, 6);
    top.addRect(QRectF(sheet.left(), sheet.top() + 10, sheet.width(), 10));
    p.drawPath(top.simplified());
    p.setBrush(QColor(0x9a, 0xb3, 0xd0));
    const double cell = (sheet.width() - 16) / 7.0;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 7; ++c)
            p.drawRect(QRectF(sheet.left() + 8 + c * cell + 1, sheet.top() + 28 + r * cell + 1, cell - 3, cell - 3));
    p.setBrush(QColor(0xd9, 0x3b, 0x30));
    // The red day is the third row's fifth cell, drawn over the grey one.
    p.drawRect(QRectF(sheet.left() + 8 + 4 * cell + 1, sheet.top() + 28 + 2 * cell + 1, cell - 3, cell - 3));
    // Clock.
    const QPointF centre(width / 2.0, sheet.bottom() + 70);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0x1f, 0x4e, 0x8c), 3));
    p.drawEllipse(centre, 38, 38);
    // Every third mark is 6 long, the others 3. Saving and restoring keeps the rotations from
    // adding up.
    for (int i = 0; i < 12; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(i * 30);
        p.drawLine(QPointF(0, -33), QPointF(0, i % 3 == 0 ? -27 : -30));
        p.restore();
    }
    p.setPen(QPen(QColor(0x22, 0x22, 0x22), 4, Qt::SolidLine, Qt::RoundCap));
    // The hands stand at four o'clock.
    p.drawLine(centre, centre + QPointF(0, -22));
    p.drawLine(centre, centre + QPointF(16, 9));
    return pix;
}

// Compares the files themselves, so two spellings of a path or a symbolic link count as the same.
// With the error code a missing file gives false instead of an exception.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec);
}

} // namespace

TNewTaskWizard::TNewTaskWizard(TTaskScheduler& scheduler, QWidget* parent)
    : QDialog(parent), FUi(std::make_unique<Ui::NewTaskWizard>()), FScheduler(scheduler) {
    Ui::NewTaskWizard& f = *FUi;
    f.setupUi(this);
    f.Image1->setPixmap(WizardPicture(150, 300));
    const QDateTime now = Services().Now();
    // Date-only and time-only edits derive from QDateTimeEdit, so this reaches them as well.
    for (QDateTimeEdit* e : findChildren<QDateTimeEdit*>()) e->setDateTime(now);
    f.PageControl1->setCurrentWidget(f.tsCustomData);
    f.pnlTriggerPanels->setCurrentWidget(f.pnlOneTimeOnly);
    f.edtAccount->setText(Q(scheduler.LoginName()));
    f.edtCreator->setText(Q(scheduler.LoginName()));
    // A default that RunNewTaskWizard overwrites when it is given a program.
    f.edtApplicationName->setText(Q(GetExecutablePath()));
    // The hint stands in the memo until the user types; it is not stored as the comment.
    f.memComments->setPlainText("");
    f.memComments->setPlaceholderText("Type your comments here...");
    f.GroupBox1->setVisible(false);
    f.lblCannotSchedule->setVisible(false);
    f.cbDaysOfTheWeek->setEnabled(false);
    f.ComboBox1->setCurrentIndex(0);

    connect(f.btnBack, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnBackClick(); }); });
    connect(f.btnNext, &QPushButton::clicked, this, [this] { RunGuarded([this] { btnNextClick(); }); });
    connect(f.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(f.btnBrowse, &QPushButton::clicked, this, [this] { btnBrowseClick(); });
    connect(f.rbEvery, &QRadioButton::toggled, this, [this] { rbEveryClick(); });
    connect(f.rbDay, &QRadioButton::toggled, this, [this] { ChangeMonthlyClick(); });
    connect(f.ComboBox1, &QComboBox::currentIndexChanged, this, [this] { ComboBox1Select(); });
    connect(f.RadioButton8, &QRadioButton::toggled, f.edUser, &QWidget::setEnabled);
    connect(f.edtTaskName, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    connect(f.edtAccount, &QLineEdit::textChanged, this, [this] { UpdateActions(); });
    // Next depends on these ticks on the weekly and monthly pages, so each change checks it again.
    for (const auto& [box, bit] : DayBoxes(this)) connect(box, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    for (const auto& [box, bit] : MonthBoxes(this)) connect(box, &QCheckBox::toggled, this, [this] { UpdateActions(); });
    // The start values were set before the signals were connected, so the dependent states are
    // brought up to date by hand.
    ComboBox1Select();
    UpdateButtons();
}

TNewTaskWizard::~TNewTaskWizard() = default;

// The kind is the index in ComboBox1. The weekday choice matters for kind 3 alone, and values
// outside 0 to 4 give a logon trigger.
TTriggerType TNewTaskWizard::TriggerTypeOf(int kind, bool monthlyByWeekday) {
    switch (kind) {
    case 0: return ttOnce;
    case 1: return ttDaily;
    case 2: return ttWeekly;
    case 3: return monthlyByWeekday ? ttMonthlyDow : ttMonthlyDate;
    case 4: return ttAtStartup;
    default: return ttAtLogon;
    }
}

// The page is switched first because the updates look at the current page. ShowFinished comes
// before UpdateButtons, as it works out whether Finish is allowed.
void TNewTaskWizard::GoTo(QWidget* page) {
    FUi->PageControl1->setCurrentWidget(page);
    if (page == FUi->tsFinished) ShowFinished();
    UpdateButtons();
}

void TNewTaskWizard::UpdateButtons() {
    Ui::NewTaskWizard& f = *FUi;
    const bool privileges = FScheduler.RunningVistaOrLater() && !FScheduler.UseTaskScheduler1Only();
    f.ckbVistaHighestPrivileges->setVisible(privileges);
    if (privileges) {
        f.ckbVistaHighestPrivileges->setEnabled(FScheduler.IsAdministrator());
        // The tick is read when the task is made, so a box the user cannot change must not stay
        // ticked.
        if (!f.ckbVistaHighestPrivileges->isEnabled()) f.ckbVistaHighestPrivileges->setChecked(false);
    }
    QWidget* page = f.PageControl1->currentWidget();
    f.btnBack->setEnabled(page != f.tsCustomData);
    f.btnNext->setText(page == f.tsFinished ? "&Finish" : "&Next >");
    UpdateActions();
}

// The name page needs a kind and a name, the weekly and monthly kinds at least one day or month,
// the account page a name. Names of blanks alone count as empty.
void TNewTaskWizard::UpdateActions() {
    Ui::NewTaskWizard& f = *FUi;
    QWidget* page = f.PageControl1->currentWidget();
    bool enabled = true;
    if (page == f.tsTaskName) {
        enabled = f.ComboBox1->currentIndex() >= 0 && !f.edtTaskName->text().trimmed().isEmpty();
    } else if (page == f.tsTriggerDetails) {
        if (f.ComboBox1->currentIndex() == 2) enabled = TickedBits(DayBoxes(this)) != 0;
        if (f.ComboBox1->currentIndex() == 3) enabled = TickedBits(MonthBoxes(this)) != 0;
    } else if (page == f.tsAccountInfo) {
        enabled = !f.edtAccount->text().trimmed().isEmpty();
    } else if (page == f.tsFinished) {
        enabled = FCanFinish;
    }
    f.btnNext->setEnabled(enabled);
}

void TNewTaskWizard::btnNextClick() {
    Ui::NewTaskWizard& f = *FUi;
    // The handler can also be called without the button, so it checks the button's condition
    // itself.
    if (!f.btnNext->isEnabled()) return;
    QWidget* page = f.PageControl1->currentWidget();
    if (page == f.tsCustomData) {
        GoTo(f.tsTaskName);
    } else if (page == f.tsTaskName) {
        const int kind = f.ComboBox1->currentIndex();
        // rbThe belongs to the next page and may still change there; SaveTriggerDetails works the
        // type out again.
        FTriggerType = TriggerTypeOf(kind, f.rbThe->isChecked());
        // A task made before under another name (Back from the account page) gives way.
        if (FTask && Q(FTask->Name()) != f.edtTaskName->text().trimmed()) ForgetTask();
        // A task kept from an earlier visit under the same name is used on without a second
        // question about replacing it.
        if (!FTask && !CreateOrReplaceTask()) return;
        TTriggers& triggers = FTask->Triggers();
        if (triggers.Count() == 0) triggers.Add(FTriggerType);
        TTrigger& t = triggers.Items(0);
        const QDateTime now = Services().Now();
        t.SetTriggerType(FTriggerType);
        // The begin date is stored at midnight; the time of day goes into the start time.
        t.SetBeginDate(ToDateTime(now.date(), QTime(0, 0)));
        switch (kind) {
        case 0: f.pnlTriggerPanels->setCurrentWidget(f.pnlOneTimeOnly); break;
        case 1: f.pnlTriggerPanels->setCurrentWidget(f.pnlDaily); break;
        case 2: f.pnlTriggerPanels->setCurrentWidget(f.pnlWeekly); break;
        case 3: f.pnlTriggerPanels->setCurrentWidget(f.pnlMonthly); break;
        default: break;
        }
        // These kinds have no details page, so their trigger is completed here and the wizard goes
        // straight to the account.
        if (IsEventKind(kind)) {
            t.SetStartTime(ToDateTime(now.date(), now.time()));
            t.SetUserName(f.RadioButton8->isChecked() ? S(f.edUser->text().trimmed()) : std::string());
            t.SetConnectionType(2);
            GoTo(f.tsAccountInfo);
        } else {
            GoTo(f.tsTriggerDetails);
        }
    } else if (page == f.tsTriggerDetails) {
        // A refused step leaves the page open, so the user can correct the fields.
        if (SaveTriggerDetails()) GoTo(f.tsAccountInfo);
    } else if (page == f.tsAccountInfo) {
        if (CheckAccount()) GoTo(f.tsFinished);
    } else if (page == f.tsFinished) {
        Finish();
    }
}

// Sets FTask and returns true, or returns false with the wizard still on the name page. An
// existing task is changed in place, and its stored form stays untouched until Finish, so a cancel
// leaves it as it was.
bool TNewTaskWizard::CreateOrReplaceTask() {
    Ui::NewTaskWizard& f = *FUi;
    const std::string name = S(f.edtTaskName->text().trimmed());
    try {
        if (TTaskItem* existing = FScheduler.ActivateTask(name)) {
            const QString question =
                QString("A task with the name %1 already exists.  Do you want to replace it?").arg(Q(name));
            if (Services().MessageBox(this, TMsgKind::Confirmation, windowTitle(), question, mbYes | mbNo,
                                      TMsgResult::No) != TMsgResult::Yes) {
                // The lookup activated the task, so a "No" has to let go of it unsaved.
                existing->Deactivate(false);
                f.edtTaskName->setFocus();
                return false;
            }
            FTask = existing;
            FTask->Triggers().Clear();
            FTask->Triggers().Add(FTriggerType);
        } else {
            FTask = FScheduler.CreateNewItem(name);
            FTask->Triggers().Add(FTriggerType);
        }
    } catch (const std::exception& e) {
        // The exception may come after FTask was set, while its trigger was added; a half-made
        // task must not be taken for a usable one on the next try.
        FTask = nullptr;
        ShowError(this, Q(e.what()));
        f.edtTaskName->setFocus();
        return false;
    }
    // The program is the first action.
    std::vector<std::string> details, kinds;
    FTask->GetTasksLists(details, kinds);
    // The text has to match the kind name GetTasksLists gives, letter for letter. A replaced task
    // whose first action is of another kind gets a new program action; its old actions are kept.
    if (kinds.empty() || kinds.front() != "Start a programm") {
        if (FTask->ActionCount() > 0) FTask->SetCurrentAction(1);
        FTask->InsertAction(taExec);
    }
    // The program, parameters and directory below go to the current action, and numbering starts
    // at 1.
    FTask->SetCurrentAction(1);
    const std::string application = S(f.edtApplicationName->text().trimmed());
    FTask->SetApplicationName(application);
    // If the program is this executable, "--quiet" with the task name "monthly orders" becomes
    // "--quiet monthly orders".
    std::string parameters = S(f.edtParameters->text());
    // The program itself runs the task's session by the task's name.
    if (SameFile(application, GetExecutablePath())) parameters += " " + name;
    FTask->SetParameters(parameters);
    FTask->SetWorkingDirectory(S(f.edtWorkDir->text().trimmed()));
    if (f.ckbVistaHighestPrivileges->isChecked() && FScheduler.IsAdministrator()) FTask->SetRunLevel(1);
    FTask->SetComment(S(f.memComments->toPlainText()));
    FTask->SetCreator(S(f.edtCreator->text()));
    return true;
}

// The refresh drops the unsaved item, so the pointer is cleared first and no later step can use
// it.
void TNewTaskWizard::ForgetTask() {
    FTask = nullptr;
    FScheduler.Refresh();
}

bool TNewTaskWizard::SaveTriggerDetails() {
    Ui::NewTaskWizard& f = *FUi;
    const int kind = f.ComboBox1->currentIndex();
    FTriggerType = TriggerTypeOf(kind, f.rbThe->isChecked());
    const QDate today = Services().Now().date();
    TTriggers& triggers = FTask->Triggers();
    // Built anew on each pass, so nothing of a kind chosen earlier stays behind after going back.
    triggers.Clear();
    TTrigger& t = triggers.Add(FTriggerType);
    t.SetBeginDate(ToDateTime(today, QTime(0, 0)));
    // A copy: changes to d reach the trigger only through SetDetails below.
    TTriggerDetails d = t.Details();
    switch (FTriggerType) {
    case ttOnce:
        // The start time carries today's date; the day the user chose goes into the begin date.
        t.SetStartTime(ToDateTime(today, f.dtStartTimeOnce->time()));
        t.SetBeginDate(ToDateTime(f.dtStartDateOnce->date(), QTime(0, 0)));
        break;
    case ttDaily:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeDaily->time()));
        t.SetBeginDate(ToDateTime(f.dtStartDateDaily->date(), QTime(0, 0)));
        // "Every day" is an interval of 1, whatever the disabled number field holds.
        d.DaysInterval = f.rbEveryDay->isChecked() ? 1 : f.seIntervalDaily->value();
        break;
    case ttWeekly:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeWeekly->time()));
        d.WeeksInterval = f.seWeekInterval->value();
        d.DaysOfTheWeek = TickedBits(DayBoxes(this));
        break;
    case ttMonthlyDate:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeMonthly->time()));
        // Day 1 is bit 0, so day 15 gives 1 << 14 = 16384. The field has to stay within 1 to 31,
        // as 0 would shift by a negative count.
        d.Days = 1u << (f.seMonthDay->value() - 1);
        d.Months = TickedBits(MonthBoxes(this));
        break;
    case ttMonthlyDow:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeMonthly->time()));
        // Weeks count from 1, so the first entry gives 1.
        d.WhichWeek = f.cbWhichWeek->currentIndex() + 1;
        // The list has to start with Sunday to agree with the bits of DayBoxes: index 5, Friday,
        // gives 32.
        d.DaysOfTheWeek = 1u << f.cbDaysOfTheWeek->currentIndex();
        d.Months = TickedBits(MonthBoxes(this));
        break;
    default: break;
    }
    t.SetDetails(d);
    try {
        // A refusal arrives as an exception; it is shown and the wizard stays on this page.
        triggers.UpdateTriggers();
    } catch (const std::exception& e) {
        ShowError(this, Q(e.what()));
        return false;
    }
    return true;
}

bool TNewTaskWizard::CheckAccount() {
    Ui::NewTaskWizard& f = *FUi;
    const std::string name = S(f.edtAccount->text().trimmed());
    if (name.empty()) return false;
    // A task runs through the user's own service manager; another account needs root.
    if (!FScheduler.IsAdministrator() && name != FScheduler.LoginName()) {
        ShowError(this, Q("A task runs as the logged-on user (" + FScheduler.LoginName() + "); running it as " + name +
                          " needs root"));
        f.edtAccount->setFocus();
        return false;
    }
    // Reached only after the checks, so a refused account does not touch the task.
    FTask->SetAccountInformation(name, S(f.edtPassword1->text()));
    return true;
}

void TNewTaskWizard::ShowFinished() {
    FUi->lblTaskResult->setText(FTask ? Q(FTask->Name()) : QString());
    FUi->lblTaskNextTime->setText(FTask ? Q(FTask->TriggerString()) : QString());
    // What Finish would be refused (no scheduler on the machine, a trigger the backend
    // cannot fire) is said here, before the page could claim success.
    QString refusal;
    if (FTask) {
        try {
            FTask->CheckSave();
        } catch (const std::exception& e) {
            refusal = Q(e.what());
        }
    }
    ShowRefusal(refusal);
}

// An empty text means that the task can be saved. FCanFinish has to be set before UpdateActions,
// which enables Finish by it; the refusal and the success texts take each other's place.
void TNewTaskWizard::ShowRefusal(const QString& refusal) {
    Ui::NewTaskWizard& f = *FUi;
    FCanFinish = refusal.isEmpty();
    f.lblCannotSchedule->setText(refusal);
    f.lblCannotSchedule->setVisible(!FCanFinish);
    for (QWidget* w : {static_cast<QWidget*>(f.lblScheduled), static_cast<QWidget*>(f.lblTaskResult),
                       static_cast<QWidget*>(f.lblWillPerform), static_cast<QWidget*>(f.lblTaskNextTime),
                       static_cast<QWidget*>(f.lblClickFinish)})
        w->setVisible(FCanFinish);
    UpdateActions();
}

void TNewTaskWizard::Finish() {
    try {
        // This is the save. Only when it did not throw is the dialog accepted, so RunNewTaskWizard
        // does not report a task that was not stored.
        FTask->Deactivate(true);
    } catch (const std::exception& e) {
        // The wizard stays open, so that the user can go back and mend what was refused.
        ShowRefusal(Q(e.what()));
        ShowError(this, Q(e.what()));
        return;
    }
    accept();
}

void TNewTaskWizard::btnBackClick() {
    Ui::NewTaskWizard& f = *FUi;
    QWidget* page = f.PageControl1->currentWidget();
    // The task is dropped here, so the next step forward makes it again and asks once more if the
    // name is taken.
    if (page == f.tsTriggerDetails) {
        ForgetTask();
        GoTo(f.tsTaskName);
    } else if (page == f.tsAccountInfo && IsEventKind(f.ComboBox1->currentIndex())) {
        GoTo(f.tsTaskName);
    } else if (f.PageControl1->currentIndex() > 0) {
        // The page order of the control gives the way back. From the account page the task has to
        // stay, because SaveTriggerDetails works on it.
        GoTo(f.PageControl1->widget(f.PageControl1->currentIndex() - 1));
    }
}

void TNewTaskWizard::btnBrowseClick() {
    const QString file = Services().OpenFileName(this, "Open", FUi->edtApplicationName->text(),
                                                 "Programs and scripts (*);;Shell scripts (*.sh)");
    // An empty name means the file dialog was cancelled; the program entered before is kept.
    if (!file.isEmpty()) FUi->edtApplicationName->setText(file);
}

void TNewTaskWizard::rbEveryClick() {
    FUi->seIntervalDaily->setEnabled(FUi->rbEvery->isChecked());
    FUi->lblDays->setEnabled(FUi->rbEvery->isChecked());
}

// Connected to rbDay alone: choosing the other option unticks it, which sends toggled as well.
void TNewTaskWizard::ChangeMonthlyClick() {
    const bool byDay = FUi->rbDay->isChecked();
    FUi->seMonthDay->setEnabled(byDay);
    FUi->cbWhichWeek->setEnabled(!byDay);
    FUi->cbDaysOfTheWeek->setEnabled(!byDay);
}

void TNewTaskWizard::ComboBox1Select() {
    // Index 5 is the logon kind, the one that can be tied to a user.
    FUi->GroupBox1->setVisible(FUi->ComboBox1->currentIndex() == 5);
    UpdateActions();
}

bool RunNewTaskWizard(TTaskScheduler& scheduler, TTaskItem*& task, const std::string& application, QWidget* parent) {
    TNewTaskWizard wizard(scheduler, parent);
    if (!application.empty()) wizard.Form().edtApplicationName->setText(Q(application));
    wizard.UpdateButtons();
    const bool finished = wizard.exec() == QDialog::Accepted;
    // The task belongs to the scheduler, so the pointer outlives the wizard. It is valid until the
    // scheduler is refreshed.
    task = finished ? wizard.Task() : nullptr;
    // Cancel: a task made on the way is dropped unsaved.
    if (!finished && wizard.Task()) {
        wizard.Task()->Deactivate(false);
        scheduler.Refresh();
    }
    return finished;
}
