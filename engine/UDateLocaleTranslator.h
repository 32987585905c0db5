// The system's AM/PM designators and month names, and their translation into
// the English forms and month numbers that date masks and the destination use.
// Searches and replacements are case-sensitive and touch the first occurrence.
#pragma once

#include <array>
#include <string>
#include <string_view>

class TDateLocaleTranslator {
public:
    // Takes the names from the format settings in force at this moment.
    TDateLocaleTranslator();

    bool HasLocalAmPm(std::string_view text) const;
    std::string ReplaceLocalAmPm(std::string_view text) const;
    bool HasLocalMonthName(std::string_view text) const;
    std::string ReplaceLocalMonthNames(std::string_view text) const;
    // Local names to English ones, then the first English short name of each
    // month (in the lower-cased text) to its number "1" to "12".
    std::string MonthNamesToNumbers(std::string_view text) const;
    // 1-12 for a month name, short or long, local or English, ignoring ASCII
    // case; 0 when the text names no month.
    int MonthNumber(std::string_view name) const;

    const std::array<std::string, 2>& Designators() const { return FDesignators; }
    const std::array<std::string, 12>& LocalMonthNames() const { return FLocalMonths; }

private:
    std::array<std::string, 2> FDesignators;
    std::array<std::string, 12> FLocalMonths;
    std::array<std::string, 12> FLocalLongMonths;
};

extern const std::array<const char*, 12> kEnglishShortMonths; // "jan" .. "dec"
