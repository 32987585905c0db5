// "<task> Properties": edits one stored task (its actions, schedule, settings and
// comments). E-mail and message actions are shown read-only: neither backend can
// send them, so the dialog keeps them as stored.
#pragma once

#include "platform/UTaskScheduler.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;

namespace Ui {
class PropsDlg;
}

class TPropsDlg : public QDialog {
    Q_OBJECT
public:
    TPropsDlg(TTaskItem& task, QWidget* parent = nullptr);
    ~TPropsDlg() override;
    Ui::PropsDlg& Form() { return *FUi; }

    void Load();
    // Stores the dialog's fields into the task (not yet saved); may ask for the account.
    void Save();
    void StringGrid1SelectCell(int row);
    void cbScheduleChange();
    void rbEveryClick();
    void CheckBoxClick(QComboBox* list, bool ticked);
    void RefreshSettingsStates();

    // The stored duration of a list item's text: "2 hours" PT2H, "180 days" P180D,
    // "10 minutes" PT10M; a text without a blank as it stands.
    static std::string DurationOf(const QString& text);
    // Selects the item of the stored duration; one that no item has is added (with
    // a readable text) and selected, so that saving keeps it. Empty: no selection.
    static void SelectDuration(QComboBox* list, const std::string& stored);
    static std::string SelectedDuration(QComboBox* list);

private:
    void LoadAction(int row);
    void SaveAction(int row);
    void ShowTrigger(int index);
    void SaveTrigger(int index);
    void OkClick();

    std::unique_ptr<Ui::PropsDlg> FUi;
    TTaskItem& FTask;
    bool FSuppress = false;
    int FActionRow = -1;
    int FShownTrigger = -1;
    std::string FStoredRestartCount;
};

// Activates the task, shows the dialog and deactivates the task, saving exactly
// when OK stored it. True when saved.
bool EditTaskProperties(TTaskItem& task, QWidget* parent = nullptr);
