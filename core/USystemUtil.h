// System facts, per-user folders, hidden commands and the user's search path.
#pragma once

#include <string>

// One line naming the operating system, e.g. "Debian GNU/Linux 12 (bookworm), Linux 6.1.0 x86_64".
std::string GetOSVersionText();
bool IsOS64Bit();
std::string GetOSBitness();     // "x64" or "x86"
std::string GetAppBitness();    // the real bitness of this build
std::string GetAppVersionText(); // own version + " (" + bitness + ")"

// Office paths are only read from the settings store (a missing value is created empty);
// on this platform they stay empty unless the user sets them.
std::string GetAccessPath();
std::string GetExcelPath();
// "x64" for a 64-bit executable (ELF or PE), "x86" otherwise or when unreadable.
std::string GetExeBitness(const std::string& fileName);
std::string GetAccessBitness();
std::string GetExcelBitness();
// "v%d.%d.%d build %d" for the program's executable; "GetFileVersionInfo failed: (code)
// reason" when the file cannot be read; empty for files without a version.
std::string GetFileVersionText(const std::string& fileName);
std::string GetAccessVersion();
std::string GetExcelVersion();

// The per-user application-data folder (no trailing '/'); empty when unknown.
std::string GetAppDataFolder();
std::string GetDocumentsFolder();
// GetAppDataFolder + "/" + name + "/", created when missing. A folder whose name matches
// ignoring case is reused. Raises "Cannot create \"<path>\"" when it cannot be made.
std::string GetAppDataSubfolder(const std::string& name);
std::string GetExceptionLogPath(const std::string& name);

// Runs the command through the shell in the folder, hidden, and returns its output
// (standard output and standard error); empty when it cannot be started.
std::string RunCommandCapture(const std::string& command, const std::string& workingFolder);
bool IsPortListening(int port);

std::string GetSystemLanguageName();
std::string GetSystemDecimalSeparator();

// Remembers the folder in the user's stored "Path" (HKCU "Environment") and appends it
// to this process's PATH; both compare whole ':'-separated entries and never drop the
// entries already there.
void AddToUserPath(const std::string& folder);
