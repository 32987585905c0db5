#include "core/UMyIniFile.h"

#include <filesystem>
#include <stdexcept>

#include "core/UStringUtil.h"
#include "platform/UEncoding.h"

std::string TMyIniFile::ValueText(const std::string& section, const std::string& key, const std::string& value) const
{
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(FileName(), ec);
    return "Session file \"" + (ec ? FileName() : full.lexically_normal().string()) + "\", section [" + section +
           "], key \"" + key + "\": the value \"" + value + "\"";
}

void TMyIniFile::ValueError(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& allowed) const
{
    throw std::runtime_error(ValueText(section, key, value) + " cannot be used; allowed: " + allowed + ".");
}

int32_t TMyIniFile::ReadCheckedInteger(const std::string& section, const std::string& key, int32_t def,
                                       int32_t min, int32_t max, const std::string& allowed)
{
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return def;
    int32_t value = 0;
    if (!ParseIniInteger(text, value) || value < min || value > max)
        ValueError(section, key, text, allowed);
    return value;
}

int32_t TMyIniFile::ReadIntegerOr(const std::string& section, const std::string& key, int32_t def,
                                  std::string& unread)
{
    unread.clear();
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return def;
    int32_t value = 0;
    if (ParseIniInteger(text, value))
        return value;
    // A number too large for the key is no typing slip to pass over with the
    // default: "LoadRows=9999999999" meant every row, not none.
    if (IsIntegerBeyondRange(text))
        ValueError(section, key, text, "an integer from -2147483648 to 2147483647");
    unread = text;
    return def;
}

bool TMyIniFile::IsIntegerBeyondRange(const std::string& text)
{
    std::string_view t = TrimView(text);
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        t.remove_prefix(1);
    bool hex = false;
    if (!t.empty() && t[0] == '$') {
        hex = true;
        t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        hex = true;
        t.remove_prefix(2);
    }
    if (t.empty())
        return false;
    for (const char c : t)
        if (!(c >= '0' && c <= '9') && !(hex && HexDigitValue(c) >= 0))
            return false;
    int32_t value = 0;
    return !ParseIniInteger(text, value);
}

bool TMyIniFile::ReadCheckedBool(const std::string& section, const std::string& key, bool def)
{
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return def;
    int32_t value = 0;
    if (!ParseIniInteger(text, value))
        ValueError(section, key, text, "an integer, 0 for no and any other integer (1 or -1) for yes");
    return value != 0;
}

std::string TMyIniFile::ReadCheckedChoice(const std::string& section, const std::string& key,
                                          const std::vector<std::string>& choices, const std::string& allowed)
{
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return text;
    for (const std::string& choice : choices)
        if (SameText(text, choice))
            return text;
    ValueError(section, key, text, allowed);
}
