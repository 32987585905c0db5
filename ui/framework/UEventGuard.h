// The one guard every connected slot runs through, and the application object
// whose notify() is the last net: an exception escaping a slot or an event
// handler reaches the application's exception handler (log, error report) and
// the window keeps running.
#pragma once

#include <QApplication>

#include <functional>
#include <string>

// Runs fn; an exception it raises goes to HandleUiException and is not re-raised.
void RunGuarded(const std::function<void()>& fn);
// TApp::HandleException when the application object exists, else the core's
// error report (ShowExceptionReport).
void HandleUiException(const std::string& message);

class TGuiApplication : public QApplication {
    Q_OBJECT
public:
    TGuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
