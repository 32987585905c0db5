// Reading and writing single per-user settings (keys below HKEY_CURRENT_USER).
#pragma once

#include <string>

// The text of the value; a missing value is created empty and read as empty.
std::string GetUserRegString(const std::string& key, const std::string& name);
void WriteUserRegString(const std::string& key, const std::string& name, const std::string& value);
