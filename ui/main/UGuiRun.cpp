#include "ui/main/UGuiRun.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/framework/UFrameworkClasses.h"
#include "ui/main/UAppSettings.h"
#include "ui/main/UCreateTableDlg.h"
#include "ui/main/UDBLogonForm.h"
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/UMainForm.h"
#include "ui/main/UProgramIcon.h"
#include "ui/main/UConvertFormManager.h"
#include "ui/main/UDialogFactory.h"
#include "ui/main/UStartTaskDlg.h"
#include "ui/main/UDBConvertFormManager.h"
#include "ui/sql/USqlForm.h"
#include "ui/tasks/UTaskList.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "ui/wizard/UConvertWizard.h"
#include "ui/wizard/USessionSaving.h"
#include "core/UUIServices.h"
#include "ui/notify/UExceptionReport.h"
#include "ui/notify/UNotifyUpdateDlg.h"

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
    // No display name: the platform would add it to every window title, and a
    // maximised SQL window's title already holds it ("Sheetlane2 - [ Query]").
    QApplication::setWindowIcon(ProgramIcon());
    Services();
    InstallExceptionReportHook();
    InstallNotifyUpdateHook();
    // The window run's own dialogs for the layers below; a command-line run
    // keeps their log and stderr fallbacks.
    TDBLogonForm::InstallHooks();
    RegisterCreateTableDialog();
    RegisterOptionsDialog();
}

void FinishGuiProcess() {
    // A check still waiting for the web site must not outlive the application object.
    StopUpdateChecks();
    TDBLogonForm::FreeForms();
    TDBLogonForm::RemoveHooks();
    SetShowExceptionReportHook(nullptr);
    delete OwnApplication();
    OwnApplication() = nullptr;
}

void SetMainFormShownHook(std::function<void(TMainForm*)> hook) { ShownHook() = std::move(hook); }

void RunGui() {
    PrepareGuiProcess(nullptr);
    TAppSettings::LoadShowLaunch();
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
    InstallMainWindowLaunchers();
}

namespace {
// The form manager's SQL windows: a new query, a file's text, or a text run
// as soon as the window shows.
QWidget* OpenSqlWindow(TDBObjectFactory* factory, TDBConvertFormManager::TSqlOpen how, const std::string& argument) {
    auto form = std::unique_ptr<TSqlForm>(NewSqlForm(factory));
    if (how == TDBConvertFormManager::TSqlOpen::File) form->LoadSqlFile(argument);
    if (how == TDBConvertFormManager::TSqlOpen::Run) {
        form->SetSqlText(argument);
        TSqlForm* f = form.get();
        QMetaObject::invokeMethod(f, [f] { RunGuarded([f] { f->Run(); }); }, Qt::QueuedConnection);
    }
    return form.release();
}
} // namespace

// The main window's commands that open forms of other UI parts.
void InstallMainWindowLaunchers() {
    TMainForm::TLaunchers& l = TMainForm::Launchers();
    l.Run1To1 = [](TMainForm* form, const std::string& sourceStoreType) { Run1To1Wizard(form, sourceStoreType); };
    l.Open1To1Session = [](TMainForm* form, const std::string& file) { Open1To1Session(form, file); };
    l.CreateBatchFile = [](TMainForm*) { SessionManager().BatchFileCreator.Execute(); };
    l.RunNTo1 = [](TMainForm* form) { RunNTo1Wizard(form); };
    l.OpenNTo1Session = [](TMainForm* form, const std::string& file) { OpenNTo1Session(form, file); };
    TDialogFactory::SetStartTaskRunner([](QWidget* parent) { ShowStartTaskDlg(parent); });
    TConvertFormManager::SetTaskListRunner([](QWidget* parent) { ShowTaskList(parent); });
    TDBConvertFormManager::SetSqlWindowOpener(OpenSqlWindow);
    TDialogFactory::SetCheckUpdateRunner([](QWidget*) { CheckUpdate(); });
}
