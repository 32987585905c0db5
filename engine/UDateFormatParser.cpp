#include "engine/UDateFormatParser.h"

#include "core/UStringUtil.h"

#include "core/ULocale.h"
#include "engine/UDateFormatDetector.h"
#include "engine/UDateLocaleTranslator.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace {

const char* const kIsoMask = "yyyy-mm-ddThh24:mi:ss.fffTZR";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ContainsInList(const std::vector<std::string>& list, std::string_view item) {
    for (const std::string& s : list)
        if (SameText(s, item)) return true;
    return false;
}

// Howard Hinnant's civil_from_days: proleptic Gregorian date of a day count from 1970-01-01.
void CivilFromDays(long long z, int& y, int& m, int& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// A serial as the cell text shows it: digits with at most one decimal
// separator, the one in force when the text was produced, and the exponent
// the General text gives a time of under a second ("1.15740740740741E-05").
// Anything else is no serial (a date text under a serial mask must fail, not
// become midnight). `unit`: the finest time the text's digits carry, in
// microseconds (see ExcelSerialToDateTime).
bool ReadSerial(std::string_view text, double& out, long long* unit = nullptr) {
    text = TrimView(text);
    const std::string& sepText = FormatSettings().DecimalSeparator;
    const char sep = sepText.size() == 1 ? sepText[0] : '.';
    std::string plain;
    bool sepSeen = false;
    size_t digits = 0, decimals = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            plain += c;
            ++digits;
            decimals += sepSeen;
        } else if (c == sep && !sepSeen) {
            sepSeen = true;
            plain += '.';
        } else {
            return false;
        }
    }
    if (digits == 0 || digits > 40) return false;
    if (i < text.size()) { // E, an optional sign, one to three digits
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        const size_t expDigits = text.size() - i;
        if (expDigits == 0 || expDigits > 3) return false;
        for (; i < text.size(); ++i) {
            if (!IsDigit(text[i])) return false;
            plain += text[i];
        }
    }
    auto [ptr, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), out);
    if (ec != std::errc() || ptr != plain.data() + plain.size()) return false;
    if (unit) {
        // The last digit's place in days (an exponent moves it), then the
        // power of ten of microseconds at or above it: 10 decimals of a day
        // are 8.64 microseconds apart, so such a text is read to 10. A
        // spreadsheet keeps 15 significant digits; a number format that
        // shows more pads them with zeros, which carry nothing.
        const size_t mantissa = std::min(plain.find('e'), plain.size());
        const size_t point = std::min(plain.find('.'), mantissa);
        const size_t first = plain.find_first_not_of("0.", 0);
        long long significantPlaces = 15; // decimals that 15 significant digits reach
        if (first != std::string::npos && first < point) significantPlaces = 15 - static_cast<long long>(point - first);
        else if (first != std::string::npos && first < mantissa) significantPlaces = static_cast<long long>(first - point) + 14;
        long long places = std::min(static_cast<long long>(decimals), significantPlaces);
        const size_t e = plain.find('e');
        if (e != std::string::npos) places -= std::stoll(plain.substr(e + 1));
        const double apart = 86400e6 * std::pow(10.0, -static_cast<double>(std::clamp(places, -10LL, 40LL)));
        *unit = 1;
        while (*unit < 1000000 && static_cast<double>(*unit) < apart * (1 - 1e-9)) *unit *= 10;
    }
    return true;
}

// Fixed-width digits (every value has at most that many digits here: years
// 0-9999, the other parts below 100).
// Days from 1970-01-01 to the civil date (proleptic Gregorian), negative before it.
long long DaysSince1970(int y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

void AppendDigits(std::string& out, int v, int width) {
    char buf[4];
    for (int i = width - 1; i >= 0; --i, v /= 10) buf[i] = static_cast<char>('0' + v % 10);
    out.append(buf, static_cast<size_t>(width));
}

int ToInt(std::string_view s, bool& ok) {
    int v = 0;
    s = TrimView(s);
    auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    ok = !s.empty() && ec == std::errc() && ptr == s.data() + s.size();
    return v;
}

} // namespace

void AppendDatePart(std::string& out, const TDateTimeValue& v) {
    AppendDigits(out, v.Year, 4);
    out += '-';
    AppendDigits(out, v.Month, 2);
    out += '-';
    AppendDigits(out, v.Day, 2);
}

void AppendTimePart(std::string& out, const TDateTimeValue& v) {
    AppendDigits(out, v.Hour, 2);
    out += ':';
    AppendDigits(out, v.Minute, 2);
    out += ':';
    AppendDigits(out, v.Second, 2);
}

bool EndOfDayAsNextMidnight(TDateTimeValue& v) {
    if (v.Hour != 24) return true;
    if (v.Year >= 9999 && v.Month == 12 && v.Day == 31) return false;
    v.Hour = 0;
    if (++v.Day > DaysInMonth(v.Year, v.Month)) {
        v.Day = 1;
        if (++v.Month > 12) {
            v.Month = 1;
            ++v.Year;
        }
    }
    return true;
}

std::string TDateTimeValue::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", Year, Month, Day, Hour, Minute, Second,
                  Millisecond);
    return buf;
}

namespace {

// The one rule by which the tool reads a spreadsheet serial, a date cell's
// number and a serial text alike (ExcelSerialToDateTime): the whole serial is
// rounded once, half to even, to a unit, before it is split into day and time,
// so that the day carries only what that rounding carries.
//  - A cell's number is read to the millisecond (kSerialNumberUnit), the
//    finest a spreadsheet's formats show: the instant its format shows. A
//    writer keeps 15, 16 or 17 significant digits of a serial (00:00:16 of
//    2024-03-04 is 45355.00018518518 from one, a hair below the second):
//    near today's serials only the millisecond is sure, and a cell
//    45000.99999999999 shown 2023-03-16 00:00:00 is that midnight.
//  - A serial text is read to what its own digits carry (ReadSerial: the
//    power of ten of microseconds its last significant digit reaches, at
//    most 15 significant digits): 0.7379166667 is 17:42:36, and
//    45351.0000115740740740 is 00:00:01.
// A serial that rounds to the next midnight is that midnight, a time of day
// alone too: 0.9999999999 is serial 1, as its sheet shows it (00:00:00 under
// hh:mm:ss, 24:00:00 under [h]:mm:ss), and lands as serial 1 does. Holding it
// at 23:59:59.999 instead would land a value the cell does not hold.
constexpr long long kSerialNumberUnit = 1000;

// A serial (0 or more) rounded once to the unit and split: its whole days
// and the microseconds into the last of them.
void SplitSerial(double serial, long long unit, long long& days, long long& us) {
    constexpr long long kMicrosPerDay = 86400000000LL;
    const double day = std::floor(serial);
    days = static_cast<long long>(day);
    // The fraction is exact (serial - day loses nothing); it is rounded once,
    // half to even, to the unit.
    if (unit < 1) unit = 1;
    us = static_cast<long long>(std::nearbyint((serial - day) * 86400.0 * 1e6 / static_cast<double>(unit))) * unit;
    if (us >= kMicrosPerDay) {
        days += 1;
        us -= kMicrosPerDay;
    }
}

} // namespace

TDateTimeValue ExcelSerialToDateTime(double serial, long long unit) {
    // 2958466 is 10000-01-01.
    if (!(serial >= 0) || serial >= 2958466.0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", serial);
        throw std::runtime_error(std::string("Spreadsheet serial ") + buf +
                                 " is outside the date range 0 to 2958465.99999");
    }
    long long days = 0, us = 0;
    SplitSerial(serial, unit, days, us);
    if (days == 60) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", serial);
        throw std::runtime_error(std::string("Spreadsheet serial ") + buf +
                                 " is 29 February 1900, a day the spreadsheet's 1900 calendar counts but that never "
                                 "was");
    }
    // The 1900 calendar counts a 29 February 1900 (serial 60), so the days
    // before it are one later than the days since 1899-12-30.
    if (serial > 0 && days < 60) days += 1;
    TDateTimeValue v;
    CivilFromDays(days - 25569, v.Year, v.Month, v.Day); // 1899-12-30 is day -25569 of the Unix count
    if (v.Year > 9999) throw std::runtime_error("Spreadsheet serial is beyond 9999-12-31");
    v.Hour = static_cast<int>(us / 3600000000LL);
    v.Minute = static_cast<int>(us / 60000000 % 60);
    v.Second = static_cast<int>(us / 1000000 % 60);
    v.Millisecond = static_cast<int>(us / 1000 % 1000);
    v.Microsecond = static_cast<int>(us % 1000);
    return v;
}

namespace {

// The cell's Shown: its Value with the time of day the format shows, on the
// next day where that reaches the next midnight (23:59:59.6 shown 00:00:00;
// a time of day alone has no day to move).
void SetShown(TCellDate& out, long long shownMs, bool date1904) {
    if (shownMs < 0) return;
    out.HasShown = true;
    out.Shown = out.Value;
    constexpr long long kMsPerDay = 86400000LL;
    const long long ms = shownMs % kMsPerDay;
    const TDateTimeValue& v = out.Value;
    const long long held = ((v.Hour * 60LL + v.Minute) * 60 + v.Second) * 1000 + v.Millisecond;
    // Both round the same number, the held instant to the millisecond: they
    // lie a day apart only across a midnight.
    TDateTimeValue& d = out.Shown;
    if (held - ms > kMsPerDay / 2 && out.HasDay && d.Year == 9999 && d.Month == 12 && d.Day == 31) {
        // The midnight after the last day a date can hold: no day to move to.
        out.ShownPastLastDay = true;
    } else if (held - ms > kMsPerDay / 2 && out.HasDay) {
        // The 1900 system shows 1900-02-29 after 1900-02-28: a day that never
        // was, refused by the writer as serial 60 is.
        const bool leap1900 = !date1904 && d.Year == 1900 && d.Month == 2 && d.Day == 28;
        if (++d.Day > DaysInMonth(d.Year, d.Month) && !leap1900) {
            d.Day = 1;
            if (++d.Month > 12) {
                d.Month = 1;
                ++d.Year;
            }
        }
    }
    out.Shown.Hour = static_cast<int>(ms / 3600000);
    out.Shown.Minute = static_cast<int>(ms / 60000 % 60);
    out.Shown.Second = static_cast<int>(ms / 1000 % 60);
    out.Shown.Millisecond = static_cast<int>(ms % 1000);
    out.Shown.Microsecond = 0;
}

} // namespace

bool CellDateFromNumber(double value, bool date1904, bool duration, TCellDate& out, bool showsDay, long long shownMs) {
    out = TCellDate();
    if (!std::isfinite(value)) return false;
    if (duration) {
        out.Kind = TCellDate::Duration;
        out.Days = value;
        if (shownMs >= 0) {
            out.HasShown = true;
            out.ShownDays = static_cast<double>(shownMs) / 86400000.0;
        }
        return true;
    }
    if (value < 0) return false;
    // The 1904 system counts from 1904-01-01, serial 1462 of the 1900 system.
    const double serial = date1904 ? value + 1462.0 : value;
    if (serial >= 2958466.0) return false;
    // The day as ExcelSerialToDateTime rounds it: 59.9999999999 is serial 60
    // too, and 0.9999999999 serial 1.
    long long days = 0, us = 0;
    SplitSerial(serial, kSerialNumberUnit, days, us);
    if (!date1904 && days == 60) {
        // The cell holds the day its sheet shows, 1900-02-29, which no
        // calendar has: the writer refuses it with its reason (IsNoSuchDay).
        out.Value = TDateTimeValue();
        out.Value.Month = 2;
        out.Value.Day = 29;
        out.Value.Hour = static_cast<int>(us / 3600000000LL);
        out.Value.Minute = static_cast<int>(us / 60000000 % 60);
        out.Value.Second = static_cast<int>(us / 1000000 % 60);
        out.Value.Millisecond = static_cast<int>(us / 1000 % 1000);
        out.HasDay = true;
        out.Kind = TCellDate::DateTime;
        // Its format may show the next day: 60.99999999 under yyyy-mm-dd
        // shows 1900-03-01, a day a DATE or TIME field takes.
        SetShown(out, shownMs, date1904);
        return true;
    }
    try {
        out.Value = ExcelSerialToDateTime(serial, kSerialNumberUnit);
    } catch (const std::exception&) {
        // Past 9999-12-31.
        out = TCellDate();
        return false;
    }
    // A serial of 1 or more names its day whatever format shows it (a date
    // and time shown as "13:14" still holds its date). Below 1 the format
    // decides: a date format over serial 0 shows 1904-01-01 in the 1904
    // system, but "1900-01-00" in the 1900 system, which is no day; a time
    // format shows a time of day alone, even where the number rounds to 1
    // (0.999999999 shown 00:00:00), which is no day either.
    out.HasDay = (days - (date1904 ? 1462 : 0) >= 1 && (value >= 1 || showsDay)) || (showsDay && date1904);
    out.Kind = TCellDate::DateTime;
    SetShown(out, shownMs, date1904);
    // Its format rounds it past 9999-12-31 (23:59:59.991 under yyyy-mm-dd
    // hh:mm:ss), where the sheet shows the number: the cell keeps its date,
    // so that the writer refuses it for that reason, not for its number.
    out.ShownAsNumber = out.ShownPastLastDay && showsDay;
    return true;
}

// ---- masks read part by part ----

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlnum(char c) { return IsDigit(c) || IsAsciiLetter(c); }

// Which of a date's and a time's parts a mask reads.
struct TPartsRead {
    bool Year = false, Month = false, Day = false, Time = false;
};

TPartsRead PartsRead(const std::vector<TDateMaskPart>& parts) {
    using K = TDateMaskPart;
    TPartsRead r;
    for (const TDateMaskPart& part : parts) {
        r.Year = r.Year || part.Kind == K::Year4 || part.Kind == K::Year2;
        r.Month = r.Month || part.Kind == K::Month || part.Kind == K::MonthName;
        r.Day = r.Day || part.Kind == K::Day;
        r.Time = r.Time || part.Kind == K::Hour24 || part.Kind == K::Hour12;
    }
    return r;
}

const char* const kMaskPartList = "yyyy, yy, mm, mon, dd, dy, hh24, hh, mi, ss, f to fffffffff (or FF1 to FF9), AM, "
                                  "TZR, GMT and UTC";

} // namespace

std::vector<TDateMaskPart> SplitDateMask(std::string_view mask) {
    using K = TDateMaskPart;
    std::vector<TDateMaskPart> parts;
    const std::string l = LowerCase(mask);
    auto at = [&](size_t i, std::string_view token) { return std::string_view(l).substr(i, token.size()) == token; };
    size_t i = 0;
    auto part = [&](K::TKind kind, size_t length, int digits = 0) {
        parts.push_back({kind, digits, std::string(mask.substr(i, length))});
        i += length;
    };
    while (i < l.size()) {
        const char c = l[i];
        if (c == 'f') {
            size_t n = 0;
            while (i + n < l.size() && l[i + n] == 'f') ++n;
            // The database's FF1 ... FF9: as many digits as the number says.
            if (n == 2 && i + 2 < l.size() && l[i + 2] >= '1' && l[i + 2] <= '9') {
                part(K::Fraction, 3, l[i + 2] - '0');
                continue;
            }
            if (n <= 9) {
                part(K::Fraction, n, static_cast<int>(n));
                continue;
            }
        } else if (at(i, "yyyy")) { part(K::Year4, 4); continue; }
        else if (at(i, "hh24")) { part(K::Hour24, 4); continue; }
        else if (at(i, "mon")) { part(K::MonthName, 3); continue; }
        else if (at(i, "tzr")) { part(K::Zone, 3); continue; }
        else if (at(i, "gmt") || at(i, "utc")) { part(K::ZoneName, 3); continue; }
        else if (at(i, "yy")) { part(K::Year2, 2); continue; }
        else if (at(i, "mm")) { part(K::Month, 2); continue; }
        else if (at(i, "dd")) { part(K::Day, 2); continue; }
        else if (at(i, "dy")) { part(K::WeekDay, 2); continue; }
        else if (at(i, "hh")) { part(K::Hour12, 2); continue; }
        else if (at(i, "mi")) { part(K::Minute, 2); continue; }
        else if (at(i, "ss")) { part(K::Second, 2); continue; }
        else if (at(i, "am") || at(i, "pm")) { part(K::AmPm, 2); continue; }
        else if (!IsAsciiAlnum(c) || c == 't' || c == 'z') {
            if (parts.empty() || parts.back().Kind != K::Separators) parts.push_back({K::Separators, 0, {}});
            parts.back().Text += mask[i++];
            continue;
        }
        // No part: name the whole word it stands in.
        size_t from = i, to = i;
        while (from > 0 && IsAsciiAlnum(l[from - 1])) --from;
        while (to < l.size() && IsAsciiAlnum(l[to])) ++to;
        throw std::runtime_error("The date format \"" + std::string(mask) + "\" has the part \"" +
                                 std::string(mask.substr(from, to - from)) +
                                 "\", which is no date format part; a date format is made of " + kMaskPartList +
                                 ", with separators between them");
    }
    return parts;
}

TSerialMask SerialMaskOf(std::string_view mask) {
    // Asked for every value of a masked column: no allocation.
    const std::string_view m = TrimView(mask);
    if (m.size() < 10 || (m[0] != 'e' && m[0] != 'E')) return TSerialMask::None;
    if (SameText(m, "excel date")) return TSerialMask::Date;
    if (SameText(m, "excel time")) return TSerialMask::Time;
    if (SameText(m, "excel datetime")) return TSerialMask::DateTime;
    return TSerialMask::None;
}

bool IsPartDateMask(std::string_view mask) {
    const std::string l = LowerCase(TrimView(mask));
    if (l.empty() || l == "auto detect" || l == TDateFormatParser::kDetectPerRecord) return false;
    if (IsSerialMask(l)) return false;
    return l.find("isodate") == std::string::npos && mask.find("ParamName") == std::string_view::npos;
}

bool MaskPartsShowDate(const std::vector<TDateMaskPart>& parts) {
    using K = TDateMaskPart;
    return std::any_of(parts.begin(), parts.end(), [](const TDateMaskPart& p) {
        return p.Kind == K::Year4 || p.Kind == K::Year2 || p.Kind == K::Month || p.Kind == K::MonthName ||
               p.Kind == K::Day;
    });
}

bool MaskPartsShowTime(const std::vector<TDateMaskPart>& parts) {
    using K = TDateMaskPart;
    return std::any_of(parts.begin(), parts.end(), [](const TDateMaskPart& p) {
        return p.Kind == K::Hour24 || p.Kind == K::Hour12 || p.Kind == K::Minute || p.Kind == K::Second ||
               p.Kind == K::Fraction;
    });
}

const std::vector<TDateMaskPart>& TDateFormatParser::MaskParts(const std::string& mask) {
    auto it = FMaskParts.find(mask);
    if (it == FMaskParts.end()) it = FMaskParts.emplace(mask, SplitDateMask(mask)).first;
    return it->second;
}

bool TDateFormatParser::ReadWithMask(std::string_view text, const std::string& mask, TDateMaskReading& out,
                                     std::string& why) {
    EnsureInit();
    using K = TDateMaskPart;
    const std::vector<TDateMaskPart>& parts = MaskParts(mask);
    out = TDateMaskReading();
    TDateTimeValue& v = out.Value;
    size_t p = 0, n = text.size();
    while (p < n && static_cast<unsigned char>(text[p]) <= ' ') ++p;
    while (n > p && static_cast<unsigned char>(text[n - 1]) <= ' ') --n;
    
    int pm = -1;
    auto fail = [&](const std::string& reason) {
        why = reason;
        return false;
    };
    auto digitRun = [&]() {
        size_t k = p;
        while (k < n && IsDigit(text[k])) ++k;
        return k - p;
    };
    auto number = [&](size_t length) {
        int x = 0;
        for (size_t k = 0; k < length; ++k) x = x * 10 + (text[p + k] - '0');
        p += length;
        return x;
    };
    auto letterRun = [&]() {
        size_t k = p;
        while (k < n && (IsAsciiLetter(text[k]) || static_cast<unsigned char>(text[k]) >= 0x80)) ++k;
        return k - p;
    };
    auto missing = [&](const TDateMaskPart& part) {
        return fail(p >= n ? "it ends where the format has its " + part.Text
                           : "\"" + std::string(text.substr(p, 1)) + "\" stands where the format has its " + part.Text);
    };
    for (size_t k = 0; k < parts.size(); ++k) {
        const TDateMaskPart& part = parts[k];
        const K::TKind next = k + 1 < parts.size() ? parts[k + 1].Kind : K::Separators;
        switch (part.Kind) {
        case K::Separators: {
            if (std::all_of(part.Text.begin(), part.Text.end(), [](char c) { return c == 'Z' || c == 'z'; })) {
                if (p < n && (text[p] == 'Z' || text[p] == 'z')) ++p; // an ISO text's final Z
                break;
            }
            const bool letterNext = next == K::MonthName || next == K::WeekDay || next == K::AmPm || next == K::Zone;
            const size_t from = p;
            // Any run of separators stands for the mask's, as the database
            // reads them; a "T" between the date and the time is one too.
            while (p < n) {
                const char c = text[p];
                const bool sep = static_cast<unsigned char>(c) >= 0x80
                                     ? !letterNext
                                     : !IsAsciiAlnum(c) || ((c == 'T' || c == 't') && p > 0 && IsDigit(text[p - 1]) &&
                                                            p + 1 < n && IsDigit(text[p + 1]));
                if (!sep) break;
                ++p;
            }
            // The sign of an offset belongs to the zone.
            if (next == K::Zone && p > from && (text[p - 1] == '+' || text[p - 1] == '-')) --p;
            if (p == from)
                return fail(p >= n ? "it ends where the format goes on after \"" + part.Text + "\""
                                   : "\"" + std::string(text.substr(p, 1)) + "\" stands where the format has \"" +
                                         part.Text + "\"");
            break;
        }
        case K::Year4:
        case K::Year2: {
            const size_t want = part.Kind == K::Year4 ? 4 : 2;
            const size_t run = digitRun();
            if (run == 0) return missing(part);
            if (run < want)
                return fail("the year \"" + std::string(text.substr(p, run)) + "\" has " + std::to_string(run) +
                            (run == 1 ? " digit" : " digits") + ", the format's " + part.Text + " takes " +
                            std::to_string(want));
            if (want == 2) out.Year2At = p;
            v.Year = number(want);
            if (want == 2) v.Year += 2000;
            if (v.Year == 0) return fail("the year 0000 is no year");
            break;
        }
        case K::Month:
        case K::Day:
        case K::Hour24:
        case K::Hour12:
        case K::Minute:
        case K::Second: {
            const size_t run = digitRun();
            if (run == 0) return missing(part);
            const std::string shown(text.substr(p, std::min<size_t>(run, 2)));
            const int x = number(std::min<size_t>(run, 2));
            const char* what = "";
            int low = 0, high = 59;
            switch (part.Kind) {
            case K::Month: what = "month", low = 1, high = 12, v.Month = x; break;
            case K::Day: what = "day", low = 1, high = 31, v.Day = x; break;
            case K::Hour24: what = "hour", high = 24, v.Hour = x; break;
            case K::Hour12: what = "hour", low = 1, high = 12, v.Hour = x; break;
            case K::Minute: what = "minute", v.Minute = x; break;
            default: what = "second", v.Second = x; break;
            }
            if (x < low || x > high)
                return fail(std::string("the ") + what + " " + shown + " is out of the range " + std::to_string(low) +
                            "-" + std::to_string(high) + " of the format's " + part.Text);
            break;
        }
        case K::Fraction: {
            const size_t run = digitRun();
            if (run == 0) return missing(part);
            if (run > static_cast<size_t>(part.Digits))
                return fail("the fraction \"" + std::string(text.substr(p, run)) + "\" has " + std::to_string(run) +
                            " digits, the format's " + part.Text + " takes at most " + std::to_string(part.Digits));
            std::string ms(text.substr(p, std::min<size_t>(run, 3)));
            ms.resize(3, '0');
            p += run;
            v.Millisecond = (ms[0] - '0') * 100 + (ms[1] - '0') * 10 + (ms[2] - '0');
            out.HasFraction = true;
            break;
        }
        case K::MonthName:
        case K::WeekDay: {
            const size_t run = letterRun();
            const std::string name(text.substr(p, run));
            if (part.Kind == K::WeekDay) {
                if (run < 2) return missing(part);
                p += run;
                break;
            }
            const int month = FTranslator->MonthNumber(name);
            if (month == 0) return run == 0 ? missing(part) : fail("\"" + name + "\" is no month name");
            out.MonthNameAt = p;
            out.MonthNameLength = run;
            v.Month = month;
            p += run;
            break;
        }
        case K::AmPm: {
            const size_t from = p;
            while (p < n && !IsDigit(text[p]) && static_cast<unsigned char>(text[p]) > ' ') ++p;
            const std::string d = UpperCase(text.substr(from, p - from));
            const auto& local = FTranslator->Designators();
            if (d == "PM" || d == "P.M." || (!local[1].empty() && d == UpperCase(local[1]))) pm = 1;
            else if (d == "AM" || d == "A.M." || (!local[0].empty() && d == UpperCase(local[0]))) pm = 0;
            else if (d.empty()) return missing(part);
            else return fail("\"" + std::string(text.substr(from, p - from)) + "\" is no AM/PM designator");
            break;
        }
        case K::Zone: {
            // A zone name, an offset, or both ("GMT+01:00"); dropped, not applied.
            const size_t from = p;
            p += letterRun();
            const bool named = p > from;
            const bool sign = p < n && (text[p] == '+' || text[p] == '-');
            if (sign) ++p;
            const size_t hours = std::min<size_t>(digitRun(), 2);
            if (hours == 0 && (sign || !named)) {
                p = from;
                return missing(part);
            }
            p += hours;
            if (hours > 0) {
                if (p < n && text[p] == ':' && p + 1 < n && IsDigit(text[p + 1])) ++p;
                p += std::min<size_t>(digitRun(), 2);
            }
            out.Zones.emplace_back(from, p - from);
            break;
        }
        case K::ZoneName:
            if (!SameText(text.substr(p, 3), part.Text)) return missing(part);
            out.Zones.emplace_back(p, 3);
            p += 3;
            break;
        }
    }
    if (p < n) return fail("\"" + std::string(text.substr(p, n - p)) + "\" is left over after what the format reads");
    if (v.Hour == 24 && (v.Minute || v.Second || v.Millisecond)) return fail("the time is past 24:00:00");
    // A day the month has (29 February where the mask reads no year).
    const TPartsRead read = PartsRead(parts);
    if (read.Month && read.Day && v.Month >= 1 && v.Month <= 12 &&
        v.Day > DaysInMonth(read.Year ? v.Year : 2000, v.Month))
        return fail(TFormatSettings::EnUS().LongMonthNames[static_cast<size_t>(v.Month - 1)] +
                    (read.Year ? " " + std::to_string(v.Year) : std::string()) + " has no day " +
                    std::to_string(v.Day));
    if (pm >= 0) {
        if (v.Hour < 1 || v.Hour > 12) return fail("the hour " + std::to_string(v.Hour) + " stands with AM or PM");
        if (pm == 1 && v.Hour < 12) v.Hour += 12;
        if (pm == 0 && v.Hour == 12) v.Hour = 0;
    }
    return true;
}

namespace {

// yyyy-mm-dd, hh:mm:ss or both, the time with an optional fraction: the
// forms the tool writes itself (a cell's own date), read without the
// detection table. False for any other shape or a part out of range.
bool ReadIsoShape(std::string_view t, TDateTimeValue& v, bool& date, bool& time) {
    // Every date text of an SQL file is checked here: the parts stand at
    // fixed places, read without a scan.
    const char* s = t.data();
    const size_t n = t.size();
    const auto two = [s](size_t at) {
        const unsigned hi = static_cast<unsigned>(s[at] - '0'), lo = static_cast<unsigned>(s[at + 1] - '0');
        return hi < 10 && lo < 10 ? static_cast<int>(hi * 10 + lo) : -1;
    };
    date = time = false;
    size_t p = 0;
    if (n >= 10 && s[4] == '-') {
        const int century = two(0), year = two(2), month = two(5), day = two(8);
        if (century < 0 || year < 0 || s[7] != '-' || month < 0 || day < 0) return false;
        v.Year = century * 100 + year;
        v.Month = month;
        v.Day = day;
        if (v.Year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(v.Year, month)) return false;
        date = true;
        if (n == 10) return true;
        if (s[10] != ' ') return false;
        p = 11;
    }
    if (n < p + 8 || s[p + 2] != ':' || s[p + 5] != ':') return false;
    const int hour = two(p), minute = two(p + 3), second = two(p + 6);
    if (hour < 0 || minute < 0 || second < 0 || hour > 23 || minute > 59 || second > 59) return false;
    v.Hour = hour;
    v.Minute = minute;
    v.Second = second;
    time = true;
    p += 8;
    if (p < n && s[p] == '.') {
        ++p;
        size_t digits = 0;
        int ms = 0;
        for (; p < n && IsDigit(s[p]); ++p, ++digits)
            if (digits < 3) ms = ms * 10 + (s[p] - '0');
        if (digits == 0) return false;
        for (size_t k = digits; k < 3; ++k) ms *= 10;
        v.Millisecond = ms;
    }
    return p == n;
}

// Whether a colon stands between two digits, as between a time's hour and
// its minutes.
bool HasDigitColonDigit(std::string_view t) {
    for (size_t i = 1; i + 1 < t.size(); ++i)
        if (t[i] == ':' && IsDigit(t[i - 1]) && IsDigit(t[i + 1])) return true;
    return false;
}

} // namespace

const std::vector<TDateTextForm>& DateTextForms() {
    // Any run of separators stands for a form's (2024/03/04 reads as
    // yyyy-mm-dd, 04-Mar-2024 as dd mon yyyy), but the separator of the nn
    // forms decides their order.
    static const std::vector<TDateTextForm> forms = {
        {"yyyy-mm-dd", "2024-03-04"},
        {"yyyy/mm/dd", "2024/03/04"},
        {"yyyy.mm.dd", "2024.03.04"},
        {"yyyymmdd", "20240304"},
        {"mm/dd/yyyy", "03/04/2024", '/'},
        {"mm-dd-yyyy", "03-04-2024", '-'},
        {"dd.mm.yyyy", "04.03.2024", '.'},
        {"dd.mm.yyyy.", "04.03.2024.", '.'},
        {"dd mon yyyy", "4 Mar 2024"},
        {"dd-mon-yyyy", "04-Mar-2024"},
        {"dd/mon/yyyy", "4/MAR/2024"},
        {"mon dd yyyy", "Mar 4 2024"},
        {"mon dd, yyyy", "March 4, 2024"},
        {"dy, dd mon yyyy", "Mon, 4 Mar 2024"},
        {"dy mon dd yyyy", "Mon Mar 4 2024"},
        // Two-digit years: read, so that the reason names them, and refused.
        {"mm/dd/yy", "03/04/24", '/', true},
        {"mm-dd-yy", "03-04-24", '-', true},
        {"dd.mm.yy", "04.03.24", '.', true},
        {"yy-mm-dd", "24-03-04", 0, true},
        {"dd mon yy", "4 Mar 24", 0, true},
        {"mon dd, yy", "Mar 4, 24", 0, true},
    };
    return forms;
}

const std::vector<TDateTextForm>& TimeTextForms() {
    // A fraction of up to nine digits; the column keeps what its type keeps.
    static const std::vector<TDateTextForm> forms = {
        {"hh24:mi", "13:14"},
        {"hh24:mi:ss", "13:14:15"},
        {"hh24:mi:ss.fffffffff", "13:14:15.123456"},
        {"hh24:mi:ss:fff", "13:14:15:123"},
        {"hh:mi AM", "1:14 PM"},
        {"hh:miAM", "1:14PM"},
        {"hh:mi:ss AM", "1:14:15 PM"},
        {"hh:mi:ssAM", "1:14:15PM"},
        {"hh:mi:ss.fffffffff AM", "1:14:15.5 PM"},
        {"hh:mi:ss.fffffffffAM", "1:14:15.5PM"},
        {"hh:mi:ss:fffAM", "1:14:15:123PM"},
    };
    return forms;
}

const std::vector<const char*>& ZoneTextExamples() {
    static const std::vector<const char*> zones = {"Z", "+02:00", "+0200", "-05", " -05:00", " UTC", " GMT+01:00"};
    return zones;
}

namespace {

// Where the time of a text starts: an hour of one or two digits and a colon
// before a digit, at the text's start, after a blank or after a "T" that
// follows a digit; npos where the text has no time.
size_t TimeStart(std::string_view t) {
    for (size_t i = 0; i < t.size(); ++i) {
        if (!IsDigit(t[i])) continue;
        const bool starts = i == 0 || t[i - 1] == ' ' ||
                            ((t[i - 1] == 'T' || t[i - 1] == 't') && i >= 2 && IsDigit(t[i - 2]));
        size_t k = i;
        while (k < t.size() && IsDigit(t[k])) ++k;
        if (starts && k - i <= 2 && k + 1 < t.size() && t[k] == ':' && IsDigit(t[k + 1])) return i;
        i = k;
    }
    return std::string_view::npos;
}

// The time without the zone written after it (Z, UTC, GMT, an offset, or a
// name with an offset), which the forms drop.
std::string_view WithoutZone(std::string_view t) {
    auto trim = [](std::string_view s) {
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    };
    auto endsTime = [](std::string_view s) {
        return !s.empty() && (IsDigit(s.back()) || s.back() == 'M' || s.back() == 'm');
    };
    // An offset: a sign, one or two digits, and two more after a colon or not.
    const size_t sign = t.find_last_of("+-");
    if (sign != std::string_view::npos) {
        const std::string_view offset = t.substr(sign + 1);
        size_t k = 0;
        while (k < offset.size() && IsDigit(offset[k])) ++k;
        bool ok = k >= 1 && k <= 4 && k != 3;
        if (ok && k <= 2 && k < offset.size()) {
            ok = offset[k] == ':' && offset.size() == k + 3 && IsDigit(offset[k + 1]) && IsDigit(offset[k + 2]);
        } else if (ok) {
            ok = k == offset.size();
        }
        if (ok) {
            std::string_view before = trim(t.substr(0, sign));
            if (before.size() >= 3 && (SameText(before.substr(before.size() - 3), "UTC") ||
                                       SameText(before.substr(before.size() - 3), "GMT")))
                before = trim(before.substr(0, before.size() - 3));
            if (endsTime(before)) return before;
        }
    }
    if (t.size() > 3 && (SameText(t.substr(t.size() - 3), "UTC") || SameText(t.substr(t.size() - 3), "GMT"))) {
        const std::string_view before = trim(t.substr(0, t.size() - 3));
        if (endsTime(before)) return before;
    }
    if (t.size() > 1 && (t.back() == 'Z' || t.back() == 'z') && IsDigit(t[t.size() - 2])) return t.substr(0, t.size() - 1);
    return t;
}

// The time of a text written with colons between its hour, minutes and
// seconds (13:14, 9:5:7.25), as a database reads it: 13:14.15 or 13-14 is no
// time.
bool ColonTime(std::string_view t) {
    size_t p = 0;
    auto digits = [&] {
        const size_t from = p;
        while (p < t.size() && p - from < 2 && IsDigit(t[p])) ++p;
        return p > from && !(p < t.size() && IsDigit(t[p]));
    };
    if (!digits() || p >= t.size() || t[p] != ':') return false;
    ++p;
    if (!digits()) return false;
    if (p < t.size() && t[p] == ':') {
        ++p;
        if (!digits()) return false;
        if (p < t.size() && (t[p] == '.' || t[p] == ',' || t[p] == ':')) return true;
    }
    while (p < t.size() && t[p] == ' ') ++p;
    return p == t.size() || IsAsciiLetter(t[p]);
}

// A reason of the mask reader for a text the form reads whole and whose
// value it refuses (a day the month lacks, a time past 24:00:00), rather than
// a text of another shape (the reader gives those reasons once it has read
// every part).
bool RefusesAPart(const std::string& reason) {
    return reason.find(" has no day ") != std::string::npos || reason.find("past 24:00:00") != std::string::npos;
}

} // namespace

bool TDateFormatParser::ReadTextForms(std::string_view text, bool dayFirst, TDateTimeValue& out, bool& date,
                                      bool& time, std::string& why, bool& formFound) {
    EnsureInit();
    const std::string_view t = TrimView(text);
    out = TDateTimeValue();
    date = time = formFound = false;
    const size_t at = TimeStart(t);
    std::string_view datePart = at == std::string_view::npos ? t : t.substr(0, at);
    std::string_view timePart = at == std::string_view::npos ? std::string_view() : t.substr(at);
    while (!datePart.empty() && datePart.back() == ' ') datePart.remove_suffix(1);
    if (at != std::string_view::npos && !datePart.empty() && (datePart.back() == 'T' || datePart.back() == 't') &&
        t[at - 1] != ' ')
        datePart.remove_suffix(1);
    if (datePart.empty() && timePart.empty()) return false;
    TDateMaskReading reading;
    std::string reason;
    if (!datePart.empty()) {
        // The separator after the first number, which orders the nn forms.
        size_t k = 0;
        while (k < datePart.size() && IsDigit(datePart[k])) ++k;
        const char separator = k > 0 && k <= 2 && k < datePart.size() ? datePart[k] : 0;
        bool read = false;
        for (const TDateTextForm& form : DateTextForms()) {
            std::string mask = form.Mask;
            if (form.Separator != 0) {
                if (separator != form.Separator) continue;
                const bool ordered = form.Separator != '.'; // "." is always day first
                if (ordered && dayFirst) mask = SwappedOrderMask(mask);
                if (!ReadWithMask(datePart, mask, reading, reason)) {
                    std::string unused;
                    if (!formFound && ordered && ReadWithMask(datePart, SwappedOrderMask(mask), reading, unused)) {
                        formFound = true;
                        why = dayFirst ? std::string("it shows the month first, where the field's texts show the day first")
                                       : "it shows the day first, where a database reads nn" + std::string(1, separator) +
                                             "nn" + std::string(1, separator) + "yyyy month first (" +
                                             std::string(datePart.substr(0, k)) + " is no month)";
                    } else if (!formFound && RefusesAPart(reason)) {
                        formFound = true;
                        why = reason;
                    }
                    continue;
                }
            } else if (!ReadWithMask(datePart, mask, reading, reason)) {
                // A form that reads the text's shape and refuses a part of it
                // (a day the month lacks) gives the reason.
                if (!formFound && RefusesAPart(reason)) {
                    formFound = true;
                    why = reason;
                }
                continue;
            }
            read = true;
            break;
        }
        if (!read) {
            if (!formFound) why = "it is in no date or time form a database reads";
            return false;
        }
        out.Year = reading.Value.Year;
        out.Month = reading.Value.Month;
        out.Day = reading.Value.Day;
        date = true;
    }
    if (!timePart.empty()) {
        std::string_view own = WithoutZone(timePart);
        // The forms read nine digits of a second; a text may write up to
        // twelve (DB2's TIMESTAMP(12)), which the caller takes from the text
        // itself and cuts to what the column keeps: the rest is read cut.
        std::string cut;
        const size_t second = own.find(':', own.find(':') + 1);
        if (second != std::string_view::npos) {
            size_t p = second + 1;
            while (p < own.size() && IsDigit(own[p])) ++p;
            if (p < own.size() && (own[p] == '.' || own[p] == ',')) {
                size_t q = p + 1;
                while (q < own.size() && IsDigit(own[q])) ++q;
                if (q - p - 1 > 9) {
                    cut.assign(own.substr(0, p + 10));
                    cut.append(own.substr(q));
                    own = cut;
                }
            }
        }
        if (!ColonTime(own)) {
            why = HasDigitColonDigit(own) ? "it is in no date or time form a database reads"
                                          : "its time is not written with colons, which a database reads as no time";
            return false;
        }
        bool read = false;
        for (const TDateTextForm& form : TimeTextForms()) {
            if (!ReadWithMask(own, form.Mask, reading, reason)) continue;
            read = true;
            break;
        }
        if (!read) {
            // The reason of the form that reads as far as the text goes.
            for (const TDateTextForm& form : TimeTextForms())
                if (!ReadWithMask(own, form.Mask, reading, reason) && RefusesAPart(reason)) {
                    formFound = true;
                    why = reason;
                    return false;
                }
            why = "it is in no date or time form a database reads";
            return false;
        }
        out.Hour = reading.Value.Hour;
        out.Minute = reading.Value.Minute;
        out.Second = reading.Value.Second;
        out.Millisecond = reading.Value.Millisecond;
        time = true;
    }
    formFound = true;
    return true;
}

std::string TDateFormatParser::SwappedOrderMask(const std::string& mask) {
    const std::string l = LowerCase(mask);
    if (l.size() < 5 || IsAsciiAlnum(l[2])) return {};
    const bool dayFirst = l.compare(0, 2, "dd") == 0 && l.compare(3, 2, "mm") == 0;
    const bool monthFirst = l.compare(0, 2, "mm") == 0 && l.compare(3, 2, "dd") == 0;
    if (!dayFirst && !monthFirst) return {};
    std::string out = mask;
    std::swap_ranges(out.begin(), out.begin() + 2, out.begin() + 3);
    return out;
}

bool TDateFormatParser::ReadPlainDateText(std::string_view text, TFieldType type, TDateTimeValue& out,
                                          std::string& why, bool dayFirst, bool* hasDate) {
    const std::string_view t = TrimView(text);
    const bool timeField = type == ftTime;
    out = TDateTimeValue();
    bool date = false, time = false;
    if (!ReadIsoShape(t, out, date, time)) {
        EnsureInit();
        out = TDateTimeValue();
        const std::string form = Detect(t);
        // A serial (45000, 0.25), or any other number (2958466, -5).
        const size_t digitsFrom = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
        const bool number = t.size() > digitsFrom && IsDigit(t[digitsFrom]) &&
                            t.find_first_not_of("0123456789.", digitsFrom) == std::string_view::npos &&
                            std::count(t.begin(), t.end(), '.') <= 1;
        if (IsSerialMask(form) || (number && TDateFormatDetector::FindRow(form) < 0)) {
            why = "it is a number, which a database reads as no date or time (a spreadsheet serial is read under the "
                  "date format Excel Date, Excel Time or Excel DateTime)";
            return false;
        }
        // The detection table's form first; where none reads the text, the
        // date forms with the time forms (DateTextForms, TimeTextForms).
        std::string mask;
        TDateMaskReading reading;
        bool tableForm = false;
        if (TDateFormatDetector::FindRow(form) >= 0 && IsPartDateMask(form)) {
            tableForm = true;
            mask = form;
            // A database reads nn/nn/yyyy and nn-nn-yyyy month first: the
            // table's day-first rows come before its month-first ones
            // (05-01-2024 is dd-mm-yyyy there). nn.nn.yyyy is the European
            // form, day first, as DB2 reads it (04.03.2024 is 4 March). A
            // column whose texts proved the day first reads them day first.
            const std::string l = LowerCase(form);
            const bool dotted = form.size() > 2 && form[2] == '.';
            if (dayFirst && l.compare(0, 2, "mm") == 0) {
                const std::string swapped = SwappedOrderMask(form);
                if (!swapped.empty()) {
                    std::string unused;
                    if (!ReadWithMask(t, swapped, reading, unused)) {
                        why = "it shows the month first, where the field's texts show the day first";
                        mask.clear();
                    } else {
                        mask = swapped;
                    }
                }
            } else if (!dayFirst && !dotted && l.compare(0, 2, "dd") == 0) {
                const std::string monthFirst = SwappedOrderMask(form);
                if (!monthFirst.empty()) {
                    std::string unused;
                    if (!ReadWithMask(t, monthFirst, reading, unused)) {
                        size_t k = 0;
                        while (k < t.size() && IsDigit(t[k])) ++k;
                        why = "it shows the day first, where a database reads nn" + std::string(1, form[2]) + "nn" +
                              std::string(1, form[2]) + "yyyy month first (" + std::string(t.substr(0, k)) +
                              " is no month)";
                        mask.clear();
                    } else {
                        mask = monthFirst;
                    }
                }
            }
            if (!mask.empty() && !ReadWithMask(t, mask, reading, why)) mask.clear();
            // The mask reader takes any separator for a mask's colon, but a
            // database reads 03/04/2024 13.14 as no date and time: only its
            // own timestamp form (2024-03-04-13.14.15) writes a time with dots.
            if (!mask.empty() && !HasDigitColonDigit(t)) {
                const std::string lower = LowerCase(mask);
                const bool separated = lower.find("hh24:") != std::string::npos || lower.find("hh:") != std::string::npos ||
                                       lower.find("hh24.") != std::string::npos || lower.find("hh.") != std::string::npos;
                if (separated && lower.rfind("yyyy-mm-dd-", 0) != 0) {
                    why = "its time is not written with colons, which a database reads as no time";
                    return false;
                }
            }
        }
        if (!mask.empty()) {
            out = reading.Value;
            const TPartsRead read = PartsRead(MaskParts(mask));
            time = read.Time;
            date = read.Year && read.Month && read.Day;
            if (!date && (read.Year || read.Month || read.Day) && !timeField) {
                why = "it holds no whole date (a year, a month and a day)";
                return false;
            }
        } else {
            std::string formsWhy;
            bool formFound = false;
            if (!ReadTextForms(t, dayFirst, out, date, time, formsWhy, formFound)) {
                if (!tableForm) why = formFound ? formsWhy : "it is in no date or time form a database reads";
                return false;
            }
        }
    }
    if (hasDate) *hasDate = date;
    if (!timeField && !date) {
        why = "it holds a time of day without a date, and the field takes a date";
        return false;
    }
    if (timeField && !time) {
        why = "it holds a date without a time of day, and the field takes a time";
        return false;
    }
    return true;
}

TDateFormatParser::TDateFormatParser() = default;
TDateFormatParser::~TDateFormatParser() = default;

void TDateFormatParser::EnsureInit() {
    if (FInitialized) return;
    FInitialized = true;
    FDetector = std::make_unique<TDateFormatDetector>();
    FTranslator = std::make_unique<TDateLocaleTranslator>();
    const auto& rows = TDateFormatDetector::Rows();
    for (const TDateMaskRow& row : rows) FTranslatedMasks[LowerCase(TranslateMask(row.Mask))] = row.Mask;
    AfterInit();
    FFormatList.clear();
    FFormatList.push_back(kAutoDetect);
    for (const TDateMaskRow& row : rows) FFormatList.push_back(TranslateMask(row.Mask));
}

void TDateFormatParser::ClearLocaleMaskCache() {
    FLocalMonthMasks.clear();
    FLocalAmPmMasks.clear();
}

std::string TDateFormatParser::GetDefaultMask() { return TranslateMask("yyyy-mm-dd hh24:mi:ss"); }

std::string TDateFormatParser::Detect(std::string_view value) {
    EnsureInit();
    ClearLocaleMaskCache();
    return FDetector->DetectDateFormat(value);
}

std::string TDateFormatParser::DetectMask(std::string_view value) {
    std::string mask = Detect(value);
    if (UpperCase(mask) == "CANNOT DETECT") return GetDefaultMask();
    return TranslateMask(mask);
}

TDateFormatParser::TColumnMask TDateFormatParser::ColumnMask(const std::vector<std::vector<std::string>>& rows,
                                                             int column, bool skipNA) {
    EnsureInit();
    TColumnMask out;
    if (rows.empty() || column < 0) return out;
    std::vector<size_t> own; // table rows of the entries' own masks
    bool undetectable = false;
    for (const auto& row : rows) {
        if (static_cast<size_t>(column) >= row.size()) continue; // a short row is an empty entry
        const std::string& entry = row[static_cast<size_t>(column)];
        if (TrimView(entry).empty() || (skipNA && UpperCase(entry) == "N/A")) continue;
        out.Entries.push_back(&entry);
        out.Mask = Detect(entry);
        const int at = TDateFormatDetector::FindRow(out.Mask);
        if (at < 0) undetectable = true;
        else own.push_back(static_cast<size_t>(at));
    }
    if (out.Entries.empty() || undetectable) return out;
    std::sort(own.begin(), own.end());
    own.erase(std::unique(own.begin(), own.end()), own.end());
    for (size_t at : own) {
        bool all = true;
        for (const std::string* entry : out.Entries)
            if (!FDetector->Fits(at, *entry)) {
                all = false;
                break;
            }
        if (all) {
            out.Mask = TDateFormatDetector::Rows()[at].Mask;
            out.FitsAll = true;
            break;
        }
    }
    return out;
}

std::string TDateFormatParser::DetectFromSample(const std::vector<std::vector<std::string>>& rows, int column) {
    const std::string defaultMask = GetDefaultMask();
    const TColumnMask found = ColumnMask(rows, column, true);
    if (found.Entries.empty() || UpperCase(found.Mask) == "CANNOT DETECT") return defaultMask;
    return found.Mask == defaultMask ? found.Mask : TranslateMask(found.Mask);
}

std::string TDateFormatParser::DetectFromSampleRaw(const std::vector<std::vector<std::string>>& rows, int column) {
    const TColumnMask found = ColumnMask(rows, column, false);
    return found.Entries.empty() ? std::string("CANNOT DETECT") : found.Mask;
}

TDateFormatParser::TDayFirstMask TDateFormatParser::DetectDayFirstFromSample(
    const std::vector<std::vector<std::string>>& rows, int column) {
    TDayFirstMask out;
    // Only the texts of the forms whose first two numbers a reader may swap
    // (nn, a separator, nn) prove an order: a first number above 12 the day
    // first, a second one above 12 the month first. A text of another form
    // (2024-02-03, 45000, a word) neither proves nor overturns it; it is read
    // by its own form, or refused with its reason, when it is written. Nor
    // does a text of the same numbers with other separators (05-01-2024
    // beside 25/05/2024). Only a text that proves the other order leaves the
    // sample unable to tell.
    bool monthFirst = false;
    for (const auto& row : rows) {
        if (column < 0 || static_cast<size_t>(column) >= row.size()) continue;
        const std::string& entry = row[static_cast<size_t>(column)];
        if (TrimView(entry).empty() || UpperCase(entry) == "N/A") continue;
        std::string own = Detect(entry);
        if (TDateFormatDetector::FindRow(own) < 0 || SwappedOrderMask(own).empty()) {
            // A date joined with a time of a form the detector has no row
            // for (13:14:15.5, 1:14:15.5 PM, a zone) proves the order by its
            // date as the date alone would: the time is read in its own form.
            const std::string_view t = TrimView(entry);
            const size_t at = TimeStart(t);
            if (at == std::string_view::npos || at == 0) continue;
            std::string_view date = t.substr(0, at);
            while (!date.empty() && (date.back() == ' ' || date.back() == 'T')) date.remove_suffix(1);
            own = Detect(std::string(date));
            if (TDateFormatDetector::FindRow(own) < 0 || SwappedOrderMask(own).empty()) continue;
        }
        const std::string text = NormalizeDateText(entry);
        int first = 0, second = 0;
        size_t i = 0;
        for (; i < text.size() && i < 4 && IsDigit(text[i]); ++i) first = first * 10 + (text[i] - '0');
        if (i < text.size()) ++i;
        for (size_t from = i; i < text.size() && i < from + 4 && IsDigit(text[i]); ++i)
            second = second * 10 + (text[i] - '0');
        if (first > 12 && second <= 12 && out.Mask.empty()) {
            out.Mask = TranslateMask(own);
            out.Proof = entry;
        } else if (second > 12 && first <= 12) {
            monthFirst = true;
        }
    }
    if (monthFirst) return {};
    return out;
}

TDateFormatParser::TColumnFit TDateFormatParser::FitColumnMask(const std::vector<std::vector<std::string>>& rows,
                                                              int column) {
    TColumnFit out;
    const TColumnMask found = ColumnMask(rows, column, true);
    if (found.Entries.empty() || !found.FitsAll || TDateFormatDetector::FindRow(found.Mask) < 0) return out;
    out.Mask = TranslateMask(found.Mask);
    out.Sample = *found.Entries.front();
    return out;
}

std::string TDateFormatParser::AmbiguousMonthFirstSample(const std::vector<std::vector<std::string>>& rows,
                                                         int column) {
    const TColumnMask found = ColumnMask(rows, column, true);
    const std::string& m = found.Mask;
    // nn/nn/...: the form a database reads month first.
    const bool slashed = m.size() >= 5 && m[2] == '/' &&
                         ((m.compare(0, 2, "mm") == 0 && m.compare(3, 2, "dd") == 0) ||
                          (m.compare(0, 2, "dd") == 0 && m.compare(3, 2, "mm") == 0));
    if (!found.FitsAll || !slashed) return {};
    for (const std::string* entry : found.Entries) {
        const std::string text = NormalizeDateText(*entry);
        int first = 0, second = 0;
        size_t i = 0;
        for (; i < text.size() && IsDigit(text[i]); ++i) first = first * 10 + (text[i] - '0');
        if (i >= text.size() || text[i] != '/') return {};
        for (++i; i < text.size() && IsDigit(text[i]); ++i) second = second * 10 + (text[i] - '0');
        if (first > 12 || second > 12) return {};
    }
    return *found.Entries.front();
}

bool TDateFormatParser::FitsMask(std::string_view text, const std::string& mask) {
    EnsureInit();
    const int row = TDateFormatDetector::FindRow(TableMaskOf(mask));
    return row < 0 || FDetector->Fits(static_cast<size_t>(row), text);
}

int TDateFormatParser::CompareWithMask(std::string_view text, const std::string& mask, const TDateTimeValue& date,
                                       TDateTimeValue& read, bool withFraction) {
    EnsureInit();
    if (!IsPartDateMask(mask)) return -1;
    TDateMaskReading reading;
    std::string why;
    try {
        if (!ReadWithMask(text, mask, reading, why)) return -1;
    } catch (const std::exception&) {
        return -1;
    }
    read = reading.Value;
    // Every part the mask shows must agree, the year in full: a two-digit
    // year reads as one of the 2000s, and a cell of 1949 does not agree.
    using K = TDateMaskPart;
    for (const TDateMaskPart& part : MaskParts(mask)) {
        bool same = true;
        switch (part.Kind) {
        case K::Year4:
        case K::Year2: same = read.Year == date.Year; break;
        case K::Month:
        case K::MonthName: same = read.Month == date.Month; break;
        case K::Day: same = read.Day == date.Day; break;
        case K::Hour24:
        case K::Hour12: same = read.Hour == date.Hour; break;
        case K::Minute: same = read.Minute == date.Minute; break;
        case K::Second: same = read.Second == date.Second; break;
        case K::Fraction: same = !withFraction || read.Millisecond == date.Millisecond; break;
        default: break;
        }
        if (!same) return 0;
    }
    return 1;
}

std::string TDateFormatParser::FormatWithMask(const TDateTimeValue& v, const std::string& mask,
                                              std::string_view fraction) {
    EnsureInit();
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    static const char* const weekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    const std::string table = TableMaskOf(mask);
    std::string out;
    if (const TSerialMask serialMask = SerialMaskOf(table); serialMask != TSerialMask::None) {
        // Days since 1899-12-30 (the 1900 calendar counts a 29 February 1900,
        // so the days before March 1900 are one less), the time as a fraction.
        long long days = DaysSince1970(v.Year, v.Month, v.Day) + 25569;
        if (days < 61) days -= 1;
        const double serial = static_cast<double>(serialMask == TSerialMask::Time ? 0 : days) +
                              ((v.Hour * 60 + v.Minute) * 60 + v.Second + v.Millisecond / 1000.0 +
                               v.Microsecond / 1e6) / 86400.0;
        char buf[48];
        if (serialMask == TSerialMask::Date) std::snprintf(buf, sizeof buf, "%lld", days);
        else std::snprintf(buf, sizeof buf, "%.10f", serial);
        out = buf;
        const std::string& sep = FormatSettings().DecimalSeparator;
        const size_t dot = out.find('.');
        if (dot != std::string::npos && sep.size() == 1) out[dot] = sep[0];
        return out;
    }
    if (!IsPartDateMask(table)) throw std::runtime_error("The date mask \"" + mask + "\" cannot write a date");
    using K = TDateMaskPart;
    const std::vector<TDateMaskPart>& parts = MaskParts(table);
    const bool twelve = std::any_of(parts.begin(), parts.end(), [](const TDateMaskPart& p) { return p.Kind == K::AmPm; });
    for (const TDateMaskPart& part : parts) {
        switch (part.Kind) {
        case K::Separators: out += part.Text; break;
        case K::Year4: AppendDigits(out, v.Year, 4); break;
        case K::Year2: AppendDigits(out, v.Year % 100, 2); break;
        case K::MonthName: out += months[v.Month - 1]; break;
        case K::Month: AppendDigits(out, v.Month, 2); break;
        case K::Day: AppendDigits(out, v.Day, 2); break;
        case K::WeekDay: {
            // 1970-01-01 was a Thursday.
            const long long days = DaysSince1970(v.Year, v.Month, v.Day);
            out += weekdays[((days % 7) + 11) % 7];
            break;
        }
        case K::Hour24: AppendDigits(out, v.Hour, 2); break;
        case K::Hour12: AppendDigits(out, twelve ? (v.Hour % 12 == 0 ? 12 : v.Hour % 12) : v.Hour, 2); break;
        case K::Minute: AppendDigits(out, v.Minute, 2); break;
        case K::Second: AppendDigits(out, v.Second, 2); break;
        case K::Fraction: {
            std::string digits;
            if (fraction.empty()) {
                AppendDigits(digits, v.Millisecond, 3);
                AppendDigits(digits, v.Microsecond, 3);
            } else {
                digits.assign(fraction);
            }
            digits.resize(static_cast<size_t>(part.Digits), '0');
            out += digits;
            break;
        }
        case K::AmPm: out += v.Hour < 12 ? "AM" : "PM"; break;
        case K::Zone: out += "+00:00"; break;
        case K::ZoneName: out += UpperCase(part.Text); break;
        }
    }
    return out;
}

std::string TDateFormatParser::ResolveIsoDateMask(const std::string& mask) {
    EnsureInit();
    if (UpperCase(mask).find("ISODATE") != std::string::npos) return TranslateMask(kIsoMask);
    return TranslateMask(mask);
}

const std::vector<std::string>& TDateFormatParser::GetFormatList() {
    EnsureInit();
    return FFormatList;
}

std::string TDateFormatParser::TableMaskOf(const std::string& mask) {
    auto it = FTranslatedMasks.find(LowerCase(mask));
    return it != FTranslatedMasks.end() ? it->second : mask;
}

std::string TDateFormatParser::ParseValue(std::string_view value, const std::string& mask) {
    EnsureInit();
    FCurrentValue.assign(value);
    if (value.empty()) return {};
    FGivenMask = mask;
    if (mask != FLastGivenMask || FLastTableMask.empty()) {
        FLastGivenMask = mask;
        FLastPerRecord = LowerCase(mask) == kDetectPerRecord;
        FLastTableMask = FLastPerRecord ? std::string() : TableMaskOf(mask);
        FRewriteParts = nullptr;
        // A mask with a part the tool does not know is refused before a run
        // starts; here its texts go as they are.
        if (!FLastPerRecord && IsPartDateMask(FLastTableMask)) try {
            const std::vector<TDateMaskPart>& parts = MaskParts(FLastTableMask);
            for (const TDateMaskPart& part : parts)
                if (part.Kind == TDateMaskPart::MonthName || part.Kind == TDateMaskPart::Zone ||
                    part.Kind == TDateMaskPart::ZoneName || part.Kind == TDateMaskPart::Year2)
                    FRewriteParts = &parts;
        } catch (const std::exception&) {
        }
    }
    FCurrentMask = FLastPerRecord ? FDetector->DetectDateFormat(value) : FLastTableMask;
    if (IsDialectMask())
        PrepareDialectValue();
    else if (IsSerialMask(FCurrentMask))
        ConvertExcelSerial();
    CleanValue();
    return FCurrentValue;
}

void TDateFormatParser::ConvertExcelSerial() {
    try {
        FCurrentValue = SerialText(FCurrentValue, ftUnknown);
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " (date mask \"" + FCurrentMask + "\")");
    }
}

TDateTimeValue TDateFormatParser::SerialValue(std::string_view value) {
    double serial = 0;
    long long unit = 1;
    if (!ReadSerial(value, serial, &unit))
        throw std::runtime_error("\"" + std::string(TrimView(value)) + "\" is not a spreadsheet serial number");
    return ExcelSerialToDateTime(serial, unit);
}

std::string TDateFormatParser::SerialText(std::string_view value, TFieldType type) {
    double serial = 0;
    long long unit = 1;
    if (!ReadSerial(value, serial, &unit))
        throw std::runtime_error("\"" + std::string(TrimView(value)) + "\" is not a spreadsheet serial number");
    const TDateTimeValue v = ExcelSerialToDateTime(serial, unit);
    // What the serial holds as rounded: 0.99999999999999 is serial 1.
    long long days = 0, us = 0;
    SplitSerial(serial, unit, days, us);
    const bool timeAlone = days < 1;
    const bool dateAlone = us == 0;
    if (timeAlone && type != ftTime && type != ftUnknown)
        throw std::runtime_error("the serial \"" + std::string(TrimView(value)) +
                                 "\" is a time of day without a date (a serial below 1)");
    const bool date = type == ftDate || type == ftDateTime || type == ftTimeStamp || (type == ftUnknown && !timeAlone);
    const bool time = type == ftTime || type == ftDateTime || type == ftTimeStamp || (type == ftUnknown && !dateAlone);
    std::string out;
    if (date) AppendDatePart(out, v);
    if (date && time) out += ' ';
    if (time) AppendTimePart(out, v);
    // A field that takes a time gets the fraction too, always with six
    // digits, which its pattern reads (the dialect's GetSqlMask).
    if (time && type != ftUnknown) {
        char buf[12];
        std::snprintf(buf, sizeof buf, ".%03d%03d", v.Millisecond, v.Microsecond);
        out += buf;
    }
    return out;
}

// ---- clean-up steps ----

bool TDateFormatParser::IsIsoDateMask() const { return FCurrentMask.find("ISODate") != std::string::npos; }

bool TDateFormatParser::MaskHasZone() const {
    return FCurrentMask.find("TZR") != std::string::npos || IsIsoDateMask();
}

bool TDateFormatParser::IsDialectMask() const { return ContainsInList(FDialectMasks, FCurrentMask); }

bool TDateFormatParser::NeedsLocalAmPm() {
    if (ContainsInList(FLocalAmPmMasks, FCurrentMask)) return true;
    if (FCurrentMask.find("AM") != std::string::npos && FTranslator->HasLocalAmPm(FCurrentValue)) {
        FLocalAmPmMasks.push_back(FCurrentMask);
        return true;
    }
    return false;
}

bool TDateFormatParser::NeedsLocalMonthNames() {
    if (ContainsInList(FLocalMonthMasks, FCurrentMask)) return true;
    if (UpperCase(FCurrentMask).find("MON") != std::string::npos && FTranslator->HasLocalMonthName(FCurrentValue)) {
        FLocalMonthMasks.push_back(FCurrentMask);
        return true;
    }
    return false;
}

void TDateFormatParser::TranslateLocalAmPm() {
    if (NeedsLocalAmPm()) FCurrentValue = FTranslator->ReplaceLocalAmPm(FCurrentValue);
}

void TDateFormatParser::TranslateLocalMonthNames() {
    if (NeedsLocalMonthNames()) FCurrentValue = FTranslator->ReplaceLocalMonthNames(FCurrentValue);
}

void TDateFormatParser::UnwrapIsoDateValue() {
    if (!IsIsoDateMask()) return;
    const std::string upper = UpperCase(FCurrentValue);
    const size_t open = upper.find("ISODATE(\"");
    if (open == std::string::npos) return;
    const size_t from = open + 9;
    const size_t close = FCurrentValue.find("\")", from);
    if (close == std::string::npos) return;
    FCurrentValue = FCurrentValue.substr(from, close - from);
}

void TDateFormatParser::StripZoneFromValue() {
    // A mask ending in the zone name GMT or UTC loses it from its pattern
    // too, so the value must lose it even when the mask has no TZR.
    const bool namedZone =
        FCurrentMask.find("GMT") != std::string::npos || FCurrentMask.find("UTC") != std::string::npos;
    if (!MaskHasZone() && !namedZone) return;
    const int index = TDateFormatDetector::FindRow(IsIsoDateMask() ? std::string(kIsoMask) : FCurrentMask);
    if (index < 0 && FRewriteParts && FCurrentMask == FLastTableMask) {
        // A mask the table lacks: its own reading places the zones.
        std::string why;
        if (ReadWithMask(FCurrentValue, FCurrentMask, FReading, why))
            for (auto zone = FReading.Zones.rbegin(); zone != FReading.Zones.rend(); ++zone)
                EraseZoneText(zone->first, zone->second);
        return;
    }
    if (index >= 0) {
        const TDateMaskRow& row = TDateFormatDetector::Rows()[static_cast<size_t>(index)];
        if (row.ZonePattern) {
            size_t lead = 0;
            while (lead < FCurrentValue.size() && static_cast<unsigned char>(FCurrentValue[lead]) <= ' ') ++lead;
            const std::string subject = UpperCase(TrimView(FCurrentValue));
            TRegexMatch& m = FDetector->MatchData();
            size_t start = 0, length = 0;
            if (m.Match(*row.ZonePattern, subject) && m.Group(row.ZoneGroup, start, length) && length > 0)
                EraseZoneText(lead + start, length);
        }
    }
    for (const char* name : {"GMT", "UTC"}) {
        const std::string_view v = FCurrentValue;
        if (v.size() >= 3 && v.substr(v.size() - 3) == name) EraseZoneText(v.size() - 3, 3);
    }
}

// The SQL pattern drops a zone together with the blank before it, so the value
// loses the zone text and one of the blanks around it: the text then still has
// the pattern's shape ("17:42:36 +0530 2043" becomes "17:42:36 2043").
void TDateFormatParser::EraseZoneText(size_t at, size_t length) {
    FCurrentValue.erase(at, length);
    if (at > 0 && FCurrentValue[at - 1] == ' ' && (at == FCurrentValue.size() || FCurrentValue[at] == ' '))
        FCurrentValue.erase(at - 1, 1);
}

void TDateFormatParser::ShortenMonthNames() {
    if (!FRewriteParts || FCurrentMask != FLastTableMask) return;
    std::string why;
    if (!ReadWithMask(FCurrentValue, FCurrentMask, FReading, why) || FReading.MonthNameAt == std::string::npos)
        return;
    const std::string_view name = std::string_view(FCurrentValue).substr(FReading.MonthNameAt, FReading.MonthNameLength);
    const char* shortName = kEnglishShortMonths[static_cast<size_t>(FReading.Value.Month - 1)];
    if (SameText(name, shortName)) return;
    std::string replacement = shortName;
    replacement[0] = static_cast<char>(replacement[0] - 'a' + 'A');
    FCurrentValue.replace(FReading.MonthNameAt, FReading.MonthNameLength, replacement);
}

void TDateFormatParser::WidenTwoDigitYear() {
    if (!FRewriteParts || FCurrentMask != FLastTableMask) return;
    std::string why;
    if (!ReadWithMask(FCurrentValue, FCurrentMask, FReading, why) || FReading.Year2At == std::string::npos) return;
    std::string year;
    AppendDigits(year, FReading.Value.Year, 4);
    FCurrentValue.replace(FReading.Year2At, 2, year);
}

void TDateFormatParser::ReplaceTWithSpace() {
    for (size_t i = 1; i + 1 < FCurrentValue.size(); ++i) {
        const char c = FCurrentValue[i];
        if ((c == 'T' || c == 't') && IsDigit(FCurrentValue[i - 1]) && IsDigit(FCurrentValue[i + 1])) {
            FCurrentValue[i] = ' ';
            return;
        }
    }
}

void TDateFormatParser::DropTrailingZ() {
    const size_t n = FCurrentValue.size();
    if (n >= 2 && (FCurrentValue[n - 1] == 'Z' || FCurrentValue[n - 1] == 'z') && IsDigit(FCurrentValue[n - 2]))
        FCurrentValue.pop_back();
}

// ---- text to date-time ----

TDateTimeValue TDateFormatParser::ParseText(std::string_view text, const std::string& mask) {
    EnsureInit();
    std::string table = TableMaskOf(mask);
    const std::string original(text);
    if (IsSerialMask(table)) {
        // The serial says what it holds, whichever serial mask was chosen.
        double serial = 0;
        long long unit = 1;
        if (!ReadSerial(text, serial, &unit))
            throw std::runtime_error("\"" + original + "\" is not a spreadsheet serial number (date mask \"" + mask +
                                     "\")");
        return ExcelSerialToDateTime(serial, unit);
    }
    std::string subject = NormalizeDateText(text);
    if (UpperCase(table).find("ISODATE") != std::string::npos) {
        // The wrapper holds an ISO text of any precision: read it by its own mask.
        const size_t open = subject.find("ISODATE(\"");
        const size_t close = open == std::string::npos ? open : subject.find("\")", open + 9);
        if (close == std::string::npos)
            throw std::runtime_error("\"" + original + "\" is not an ISODate(\"...\") value");
        subject = subject.substr(open + 9, close - open - 9);
        table = FDetector->DetectDateFormat(subject);
        if (table == kCannotDetect || table == "ISODate")
            throw std::runtime_error("\"" + original + "\" holds no date text the ISODate mask can read");
    }
    const int index = TDateFormatDetector::FindRow(table);
    if (index < 0 && IsPartDateMask(table)) {
        TDateMaskReading reading;
        std::string why;
        if (!ReadWithMask(text, table, reading, why))
            throw std::runtime_error("\"" + original + "\" does not fit the date mask \"" + mask + "\": " + why);
        const TDateTimeValue& v = reading.Value;
        if (v.Day > DaysInMonth(v.Year, v.Month))
            throw std::runtime_error("\"" + original + "\" under the date mask \"" + mask + "\": day " +
                                     std::to_string(v.Day) + " does not exist in that month");
        return v;
    }
    if (index < 0) throw std::runtime_error("Unknown date mask \"" + mask + "\"");
    const TDateMaskRow& row = TDateFormatDetector::Rows()[static_cast<size_t>(index)];
    TRegexMatch& m = FDetector->MatchData();
    if (!m.Match(row.Pattern, subject))
        throw std::runtime_error("\"" + original + "\" does not match the date mask \"" + mask + "\"");

    TDateTimeValue v;
    int century = -1, yearInCentury = 0, pm = -1;
    bool hourSet = false, minuteSet = false;
    auto fail = [&](const std::string& what) {
        return std::runtime_error("\"" + original + "\" under the date mask \"" + mask + "\": " + what);
    };
    for (size_t i = 0; i < row.Groups.size(); ++i) {
        size_t start = 0, length = 0;
        if (!m.Group(static_cast<int>(i + 1), start, length)) continue;
        const std::string_view g = TrimView(std::string_view(subject).substr(start, length));
        bool ok = true;
        const TDateGroup& group = row.Groups[i];
        switch (group.Role) {
        case TDateGroupRole::Year4: v.Year = ToInt(g, ok); break;
        case TDateGroupRole::Year2: v.Year = 2000 + ToInt(g, ok); break;
        case TDateGroupRole::Century: century = ToInt(g, ok); break;
        case TDateGroupRole::YearInCentury: yearInCentury = ToInt(g, ok); break;
        case TDateGroupRole::Month: v.Month = ToInt(g, ok); break;
        case TDateGroupRole::MonthName:
            v.Month = FTranslator->MonthNumber(g);
            if (v.Month == 0) throw fail("\"" + std::string(g) + "\" is no month name");
            break;
        case TDateGroupRole::Day: v.Day = ToInt(g, ok); break;
        case TDateGroupRole::Hour:
            if (!hourSet) v.Hour = ToInt(g, ok);
            hourSet = true;
            break;
        case TDateGroupRole::Minute:
            if (!minuteSet) v.Minute = ToInt(g, ok);
            minuteSet = true;
            break;
        case TDateGroupRole::Second: v.Second = ToInt(g, ok); break;
        case TDateGroupRole::Fraction: {
            // Fractions of a second, not a count of milliseconds: ".5" is 500 ms, ".123456" is 123 ms.
            std::string ms(g.substr(0, 3));
            while (ms.size() < 3) ms += '0';
            v.Millisecond = ToInt(ms, ok);
            break;
        }
        case TDateGroupRole::AmPm: {
            const std::string d = UpperCase(g);
            const auto& local = FTranslator->Designators();
            if (d == "PM" || (!local[1].empty() && d == UpperCase(local[1]))) pm = 1;
            else if (d == "AM" || (!local[0].empty() && d == UpperCase(local[0]))) pm = 0;
            else if (!d.empty()) throw fail("\"" + std::string(g) + "\" is no AM/PM designator");
            break;
        }
        default: break;
        }
        if (!ok) throw fail("\"" + std::string(g) + "\" is not a number");
    }
    if (century >= 0) v.Year = century * 100 + yearInCentury;
    if (pm >= 0) {
        if (v.Hour < 1 || v.Hour > 12) throw fail("hour " + std::to_string(v.Hour) + " with an AM/PM designator");
        if (pm == 1 && v.Hour < 12) v.Hour += 12;
        if (pm == 0 && v.Hour == 12) v.Hour = 0;
    }
    if (v.Month < 1 || v.Month > 12) throw fail("month " + std::to_string(v.Month) + " is out of range");
    if (v.Day < 1 || v.Day > DaysInMonth(v.Year, v.Month))
        throw fail("day " + std::to_string(v.Day) + " does not exist in that month");
    if (v.Hour > 23 || v.Minute > 59 || v.Second > 59) throw fail("the time is out of range");
    return v;
}
