// The fetch size of database readers from "config.ini": [DBRead] ReadBuffer,
// falling back to [Unload] ReadBuffer when the first is 50 (the default).
#pragma once

class TDBReadSettings {
public:
    // Sets the convert object factory's read-buffer setting. Run at start-up.
    static void Load();
};
