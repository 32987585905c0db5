/*
 * Edits one scheduled task in a modal dialog and writes the result back on OK. EditTaskProperties
 * activates the task, loads the dialog and runs it; the task is deactivated with true after a save
 * and with false otherwise. Actions and triggers share their panels, so moving to another entry
 * first writes the shown one into the task and then loads the next, and Save writes the last one.
 * Ticked lists travel as bit masks, durations as text attached to the combo items. FSuppress marks
 * changes made by the code itself, which the settings handlers then ignore.
 */
#include "ui/tasks/UProps.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/tasks/UAccountDetails.h"
#include "ui/tasks/UTaskUi.h"
#include "ui_UProps.h"

#include <QLocale>

namespace {

// The position of a text is its bit number in the task's flags. The tvf constants serve both as
// row numbers and as shifts, so a text inserted or moved here would tie the ticks to other flags.
const char* const FlagTexts[] = {"Allow task to be run on demand",
                                 "Force stop runing task",
                                 "Start if the computer is on AC power",
                                 "Stop if switches to battery power",
                                 "Enabled",
                                 "Hiden",
                                 "Start if the computer is idle",
                                 "Stop on idle end",
                                 "Restart if the idle resume",
                                 "Start if the connection Avaible",
                                 "Start as soon as possible",
                                 "Wake the computer to run task",
                                 "Start Only when user logged on"};

// Sunday is row 0 and so bit 0 of the day mask: Monday and Friday ticked give 2 + 32 = 34.
const char* const WeekdayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// The long time, ", " and the long date; a next run fires on a whole minute (both
// schedulers do), so it shows no seconds, while a run that happened keeps them.
QString RunTimeText(TDateTime value, bool withSeconds = true) {
    // A value of 1 or less counts as no run, so a zero date reads "Never" and not as a day long
    // past.
    if (value <= 1) return "Never";
    const QDateTime t(DateOf(value), TimeOf(value));
    // The locale is fixed, so day and month names are English whatever the desktop's language is.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(t, withSeconds ? "HH:mm:ss, dddd, MMMM d, yyyy" : "HH:mm, dddd, MMMM d, yyyy");
}

// "3 hours" for PT3H, "90 minutes", "2 days"; the text itself when it is no duration.
QString ReadableDuration(const std::string& stored) {
    // The largest unit that divides the seconds evenly is used: PT90M is 5400 seconds, no whole
    // number of hours, so it reads "90 minutes", while 7200 seconds read "2 hours". Zero is kept
    // out of days and hours and reads "0 minutes".
    const std::optional<int64_t> seconds = ParseIsoDuration(stored);
    if (!seconds) return Q(stored);
    auto plural = [](int64_t n, const char* unit) {
        return QString("%1 %2%3").arg(n).arg(unit).arg(n == 1 ? "" : "s");
    };
    if (*seconds % 86400 == 0 && *seconds > 0) return plural(*seconds / 86400, "day");
    if (*seconds % 3600 == 0 && *seconds > 0) return plural(*seconds / 3600, "hour");
    if (*seconds % 60 == 0) return plural(*seconds / 60, "minute");
    return plural(*seconds, "second");
}

// Row i takes bit i, so in the month day list a mask of 5 ticks days 1 and 3. The mask has 32
// bits, which limits a list to 32 rows; the longest one here has 31.
void CheckItems(QListWidget* list, uint32_t bits) {
    for (int i = 0; i < list->count(); ++i) list->item(i)->setCheckState(bits & (1u << i) ? Qt::Checked : Qt::Unchecked);
}

// The reverse of CheckItems: days 1 and 15 ticked give 1 + 16384 = 16385. Greyed rows count too,
// since only the tick is looked at.
uint32_t CheckedBits(QListWidget* list) {
    uint32_t bits = 0;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) bits |= 1u << i;
    return bits;
}

void AddCheckItems(QListWidget* list, const QStringList& texts) {
    for (const QString& t : texts) {
        // Constructed with the list as its parent, the item is added to it and owned by it.
        auto* item = new QListWidgetItem(t, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // A check box is drawn only for an item that has a check state, so it must be set even to
        // "unchecked".
        item->setCheckState(Qt::Unchecked);
    }
}

} // namespace

// The dialog keeps a reference to the task, which must outlive it. Lists and default choices are
// set before the signals are connected, so filling them runs none of the handlers below.
TPropsDlg::TPropsDlg(TTaskItem& task, QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::PropsDlg>()), FTask(task) {
    Ui::PropsDlg& f = *FUi;
    f.setupUi(this);
    QStringList flags;
    for (const char* t : FlagTexts) flags << t;
    AddCheckItems(f.ListVistaFlags, flags);
    QStringList days;
    for (int d = 1; d <= 31; ++d) days << QString::number(d);
    AddCheckItems(f.seMonthDays, days);
    QStringList weekdays;
    for (const char* w : WeekdayNames) weekdays << w;
    AddCheckItems(f.cbDaysOfTheWeeks, weekdays);
    f.StringGrid1->setColumnCount(2);
    f.StringGrid1->setHorizontalHeaderLabels({"Action", "Details"});
    f.StringGrid1->setColumnWidth(0, 100);
    f.StringGrid1->setColumnWidth(1, 180);
    f.StringGrid1->horizontalHeader()->setStretchLastSection(true);
    f.StringGrid1->verticalHeader()->setVisible(false);
    // Each entry carries its duration text as item data, and that data, not the visible words, is
    // what SelectDuration searches and SelectedDuration returns.
    for (QComboBox* list : {f.EditStopRuning, f.EditRestartTime, f.EditDeleteAfter, f.EditIdle, f.EditIdleWait})
        for (int i = 0; i < list->count(); ++i) list->setItemData(i, Q(DurationOf(list->itemText(i))));
    f.PageControl1->setCurrentWidget(f.tsTask);
    // These choices hold only until Load, which sets all five lists from the task.
    f.EditIdle->setCurrentText("15 minutes");
    f.EditIdleWait->setCurrentText("30 minutes");
    f.EditRestartTime->setCurrentText("15 minutes");
    f.EditStopRuning->setCurrentText("12 hours");
    f.EditDeleteAfter->setCurrentText("90 days");

    connect(f.btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClick(); }); });
    connect(f.btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The signal also comes when only the column changes, or with row -1 when no cell is current;
    // neither may save and reload the action.
    connect(f.StringGrid1, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row >= 0 && row != FActionRow) StringGrid1SelectCell(row);
    });
    connect(f.cbSchedule, &QComboBox::currentIndexChanged, this, [this] { cbScheduleChange(); });
    connect(f.rbEvery, &QRadioButton::toggled, this, [this] { rbEveryClick(); });
    connect(f.CheckTaskFails, &QCheckBox::toggled, this, [this](bool on) { CheckBoxClick(FUi->EditRestartTime, on); });
    connect(f.CheckStopRuning, &QCheckBox::toggled, this, [this](bool on) { CheckBoxClick(FUi->EditStopRuning, on); });
    connect(f.CheckDeleteAfter, &QCheckBox::toggled, this, [this](bool on) { CheckBoxClick(FUi->EditDeleteAfter, on); });
    // itemChanged also fires for ticks and item flags set by code, hence the FSuppress test.
    connect(f.ListVistaFlags, &QListWidget::itemChanged, this, [this] {
        if (!FSuppress) RefreshSettingsStates();
    });
    connect(f.Button1, &QPushButton::clicked, this, [this] {
        const QString file = Services().OpenFileName(this, "Open", FUi->LabeledEditName->text(),
                                                     "Programs and scripts (*);;Shell scripts (*.sh)");
        if (!file.isEmpty()) FUi->LabeledEditName->setText(file);
    });
}

TPropsDlg::~TPropsDlg() = default;

// Turns "15 minutes" into PT15M, "12 hours" into PT12H and "90 days" into P90D. Only the first
// letter after the first blank is looked at; anything but d or h counts as minutes, and a text
// without a blank is returned unchanged.
std::string TPropsDlg::DurationOf(const QString& text) {
    const std::string t = S(text);
    const size_t blank = t.find(' ');
    if (blank == std::string::npos) return t;
    const std::string number = t.substr(0, blank);
    const char unit = blank + 1 < t.size() ? t[blank + 1] : '\0';
    if (unit == 'd') return "P" + number + "D";
    if (unit == 'h') return "PT" + number + "H";
    return "PT" + number + "M";
}

void TPropsDlg::SelectDuration(QComboBox* list, const std::string& stored) {
    if (stored.empty()) {
        // No selection means the setting is off; RefreshSettingsStates reads it that way.
        list->setCurrentIndex(-1);
        return;
    }
    // The comparison is by text, not by length of time: a stored PT60M does not match an entry
    // holding PT1H and gets an entry of its own, so it is written back in its own spelling.
    const int at = list->findData(Q(stored));
    if (at >= 0) {
        list->setCurrentIndex(at);
        return;
    }
    // A value set elsewhere (or by an older version) stays as it is when OK is pressed.
    list->addItem(ReadableDuration(stored), Q(stored));
    list->setCurrentIndex(list->count() - 1);
}

std::string TPropsDlg::SelectedDuration(QComboBox* list) {
    return list->currentIndex() < 0 ? std::string() : S(list->currentData().toString());
}

// Needs an activated task, as EditTaskProperties provides. The lists, the trigger panel and the
// check boxes depend on each other, so RefreshSettingsStates runs last, when all selections are in
// place.
void TPropsDlg::Load() {
    Ui::PropsDlg& f = *FUi;
    setWindowTitle(QString("%1 Properties").arg(Q(FTask.Name())));
    FSuppress = true;
    CheckItems(f.ListVistaFlags, FTask.VistaFlags());
    FSuppress = false;

    std::vector<std::string> details, kinds;
    FTask.GetTasksLists(details, kinds);
    f.StringGrid1->setRowCount(static_cast<int>(kinds.size()));
    for (size_t r = 0; r < kinds.size(); ++r) {
        f.StringGrid1->setItem(static_cast<int>(r), 0, new QTableWidgetItem(Q(kinds[r])));
        f.StringGrid1->setItem(static_cast<int>(r), 1, new QTableWidgetItem(Q(details[r])));
    }
    f.PanelExec->hide();
    f.PanelEMail->hide();
    f.PanelMessageBox->hide();
    if (!kinds.empty()) {
        // Set before the cell is selected, so the currentCellChanged handler sees the same row and
        // does not save the still unfilled panel into the task. LoadAction is then called
        // directly.
        FActionRow = 0;
        f.StringGrid1->setCurrentCell(0, 0);
        LoadAction(0);
    }

    std::vector<std::string> times;
    FTask.GetTimeProperties(times);
    // Guarantees that the ttp indexes below are valid even if fewer values were returned; the
    // added ones are empty and read as "off".
    times.resize(6);
    SelectDuration(f.EditStopRuning, times[ttpStopAfter]);
    SelectDuration(f.EditRestartTime, times[ttpRestartInterval]);
    SelectDuration(f.EditDeleteAfter, times[ttpDeleteAfter]);
    SelectDuration(f.EditIdle, times[ttpIdleDuration]);
    SelectDuration(f.EditIdleWait, times[ttpIdleWait]);
    // The text is kept as read, because Save hands it back unchanged when no restart interval is
    // selected.
    FStoredRestartCount = times[ttpRestartCount];
    if (!FStoredRestartCount.empty()) {
        bool ok = false;
        const int count = Q(FStoredRestartCount).toInt(&ok);
        // The exception leaves through EditTaskProperties, which deactivates the task without
        // saving, so the dialog never opens.
        if (!ok) throw std::runtime_error("The restart count \"" + FStoredRestartCount + "\" is not a number");
        f.EditRestartCount->setValue(count);
    }

    f.lblNextRunTime->setText(RunTimeText(FTask.NextRunTime(), false));
    f.lblLastRunTime->setText(RunTimeText(FTask.MostRecentRunTime()));
    std::vector<std::string> lines;
    FTask.Triggers().GetTriggerStrings(lines);
    // Clearing and filling the combo changes its index; blocked signals keep cbScheduleChange from
    // saving a panel into a trigger meanwhile. ShowTrigger is therefore called by hand afterwards.
    f.cbSchedule->blockSignals(true);
    f.cbSchedule->clear();
    for (const std::string& l : lines) f.cbSchedule->addItem(Q(l));
    f.cbSchedule->setCurrentIndex(lines.empty() ? -1 : 0);
    f.cbSchedule->blockSignals(false);
    ShowTrigger(f.cbSchedule->currentIndex());

    f.memComments->setPlainText(Q(FTask.Comment()));
    f.ckbVistaHighestPrivileges->setChecked(FTask.RunLevel() == 1);
    f.ckbVistaHighestPrivileges->setEnabled(FTask.TaskScheduler().IsAdministrator());
    // For anyone but an administrator the box shows unticked whatever is stored; Save skips a
    // disabled box, so the stored run level stays.
    if (!f.ckbVistaHighestPrivileges->isEnabled()) f.ckbVistaHighestPrivileges->setChecked(false);
    RefreshSettingsStates();
}

void TPropsDlg::LoadAction(int row) {
    Ui::PropsDlg& f = *FUi;
    // Actions are numbered from 1 and grid rows from 0. The getters below read the action selected
    // here, so this call must come first.
    FTask.SetCurrentAction(row + 1);
    const QString kind = f.StringGrid1->item(row, 0)->text();
    f.PanelExec->hide();
    f.PanelEMail->hide();
    f.PanelMessageBox->hide();
    // The kind is recognised by the exact text in the grid's first column, which comes from
    // GetTasksLists. A kind with no branch here leaves all three panels hidden.
    if (kind == "Start a programm") {
        f.LabeledEditName->setText(Q(FTask.ApplicationName()));
        f.LabeledEditParameters->setText(Q(FTask.Parameters()));
        f.LabeledEditWorkDir->setText(Q(FTask.WorkingDirectory()));
        f.PanelExec->show();
    } else if (kind == "Send E-mail") {
        f.EditFrom->setText(Q(FTask.MailSendFrom()));
        f.EditTo->setText(Q(FTask.MailSendTo()));
        f.EditSubject->setText(Q(FTask.MailSubject()));
        f.EditMailMessage->setPlainText(Q(FTask.MailContent()));
        f.EditSMTPServer->setText(Q(FTask.MailServer()));
        f.PanelEMail->show();
    } else if (kind == "Display message") {
        f.EditMessageTitle->setText(Q(FTask.MessTitle()));
        f.EditMessage->setPlainText(Q(FTask.MessText()));
        f.PanelMessageBox->show();
    }
}

// Writes the shared edit fields into the action of the given row, so it must run while they still
// hold that row's values. A row outside the grid, as with a task without actions, is ignored.
void TPropsDlg::SaveAction(int row) {
    Ui::PropsDlg& f = *FUi;
    if (row < 0 || row >= f.StringGrid1->rowCount()) return;
    FTask.SetCurrentAction(row + 1);
    // E-mail and message actions are read-only: they keep what is stored.
    if (f.StringGrid1->item(row, 0)->text() == "Start a programm") {
        FTask.SetApplicationName(S(f.LabeledEditName->text()));
        FTask.SetParameters(S(f.LabeledEditParameters->text()));
        FTask.SetWorkingDirectory(S(f.LabeledEditWorkDir->text()));
    }
}

// The order matters: FActionRow still names the row being left when it is saved, and LoadAction
// then overwrites the fields.
void TPropsDlg::StringGrid1SelectCell(int row) {
    SaveAction(FActionRow);
    FActionRow = row;
    LoadAction(row);
}

void TPropsDlg::ShowTrigger(int index) {
    Ui::PropsDlg& f = *FUi;
    // Recorded even when it is -1, so that cbScheduleChange knows there is nothing to save.
    FShownTrigger = index;
    if (index < 0 || index >= FTask.Triggers().Count()) {
        f.pnlTriggerPanels->setCurrentWidget(f.pnlNoDetails);
        return;
    }
    const TTrigger& t = FTask.Triggers().Items(index);
    const QDate date = DateOf(t.BeginDate());
    const QTime time = TimeOf(t.StartTime());
    const TTriggerDetails& d = t.Details();
    switch (t.TriggerType()) {
    case ttOnce:
        f.pnlTriggerPanels->setCurrentWidget(f.pnlOneTimeOnly);
        f.dtStartDateOnce->setDate(date);
        f.dtStartTimeOnce->setTime(time);
        break;
    case ttDaily:
        f.pnlTriggerPanels->setCurrentWidget(f.pnlDaily);
        f.dtStartDateDaily->setDate(date);
        f.dtStartTimeDaily->setTime(time);
        (d.DaysInterval == 1 ? f.rbEveryDay : f.rbEvery)->setChecked(true);
        f.seIntervalDaily->setValue(d.DaysInterval);
        // Called directly because toggled does not fire when the radio button already had this
        // state.
        rbEveryClick();
        break;
    case ttWeekly:
        f.pnlTriggerPanels->setCurrentWidget(f.pnlWeekly);
        f.dtStartTimeWeekly->setTime(time);
        TickBits(DayBoxes(this), d.DaysOfTheWeek);
        f.seWeekInterval->setValue(d.WeeksInterval);
        break;
    case ttMonthlyDate:
    case ttMonthlyDow: {
        const bool byDate = t.TriggerType() == ttMonthlyDate;
        f.pnlTriggerPanels->setCurrentWidget(f.pnlMonthly);
        f.rbDay->setChecked(byDate);
        f.rbThe->setChecked(!byDate);
        // Only the button of the trigger's own kind is enabled, since SaveTrigger writes by the
        // stored type and does not change it.
        f.rbDay->setEnabled(byDate);
        f.rbThe->setEnabled(!byDate);
        f.seMonthDays->setEnabled(byDate);
        f.cbWhichWeek->setEnabled(!byDate);
        f.cbDaysOfTheWeeks->setEnabled(!byDate);
        TickBits(MonthBoxes(this), d.Months);
        f.dtStartTimeMonthly->setTime(time);
        // The list that belongs to the other monthly kind is emptied, so no ticks from a trigger
        // shown before remain in it.
        CheckItems(f.seMonthDays, byDate ? d.Days : 0);
        // Weeks 1 to 5 become combo rows 0 to 4: week 2 selects row 1, and SaveTrigger adds the
        // one back. The clamp keeps a stored 0 or 9 on an existing row, the first or the last.
        f.cbWhichWeek->setCurrentIndex(byDate ? 0 : std::clamp(d.WhichWeek, 1, 5) - 1);
        CheckItems(f.cbDaysOfTheWeeks, byDate ? 0 : d.DaysOfTheWeek);
        break;
    }
    default:
        f.pnlTriggerPanels->setCurrentWidget(f.pnlNoDetails);
        break;
    }
}

void TPropsDlg::SaveTrigger(int index) {
    Ui::PropsDlg& f = *FUi;
    if (index < 0 || index >= FTask.Triggers().Count()) return;
    TTrigger& t = FTask.Triggers().Items(index);
    // Only the time part of the start time is read back by ShowTrigger; today's date completes the
    // value.
    const QDate today = Services().Now().date();
    // Works on a copy of the details, so values the panel does not show are passed back unchanged
    // by SetDetails.
    TTriggerDetails d = t.Details();
    switch (t.TriggerType()) {
    case ttOnce:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeOnce->time()));
        t.SetBeginDate(ToDateTime(f.dtStartDateOnce->date(), QTime(0, 0)));
        break;
    case ttDaily:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeDaily->time()));
        t.SetBeginDate(ToDateTime(f.dtStartDateDaily->date(), QTime(0, 0)));
        // "Every day" is stored as an interval of 1, whatever number stands in the disabled spin
        // box.
        d.DaysInterval = f.rbEveryDay->isChecked() ? 1 : f.seIntervalDaily->value();
        break;
    case ttWeekly:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeWeekly->time()));
        // ShowTrigger puts no start date on the weekly panel, so today becomes the begin date.
        t.SetBeginDate(ToDateTime(today, QTime(0, 0)));
        d.WeeksInterval = f.seWeekInterval->value();
        d.DaysOfTheWeek = TickedBits(DayBoxes(this));
        break;
    case ttMonthlyDate:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeMonthly->time()));
        t.SetBeginDate(ToDateTime(today, QTime(0, 0)));
        d.Months = TickedBits(MonthBoxes(this));
        d.Days = CheckedBits(f.seMonthDays);
        break;
    case ttMonthlyDow:
        t.SetStartTime(ToDateTime(today, f.dtStartTimeMonthly->time()));
        d.Months = TickedBits(MonthBoxes(this));
        d.WhichWeek = f.cbWhichWeek->currentIndex() + 1;
        d.DaysOfTheWeek = CheckedBits(f.cbDaysOfTheWeeks);
        break;
    default: break;
    }
    t.SetDetails(d);
    FTask.Triggers().UpdateTriggers();
}

// By now the combo already holds the new index; FShownTrigger alone still tells which trigger the
// panel belongs to.
void TPropsDlg::cbScheduleChange() {
    // The trigger left keeps what was set on its panel.
    if (FShownTrigger >= 0) SaveTrigger(FShownTrigger);
    ShowTrigger(FUi->cbSchedule->currentIndex());
}

void TPropsDlg::rbEveryClick() {
    FUi->seIntervalDaily->setEnabled(FUi->rbEvery->isChecked());
    FUi->lblDays->setEnabled(FUi->rbEvery->isChecked());
}

// Ticking selects the fourth entry and unticking clears the selection; the refresh then derives
// the box from the selection. A list needs at least four entries, or the tick would be taken back
// at once.
void TPropsDlg::CheckBoxClick(QComboBox* list, bool ticked) {
    if (FSuppress) return;
    list->setCurrentIndex(ticked ? 3 : -1);
    RefreshSettingsStates();
}

// Derives ticks and enabled states from the selections, never the other way round. Without
// FSuppress, setChecked(true) would reach CheckBoxClick and replace a stored choice by the fourth
// entry, and setFlags would call this method again through itemChanged.
void TPropsDlg::RefreshSettingsStates() {
    Ui::PropsDlg& f = *FUi;
    FSuppress = true;
    const bool restart = f.EditRestartTime->currentIndex() >= 0;
    f.EditRestartTime->setEnabled(restart);
    f.EditRestartCount->setEnabled(restart);
    f.lblRestartCount->setEnabled(restart);
    f.CheckTaskFails->setChecked(restart);
    const bool stop = f.EditStopRuning->currentIndex() >= 0;
    f.EditStopRuning->setEnabled(stop);
    f.CheckStopRuning->setChecked(stop);
    const bool del = f.EditDeleteAfter->currentIndex() >= 0;
    f.EditDeleteAfter->setEnabled(del);
    f.CheckDeleteAfter->setChecked(del);
    const bool idle = f.ListVistaFlags->item(tvfStartOnlyIfIdle)->checkState() == Qt::Checked;
    f.EditIdle->setEnabled(idle);
    f.EditIdleWait->setEnabled(idle);
    for (int i : {static_cast<int>(tvfStopOnIdleEnd), static_cast<int>(tvfRestartOnIdleResume)}) {
        QListWidgetItem* item = f.ListVistaFlags->item(i);
        // Without the idle start the two rows are greyed but keep their ticks, which CheckedBits
        // still saves.
        item->setFlags(idle ? (Qt::ItemIsEnabled | Qt::ItemIsUserCheckable) : Qt::ItemIsUserCheckable);
    }
    FSuppress = false;
}

// Writes the whole dialog into the task object; OkClick then calls Deactivate(true). An exception
// from any step leaves the later ones undone, and pressing OK again starts from the top.
void TPropsDlg::Save() {
    Ui::PropsDlg& f = *FUi;
    FTask.SetComment(S(f.memComments->toPlainText()));
    if (f.ckbVistaHighestPrivileges->isEnabled()) FTask.SetRunLevel(f.ckbVistaHighestPrivileges->isChecked() ? 1 : 0);
    std::vector<std::string> times(6);
    times[ttpStopAfter] = SelectedDuration(f.EditStopRuning);
    times[ttpRestartInterval] = SelectedDuration(f.EditRestartTime);
    // Without restarts the count is left as stored.
    times[ttpRestartCount] = f.EditRestartTime->currentIndex() >= 0 ? S(QString::number(f.EditRestartCount->value()))
                                                                    : FStoredRestartCount;
    times[ttpDeleteAfter] = SelectedDuration(f.EditDeleteAfter);
    times[ttpIdleDuration] = SelectedDuration(f.EditIdle);
    times[ttpIdleWait] = SelectedDuration(f.EditIdleWait);
    FTask.SetTimeProperties(times);
    // The other actions were saved when their rows were left, so only the row still open remains.
    SaveAction(FActionRow);
    const uint32_t flags = CheckedBits(f.ListVistaFlags);
    // A task that may run without a logged-on user needs an account. Cancel in that dialog leaves
    // the account as it is, and the rest is saved all the same.
    if (!(flags & (1u << tvfRunOnlyIfLoggedOn))) {
        // The stored name is offered for editing, while the password starts empty.
        std::string name = FTask.AccountName(), password;
        if (AskTaskAccount(name, password, FTask.TaskScheduler().IsAdministrator(), this))
            FTask.SetAccountInformation(name, password);
    }
    FTask.SetVistaFlags(flags);
    if (FTask.ActionCount() > 0) FTask.SetCurrentAction(1);
    // The combo's current trigger is the one on the panel; earlier ones were saved when the
    // selection moved on.
    SaveTrigger(f.cbSchedule->currentIndex());
}

// accept() is reached only after both calls have returned, so an Accepted result tells
// EditTaskProperties that the task is already saved and deactivated.
void TPropsDlg::OkClick() {
    try {
        Save();
        FTask.Deactivate(true);
    } catch (const std::exception& e) {
        // The dialog stays open with the user's edits; Cancel drops them.
        ShowError(this, Q(e.what()));
        return;
    }
    accept();
}

// Pairs Activate with one Deactivate on the way out. An exception while building or loading the
// dialog deactivates without saving and goes on to the caller.
bool EditTaskProperties(TTaskItem& task, QWidget* parent) {
    task.Activate();
    bool saved = false;
    try {
        TPropsDlg dlg(task, parent);
        dlg.Load();
        saved = dlg.exec() == QDialog::Accepted;
    } catch (...) {
        task.Deactivate(false);
        throw;
    }
    // After OK, OkClick has already called Deactivate(true), so only a cancelled dialog is left to
    // end here.
    if (!saved) task.Deactivate(false);
    return saved;
}
