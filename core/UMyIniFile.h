// The INI class every session file and option section is read and written with.
#pragma once

#include "platform/UIniFile.h"

// Values may be long (a sheet list or a field map runs to hundreds of thousands of
// characters); they are read whole.
class TMyIniFile : public TIniFile {
public:
    // Longest value the stored files were written with; longer values are still read whole.
    static constexpr size_t MaxValueChars = 307200;
    explicit TMyIniFile(std::string fileName) : TIniFile(std::move(fileName)) {}

    // Keys whose default would change what is imported are read strictly: a
    // missing key or an empty value gives the default, any other value that is
    // not allowed raises ValueError (file, section, key, value, what is allowed).
    // An integer between min and max.
    int32_t ReadCheckedInteger(const std::string& section, const std::string& key, int32_t def, int32_t min,
                               int32_t max, const std::string& allowed);
    // Any 32-bit integer ("an integer from -2147483648 to 2147483647"): a value
    // that is no whole number ("1 000", "1e3") or lies beyond that range raises
    // as ReadCheckedInteger does; a typing slip never becomes the default.
    int32_t ReadCheckedInteger(const std::string& section, const std::string& key, int32_t def);
    // An integer: 0 is false, any other integer true.
    bool ReadCheckedBool(const std::string& section, const std::string& key, bool def);
    // One of the given texts (compared without case); returns the value as read.
    std::string ReadCheckedChoice(const std::string& section, const std::string& key,
                                  const std::vector<std::string>& choices, const std::string& allowed);
    // "Session file "F", section [S], key "K": the value "V"" (the file by its
    // absolute path), the start of every message about a value.
    std::string ValueText(const std::string& section, const std::string& key, const std::string& value) const;
    // "<ValueText> cannot be used; allowed: A."
    [[noreturn]] void ValueError(const std::string& section, const std::string& key, const std::string& value,
                                 const std::string& allowed) const;
};
