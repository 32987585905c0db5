#include "engine/UNumberFormatParser.h"

#include "core/UStringUtil.h"

#include "core/ULocale.h"
#include "engine/StrUtilsEx.h"

#include <cstdint>
#include <stdexcept>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Trims ASCII blanks and the no-break spaces U+00A0 and U+202F that
// spreadsheets put around padded and accounting numbers.
std::string_view Trim(std::string_view s) {
    for (;;) {
        if (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
            s.remove_prefix(1);
        else if (s.size() >= 2 && s.substr(0, 2) == "\xC2\xA0")
            s.remove_prefix(2);
        else if (s.size() >= 3 && s.substr(0, 3) == "\xE2\x80\xAF")
            s.remove_prefix(3);
        else
            break;
    }
    for (;;) {
        if (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
            s.remove_suffix(1);
        else if (s.size() >= 2 && s.substr(s.size() - 2) == "\xC2\xA0")
            s.remove_suffix(2);
        else if (s.size() >= 3 && s.substr(s.size() - 3) == "\xE2\x80\xAF")
            s.remove_suffix(3);
        else
            break;
    }
    return s;
}

// A text wholly enclosed in the quote loses it; a doubled quote inside becomes one.
bool Unquote(std::string& s, char quote) {
    if (s.size() < 2 || s.front() != quote || s.back() != quote) return false;
    std::string out;
    out.reserve(s.size() - 2);
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        out += s[i];
        if (s[i] == quote && i + 2 < s.size() && s[i + 1] == quote) ++i;
    }
    s = std::move(out);
    return true;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// Thousands groups: a first group of 1-3 digits, then groups of exactly three.
bool ValidGroups(std::string_view digits, char sep) {
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t next = digits.find(sep, start);
        size_t len = (next == std::string_view::npos ? digits.size() : next) - start;
        if (first ? (len < 1 || len > 3) : len != 3) return false;
        first = false;
        if (next == std::string_view::npos) return true;
        start = next + 1;
    }
}

std::string HexToDecimal(std::string_view hex) {
    uint64_t v = 0;
    size_t i = 0;
    while (i + 1 < hex.size() && hex[i] == '0') ++i; // leading zeros do not count against the width
    if (hex.size() - i > 16)
        throw std::runtime_error("Hexadecimal number out of the 64-bit range: " + std::string(hex));
    for (; i < hex.size(); ++i) {
        char c = hex[i];
        int d = IsDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : c - 'a' + 10;
        v = v * 16 + static_cast<uint64_t>(d);
    }
    return std::to_string(v);
}

bool AllHexDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!IsDigit(c) && !(c >= 'A' && c <= 'F') && !(c >= 'a' && c <= 'f')) return false;
    return true;
}

} // namespace

const char* NumberFormatName(TNumberFormat form) {
    switch (form) {
    case nfUndefined: return "nfUndefined";
    case nfNethedland: return "nfNethedland";
    case nfBoolean: return "nfBoolean";
    case nfHex: return "nfHex";
    case nfDollar: return "nfDollar";
    case nfNumberInt: return "nfNumberInt";
    case nfNumberLong: return "nfNumberLong";
    case nfNormal: return "nfNormal";
    }
    return "nfUndefined";
}

TNumberFormatParser::TNumberFormatParser() {
    const std::string& sep = FormatSettings().DecimalSeparator;
    FDecimal = sep.size() == 1 ? sep[0] : '.';
}

// Reads digits with "," and "." and an optional exponent. Which separator is
// the decimal one: the last of two different ones; a repeated one is a
// thousands separator; a lone one is a decimal separator unless it is followed
// by exactly three digits after a 1-3 digit group other than "0": the system's
// decimal separator settles that, unless the column has shown the other one.
bool TNumberFormatParser::ParsePlain(std::string_view core, char otherShown, TResult& result) const {
    std::string_view mantissa = core, exponent;
    size_t e = core.find_first_of("eE");
    if (e != std::string_view::npos) {
        mantissa = core.substr(0, e);
        exponent = core.substr(e);
        std::string_view ed = exponent.substr(1);
        if (!ed.empty() && (ed[0] == '+' || ed[0] == '-')) ed.remove_prefix(1);
        if (ed.empty()) return false;
        for (char c : ed)
            if (!IsDigit(c)) return false;
    }
    size_t commas = 0, dots = 0, digits = 0;
    for (char c : mantissa) {
        if (c == ',') ++commas;
        else if (c == '.') ++dots;
        else if (IsDigit(c)) ++digits;
        else return false;
    }
    if (digits == 0) return false;

    char dec = 0, thou = 0;
    if (commas && dots) {
        dec = mantissa.find_last_of(",.") == mantissa.rfind(',') ? ',' : '.';
        thou = dec == ',' ? '.' : ',';
        if ((dec == ',' ? commas : dots) != 1) return false;
        if (mantissa.rfind(thou) > mantissa.find(dec)) return false;
        result.ShownDecimal = dec;
    } else if (commas + dots > 1) {
        thou = commas ? ',' : '.';
        if (!exponent.empty()) return false;
        result.ShownDecimal = thou == ',' ? '.' : ',';
    } else if (commas + dots == 1) {
        char sep = commas ? ',' : '.';
        size_t at = mantissa.find(sep);
        std::string_view before = mantissa.substr(0, at), after = mantissa.substr(at + 1);
        bool ambiguous = after.size() == 3 && !before.empty() && before.size() <= 3 && before != "0" &&
                         exponent.empty();
        if (!ambiguous) {
            dec = sep;
            result.ShownDecimal = sep;
        } else {
            // Read as the system reads it, unless the column has shown the
            // other decimal separator: then the text is no number of one
            // reading, and the row must not land as either guess.
            if (otherShown) {
                const std::string shown(core), digitsOnly = std::string(before) + std::string(after);
                const std::string asDecimal = std::string(before) + "." + std::string(after);
                throw std::runtime_error("'" + shown + "' reads as " + digitsOnly + " with '" + std::string(1, sep) +
                                         "' as thousands separator or as " + asDecimal + " with '" +
                                         std::string(1, sep) + "' as decimal separator: the column showed '" +
                                         std::string(1, otherShown) +
                                         "' as its decimal separator before, the system uses '" +
                                         std::string(1, FDecimal) + "'");
            }
            if (sep == FDecimal) dec = sep;
            else thou = sep;
        }
    }
    std::string_view intPart = mantissa, fracPart;
    if (dec) {
        size_t at = mantissa.find(dec);
        intPart = mantissa.substr(0, at);
        fracPart = mantissa.substr(at + 1);
    }
    if (thou && !ValidGroups(intPart, thou)) return false;

    std::string& out = result.Text;
    out.clear();
    out.reserve(core.size() + 2);
    for (char c : intPart)
        if (IsDigit(c)) out += c;
    if (out.empty()) out = "0";
    if (!fracPart.empty()) {
        out += '.';
        out.append(fracPart);
    }
    out.append(exponent);
    if (dec == ',') result.Form = nfNethedland;
    return true;
}

TNumberFormatParser::TResult TNumberFormatParser::Analyse(std::string_view text, char otherShown,
                                                         THexReading hex) const {
    TResult r;
    std::string s(Trim(text));
    if (Unquote(s, '\'')) s = std::string(Trim(s));
    if (Unquote(s, '"')) s = std::string(Trim(s));

    const std::string lower = LowerCase(s);
    if (lower == "true" || lower == "y" || lower == "yes" || lower == "\xE6\x98\xAF") {
        r.Form = nfBoolean;
        r.IsNumber = true;
        r.Text = "1";
        return r;
    }
    if (lower == "false" || lower == "n" || lower == "no" || lower == "\xE5\x90\xA6") {
        r.Form = nfBoolean;
        r.IsNumber = true;
        r.Text = "0";
        return r;
    }

    std::string_view body = s;
    TNumberFormat wrapper = nfUndefined;
    if (StartsWith(body, "NumberInt(") && body.back() == ')') {
        wrapper = nfNumberInt;
        body = Trim(body.substr(10, body.size() - 11));
    } else if (StartsWith(body, "NumberLong(") && body.back() == ')') {
        wrapper = nfNumberLong;
        body = Trim(body.substr(11, body.size() - 12));
    }

    // A hexadecimal column reads a value with a letter ("1E5") as hexadecimal;
    // a value of digits alone is always decimal ("10" after "A" is ten).
    if (hex == THexReading::Column && AllHexDigits(body) &&
        body.find_first_not_of("0123456789") != std::string_view::npos) {
        r.Form = nfHex;
        r.IsNumber = true;
        r.Text = HexToDecimal(body);
        return r;
    }

    // Sign, accounting brackets, dollar sign, trailing minus. The brackets
    // stand inside or outside the dollar sign ("($42)", "$(42)", "$ (42)").
    std::string_view core = body;
    bool negative = false, dollar = false, trailingMinus = false, signSeen = false;
    auto takeBrackets = [&]() {
        if (!signSeen && core.size() >= 2 && core.front() == '(' && core.back() == ')') {
            negative = signSeen = true;
            core = Trim(core.substr(1, core.size() - 2));
        }
    };
    takeBrackets();
    auto takeSign = [&]() {
        if (!core.empty() && (core.front() == '-' || core.front() == '+') && !signSeen) {
            negative = core.front() == '-';
            signSeen = true;
            core = Trim(core.substr(1));
        }
    };
    takeSign();
    if (StartsWith(core, "US$")) {
        dollar = true;
        core = Trim(core.substr(3));
    } else if (StartsWith(core, "$")) {
        dollar = true;
        core = Trim(core.substr(1));
    }
    if (dollar) takeBrackets();
    takeSign();
    if (!signSeen && core.size() >= 2 && core.back() == '-') {
        negative = trailingMinus = true;
        core = Trim(core.substr(0, core.size() - 1));
    }

    if (ParsePlain(core, otherShown, r)) {
        // "-0,00" is zero: no sign, so that the text stays a canonical number.
        const std::string_view mantissa = std::string_view(r.Text).substr(0, r.Text.find_first_of("eE"));
        if (negative && mantissa.find_first_not_of("0.") != std::string_view::npos) r.Text.insert(0, "-");
        r.IsNumber = true;
        if (dollar) r.Form = nfDollar;
        else if (trailingMinus) r.Form = nfNethedland;
        if (wrapper != nfUndefined) r.Form = wrapper;
        return r;
    }
    r.ShownDecimal = 0;
    // Hexadecimal only where the column's first value is: elsewhere "ACE" or
    // "E5" is a word or a code, no number.
    if (hex == THexReading::FirstValue && IsHexNotDecimal(body)) {
        r.Form = nfHex;
        r.IsNumber = true;
        r.Text = HexToDecimal(body);
        return r;
    }
    // No number in any form: hand the text on unchanged for the destination to reject.
    r.Form = wrapper != nfUndefined ? wrapper : dollar ? nfDollar : nfNormal;
    r.IsNumber = false;
    r.Text = std::string(wrapper != nfUndefined ? body : std::string_view(s));
    return r;
}

std::string TNumberFormatParser::Finish(TResult&& r, const std::string& target) const {
    if (target != "DB" && r.IsNumber && FDecimal != '.') {
        for (char& c : r.Text)
            if (c == '.') c = FDecimal;
    }
    return std::move(r.Text);
}

TNumberFormat TNumberFormatParser::DetectNumberFormat(std::string_view text) const {
    return Analyse(text, 0, THexReading::FirstValue).Form;
}

std::string TNumberFormatParser::ConvertNumberText(std::string_view text, TNumberFormat columnForm,
                                                   const std::string& target) const {
    TNumberColumnForm column;
    column.Form = columnForm;
    if (columnForm == nfNethedland) {
        column.Decimal = ',';
        column.ShownComma = true;
    }
    return ConvertNumberText(text, column, target);
}

std::string TNumberFormatParser::ConvertNumberText(std::string_view text, TNumberColumnForm& column,
                                                   const std::string& target) const {
    const THexReading hex = column.Form == nfHex         ? THexReading::Column
                            : column.Form == nfUndefined ? THexReading::FirstValue
                                                         : THexReading::None;
    // The decimal separator other than the system's, when the column has shown it.
    const char other = FDecimal == ',' ? (column.ShownDot ? '.' : 0) : (column.ShownComma ? ',' : 0);
    TResult r = Analyse(text, other, hex);
    if (column.Form == nfUndefined) column.Form = r.Form;
    if (column.Decimal == 0 && r.ShownDecimal) column.Decimal = r.ShownDecimal;
    if (r.ShownDecimal == ',') column.ShownComma = true;
    if (r.ShownDecimal == '.') column.ShownDot = true;
    return Finish(std::move(r), target);
}
