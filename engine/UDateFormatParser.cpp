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
// become midnight).
bool ReadSerial(std::string_view text, double& out) {
    text = TrimView(text);
    const std::string& sepText = FormatSettings().DecimalSeparator;
    const char sep = sepText.size() == 1 ? sepText[0] : '.';
    std::string plain;
    bool sepSeen = false;
    size_t digits = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != 'E' && text[i] != 'e'; ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            plain += c;
            ++digits;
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
    return ec == std::errc() && ptr == plain.data() + plain.size();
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

std::string TDateTimeValue::ToString() const {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", Year, Month, Day, Hour, Minute, Second,
                  Millisecond);
    return buf;
}

TDateTimeValue ExcelSerialToDateTime(double serial) {
    // 2958466 is 10000-01-01.
    if (!(serial >= 0) || serial >= 2958466.0) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", serial);
        throw std::runtime_error(std::string("Spreadsheet serial ") + buf +
                                 " is outside the date range 0 to 2958465.99999");
    }
    // The same arithmetic as the common spreadsheet readers: whole days, the
    // fraction rounded (half to even) to milliseconds, and one day added below
    // serial 60, because the 1900 calendar counts a 29 February 1900 that never
    // was (so serial 60 gives 1900-02-28 as 59 does).
    double day = std::floor(serial);
    const double fraction = serial - day;
    long long ms = static_cast<long long>(std::nearbyint(fraction * 86400.0 * 1000.0));
    if (serial > 0 && serial < 60) day += 1;
    long long days = static_cast<long long>(day) + ms / 86400000;
    ms %= 86400000;
    TDateTimeValue v;
    CivilFromDays(days - 25569, v.Year, v.Month, v.Day); // 1899-12-30 is day -25569 of the Unix count
    if (v.Year > 9999) throw std::runtime_error("Spreadsheet serial is beyond 9999-12-31");
    v.Hour = static_cast<int>(ms / 3600000);
    v.Minute = static_cast<int>(ms / 60000 % 60);
    v.Second = static_cast<int>(ms / 1000 % 60);
    v.Millisecond = static_cast<int>(ms % 1000);
    return v;
}

bool CellDateFromNumber(double value, bool date1904, bool duration, TCellDate& out, bool showsDay) {
    out = TCellDate();
    if (!std::isfinite(value)) return false;
    if (duration) {
        out.Kind = TCellDate::Duration;
        out.Days = value;
        return true;
    }
    if (value < 0) return false;
    // The 1904 system counts from 1904-01-01, serial 1462 of the 1900 system.
    const double serial = date1904 ? value + 1462.0 : value;
    if (!date1904 && std::floor(serial) == 60) return false;
    if (serial >= 2958466.0) return false;
    out.Value = ExcelSerialToDateTime(serial);
    // The format decides whether the cell holds a day. A date format over
    // serial 0 shows 1904-01-01 in the 1904 system, but "1900-01-00" in the
    // 1900 system, which is no day.
    out.HasDay = showsDay && (date1904 || value >= 1);
    out.Kind = TCellDate::DateTime;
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
    const TColumnMask found = ColumnMask(rows, column, true);
    // dd, one separator, mm: the forms whose first two numbers a reader may swap.
    const std::string& m = found.Mask;
    if (!found.FitsAll || m.size() < 5 || m.compare(0, 2, "dd") != 0 || m.compare(3, 2, "mm") != 0) return out;
    for (const std::string* entry : found.Entries) {
        const std::string text = NormalizeDateText(*entry);
        int first = 0;
        for (size_t i = 0; i < text.size() && i < 4 && IsDigit(text[i]); ++i) first = first * 10 + (text[i] - '0');
        if (first > 12) {
            out.Mask = TranslateMask(m);
            out.Proof = *entry;
            return out;
        }
    }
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
                                       TDateTimeValue& read) {
    EnsureInit();
    const std::string table = TableMaskOf(mask);
    if (TDateFormatDetector::FindRow(table) < 0 || table.rfind("Excel", 0) == 0 || table == "ISODate") return -1;
    try {
        read = ParseText(text, table);
    } catch (const std::exception&) {
        return -1;
    }
    // Every part the mask shows must agree, the year in full: a two-digit
    // year reads as one of the 2000s, and a cell of 1949 does not agree.
    const std::string l = LowerCase(table);
    auto shows = [&](const char* token) { return l.find(token) != std::string::npos; };
    if (shows("yy") && read.Year != date.Year) return 0;
    if ((shows("mm") || shows("mon")) && read.Month != date.Month) return 0;
    if (shows("dd") && read.Day != date.Day) return 0;
    if (shows("hh") && read.Hour != date.Hour) return 0;
    if (shows("mi") && read.Minute != date.Minute) return 0;
    if (shows("ss") && read.Second != date.Second) return 0;
    return 1;
}

std::string TDateFormatParser::FormatWithMask(const TDateTimeValue& v, const std::string& mask) {
    EnsureInit();
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    static const char* const weekdays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    const std::string table = TableMaskOf(mask);
    if (TDateFormatDetector::FindRow(table) < 0 || table == "ISODate")
        throw std::runtime_error("The date mask \"" + mask + "\" cannot write a date");
    std::string out;
    if (table.rfind("Excel", 0) == 0) {
        // Days since 1899-12-30 (the 1900 calendar counts a 29 February 1900,
        // so the days before March 1900 are one less), the time as a fraction.
        long long days = DaysSince1970(v.Year, v.Month, v.Day) + 25569;
        if (days < 61) days -= 1;
        const double serial = static_cast<double>(table == "Excel Time" ? 0 : days) +
                              ((v.Hour * 60 + v.Minute) * 60 + v.Second + v.Millisecond / 1000.0) / 86400.0;
        char buf[48];
        if (table == "Excel Date") std::snprintf(buf, sizeof buf, "%lld", days);
        else std::snprintf(buf, sizeof buf, "%.10f", serial);
        out = buf;
        const std::string& sep = FormatSettings().DecimalSeparator;
        const size_t dot = out.find('.');
        if (dot != std::string::npos && sep.size() == 1) out[dot] = sep[0];
        return out;
    }
    const std::string l = LowerCase(table);
    const bool twelve = table.find("AM") != std::string::npos;
    size_t i = 0;
    while (i < table.size()) {
        auto at = [&](const char* token) { return l.compare(i, std::char_traits<char>::length(token), token) == 0; };
        if (at("yyyy")) {
            AppendDigits(out, v.Year, 4);
            i += 4;
        } else if (at("yy")) {
            AppendDigits(out, v.Year % 100, 2);
            i += 2;
        } else if (at("mon")) {
            out += months[v.Month - 1];
            i += 3;
        } else if (at("mm")) {
            AppendDigits(out, v.Month, 2);
            i += 2;
        } else if (at("dd")) {
            AppendDigits(out, v.Day, 2);
            i += 2;
        } else if (at("dy")) {
            // 1970-01-01 was a Thursday.
            const long long days = DaysSince1970(v.Year, v.Month, v.Day);
            out += weekdays[((days % 7) + 11) % 7];
            i += 2;
        } else if (at("hh24")) {
            AppendDigits(out, v.Hour, 2);
            i += 4;
        } else if (at("hh")) {
            AppendDigits(out, twelve ? (v.Hour % 12 == 0 ? 12 : v.Hour % 12) : v.Hour, 2);
            i += 2;
        } else if (at("mi")) {
            AppendDigits(out, v.Minute, 2);
            i += 2;
        } else if (at("ss")) {
            AppendDigits(out, v.Second, 2);
            i += 2;
        } else if (l[i] == 'f') {
            size_t n = 0;
            while (i + n < l.size() && l[i + n] == 'f') ++n;
            std::string digits;
            AppendDigits(digits, v.Millisecond, 3);
            digits.resize(n, '0');
            out += digits;
            i += n;
        } else if (table.compare(i, 2, "AM") == 0) {
            out += v.Hour < 12 ? "AM" : "PM";
            i += 2;
        } else if (table.compare(i, 3, "TZR") == 0) {
            out += "+00:00";
            i += 3;
        } else {
            out += table[i++];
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
    }
    FCurrentMask = FLastPerRecord ? FDetector->DetectDateFormat(value) : FLastTableMask;
    if (IsDialectMask())
        PrepareDialectValue();
    else if (FCurrentMask == "Excel DateTime" || FCurrentMask == "Excel Date" || FCurrentMask == "Excel Time")
        ConvertExcelSerial();
    CleanValue();
    return FCurrentValue;
}

void TDateFormatParser::ConvertExcelSerial() {
    double serial = 0;
    if (!ReadSerial(FCurrentValue, serial))
        throw std::runtime_error("\"" + FCurrentValue + "\" is not a spreadsheet serial number (date mask \"" +
                                 FCurrentMask + "\")");
    const TDateTimeValue v = ExcelSerialToDateTime(serial);
    FCurrentValue.clear();
    if (FCurrentMask != "Excel Time") AppendDatePart(FCurrentValue, v);
    if (FCurrentMask == "Excel DateTime") FCurrentValue += ' ';
    if (FCurrentMask != "Excel Date") AppendTimePart(FCurrentValue, v);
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
    if (table == "Excel DateTime" || table == "Excel Date" || table == "Excel Time") {
        double serial = 0;
        if (!ReadSerial(text, serial))
            throw std::runtime_error("\"" + original + "\" is not a spreadsheet serial number (date mask \"" + mask +
                                     "\")");
        TDateTimeValue v = ExcelSerialToDateTime(serial);
        if (table == "Excel Date") v.Hour = v.Minute = v.Second = v.Millisecond = 0;
        if (table == "Excel Time") {
            v.Year = 1899, v.Month = 12, v.Day = 30;
        }
        return v;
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
