#include "db/UDB2DateFormatParser.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>

namespace {

// TIMESTAMP_FORMAT takes only these separators between its elements.
bool IsDB2Separator(char c) {
    return c == '-' || c == '.' || c == '/' || c == ',' || c == '\'' || c == ':' || c == ';' || c == ' ';
}

}  // namespace

std::string TDB2DateFormatParser::MapSeparators(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool inRun = false;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x80 && (std::isalnum(u) || IsDB2Separator(c))) {
            out += c;
            inRun = false;
        } else if (!inRun) {
            out += ' ';
            inRun = true;
        }
    }
    return out;
}

void TDB2DateFormatParser::CleanValue() {
    TranslateLocalAmPm();
    TranslateLocalMonthNames();
    ShortenMonthNames();
    WidenTwoDigitYear();
    UnwrapIsoDateValue();
    StripZoneFromValue();
    ReplaceTWithSpace();
    DropTrailingZ();
    // The pattern's other separators became blanks (GetSqlMask); the value's too.
    FCurrentValue = MapSeparators(FCurrentValue);
}

std::string TDB2DateFormatParser::TranslateMask(const std::string& mask) {
    // Longest runs first: a run of 13 gives FF12 then FF1. The replacement
    // holds no lower-case f, so it is never matched again. A run of two
    // followed by a digit is already the database's own spelling (ff3 is
    // FF3, not FF2 and a literal 3); a run in capitals counts as well, so
    // the pattern reads as many digits as the mask's reading of the text.
    std::string out;
    out.reserve(mask.size() + 8);
    size_t i = 0;
    // (A statement template keeps its capitals: "FORMAT" is no fraction.)
    const bool anyCase = IsPartDateMask(mask);
    auto isF = [&](size_t at) { return at < mask.size() && (mask[at] == 'f' || (anyCase && mask[at] == 'F')); };
    while (i < mask.size()) {
        if (!isF(i)) {
            out += mask[i++];
            continue;
        }
        size_t run = 0;
        while (isF(i + run)) ++run;
        if (run == 2 && i + 2 < mask.size() && mask[i + 2] >= '1' && mask[i + 2] <= '9') {
            out += "FF";
            out += mask[i + 2];
            i += 3;
            continue;
        }
        i += run;
        while (run > 0) {
            size_t n = run > 12 ? 12 : run;
            out += "FF" + std::to_string(n);
            run -= n;
        }
    }
    return UpperCase(out);
}

namespace {

// The pattern read as the tool reads the mask. TIMESTAMP_FORMAT takes HH
// without AM or PM as the hour of a 12-hour clock (12:30 becomes 00:30),
// where the tool reads the hour as it stands: such an HH becomes HH24. A
// two-digit year gets its century from the database (its own pivot or the
// current one), where the tool reads 2000 + yy: YY becomes YYYY, and the
// value carries the year in four digits (WidenTwoDigitYear). A pattern with
// a part the tool does not know stays as it is; the session check refuses
// such a mask.
std::string ReadAsTheToolReads(const std::string& pattern) {
    std::vector<TDateMaskPart> parts;
    try {
        parts = SplitDateMask(pattern);
    } catch (const std::exception&) {
        return pattern;
    }
    const bool designator =
        std::any_of(parts.begin(), parts.end(), [](const TDateMaskPart& p) { return p.Kind == TDateMaskPart::AmPm; });
    std::string out;
    out.reserve(pattern.size() + 4);
    for (const TDateMaskPart& part : parts) {
        if (part.Kind == TDateMaskPart::Hour12 && !designator) out += "HH24";
        else if (part.Kind == TDateMaskPart::Year2) out += "YYYY";
        else out += part.Text;
    }
    return out;
}

}  // namespace

std::string TDB2DateFormatParser::GetSqlMask(const std::string& mask, TFieldType fieldType) {
    // A serial's text is prepared for the field's type (SerialText), so the
    // pattern follows the type, not which of the serial masks was chosen; a
    // time comes with its microseconds.
    if (IsSerialMask(mask)) {
        if (fieldType == ftDate) return "YYYY-MM-DD";
        if (fieldType == ftTime) return "HH24:MI:SS.FF6";
        return "YYYY-MM-DD HH24:MI:SS.FF6";
    }
    std::string m = ResolveIsoDateMask(mask);
    ReplaceAll(m, " TZR", "");
    ReplaceAll(m, "TZR", "");
    // The value loses its zone names too (StripZoneFromValue), and they are no
    // pattern elements: left in, the pattern no longer fits the bound text.
    ReplaceAll(m, " GMT", "");
    ReplaceAll(m, "GMT", "");
    ReplaceAll(m, " UTC", "");
    ReplaceAll(m, "UTC", "");
    // Only the separator between the day and the hour is a "T" to blank out;
    // "DD MONTH YYYY" keeps the T of its month element.
    for (size_t p = m.find('T'); p != std::string::npos; p = m.find('T', p + 1)) {
        bool afterDay = p >= 2 && m.compare(p - 2, 2, "DD") == 0;
        bool beforeHour = m.compare(p + 1, 2, "HH") == 0;
        if (afterDay && beforeHour) {
            m[p] = ' ';
            break;
        }
    }
    if (!m.empty() && m.back() == 'Z') m.pop_back();
    if (m.find("ParamName") != std::string::npos) return m;  // a whole expression, not a pattern
    return MapSeparators(ReadAsTheToolReads(m));
}
