// Per-user folders in the XDG layout, standing in for the Windows shell folders.
#pragma once

#include <string>

// $HOME, else the password database's home folder; empty when neither is known.
std::string GetHomeFolder();
// The application-data folder: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Created when missing (MakeUserFolder); no trailing '/'. Empty when there
// is no home.
std::string GetXdgConfigFolder();
// The same folder, only named: nothing is made.
std::string GetXdgConfigPath();
// Makes the missing levels of `path` with `mode`, but never a home folder that does
// not exist: a path inside the home (GetHomeFolder) is made only while the home
// itself is there (a service account's home, HOME=/nonexistent, made by a run that
// may, would exist for every account afterwards). True when `path` is a folder then.
bool MakeUserFolder(const std::string& path, unsigned mode = 0700);
// The documents folder: XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents.
// No trailing '/'; empty when there is no home.
std::string GetXdgDocumentsFolder();
// The entry of the folder whose name equals the given one ignoring case (the exact
// name first); empty when there is none. Windows names ignore case, so a folder made
// as "Sheetlane2" and one looked up as "sheetlane2" must be one folder.
std::string FindEntryIgnoringCase(const std::string& folder, const std::string& name);
// The folder where this user's settings store lives; not made here (the store's
// writer makes it, TRegistry::PrepareStoreFolder).
std::string GetSettingsStoreFolder();
