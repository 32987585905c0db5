/*
 * Keeps the two hooks through which a UI supplies the main window and the settings dialog, and
 * builds the session object factory. Each hook sits in a function-local static that its setter
 * replaces; running with an empty hook prints the usage text to stdout, and for the dialog does
 * nothing.
 */
#include "app/USheetlane.h"

#include "engine/UFileDestOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"

#include <cstdio>

namespace {
TSheetlane::TRunGuiHook& RunGuiHook() {
    // Built on the first call, so a setter that runs during another unit's static initialisation
    // still finds a constructed hook.
    static TSheetlane::TRunGuiHook hook;
    return hook;
}
} // namespace

void TSheetlane::SetRunGuiHook(TRunGuiHook hook) { RunGuiHook() = std::move(hook); }

namespace {
TSheetlane::TCreateOptionsDialogHook& OptionsDialogHook() {
    static TSheetlane::TCreateOptionsDialogHook hook;
    return hook;
}
} // namespace

void TSheetlane::SetCreateOptionsDialogHook(TCreateOptionsDialogHook hook) { OptionsDialogHook() = std::move(hook); }

void TSheetlane::CreateOptionsDialog() {
    if (OptionsDialogHook()) OptionsDialogHook()();
}

void TSheetlane::CreateSessionObjectFactory() {
    FSessionObjectFactory = std::make_unique<TSheetlaneSessionObjectFactory>();
    RegisterFileDestinationBuilders(FSessionObjectFactory.get());
}

std::string TSheetlane::UsageText() {
    return std::string("sheetlane2 ") + SL2_VERSION +
           "\nusage: sheetlane2 session=FILE logfile=FILE [db2_username=... db2_password=... db2_server=... "
           "db2_protocol=... db2_hostname=... db2_port=... db2_unicode=...]\n"
           "       sheetlane2 workspace=FILE logfile=FILE <logon arguments>\n"
           "       sheetlane2 sql=FILE logfile=FILE <logon arguments>\n";
}

void TSheetlane::RunGui() {
    if (RunGuiHook()) {
        RunGuiHook()();
        return;
    }
    std::fputs(UsageText().c_str(), stdout);
}
