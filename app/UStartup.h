// Process-wide start-up, run by the entry point before the application object
// exists, in this fixed order: the class registrations of every library, then
// the settings read from "config.ini".
#pragma once

void RegisterStartupClasses();
// "ReadBuffer" of section "DBRead" (falling back to section "Unload", default
// 50) from "config.ini" in the per-user folder.
void ReadStartupSettings();
