// Builds one PCRE2 pattern per table mask and names the first mask whose pattern fits a text.
// BuildTable runs once, on the first call of Rows: it turns each mask into a pattern and a
// parallel list of group roles, by BuildPattern or by hand for special rows. DetectDateFormat and
// Fits normalise a text and match it through the detector's FMatch, which the next match
// overwrites, so one detector must not serve two threads at once. The width macro has to stand
// before pcre2.h, which picks its 8-bit functions by it.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "engine/UDateFormatDetector.h"

#include "core/UStringUtil.h"

#include <pcre2.h>

#include <stdexcept>

// ---------------------------------------------------------------------------
// TRegex / TRegexMatch

TRegex::TRegex(const std::string& pattern) : FPattern(pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets a cell with broken UTF-8 be searched without an error. Without
    // PCRE2_UCP, \d, \s and \w stay ASCII-only, so digits of other scripts are no digits here.
    FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
    if (!FCode) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        throw std::runtime_error("Invalid regular expression \"" + pattern + "\" at offset " +
                                 std::to_string(offset) + ": " + reinterpret_cast<const char*>(message));
    }
    // Without JIT support the interpreter serves; the result is the same.
    pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
}

TRegex::~TRegex() {
    if (FCode) pcre2_code_free(FCode);
}

// The source gives up its code pointer, so its destructor frees nothing; table rows are moved into
// their vector this way.
TRegex::TRegex(TRegex&& other) noexcept : FCode(other.FCode), FPattern(std::move(other.FPattern)) {
    other.FCode = nullptr;
}

TRegex& TRegex::operator=(TRegex&& other) noexcept {
    // Without this test a self-move would free the code and go on holding it.
    if (this != &other) {
        if (FCode) pcre2_code_free(FCode);
        FCode = other.FCode;
        other.FCode = nullptr;
        FPattern = std::move(other.FPattern);
    }
    return *this;
}

uint32_t TRegex::CaptureCount() const {
    uint32_t n = 0;
    pcre2_pattern_info(FCode, PCRE2_INFO_CAPTURECOUNT, &n);
    return n;
}

int TRegex::GroupNumber(const char* name) const {
    // PCRE2 reports an unknown or ambiguous name as differing negative codes; all become -1.
    int n = pcre2_substring_number_from_name(FCode, reinterpret_cast<PCRE2_SPTR>(name));
    return n < 0 ? -1 : n;
}

TRegexMatch::TRegexMatch(uint32_t groups) {
    // One pair more than the groups, for the whole match: 32 groups need 33 pairs.
    FData = pcre2_match_data_create(groups + 1, nullptr);
    if (!FData) throw std::runtime_error("Out of memory for regular-expression match data");
}

TRegexMatch::~TRegexMatch() { pcre2_match_data_free(FData); }

bool TRegexMatch::Match(const TRegex& regex, std::string_view subject) {
    // Only a view is kept: the subject must stay alive and unchanged for as long as GroupText is
    // called.
    FSubject = subject;
    int rc = pcre2_match(regex.Code(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, FData,
                         nullptr);
    if (rc == 0) rc = static_cast<int>(pcre2_get_ovector_count(FData)); // more groups than slots
    // A failed match or an error leaves a count of 0, so Group refuses the old offsets still in
    // FData.
    FCount = rc > 0 ? rc : 0;
    return rc > 0;
}

bool TRegexMatch::Group(int n, size_t& start, size_t& length) const {
    if (n < 0 || n >= FCount) return false;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FData);
    // A group below the count can still be unset: in "+05 2043" the optional zone minutes are
    // missing while the year after them is set.
    if (ov[2 * n] == PCRE2_UNSET) return false;
    start = ov[2 * n];
    length = ov[2 * n + 1] - ov[2 * n];
    return true;
}

std::string_view TRegexMatch::GroupText(int n) const {
    size_t start = 0, length = 0;
    if (!Group(n, start, length)) return {};
    return FSubject.substr(start, length);
}

// ---------------------------------------------------------------------------
// Mask -> pattern

namespace {

// These pieces test the shape more than the value: hour 24, month 0 and day 0 pass here and are
// refused later by ParseText.
const char* const kHour = "(2[0-4]|1[0-9]|0?[0-9])";
const char* const kMinute = "([0-5]?[0-9])";
const char* const kSecond = "(0?[0-9]|[1-5][0-9])";
const char* const kMonth = "(1[0-2]|0?[0-9])";
const char* const kMonth2 = "(1[0-2]|0[0-9])";
const char* const kDay = "([12][0-9]|3[0-1]|0?[0-9])";
const char* const kDay2 = "([12][0-9]|3[0-1]|0[0-9])";

// Groups[i] describes capture group i + 1 of Pattern. ParseText reads the groups by this position,
// so both must grow together.
struct TBuilt {
    std::string Pattern;
    std::vector<TDateGroup> Groups;
};

// Near the mask's end substr returns a shorter piece, which equals no token; pos itself must not
// exceed the mask's size.
bool At(std::string_view mask, size_t pos, std::string_view token) { return mask.substr(pos, token.size()) == token; }

// Translates a table mask piece by piece: tokens longest first, a blank is one
// or more white-space characters, "." a literal dot, any other character stands
// for itself. twoDigit: month and day need their leading zero. zoneCapture: the
// offset becomes the named group "zone" and needs a sign unless a blank
// precedes it (an unsigned offset glued to the seconds would otherwise eat the
// last digit of "03:04:05").
TBuilt BuildPattern(std::string_view mask, bool twoDigit, bool zoneCapture) {
    TBuilt b;
    b.Pattern = "^";
    // Each piece passed here must hold exactly one capturing group, or the roles after it shift.
    auto group = [&](const char* piece, TDateGroupRole role, uint8_t digits = 0) {
        b.Pattern += piece;
        b.Groups.push_back({role, digits});
    };
    size_t i = 0;
    while (i < mask.size()) {
        if (At(mask, i, "yyyy")) { group(R"((\d{4}))", TDateGroupRole::Year4); i += 4; continue; }
        if (At(mask, i, "hh24")) { group(kHour, TDateGroupRole::Hour); i += 4; continue; }
        // The width is exact: "fff" takes .123 but not .1234, which is left for other rows.
        if (mask[i] == 'f') {
            size_t n = 0;
            while (i + n < mask.size() && mask[i + n] == 'f') ++n;
            // Runs are 1, 2, 3, 6, 7 or 9 letters long in the table.
            group(("(\\d{" + std::to_string(n) + "})").c_str(), TDateGroupRole::Fraction, static_cast<uint8_t>(n));
            i += n;
            continue;
        }
        // Takes a name in any language, as it only excludes digits, white space, hyphen and
        // backslash. It checks no spelling and can even be empty; the translator decides later.
        if (At(mask, i, "mon")) { group(R"(([^\d\s\-\\]*))", TDateGroupRole::MonthName); i += 3; continue; }
        if (At(mask, i, "TZR")) {
            if (zoneCapture) {
                bool afterBlank = i > 0 && mask[i - 1] == ' ';
                b.Pattern += afterBlank ? "(?<zone>[+-]?" : "(?<zone>[+-]";
                b.Pattern += "(?:2[0-4]|1[0-9]|0?[0-9]):?(?:[0-5]?[0-9])?)";
                // The inner groups are non-capturing, so the whole offset counts as one group.
                b.Groups.push_back({TDateGroupRole::None, 0});
            } else {
                b.Pattern += "[+-]?";
                group(kHour, TDateGroupRole::ZoneHour);
                b.Pattern += ":?";
                group(R"(([0-5]?[0-9])?)", TDateGroupRole::ZoneMinute);
            }
            i += 3;
            continue;
        }
        if (At(mask, i, "GMT")) { group("(GMT)", TDateGroupRole::ZoneName); i += 3; continue; }
        if (At(mask, i, "UTC")) { group("(UTC)", TDateGroupRole::ZoneName); i += 3; continue; }
        if (At(mask, i, "yy")) { group(R"((\d{2}))", TDateGroupRole::Year2); i += 2; continue; }
        if (At(mask, i, "mm")) { group(twoDigit ? kMonth2 : kMonth, TDateGroupRole::Month); i += 2; continue; }
        if (At(mask, i, "dd")) { group(twoDigit ? kDay2 : kDay, TDateGroupRole::Day); i += 2; continue; }
        // Not captured and not checked against the date: any three word characters pass as the
        // weekday.
        if (At(mask, i, "dy")) { b.Pattern += R"(\w{3})"; i += 2; continue; }
        if (At(mask, i, "hh")) { group(kHour, TDateGroupRole::Hour); i += 2; continue; }
        if (At(mask, i, "mi")) { group(kMinute, TDateGroupRole::Minute); i += 2; continue; }
        if (At(mask, i, "ss")) { group(kSecond, TDateGroupRole::Second); i += 2; continue; }
        // The designator may be empty, so "MAR 4 2024 1:14" fits "mon dd yyyy hh:miAM".
        if (At(mask, i, "AM")) { group(R"(([^\d\s]*))", TDateGroupRole::AmPm); i += 2; continue; }
        // Literals other than the dot go in unescaped, which works as the masks built here use
        // only characters such as - / : , _ T Z. A new mask with a regex metacharacter needs
        // escaping here. Letters must be upper case, like the normalised text.
        char c = mask[i++];
        if (c == ' ') b.Pattern += R"(\s+)";
        else if (c == '.') b.Pattern += R"(\.)";
        else b.Pattern += c;
    }
    b.Pattern += "$";
    return b;
}

// The order decides ambiguous texts: 05/01/2024 is mm/dd/yyyy because that row precedes
// dd/mm/yyyy, while 25/01/2024 fails there and reaches the latter. The bound must equal the number
// of entries, since a missing one would be a null pointer for BuildTable.
const char* const kMasks[88] = {
    "dd/mon/yyyy:hh24:mi:ss TZR",
    "mon dd yyyy hh:miAM",
    "mm/dd/yyyy",
    "yyyy.mm.dd",
    "dd/mm/yyyy",
    "dd.mm.yyyy",
    "dd-mm-yyyy",
    "dd mon yyyy",
    "mon dd, yyyy",
    "hh24:mi:ss",
    "mon dd yyyy hh:mi:ss:fffAM",
    "mm-dd-yyyy",
    "yyyy/mm/dd",
    "yyyymmdd",
    "yyyymmddhh24miss",
    "dd mon yyyy hh24:mi:ss:fff",
    "hh24:mi:ss:fff",
    "hh24:mi:ss AM",
    "yyyy-mm-dd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi",
    "yyyymmdd hh24:mi:ss",
    "yyyy-mm-dd hh24:mi:ss.f",
    "yyyy-mm-dd hh24:mi:ss.ff",
    "yyyy-mm-dd hh24:mi:ss.fff",
    "yyyy-mm-ddThh24:mi:ss.fff",
    "yyyy.mm.dd hh24:mi:ss.fff",
    "yyyy mm dd hh24:mi:ss",
    "mm/dd/yy",
    "yy.mm.dd",
    "dd/mm/yy",
    "dd.mm.yy",
    "dd-mm-yy",
    "dd mon yy",
    "mon dd, yy",
    "mm-dd-yy",
    "yy/mm/dd",
    "yymmdd",
    "yyyymm",
    "yyyy-mm",
    "mm/dd/yy hh:mi:ss AM",
    "yyyy-mm-dd",
    "dd/mm/yyyy hh24:mi:ss",
    "mm.dd.yyyy hh24.mi.ss",
    "yyyy/mm/dd hh24:mi",
    "dd/mm/yyyy hh24:mi",
    "dd-mon-yy",
    "yyyy/mm/dd AM hh:mi:ss",
    "yyyy-mm-dd AM hh:mi:ss",
    "yyyy-mm-dd-hh24.mi.ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.ffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffffff",
    "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
    "yyyy-mm-dd hh24:mi:ss.ffffffTZR",
    "dy, dd mon yyyy",
    "dy, dd mon yyyy hh24:mi:ss TZR",
    "dy mon dd yyyy hh24:mi:ss GMTTZR",
    "dy mon dd hh24:mi:ss TZR yyyy",
    "ISODate",
    "yyyy-mm-dd hh24:mi:ssTZR",
    "yyyy-mm-dd hh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ssZ",
    "yyyy-mm-ddThh24:mi:ss.fffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffffZ",
    "yyyy-mm-ddThh24:mi:ss.ffffff",
    "yyyy-mm-ddThh24:mi:ss",
    "yyyy-mm-ddThh24:mi:ssTZR",
    "yyyy-mm-ddThh24:mi:ss.fffTZR",
    "dd.mm.yyyy.",
    "dd.mm.yyyy. hh24:mi:ss",
    "dd.mm.yyyy hh24:mi:ss",
    "yyyy/mm/dd hh24:mi:ss",
    "mm/dd/yy hh24:mi:ss",
    "dd-mm-yy hh24:mi",
    "mm/dd/yyyy hh:mi:ss AM",
    "dd/mm/yyyy hh:mi:ss AM",
    "mm/dd/yy hh:mi AM",
    "dd/mm/yyyy hh24.mi",
    "yyyy_mm_dd_hh24:mi:ss",
    "yyyy_mm_dd hh24:mi:ss",
    "yyyy_mm_dd hh24_mi_ss",
    "yyyy:mm:dd",
    "yyyy:mm:dd hh24:mi:ss",
    "yyyy:mm:dd hh24:mi:ssTZR",
    "yyyy-mm-dd hh24:mi:ss UTC",
    "Excel Time",
    "Excel Date",
    "Excel DateTime",
};

std::vector<TDateMaskRow> BuildTable() {
    using R = TDateGroupRole;
    std::vector<TDateMaskRow> rows;
    rows.reserve(88);
    for (const char* maskText : kMasks) {
        std::string mask = maskText;
        TBuilt b;
        if (mask == "yyyymmdd") {
            // Years 1900-2099 only, so that eight-digit numbers are not taken for dates.
            b.Pattern = R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([12][0-9]|3[0-1]|0[0-9])$)";
            // The year arrives in two groups: 20240304 gives 20 and 24, which ParseText joins as
            // 20 * 100 + 24.
            b.Groups = {{R::Century}, {R::YearInCentury}, {R::Month}, {R::Day}};
        } else if (mask == "yyyy.mm.dd hh24:mi:ss.fff") {
            // Any character separates the date parts of this row.
            b.Pattern = R"(^(\d{4}).(1[0-2]|0?[0-9]).([12][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]))"
                        R"(:([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)";
            b.Groups = {{R::Year4}, {R::Month}, {R::Day}, {R::Hour}, {R::Minute}, {R::Second}, {R::Fraction, 3}};
        } else if (mask == "ISODate") {
            // No end anchor and no groups: the wrapper alone is recognised, and ParseText detects
            // the text inside it anew.
            b.Pattern = "^ISODATE";
        } else if (mask == "Excel Time") {
            b.Pattern = R"(^0\.(\d*)$)";
            b.Groups = {{R::None}};
        } else if (mask == "Excel Date") {
            b.Pattern = R"(^(\d{1,5})$)";
            b.Groups = {{R::None}};
        } else if (mask == "Excel DateTime") {
            // A text such as 0.5 never gets this far, as the Excel Time row above takes it.
            b.Pattern = R"(^(\d{1,5})\.(\d*)$)";
            b.Groups = {{R::None}, {R::None}};
        } else {
            // Without the required zero, 20241 would pass as yyyymm with month 1.
            bool twoDigit = mask == "yyyymmddhh24miss" || mask == "yyyymmdd hh24:mi:ss" || mask == "yymmdd" ||
                            mask == "yyyymm" || mask == "yyyy-mm";
            b = BuildPattern(mask, twoDigit, false);
        }
        TDateMaskRow row{mask, TRegex(b.Pattern), std::move(b.Groups), nullptr, -1};
        if (mask.find("TZR") != std::string::npos) {
            TBuilt z = BuildPattern(mask, false, true);
            row.ZonePattern = std::make_unique<TRegex>(z.Pattern);
            // Looked up by name because the number depends on the groups before it: for
            // "yyyy-mm-dd hh24:mi:ssTZR" six precede it, so it is 7.
            row.ZoneGroup = row.ZonePattern->GroupNumber("zone");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Removes one enclosing pair of quotes and halves doubled quotes inside; a text not enclosed on
// both sides stays as it is.
void UnquoteIn(std::string& s, char quote) {
    if (s.size() < 2 || s.front() != quote || s.back() != quote) return;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        out += s[i];
        // The bound keeps the closing quote from being taken as the second of a doubled pair.
        if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
    }
    s = std::move(out);
}

} // namespace

std::string NormalizeDateText(std::string_view value) {
    size_t b = 0, e = value.size();
    while (b < e && static_cast<unsigned char>(value[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(value[e - 1]) <= ' ') --e;
    std::string s(value.substr(b, e - b));
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The order matters: '2024-03-04' inside double quotes loses both pairs, but double quotes
    // inside single ones remain. Blanks inside the quotes are not trimmed again.
    UnquoteIn(s, '"');
    UnquoteIn(s, '\'');
    return s;
}

const std::vector<TDateMaskRow>& TDateFormatDetector::Rows() {
    // Initialised once even when several threads call first; references to the rows stay valid
    // until the process ends.
    static const std::vector<TDateMaskRow> rows = BuildTable();
    return rows;
}

int TDateFormatDetector::FindRow(std::string_view mask) {
    const auto& rows = Rows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (SameText(rows[i].Mask, mask)) return static_cast<int>(i);
    return -1;
}

// Calling Rows here compiles the table now, so a faulty pattern throws at construction and not at
// the first value.
TDateFormatDetector::TDateFormatDetector() : FMatch(32) { Rows(); }

TDateFormatDetector::~TDateFormatDetector() = default;

std::string TDateFormatDetector::DetectDateFormat(std::string_view value) {
    // No mask is longer than this; a long cell text is no date, and skipping it
    // keeps a column of long texts from costing 88 pattern walks per value.
    if (value.size() > kMaxDateText) return "Cannot Detect";
    const std::string text = NormalizeDateText(value);
    for (const TDateMaskRow& row : Rows())
        if (FMatch.Match(row.Pattern, text)) return row.Mask;
    return "Cannot Detect";
}

// Tests one row regardless of table order, so 05/01/2024 fits both mm/dd/yyyy and dd/mm/yyyy.
// ColumnMask uses this to find one mask for all entries.
bool TDateFormatDetector::Fits(size_t row, std::string_view value) {
    const auto& rows = Rows();
    if (row >= rows.size() || value.size() > kMaxDateText) return false;
    // The normalised text is a temporary, so only the answer may be used afterwards, not FMatch's
    // group text.
    return FMatch.Match(rows[row].Pattern, NormalizeDateText(value));
}
