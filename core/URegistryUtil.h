// Reading and writing single per-user settings (keys below HKEY_CURRENT_USER).
#pragma once

#include <string>

// The text of the value; a missing value or key reads as empty. Writes nothing:
// a store that cannot be written reads all the same, and one that cannot be read
// (damaged, unreadable) reads empty with a warning.
std::string GetUserRegString(const std::string& key, const std::string& name);
void WriteUserRegString(const std::string& key, const std::string& name, const std::string& value);
