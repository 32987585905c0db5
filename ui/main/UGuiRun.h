// The start of a window run. The entry point calls PrepareGuiProcess before the
// application object is built (so that a failed start-up shows the error
// report) and hands RunGui to the application as its window run.
#pragma once

#include <functional>

// True when a window can be opened: a display is named (DISPLAY, WAYLAND_DISPLAY)
// or QT_QPA_PLATFORM chooses a platform.
bool HasGuiDisplay();
// Creates the application object of the window run when there is none (without
// Qt's own command-line options), sets the title "Sheetlane2" and installs the
// report hook and the services. Safe to call more than once.
void PrepareGuiProcess(const char* programPath);
// Frees the application object that PrepareGuiProcess made (at the end of main).
void FinishGuiProcess();
// PrepareGuiProcess, then runs TMainForm until it closes.
void RunGui();
// Called with the main window once it is shown (tests close it from here).
void SetMainFormShownHook(std::function<void(class TMainForm*)> hook);
// Registers the UI's classes that are made by name (start-up, fixed order).
void RegisterUiClasses();
// Connects the main window's commands to the wizards, the batch-file creator,
// the task list and the update check (part of RegisterUiClasses).
void InstallMainWindowLaunchers();
