#include "ui/framework/UEventGuard.h"

#include "core/UApp.h"
#include "core/UUIServices.h"

#include <exception>

void HandleUiException(const std::string& message) {
    if (TApp::HasInstance())
        TApp::Instance()->HandleException(message);
    else
        ShowExceptionReport(message);
}

void RunGuarded(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        HandleUiException(e.what());
    } catch (...) {
        HandleUiException("Unknown exception");
    }
}

TGuiApplication::TGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuiApplication::notify(QObject* receiver, QEvent* event) {
    // An exception must never unwind through Qt's event dispatch.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        HandleUiException(e.what());
    } catch (...) {
        HandleUiException("Unknown exception");
    }
    return false;
}
