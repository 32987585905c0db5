#include "db/UFieldValue.h"

namespace {

// The most digits of a decimal constant DB2 reads.
constexpr size_t kMaxDecimalDigits = 31;

// A plain decimal number ("-1234.5", no exponent) in exponent form
// ("1E300", "-1.5E-40"), every significant digit kept.
void AppendExponentForm(std::string& out, std::string_view plain) {
    if (!plain.empty() && plain[0] == '-') {
        out += '-';
        plain.remove_prefix(1);
    }
    const size_t point = plain.find('.');
    const size_t whole = point == std::string_view::npos ? plain.size() : point;
    std::string digits(plain.substr(0, whole));
    if (point != std::string_view::npos) digits.append(plain.substr(point + 1));
    const size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) {
        out += '0';
        return;
    }
    const size_t last = digits.find_last_not_of('0');
    out += digits[first];
    if (last > first) {
        out += '.';
        out.append(digits, first + 1, last - first);
    }
    out += 'E';
    out += std::to_string(static_cast<long long>(whole) - static_cast<long long>(first) - 1);
}

size_t DigitCount(std::string_view s) {
    size_t digits = 0;
    for (char c : s) digits += c >= '0' && c <= '9' ? 1 : 0;
    return digits;
}

} // namespace

std::string ShownDecimal(std::string_view plain) {
    if (DigitCount(plain) <= kMaxDecimalDigits) return std::string(plain);
    std::string out;
    AppendExponentForm(out, plain);
    return out;
}

void AppendSqlLiteral(std::string& out, const TFieldValue& value) {
    switch (value.Kind) {
    case TFieldValue::Null:
        out += "null";
        return;
    case TFieldValue::Boolean:
        // DB2's BOOLEAN constants; a server that reads 1 and 0 as integers
        // only (PostgreSQL) reads these too.
        out += value.Bool ? "TRUE" : "FALSE";
        return;
    case TFieldValue::Decimal: {
        // DB2 reads at most 31 digits in a decimal constant: a longer number
        // (1e300 has 301) goes in exponent form. A bare constant in that form
        // is a DOUBLE to DB2, which keeps 17 digits and changes a round
        // decimal (1E300 is not 10^300 as a double): cast from its text, the
        // value keeps every digit it has.
        if (DigitCount(value.Str) > kMaxDecimalDigits) {
            out += "CAST('";
            AppendExponentForm(out, value.Str);
            out += "' AS DECFLOAT)";
        } else {
            out += value.Str;
        }
        return;
    }
    case TFieldValue::Integer:
    case TFieldValue::Float:
    case TFieldValue::DateExpr:
        out += value.Str;
        return;
    case TFieldValue::Text:
    case TFieldValue::Date:
        break;
    }
    out += '\'';
    for (char c : value.Str) {
        out += c;
        if (c == '\'') out += '\'';
    }
    out += '\'';
}

std::string SqlLiteral(const TFieldValue& value) {
    std::string out;
    AppendSqlLiteral(out, value);
    return out;
}
