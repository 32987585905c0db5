// One event loop over a chain of application-modal dialogs. Qt ends a dialog's
// exec() as soon as that dialog is hidden, but a wizard hides one step and
// shows the next; this loop runs while any dialog of its chain is visible and
// ends when the last one is closed (or on Quit).
#pragma once

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class TModalLoop : public QObject {
    Q_OBJECT
public:
    explicit TModalLoop(QObject* parent = nullptr);
    ~TModalLoop() override;

    // Joins the dialog to the chain (application-modal from now on).
    void Add(QWidget* dialog);
    // Add, then show it.
    void Show(QWidget* dialog);
    // Runs until no dialog of the chain is visible or Quit is called; returns the
    // result given to Quit (0 otherwise). Returns at once when none is visible.
    int Exec();
    void Quit(int result = 0);
    bool IsRunning() const { return FLoop.isRunning(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ScheduleCheck();
    void CheckChain();
    bool AnyVisible() const;

    QEventLoop FLoop;
    QList<QPointer<QWidget>> FDialogs;
    bool FCheckPending = false;
    int FResult = 0;
};
