// "Task Scheduler": the scheduled tasks of this user (or, for root, of the system)
// with commands to create, run, delete and edit them.
#pragma once

#include "platform/UTaskScheduler.h"

#include <QDialog>

#include <memory>
#include <string>

class QMenu;
class QTreeWidgetItem;

namespace Ui {
class TaskListForm;
}

class TTaskListForm : public QDialog {
    Q_OBJECT
public:
    // scheduler: none opens the real one (MakeTaskScheduler).
    explicit TTaskListForm(QWidget* parent = nullptr, std::unique_ptr<TTaskScheduler> scheduler = nullptr);
    ~TTaskListForm() override;
    Ui::TaskListForm& Form() { return *FUi; }
    TTaskScheduler& Scheduler() { return *FScheduler; }
    QMenu* popSelected() const { return FPopSelected; }
    QMenu* popView() const { return FPopView; }

    // The wizard with the program given (a batch file); refreshes when a task was made.
    bool AddTaskFor(const std::string& application);

    void acNewExecute();
    void acRunExecute();
    void acDeleteExecute();
    void acPropertiesExecute();
    void TaskSchedulerRefresh();
    void UpdateActions();

    // The task an item stands for (activated by the caller), none when it is gone.
    TTaskItem* TaskOf(QTreeWidgetItem* item);

private:
    void FillItem(QTreeWidgetItem* item, TTaskItem& task);
    void FitColumns();

    std::unique_ptr<Ui::TaskListForm> FUi;
    std::unique_ptr<TTaskScheduler> FScheduler;
    QMenu* FPopSelected = nullptr;
    QMenu* FPopView = nullptr;
};

// Tools, "Scheduled Tasks": the task list, modal.
void ShowTaskList(QWidget* parent);
// The batch dialog's "Create && Schedule Task": the wizard for the batch file, then
// the task list; true when a task was made.
bool ScheduleBatchFile(QWidget* parent, const std::string& batchFile);
