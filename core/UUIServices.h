// What the core asks of the desktop UI, as hooks the UI sets at start-up. Without a UI
// (command-line runs, tests) the core falls back to the log and stderr.
#pragma once

#include <functional>
#include <string>

using TShowExceptionReportHook = std::function<void(const std::string& message)>;
using TNotifyUpdateHook = std::function<void()>;

// The UI's error-report dialog; an empty hook restores the fallback.
void SetShowExceptionReportHook(TShowExceptionReportHook hook);
// Shows the error report for the message and returns when it is closed; raises nothing.
// Without a hook: the message goes to the "cmdline" logger at error level and to stderr.
void ShowExceptionReport(const std::string& message);

// The UI's background update check; an empty hook restores the fallback.
void SetNotifyUpdateHook(TNotifyUpdateHook hook);

// Starts the update notice and returns at once; without a hook only a debug line.
void NotifyUpdate();
