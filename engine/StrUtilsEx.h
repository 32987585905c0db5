// General string utilities shared by the number parser and the SQL text side.
#pragma once

#include <string>
#include <string_view>

// Flags of StringReplaceEx.
enum : unsigned { rfReplaceAll = 1, rfIgnoreCase = 2 };

// Replaces the first (or, with rfReplaceAll, every) occurrence of oldPattern by
// newPattern. Occurrences do not overlap; an empty oldPattern is never found.
// With rfIgnoreCase the comparison folds ASCII letters only, so byte positions
// in the text stay valid for UTF-8 input. The result is allocated once.
std::string StringReplaceEx(std::string_view text, std::string_view oldPattern, std::string_view newPattern,
                            unsigned flags);

// True when every character is 0-9 or A-F (upper case only) and at least one
// is a letter; the empty text gives false.
bool IsHexNotDecimal(std::string_view text);
