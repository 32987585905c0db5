// The locale layer: separators, date/time patterns and names that every
// parser and formatter of the program takes from one place.
#pragma once

#include <array>
#include <string>

// Windows-style locale settings. Patterns use the Windows tokens
// (M, MM, d, dd, yyyy, h, hh, H, HH, mm, ss, tt).
struct TFormatSettings {
    std::string DecimalSeparator = ".";
    std::string ThousandSeparator = ",";
    std::string DateSeparator = "/";
    std::string TimeSeparator = ":";
    std::string ListSeparator = ",";
    std::string ShortDatePattern = "M/d/yyyy";
    std::string LongDatePattern = "dddd, MMMM d, yyyy";
    std::string ShortTimePattern = "h:mm tt";
    std::string LongTimePattern = "h:mm:ss tt";
    std::string AMDesignator = "AM";
    std::string PMDesignator = "PM";
    std::string CurrencySymbol = "$";
    std::array<std::string, 12> ShortMonthNames; // January first
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames; // Sunday first
    std::array<std::string, 7> LongDayNames;
    std::string LanguageName = "English (United States)";
    int PaperSize = 1; // 1 Letter, 5 Legal, 8 A3, 9 A4

    static TFormatSettings EnUS();
    static TFormatSettings DeDE();
    // Mapped from the process locale (LC_NUMERIC, LC_TIME); C/POSIX gives EnUS().
    static TFormatSettings FromProcessLocale();
};

// The settings in force for this process (initially FromProcessLocale()).
const TFormatSettings& FormatSettings();
// Replaces the settings in force; tests pin a profile with it.
void SetFormatSettings(const TFormatSettings& settings);

// A strftime date or time format ("%d.%m.%Y", "%r") as a Windows-style pattern
// ("dd.MM.yyyy", "hh:mm:ss tt"); empty when the format has parts patterns cannot express.
std::string StrftimeToWindowsPattern(const std::string& format);
