/*
 * Moves the global ShowLaunch to and from a per-user registry value of opposite meaning: loading
 * negates it, and saving writes "0" for true.
 */
#include "ui/main/UAppSettings.h"

#include "core/URegUtil.h"
#include "core/URegistryUtil.h"
#include "db/ULogonOption.h"

bool ShowLaunch = true;

const char* const TAppSettings::RegistryKey = "Software\\Tarnwick\\Sheetlane2";

void TAppSettings::LoadShowLaunch() { ShowLaunch = !TextToBool(ReadUserRegString(RegistryKey, "NotShowLaunch")); }

void TAppSettings::SaveShowLaunch() { WriteUserRegString(RegistryKey, "NotShowLaunch", ShowLaunch ? "0" : "-1"); }
