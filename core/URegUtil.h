// Per-user settings with binary values.
#pragma once

#include <string>

// Same as GetUserRegString.
std::string ReadUserRegString(const std::string& key, const std::string& name);
// The value's bytes when the key exists and has the value; empty otherwise (the key is
// not created).
std::string ReadUserRegBinary(const std::string& key, const std::string& name);
void WriteUserRegBinary(const std::string& key, const std::string& name, const std::string& bytes);
