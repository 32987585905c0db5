// Process-wide start-up, run by the entry point before the application object
// exists, in this fixed order: the class registrations of every library, then
// the settings read from "config.ini".
#pragma once

void RegisterStartupClasses();
// The per-user settings of "config.ini": the default field type of new table
// columns ([DBImport] DefaultFieldType) and the fetch size of database readers
// ([DBRead] ReadBuffer, falling back to [Unload] ReadBuffer, default 50).
void ReadStartupSettings();

// The program after its entry point's own preparations: the registrations and
// settings above (a failure is shown with the error report), the application
// object, its run, and its release. Returns the exit status.
int RunSheetlane2();
