// The start dialog "Start a task - Sheetlane2": the two import wizards, the
// two ways to open a saved session with their recent-session menus, and
// "Do not show on start". Each command runs the main window's operation, then
// closes the dialog.
#pragma once

#include <QDialog>
#include <QLabel>

#include <memory>
#include <string>

namespace Ui {
class StartTaskDlg;
}
class QMenu;
class QToolButton;
class TMainForm;
class TMruList;

// A label that acts as a link: hand cursor, blue underlined text, Clicked on
// a mouse release and, when it takes focus, on Enter or Space.
class TLinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit TLinkLabel(QWidget* parent = nullptr);

signals:
    void Clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class TStartTaskDlg : public QDialog {
    Q_OBJECT
public:
    // target: the main window whose commands run (by default the running one).
    explicit TStartTaskDlg(QWidget* parent = nullptr, TMainForm* target = nullptr);
    ~TStartTaskDlg() override;

    QMenu* FileSessionsMenu() const { return pmFileSessions; }
    QMenu* FolderSessionsMenu() const { return pmFolderSessions; }

    // The store keys of the two recent-session lists.
    static const char* const FileSessionsKey;
    static const char* const FolderSessionsKey;

private:
    enum class TCommand { Wizard1To1, WizardNTo1, Open1To1, OpenNTo1 };
    void Run(TCommand command);
    void OpenRecent(bool folder, const std::string& file);
    void FillMenu(QMenu* menu, TMruList& list, bool folder);
    void NotShowClicked(bool checked);

    std::unique_ptr<Ui::StartTaskDlg> FUi;
    TMainForm* FTarget;
    QMenu* pmFileSessions;
    QMenu* pmFolderSessions;
    std::unique_ptr<TMruList> mlFileSessions;
    std::unique_ptr<TMruList> mlFolderSessions;
};

// Shows the start dialog modally over the parent (the main window's
// "Select Task" and its start-up showing).
void ShowStartTaskDlg(QWidget* parent);

// The start dialog for formshot: plain, and with both recent-session menus.
void RegisterStartTaskFormShots();
