#include "ui/framework/UModalLoop.h"

#include <QEvent>
#include <QTimer>

TModalLoop::TModalLoop(QObject* parent) : QObject(parent) {}

TModalLoop::~TModalLoop() {
    for (const QPointer<QWidget>& d : FDialogs)
        if (d) d->removeEventFilter(this);
}

void TModalLoop::Add(QWidget* dialog) {
    if (!dialog || FDialogs.contains(dialog)) return;
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->installEventFilter(this);
    connect(dialog, &QObject::destroyed, this, [this] { ScheduleCheck(); });
    FDialogs.append(dialog);
}

void TModalLoop::Show(QWidget* dialog) {
    Add(dialog);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

bool TModalLoop::AnyVisible() const {
    for (const QPointer<QWidget>& d : FDialogs)
        if (d && d->isVisible()) return true;
    return false;
}

int TModalLoop::Exec() {
    FResult = 0;
    if (!AnyVisible()) return 0;
    FLoop.exec(QEventLoop::DialogExec);
    return FResult;
}

void TModalLoop::Quit(int result) {
    FResult = result;
    FLoop.exit(result);
}

bool TModalLoop::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide) ScheduleCheck();
    return QObject::eventFilter(watched, event);
}

void TModalLoop::ScheduleCheck() {
    // The check waits for the handler that hid a dialog to finish: a wizard's
    // Next hides one step and then shows the next.
    if (FCheckPending) return;
    FCheckPending = true;
    QTimer::singleShot(0, this, [this] { CheckChain(); });
}

void TModalLoop::CheckChain() {
    FCheckPending = false;
    FDialogs.removeAll(QPointer<QWidget>());
    if (FLoop.isRunning() && !AnyVisible()) FLoop.exit(FResult);
}
