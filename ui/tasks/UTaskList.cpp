/*
 * Shows one row per stored task in a tree and turns the tool bar, popup menus and double click
 * into calls on the scheduler that the form owns. A row keeps its task's name, not a pointer, so
 * commands find the task again by that name and rows stay usable after the scheduler has rebuilt
 * its items. Activation is paired with Deactivate(false), which lets go of the task without
 * saving; the properties dialog and the wizard do their own saving. After a change either the one
 * row is refilled or the whole list is read again, and UpdateActions then matches the commands to
 * the selection.
 */
#include "ui/tasks/UTaskList.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/tasks/UProps.h"
#include "ui/tasks/UTaskUi.h"
#include "ui/tasks/UTaskWizard.h"
#include "ui_UTaskList.h"

#include <QFileIconProvider>
#include <QMenu>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>

#include <algorithm>

namespace {

// Indexed by the numeric value of TTaskStatus, so the order has to follow that enumeration. Some
// texts serve two values: 2 and 9 read "Disabled", 0 and 11 "Ready", 1 and 12 "Running".
const char* const StatusTexts[] = {"Ready",         "Running",           "Disabled", "Has not run", "No more runs",
                                   "Not scheduled", "Terminated",        "No valid triggers", "Unknown", "Disabled",
                                   "Queued",        "Ready",             "Running"};

// A value outside the table, such as -1 or 13, reads "Unknown" instead of indexing past its ends.
QString StatusText(TTaskStatus status) {
    const int i = static_cast<int>(status);
    return i >= 0 && i < static_cast<int>(std::size(StatusTexts)) ? StatusTexts[i] : "Unknown";
}

} // namespace

TTaskListForm::TTaskListForm(QWidget* parent, std::unique_ptr<TTaskScheduler> scheduler)
    : QDialog(parent), FUi(std::make_unique<Ui::TaskListForm>()),
      FScheduler(scheduler ? std::move(scheduler) : MakeTaskScheduler()) {
    Ui::TaskListForm& f = *FUi;
    f.setupUi(this);
    FScheduler->Duplicates = tdError;
    QStyle* st = style();
    f.acNew->setIcon(st->standardIcon(QStyle::SP_FileIcon));
    f.acRun->setIcon(st->standardIcon(QStyle::SP_MediaPlay));
    f.acDelete->setIcon(st->standardIcon(QStyle::SP_TrashIcon));
    f.acProperties->setIcon(st->standardIcon(QStyle::SP_FileDialogDetailedView));
    f.acRefresh->setIcon(st->standardIcon(QStyle::SP_BrowserReload));
    f.ToolBar->addAction(f.acNew);
    f.ToolBar->addSeparator();
    f.ToolBar->addAction(f.acRun);
    f.ToolBar->addSeparator();
    f.ToolBar->addAction(f.acDelete);
    f.ToolBar->addAction(f.acProperties);
    f.ToolBar->addSeparator();
    f.ToolBar->addAction(f.acRefresh);
    f.acClose->setShortcut(QKeySequence::Close);
    // The action is put in neither tool bar nor menu here, and a QAction's shortcut works only
    // once the action has been added to a widget, so the form itself takes it.
    addAction(f.acClose);
    for (QAction* a : {f.acNew, f.acRun, f.acDelete, f.acProperties, f.acRefresh, f.acClose})
        connect(a, &QAction::hovered, this, [this, a] { FUi->StatusBar1->showMessage(a->statusTip()); });

    // Both menus hold the same QAction objects as the tool bar, so enabling or disabling an action
    // once shows in each place.
    FPopSelected = new QMenu(this);
    FPopSelected->setObjectName("popSelected");
    FPopSelected->addAction(f.acRun);
    FPopSelected->addSeparator();
    FPopSelected->addAction(f.acDelete);
    FPopSelected->addAction(f.acProperties);
    FPopView = new QMenu(this);
    FPopView->setObjectName("popView");
    FPopView->addAction(f.acNew);
    FPopView->addSeparator();
    FPopView->addAction(f.acRefresh);

    // The panel's own colour under the tool bar.
    QPalette pal = f.pnlTarget->palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Inactive, QPalette::Highlight).lighter(170));
    f.pnlTarget->setPalette(pal);
    QHeaderView* header = f.ListView->header();
    // Wide enough for the whole date-time texts; the schedule shows its full text as a tip.
    const int widths[] = {148, 260, 123, 140, 80, 90};
    // Six columns, in the order FillItem writes them: name, schedule, next run, last run, status,
    // creator. A new column needs a width here and a place in FillItem's clearing loop.
    for (int i = 0; i < 6; ++i) header->resizeSection(i, widths[i]);
    f.ListView->setIconSize(QSize(16, 16));

    // The handlers may throw (running a task rethrows, for one) and Qt does not support exceptions
    // that leave a slot, hence RunGuarded around them.
    connect(f.acNew, &QAction::triggered, this, [this] { RunGuarded([this] { acNewExecute(); }); });
    connect(f.acRun, &QAction::triggered, this, [this] { RunGuarded([this] { acRunExecute(); }); });
    connect(f.acDelete, &QAction::triggered, this, [this] { RunGuarded([this] { acDeleteExecute(); }); });
    connect(f.acProperties, &QAction::triggered, this, [this] { RunGuarded([this] { acPropertiesExecute(); }); });
    connect(f.acRefresh, &QAction::triggered, this, [this] { RunGuarded([this] { TaskSchedulerRefresh(); }); });
    connect(f.acClose, &QAction::triggered, this, &QDialog::accept);
    connect(f.ListView, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // Goes through the action, so a double click meets the same condition as the button: with two
    // rows selected nothing opens.
    connect(f.ListView, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (FUi->acProperties->isEnabled()) FUi->acProperties->trigger();
    });
    // The selection decides which menu comes up. The position arrives in viewport coordinates, and
    // popup() returns at once, so the menus have to be children of the form and not locals.
    connect(f.ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        UpdateActions();
        QMenu* menu = FUi->ListView->selectedItems().isEmpty() ? FPopView : FPopSelected;
        menu->popup(FUi->ListView->viewport()->mapToGlobal(at));
    });
    // Last, because it needs the column widths set above and gives the actions their first enabled
    // state.
    TaskSchedulerRefresh();
}

TTaskListForm::~TTaskListForm() = default;

// Clearing the tree also drops the selection, so UpdateActions has to run again at the end.
// QTreeWidgetItem pointers taken before this call are dangling after it.
void TTaskListForm::TaskSchedulerRefresh() {
    Ui::TaskListForm& f = *FUi;
    f.ListView->clear();
    FScheduler->Refresh();
    for (int i = 0; i < FScheduler->Count(); ++i) {
        TTaskItem& task = FScheduler->Items(i);
        auto* item = new QTreeWidgetItem(f.ListView);
        item->setText(0, Q(task.Name()));
        item->setData(0, Qt::UserRole, Q(task.Name()));
        FillItem(item, task);
    }
    f.pnlTarget->setText(QString(" Scheduled tasks on %1").arg(Q(FScheduler->TargetComputer())));
    FitColumns();
    UpdateActions();
}

// The schedule column gets the longest text plus four header margins, but at least 200 pixels:
// with a margin of 4, a text of 300 gives 316 and one of 100 gives 200. The window is widened to
// fit the columns, up to the screen's width, and is not made narrower.
void TTaskListForm::FitColumns() {
    Ui::TaskListForm& f = *FUi;
    QHeaderView* header = f.ListView->header();
    // Every schedule text whole: the column takes the longest, the window all columns
    // (as far as the screen allows).
    int longest = 0;
    const QFontMetrics metrics(f.ListView->font());
    for (int i = 0; i < f.ListView->topLevelItemCount(); ++i)
        longest = std::max(longest, metrics.horizontalAdvance(f.ListView->topLevelItem(i)->text(1)));
    header->resizeSection(1, std::max(200, longest + 4 * header->style()->pixelMetric(QStyle::PM_HeaderMargin)));
    int needed = 2 * f.ListView->frameWidth() + f.ListView->verticalScrollBar()->sizeHint().width();
    for (int i = 0; i < header->count(); ++i) needed += header->sectionSize(i);
    if (width() >= needed) return;
    const int room = screen() ? screen()->availableGeometry().width() : needed;
    resize(std::max(width(), std::min(needed, room)), height());
}

// Fills columns 1 to 5; the name in column 0 is the caller's. The task is active while its values
// are read and is let go on both ways out.
void TTaskListForm::FillItem(QTreeWidgetItem* item, TTaskItem& task) {
    task.Activate();
    try {
        // Cleared first, so that a row being refilled shows blanks rather than old values if a
        // later read throws.
        for (int c = 1; c < 6; ++c) item->setText(c, QString());
        static QFileIconProvider icons;
        QIcon icon = icons.icon(QFileInfo(Q(task.ApplicationName())));
        if (icon.isNull() || icon.availableSizes().isEmpty()) icon = style()->standardIcon(QStyle::SP_FileIcon);
        item->setIcon(0, icon);
        item->setText(1, Q(task.TriggerString()));
        item->setText(2, NextRunTimeText(task.NextRunTime()));
        item->setText(3, DateTimeText(task.MostRecentRunTime()));
        item->setText(4, StatusText(task.Status()));
        item->setText(5, Q(task.Creator()));
        item->setToolTip(1, item->text(1));
    } catch (...) {
        task.Deactivate(false);
        throw;
    }
    task.Deactivate(false);
}

// A task that is found comes back activated, so the caller has to deactivate it; for null there is
// nothing to undo.
TTaskItem* TTaskListForm::TaskOf(QTreeWidgetItem* item) {
    if (!item) return nullptr;
    return FScheduler->ActivateTask(S(item->data(0, Qt::UserRole).toString()));
}

void TTaskListForm::UpdateActions() {
    const int selected = static_cast<int>(FUi->ListView->selectedItems().size());
    FUi->acProperties->setEnabled(selected == 1);
    FUi->acRun->setEnabled(selected >= 1);
    FUi->acDelete->setEnabled(selected >= 1);
}

// After a cancel the rows stay as they are: the wizard refreshes the scheduler then, but the rows
// refer to tasks by name.
bool TTaskListForm::AddTaskFor(const std::string& application) {
    TTaskItem* task = nullptr;
    const bool made = RunNewTaskWizard(*FScheduler, task, application, this);
    if (made) TaskSchedulerRefresh();
    return made;
}

void TTaskListForm::acNewExecute() { AddTaskFor(std::string()); }

// An exception ends the loop, so selected tasks further down are not started. A task that no
// longer exists is passed over.
void TTaskListForm::acRunExecute() {
    // In the list's order, first to last.
    for (int i = 0; i < FUi->ListView->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = FUi->ListView->topLevelItem(i);
        if (!item->isSelected()) continue;
        TTaskItem* task = TaskOf(item);
        if (!task) continue;
        try {
            task->Run();
        } catch (...) {
            task->Deactivate(false);
            throw;
        }
        task->Deactivate(false);
    }
}

void TTaskListForm::acDeleteExecute() {
    if (Services().MessageBox(this, TMsgKind::Warning, windowTitle(), "Are you sure you want to delete the selected task(s)?",
                              mbYes | mbNo, TMsgResult::No) != TMsgResult::Yes)
        return;
    // One task that cannot go (protected, already gone) leaves the others to be
    // tried; the ones that stay are named afterwards, each with its reason.
    QStringList failed;
    // Backwards, because deleting a row moves the later ones up: going forwards with rows 1 and 2
    // selected, deleting row 1 would make row 2 the new row 1 and the loop would miss it.
    // Prepending the failures puts them back in list order.
    for (int i = FUi->ListView->topLevelItemCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* item = FUi->ListView->topLevelItem(i);
        if (!item->isSelected()) continue;
        const QString name = item->data(0, Qt::UserRole).toString();
        try {
            FScheduler->DeleteTask(S(name));
            // Reached only when DeleteTask did not throw; the item's destructor takes the row out
            // of the tree.
            delete item;
        } catch (const std::exception& e) {
            failed.prepend(name + ": " + QString::fromStdString(e.what()));
        }
    }
    UpdateActions();
    if (!failed.isEmpty())
        ShowError(this, "These tasks could not be deleted:\n" + failed.join("\n"));
}

void TTaskListForm::acPropertiesExecute() {
    const QList<QTreeWidgetItem*> selected = FUi->ListView->selectedItems();
    if (selected.size() != 1) return;
    QTreeWidgetItem* item = selected.front();
    TTaskItem* task = TaskOf(item);
    // The row stands for a task that is gone, so the whole list is read again.
    if (!task) {
        TaskSchedulerRefresh();
        return;
    }
    // The lookup left the task active, while EditTaskProperties does its own activating and
    // deactivating. When it saved, refilling this row is enough; otherwise everything is reloaded,
    // after which neither item nor task may be used.
    task->Deactivate(false);
    if (EditTaskProperties(*task, this))
        FillItem(item, *task);
    else
        TaskSchedulerRefresh();
}

void ShowTaskList(QWidget* parent) {
    TTaskListForm form(parent);
    form.exec();
}

bool ScheduleBatchFile(QWidget* parent, const std::string& batchFile) {
    TTaskListForm form(parent);
    // The wizard comes before the list shows; it centres on the list, so the list
    // first takes the place it will show at: centred on its parent (or the screen).
    QRect area;
    if (parent && parent->window()->isVisible()) area = parent->window()->geometry();
    else if (QScreen* screen = form.screen()) area = screen->availableGeometry();
    // For a parent of 800 by 600 at (100, 100) and a form of 600 by 400, the form goes to (200,
    // 200).
    if (!area.isEmpty()) {
        QRect placed(QPoint(0, 0), form.size());
        placed.moveCenter(area.center());
        form.move(placed.topLeft());
    }
    // The list is shown even when the wizard was cancelled; the result tells only whether the
    // wizard made a task, not what happened in the list afterwards.
    const bool made = form.AddTaskFor(batchFile);
    form.exec();
    return made;
}
