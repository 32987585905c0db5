// The main window's modal companions: the about box, the start dialog (at most
// once per run at start-up) and the update check. The start dialog and the
// update check belong to other parts of the UI; they install their runners here.
#pragma once

#include <functional>

class QWidget;

class TDialogFactory {
public:
    using TRunner = std::function<void(QWidget* parent)>;

    explicit TDialogFactory(QWidget* parent = nullptr) : FParent(parent) {}
    void ShowAbout();
    // The start dialog, every time (nothing until its runner is installed).
    void ShowStartTask();
    // The start dialog when ShowLaunch is set and it has not been shown in this
    // run; the flag is set after the dialog closed.
    void ShowStartTaskOnce();
    void CheckUpdate();
    bool StartTaskShown() const { return FStartTaskShown; }

    static void SetStartTaskRunner(TRunner runner);
    static void SetCheckUpdateRunner(TRunner runner);

private:
    QWidget* FParent;
    bool FStartTaskShown = false;
};
