// "Scheduled task wizard": one new scheduled task in five pages (program, name
// and kind of schedule, the schedule's details, account, summary). Nothing is
// stored until Finish; Cancel at any page leaves the scheduler as it was.
#pragma once

#include "platform/UTaskScheduler.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class NewTaskWizard;
}

class TNewTaskWizard : public QDialog {
    Q_OBJECT
public:
    TNewTaskWizard(TTaskScheduler& scheduler, QWidget* parent = nullptr);
    ~TNewTaskWizard() override;
    Ui::NewTaskWizard& Form() { return *FUi; }
    TTaskItem* Task() const { return FTask; }

    // The schedule kinds of ComboBox1 and the trigger each one makes.
    static TTriggerType TriggerTypeOf(int kind, bool monthlyByWeekday);
    static bool IsEventKind(int kind) { return kind >= 4; }

    void btnBackClick();
    void btnNextClick();
    void btnBrowseClick();
    void rbEveryClick();
    void ChangeMonthlyClick();
    void ComboBox1Select();
    void UpdateButtons();
    // Enables Next by the page's inputs.
    void UpdateActions();

private:
    void GoTo(QWidget* page);
    bool CreateOrReplaceTask();
    void ForgetTask();
    bool SaveTriggerDetails();
    bool CheckAccount();
    void ShowFinished();
    // The Finish page says the task is scheduled, or why it cannot be (Finish then stays
    // disabled); an empty refusal is the former.
    void ShowRefusal(const QString& refusal);
    void Finish();

    std::unique_ptr<Ui::NewTaskWizard> FUi;
    TTaskScheduler& FScheduler;
    TTaskItem* FTask = nullptr;
    TTriggerType FTriggerType = ttOnce;
    bool FCanFinish = true;
};

// Runs the wizard modally; true when Finish stored the task, which `task` then
// names (activated no longer). application: the program to schedule; empty for the
// program itself.
bool RunNewTaskWizard(TTaskScheduler& scheduler, TTaskItem*& task, const std::string& application,
                      QWidget* parent = nullptr);
