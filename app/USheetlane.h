// This program's application layer: its session kinds, no source database,
// and the window run, which the UI provides through a hook.
#pragma once

#include "app/UDBConvertApp.h"

#include <functional>

class TSheetlane : public TDBConvertApp {
public:
    using TRunGuiHook = std::function<void()>;

    void CreateSessionObjectFactory() override;
    void InitSourceDBKind() override { FSourceDBKind.clear(); }
    // Runs the main window until it closes (the UI's hook). Without a UI the
    // version and the command-line usage are printed instead.
    void RunGui() override;

    // Set by the UI at start-up; an empty hook restores the fallback.
    static void SetRunGuiHook(TRunGuiHook hook);

    // The settings dialog ("Options"): made, shown modally and freed by the
    // UI's hook; nothing without a UI.
    using TCreateOptionsDialogHook = std::function<void()>;
    void CreateOptionsDialog();
    static void SetCreateOptionsDialogHook(TCreateOptionsDialogHook hook);
    static std::string UsageText();
};
