/*
 * Shows the about box itself and hands the start dialog and the update check to runners installed
 * from outside. The runners are shared by all factory objects, while the shown flag belongs to one
 * factory. A command whose runner is not installed does nothing.
 */
#include "ui/main/UDialogFactory.h"

#include "ui/main/UAboutBoxDialog.h"
#include "ui/main/UAppSettings.h"

namespace {
TDialogFactory::TRunner& StartTaskRunner() {
    static TDialogFactory::TRunner r;
    return r;
}
TDialogFactory::TRunner& CheckUpdateRunner() {
    static TDialogFactory::TRunner r;
    return r;
}
} // namespace

void TDialogFactory::SetStartTaskRunner(TRunner runner) { StartTaskRunner() = std::move(runner); }
void TDialogFactory::SetCheckUpdateRunner(TRunner runner) { CheckUpdateRunner() = std::move(runner); }

void TDialogFactory::ShowAbout() {
    TAboutBoxDialog dlg;
    dlg.ProductName = "Sheetlane2";
    dlg.Notice = "Imports spreadsheets into DB2 tables.";
    dlg.Comments = "Copyright (c) Tarnwick. All rights reserved.";
    dlg.HyperType = "Homepage:";
    dlg.Execute(FParent);
}

void TDialogFactory::ShowStartTask() {
    if (StartTaskRunner()) StartTaskRunner()(FParent);
}

void TDialogFactory::ShowStartTaskOnce() {
    if (ShowLaunch && !FStartTaskShown) {
        // A runner that throws leaves the flag unset, so the next call tries again.
        ShowStartTask();
        FStartTaskShown = true;
    }
}

void TDialogFactory::CheckUpdate() {
    if (CheckUpdateRunner()) CheckUpdateRunner()(FParent);
}
