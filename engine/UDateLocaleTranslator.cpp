/*
 * Finds the system's AM/PM markers and month names in a text and turns them into English forms or
 * month numbers. The constructor copies the names from the format settings, and the other methods
 * only read those copies. Replacing works by plain substring search, one name after another on the
 * result so far, while MonthNumber compares a whole name instead.
 */
#include "engine/UDateLocaleTranslator.h"

#include "core/UStringUtil.h"

#include "core/ULocale.h"

const std::array<const char*, 12> kEnglishShortMonths = {"jan", "feb", "mar", "apr", "may", "jun",
                                                          "jul", "aug", "sep", "oct", "nov", "dec"};

namespace {

const std::array<const char*, 12> kEnglishLongMonths = {"january", "february", "march",     "april",
                                                         "may",     "june",     "july",      "august",
                                                         "september", "october", "november", "december"};

std::string ReplaceFirst(std::string_view text, std::string_view from, std::string_view to) {
    std::string s(text);
    // An empty name would be found at position 0 and put the replacement in front of the text.
    if (from.empty()) return s;
    size_t at = s.find(from);
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

} // namespace

TDateLocaleTranslator::TDateLocaleTranslator() {
    const TFormatSettings& fs = FormatSettings();
    FDesignators = {fs.AMDesignator, fs.PMDesignator};
    FLocalMonths = fs.ShortMonthNames;
    FLocalLongMonths = fs.LongMonthNames;
}

bool TDateLocaleTranslator::HasLocalAmPm(std::string_view text) const {
    for (const std::string& d : FDesignators)
        if (!d.empty() && text.find(d) != std::string_view::npos) return true;
    return false;
}

std::string TDateLocaleTranslator::ReplaceLocalAmPm(std::string_view text) const {
    std::string s = ReplaceFirst(text, FDesignators[0], "AM");
    return ReplaceFirst(s, FDesignators[1], "PM");
}

bool TDateLocaleTranslator::HasLocalMonthName(std::string_view text) const {
    for (const std::string& m : FLocalMonths)
        if (!m.empty() && text.find(m) != std::string_view::npos) return true;
    return false;
}

std::string TDateLocaleTranslator::ReplaceLocalMonthNames(std::string_view text) const {
    std::string s(text);
    // Index i must mean the same month in both arrays. A short name inside a longer word is
    // replaced too: with local "Mar", "March" becomes "march".
    for (size_t i = 0; i < 12; ++i) s = ReplaceFirst(s, FLocalMonths[i], kEnglishShortMonths[i]);
    return s;
}

std::string TDateLocaleTranslator::MonthNamesToNumbers(std::string_view text) const {
    std::string s = ReplaceLocalMonthNames(text);
    // Numbers get no leading zero: "15-Mar-2024" with English local names gives "15-3-2024".
    for (size_t i = 0; i < 12; ++i) s = ReplaceFirst(LowerCase(s), kEnglishShortMonths[i], std::to_string(i + 1));
    return s;
}

int TDateLocaleTranslator::MonthNumber(std::string_view name) const {
    const std::string n = LowerCase(name);
    // Without this, an empty text would equal an empty local name and count as that month.
    if (n.empty()) return 0;
    for (size_t i = 0; i < 12; ++i) {
        if (n == kEnglishShortMonths[i] || n == kEnglishLongMonths[i] || n == LowerCase(FLocalMonths[i]) ||
            n == LowerCase(FLocalLongMonths[i]))
            return static_cast<int>(i) + 1;
    }
    // Four-letter abbreviations such as "sept" and dotted ones such as "jan."
    std::string trimmed = n;
    while (!trimmed.empty() && trimmed.back() == '.') trimmed.pop_back();
    // Recurses once at most, as the trimmed name has no final dot left: "Jan." is looked up again
    // as "jan" and gives 1.
    if (trimmed != n) return MonthNumber(trimmed);
    // Three letters are the fewest that tell the English months apart ("ju" fits June and July);
    // "sept" begins "september" and gives 9.
    if (trimmed.size() >= 3)
        for (size_t i = 0; i < 12; ++i)
            if (std::string_view(kEnglishLongMonths[i]).substr(0, trimmed.size()) == trimmed) return static_cast<int>(i) + 1;
    return 0;
}
