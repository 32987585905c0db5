// Whether the start dialog is shown at start-up: the per-user value
// "NotShowLaunch" holds its negation as "-1" (true) or "0" (false).
#pragma once

// True: show the start dialog at start-up.
extern bool ShowLaunch;

class TAppSettings {
public:
    // An empty or unreadable value counts as false, so ShowLaunch is true by
    // default; a missing value is created empty.
    static void LoadShowLaunch();
    static void SaveShowLaunch();
    static const char* const RegistryKey;
};
