/*
 * Recognises and cleans up date and time texts by their characters alone, without turning them
 * into date values. The functions share no state, so a caller combines them as it needs: blanks
 * made plain first, then tests for the forms that can pass on as they stand, then the fraction
 * digits to keep. Some results are views into the caller's text or buffer and live no longer than
 * these.
 */
#include "db/UDateTextReader.h"

#include "core/UStringUtil.h"

#include <cstdio>

// The result points into `text` or into `buffer`, so both must outlive it and `buffer` must not be
// changed meanwhile.
std::string_view WithPlainBlanks(std::string_view text, std::string& buffer) {
    // Spares the copy for the usual text. The two bytes are only the first bytes of the UTF-8
    // blanks; another character that starts with one goes through the loop and comes out
    // unchanged.
    if (text.find_first_of("\r\n\xC2\xE2") == std::string_view::npos) return text;
    buffer.clear();
    buffer.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = text.substr(i);
        if (rest[0] == '\r' || rest[0] == '\n') {
            buffer += ' ';
        } else if (rest.substr(0, 2) == "\xC2\xA0") {
            buffer += ' ';
            // The loop's own step takes the other byte of the two; below, two of the three are
            // skipped for the same reason.
            i += 1;
        } else if (rest.substr(0, 3) == "\xE2\x80\xAF") {
            buffer += ' ';
            i += 2;
        } else {
            buffer += rest[0];
        }
    }
    return buffer;
}

// Tests the shape only, not whether a month or an hour is in range.
bool IsOwnDateForm(std::string_view t) {
    auto digits = [&](size_t from, size_t count) {
        if (t.size() < from + count) return false;
        for (size_t k = from; k < from + count; ++k)
            if (t[k] < '0' || t[k] > '9') return false;
        return true;
    };
    size_t p = 0;
    // A dash at index 4 marks a leading date; without it the whole text must be a time, read from
    // index 0.
    if (t.size() >= 10 && t[4] == '-') {
        if (!digits(0, 4) || !digits(5, 2) || t[7] != '-' || !digits(8, 2)) return false;
        if (t.size() == 10) return true;
        if (t[10] != ' ') return false;
        p = 11;
    }
    if (!digits(p, 2) || t.size() < p + 8 || t[p + 2] != ':' || !digits(p + 3, 2) || t[p + 5] != ':' ||
        !digits(p + 6, 2))
        return false;
    p += 8;
    if (p == t.size()) return true;
    // A point needs at least one digit after it: "13:14:15.5" passes, "13:14:15." does not.
    return t[p] == '.' && p + 1 < t.size() && digits(p + 1, t.size() - p - 1);
}

bool Db2TimestampAsOwnForm(std::string_view t, std::string& out) {
    // A 0 stands for any digit; every other character must match exactly.
    static constexpr std::string_view form = "0000-00-00-00.00.00";
    if (t.size() < form.size()) return false;
    for (size_t i = 0; i < form.size(); ++i)
        if (form[i] == '0' ? !(t[i] >= '0' && t[i] <= '9') : t[i] != form[i]) return false;
    const std::string_view fraction = t.substr(form.size());
    if (!fraction.empty()) {
        // 13 is the point and at most 12 digits.
        if (fraction[0] != '.' || fraction.size() < 2 || fraction.size() > 13) return false;
        for (char c : fraction.substr(1))
            if (c < '0' || c > '9') return false;
    }
    // `out` is written only once the whole text has matched. Just the dash and two points of the
    // time change; the point before the fraction stays.
    out.assign(t);
    out[10] = ' ';
    out[13] = ':';
    out[16] = ':';
    return true;
}

std::string_view LongFractionDigits(std::string_view t) {
    // In "1:14:15.1234 PM" the digits after the first colon end at another colon, so the search
    // goes on; those after the second end at a point, and "1234" is returned.
    for (size_t p = t.find(':'); p != std::string_view::npos; p = t.find(':', p + 1)) {
        size_t q = p + 1;
        while (q < t.size() && t[q] >= '0' && t[q] <= '9') ++q;
        if (q < t.size() && (t[q] == '.' || t[q] == ',')) {
            size_t r = q + 1;
            while (r < t.size() && t[r] >= '0' && t[r] <= '9') ++r;
            // Up to three digits fit in a millisecond value, so they are not reported.
            if (r - q - 1 > 3) return t.substr(q + 1, r - q - 1);
        }
    }
    return {};
}

std::string KeptFractionDigits(std::string_view fraction, int millisecond, int keeps) {
    std::string digits;
    if (!fraction.empty()) {
        digits.assign(fraction);
    } else if (millisecond != 0) {
        char ms[8];
        // Padded to three digits, since 50 milliseconds are the fraction "050", not "50".
        std::snprintf(ms, sizeof ms, "%03d", millisecond);
        digits = ms;
    }
    // Cuts, never rounds: "1239" with `keeps` 3 gives "123". Zeros go after the cut, so "1204"
    // kept to 3 gives "12".
    if (keeps >= 0 && digits.size() > static_cast<size_t>(keeps)) digits.resize(static_cast<size_t>(keeps));
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    return digits;
}

bool ShowsWholeYear(std::string_view text, int year) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04d", year);
    return text.find(digits) != std::string_view::npos;
}

// Any single character may separate the two numbers, and case does not matter: "DD.MM.YYYY"
// passes, "d/m/yyyy" does not.
bool IsDayFirstMask(std::string_view mask) {
    const std::string l = LowerCase(TrimSpaceView(mask));
    return l.size() >= 5 && l.compare(0, 2, "dd") == 0 && l.compare(3, 2, "mm") == 0;
}

// Only builds the exception; the caller has to throw it.
std::runtime_error TwoDigitYearError(std::string_view text, const std::string& where) {
    return std::runtime_error("'" + std::string(TrimSpaceView(text)) +
                              "' gives its year in two digits, which databases read in different centuries; " + where);
}
