#include "ui/main/UGuiRun.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/framework/UFrameworkClasses.h"
#include "ui/main/UMainForm.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "core/UUIServices.h"
#include "ui/notify/UExceptionReport.h"

#include <QApplication>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

std::function<void(TMainForm*)>& ShownHook() {
    static std::function<void(TMainForm*)> hook;
    return hook;
}

// The application object made here (freed by FinishGuiProcess).
QApplication*& OwnApplication() {
    static QApplication* app = nullptr;
    return app;
}

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

} // namespace

bool HasGuiDisplay() { return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("QT_QPA_PLATFORM"); }

void PrepareGuiProcess(const char* programPath) {
    if (!qApp) {
        // Any argument selects the command-line run, so Qt sees the program name only.
        static std::string program = programPath && *programPath ? programPath : "sheetlane2";
        static int argc = 1;
        static char* argv[] = {program.data(), nullptr};
        OwnApplication() = new TGuiApplication(argc, argv);
    }
    QApplication::setApplicationName("Sheetlane2");
    QApplication::setApplicationDisplayName("Sheetlane2");
    Services();
    InstallExceptionReportHook();
}

void FinishGuiProcess() {
    SetShowExceptionReportHook(nullptr);
    delete OwnApplication();
    OwnApplication() = nullptr;
}

void SetMainFormShownHook(std::function<void(TMainForm*)> hook) { ShownHook() = std::move(hook); }

void RunGui() {
    PrepareGuiProcess(nullptr);
    auto form = std::make_unique<TMainForm>();
    form->show();
    if (ShownHook()) ShownHook()(form.get());
    // The loop ends when the main window closes, whatever else is open.
    QApplication::setQuitOnLastWindowClosed(false);
    QObject::connect(form.get(), &TMainForm::Closed, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    QApplication::exec();
}

void RegisterUiClasses() {
    RegisterUiFrameworkClasses();
    RegisterWizardClasses();
}
