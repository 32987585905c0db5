/*
 * Reads session values strictly, so that a bad entry stops with an exception instead of passing as
 * the default. Each reader fetches the raw text with an empty fallback, handles empty text first,
 * then parses or matches the rest. Refused text goes to ValueError, which throws with the wording
 * built by ValueText.
 */
#include "core/UMyIniFile.h"

#include <climits>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

#include "core/UStringUtil.h"

std::string TMyIniFile::ValueText(const std::string& section, const std::string& key, const std::string& value) const
{
    std::error_code ec;
    // The error_code form does not throw, so a failed path lookup falls back to the plain file
    // name and the message about the value still gets out.
    const std::filesystem::path full = std::filesystem::absolute(FileName(), ec);
    return "Session file \"" + (ec ? FileName() : full.lexically_normal().string()) + "\", section [" + section +
           "], key \"" + key + "\": the value \"" + value + "\"";
}

void TMyIniFile::ValueError(const std::string& section, const std::string& key, const std::string& value,
                            const std::string& allowed) const
{
    throw std::runtime_error(ValueText(section, key, value) + " cannot be used; allowed: " + allowed + ".");
}

namespace {

// A session's integer: the INI reader's, but a hexadecimal one ("0xFFFFFFFF",
// "$80000000") beyond the 32-bit range is no number either, as a decimal one
// is, rather than the negative number its bit pattern spells.
bool ParseSessionInteger(const std::string& text, int32_t& value)
{
    if (!ParseIniInteger(text, value))
        return false;
    std::string t = Trim(text);
    // Without this, a hexadecimal marker behind a plus sign would go unnoticed below.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    const bool hex = !t.empty() && (t[0] == '$' || (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')));
    // "0xFFFFFFFF" arrives here as -1 and is refused; "$7FFFFFFF" stays 2147483647 and passes.
    return !(hex && value < 0);
}

} // namespace

int32_t TMyIniFile::ReadCheckedInteger(const std::string& section, const std::string& key, int32_t def,
                                       int32_t min, int32_t max, const std::string& allowed)
{
    const std::string text = ReadString(section, key, "");
    // The default is returned as given, unchecked against min and max.
    if (text.empty())
        return def;
    int32_t value = 0;
    // Both bounds are inclusive.
    if (!ParseSessionInteger(text, value) || value < min || value > max)
        ValueError(section, key, text, allowed);
    return value;
}

int32_t TMyIniFile::ReadCheckedInteger(const std::string& section, const std::string& key, int32_t def)
{
    return ReadCheckedInteger(section, key, def, INT32_MIN, INT32_MAX, "an integer from -2147483648 to 2147483647");
}

bool TMyIniFile::ReadCheckedBool(const std::string& section, const std::string& key, bool def)
{
    const std::string text = ReadString(section, key, "");
    if (text.empty())
        return def;
    int32_t value = 0;
    if (!ParseSessionInteger(text, value))
        ValueError(section, key, text, "an integer, 0 for no and any other integer (1 or -1) for yes");
    return value != 0;
}

std::string TMyIniFile::ReadCheckedChoice(const std::string& section, const std::string& key,
                                          const std::vector<std::string>& choices, const std::string& allowed)
{
    const std::string text = ReadString(section, key, "");
    // There is no default parameter here, so the caller must handle an empty result.
    if (text.empty())
        return text;
    // The result keeps the file's spelling, so callers must compare it without case too.
    for (const std::string& choice : choices)
        if (SameText(text, choice))
            return text;
    ValueError(section, key, text, allowed);
}
