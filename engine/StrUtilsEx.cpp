/*
 * Replaces substrings and recognises upper-case hex text. StringReplaceEx first collects the match
 * positions, then overwrites in place when both patterns have one length, or else joins the pieces
 * between matches.
 */
#include "engine/StrUtilsEx.h"

#include <vector>

namespace {

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The caller must ensure that pos + pattern.size() does not exceed text.size(), as the indexing
// below is unchecked.
bool EqualAt(std::string_view text, size_t pos, std::string_view pattern, bool ignoreCase) {
    if (!ignoreCase) return text.compare(pos, pattern.size(), pattern) == 0;
    for (size_t i = 0; i < pattern.size(); ++i)
        if (UpperAscii(text[pos + i]) != UpperAscii(pattern[i])) return false;
    return true;
}

} // namespace

std::string StringReplaceEx(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                            unsigned flags) {
    if (text.empty()) return {};
    const bool all = (flags & rfReplaceAll) != 0;
    const bool ignoreCase = (flags & rfIgnoreCase) != 0;
    // Find every position first so that the result is sized once.
    std::vector<size_t> positions;
    if (!oldPattern.empty() && oldPattern.size() <= text.size()) {
        size_t pos = 0;
        // Cannot wrap below zero, because the condition above requires the pattern to fit in the
        // text.
        const size_t last = text.size() - oldPattern.size();
        while (pos <= last) {
            if (EqualAt(text, pos, oldPattern, ignoreCase)) {
                positions.push_back(pos);
                if (!all) break;
                // Skips the whole match, so "aa" is found once in "aaa": pos goes from 0 to 2,
                // past last, which is 1.
                pos += oldPattern.size();
            } else {
                ++pos;
            }
        }
    }
    if (positions.empty()) return std::string(text);
    if (oldPattern.size() == newPattern.size()) {
        std::string result(text);
        for (size_t pos : positions) result.replace(pos, newPattern.size(), newPattern);
        return result;
    }
    std::string result;
    // Adding before subtracting keeps the unsigned value from wrapping. Replacing "." by "--" in
    // "a.b.c" gives 5 + 4 - 2 = 7.
    result.reserve(text.size() + positions.size() * newPattern.size() - positions.size() * oldPattern.size());
    size_t from = 0;
    for (size_t pos : positions) {
        result.append(text.substr(from, pos - from));
        result.append(newPattern);
        from = pos + oldPattern.size();
    }
    result.append(text.substr(from));
    return result;
}

bool IsHexNotDecimal(std::string_view text) {
    if (text.empty()) return false;
    bool letter = false;
    for (char c : text) {
        if (c >= 'A' && c <= 'F')
            letter = true;
        else if (c < '0' || c > '9')
            return false;
    }
    // "1F" gives true, "12" false.
    return letter;
}
