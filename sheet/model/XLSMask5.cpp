#include "sheet/model/XLSMask5.h"

#include "core/ULocale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------
// Decimal digits of a double, rounded to 15 significant digits first (what
// the sheet stores and shows), then rounded half away from zero on the
// decimal digits. Working on the digit text rather than on the double keeps
// 2.675 -> "2.68" although its binary value lies just below.

struct TDigits {
    char D[24]; // significant digits, no trailing zeros
    int N = 0;  // digit count; 0 for zero
    int E = 0;  // value = 0.D * 10^E
};

void Digits15(double v, TDigits& out)
{
    v = std::fabs(v);
    out.N = 0;
    out.E = 0;
    if (v == 0 || !std::isfinite(v))
        return;
    char buf[40];
    // The shortest round-trip digits are the 15-digit rounding whenever they
    // are 15 digits or fewer (the value lies far closer to them than half a
    // unit of the 15th digit); only longer ones need the slower fixed form.
    auto res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific);
    {
        int digits = 0;
        for (const char* q = buf; q < res.ptr && *q != 'e'; ++q)
            digits += (*q >= '0' && *q <= '9');
        if (digits > 15)
            res = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, 14);
    }
    // "d.ddddddddddddddde+XX" (or fewer digits, or "de+XX")
    const char* p = buf;
    int n = 0;
    out.D[n++] = *p++;
    if (*p == '.')
        ++p;
    while (p < res.ptr && *p != 'e')
        out.D[n++] = *p++;
    int exp10 = 0;
    if (p < res.ptr && *p == 'e') {
        ++p;
        bool neg = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        std::from_chars(p, res.ptr, exp10);
        if (neg)
            exp10 = -exp10;
    }
    while (n > 0 && out.D[n - 1] == '0')
        --n;
    out.N = n;
    out.E = exp10 + 1;
}

// Fixed-point digits of d with exactly `decimals` fraction digits.
// Integer digits without leading zeros ("" for a zero integer part).
void FixedDigits(const TDigits& d, int decimals, std::string& intDigits, std::string& fracDigits)
{
    intDigits.clear();
    fracDigits.assign(static_cast<size_t>(decimals), '0');
    if (d.N == 0)
        return;
    char digs[26];
    int n = d.N;
    int e = d.E;
    std::memcpy(digs + 1, d.D, static_cast<size_t>(n));
    digs[0] = '0'; // room for a carry
    int keep = e + decimals; // digits of D kept
    if (keep < 0)
        return;
    if (keep < n) {
        bool up = digs[1 + keep] >= '5';
        n = keep;
        if (up) {
            int i = keep; // last kept digit at digs[i] (1-based in digs)
            while (i >= 0) {
                if (digs[i] == '9') {
                    digs[i] = '0';
                    --i;
                } else {
                    ++digs[i];
                    break;
                }
            }
        }
    }
    // digs[0..n] now holds the (possibly carried) digits with the carry slot first.
    const char* first = digs;
    int count = n + 1;
    int intLen = e + 1; // digits before the point including the carry slot
    for (int k = 0; k < count && k < intLen; ++k)
        intDigits.push_back(first[k]);
    for (int k = count; k < intLen; ++k)
        intDigits.push_back('0');
    size_t nz = intDigits.find_first_not_of('0');
    if (nz == std::string::npos)
        intDigits.clear();
    else if (nz > 0)
        intDigits.erase(0, nz);
    // fraction digits: position k of the fraction is digs index intLen + k
    for (int k = 0; k < decimals; ++k) {
        int idx = intLen + k;
        if (idx >= 0 && idx < count)
            fracDigits[static_cast<size_t>(k)] = first[idx];
    }
}

constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr uint64_t kPow10i[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// FixedDigits without the decimal text, for |v| * 10^decimals below 1e14
// (at most 14 digits kept, so the 15-digit rounding only matters at a tie):
// the 15-digit rounding moves the scaled value by up to half a unit of its
// 15th digit, 5e-15 of it, and the multiplication by 1.2e-16 of it, so plain
// rounding gives the same digits unless the value lies within 6e-15 of it
// (or 1e-6) of a tie. Returns false (and leaves the work to FixedDigits)
// otherwise.
bool FastFixedDigits(double v, int decimals, std::string& intDigits, std::string& fracDigits)
{
    if (decimals > 9)
        return false;
    const double scaled = std::fabs(v) * kPow10[decimals];
    if (!(scaled < 1e14))
        return false;
    const double whole = std::floor(scaled);
    const double frac = scaled - whole;
    if (std::fabs(frac - 0.5) < std::max(1e-6, scaled * 6e-15))
        return false;
    const uint64_t r = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
    const uint64_t ip = r / kPow10i[decimals];
    uint64_t fp = r % kPow10i[decimals];
    intDigits.clear();
    if (ip > 0) {
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof(buf), ip);
        intDigits.append(buf, res.ptr);
    }
    fracDigits.assign(static_cast<size_t>(decimals), '0');
    for (int k = decimals - 1; k >= 0; --k) {
        fracDigits[static_cast<size_t>(k)] = static_cast<char>('0' + fp % 10);
        fp /= 10;
    }
    return true;
}

// The general text of a value between 1E-5 and 1E15 without the decimal
// conversion: scaled to 15 integer digits, rounded, trailing zeros dropped.
// The scaled value stays below 2^53 and the powers of ten are exact; the
// product's rounding error, which a fused multiply-add gives exactly, is
// added back to its fraction, so the fraction is known to about 1E-16: only
// a value within 1E-9 of a tie returns false and takes the exact road.
bool GeneralFast(double value, const std::string& sep, std::string& text)
{
    static constexpr double kP[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20};
    const double a = std::fabs(value);
    if (!(a >= 1e-5 && a < 1e15) || sep.size() > 8)
        return false;
    int e = 0; // 10^(e-1) <= a < 10^e
    if (a >= 1) {
        e = 1;
        while (e < 15 && a >= kP[e])
            ++e;
    } else {
        while (a * kP[1 - e] < 1)
            --e;
    }
    const int decimals = 15 - e; // 0..20
    const double scaled = a * kP[decimals];
    const double error = std::fma(a, kP[decimals], -scaled); // exact: a * 10^decimals - scaled
    const double whole = std::floor(scaled);
    const double frac = (scaled - whole) + error; // may lie just below 0 or at 1: still rounds right
    if (std::fabs(frac - 0.5) < 1e-9)
        return false;
    const uint64_t r = static_cast<uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
    if (r >= 1000000000000000ull)
        return false; // rounded up into a 16th digit: let the exact road place it
    // The 15 digits, zero-padded on the left (fewer significant ones only for
    // tiny values), written from the right; the text is assembled in a local
    // buffer and appended once.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    char full[16];
    {
        uint64_t q = r;
        for (int i = 13; i >= 1; i -= 2) {
            const auto pair = static_cast<size_t>(q % 100) * 2;
            q /= 100;
            full[i] = kPairs[pair];
            full[i + 1] = kPairs[pair + 1];
        }
        full[0] = static_cast<char>('0' + q);
    }
    int last = 15;
    const int keep = std::max(e, 0);
    while (last > keep && full[last - 1] == '0')
        --last;
    char out[64];
    char* o = out;
    if (value < 0)
        *o++ = '-';
    if (e > 0) {
        std::memcpy(o, full, static_cast<size_t>(e));
        o += e;
        if (last > e) {
            std::memcpy(o, sep.data(), sep.size());
            o += sep.size();
            std::memcpy(o, full + e, static_cast<size_t>(last - e));
            o += last - e;
        }
    } else {
        *o++ = '0';
        std::memcpy(o, sep.data(), sep.size());
        o += sep.size();
        std::memset(o, '0', static_cast<size_t>(-e));
        o -= e;
        std::memcpy(o, full, static_cast<size_t>(last));
        o += last;
    }
    text.append(out, static_cast<size_t>(o - out));
    return true;
}

void AppendInt(std::string& out, long long v, int minDigits)
{
    // Days, months, hours, minutes and seconds: one or two digits.
    if (v >= 0 && v < 100 && minDigits <= 2) {
        const char pair[2] = {char('0' + v / 10), char('0' + v % 10)};
        if (v >= 10 || minDigits == 2)
            out.append(pair, 2);
        else
            out.push_back(pair[1]);
        return;
    }
    char buf[24];
    auto res = std::to_chars(buf, buf + sizeof(buf), v);
    int len = static_cast<int>(res.ptr - buf);
    for (int i = len; i < minDigits; ++i)
        out.push_back('0');
    out.append(buf, res.ptr);
}

size_t Utf8Len(unsigned char c)
{
    return c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
}

char32_t Utf8Decode(std::string_view s)
{
    if (s.empty())
        return 0;
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t len = std::min(Utf8Len(c), s.size());
    if (len == 1)
        return c;
    char32_t cp = c & (0x7F >> len);
    for (size_t i = 1; i < len; ++i)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    return cp;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool IEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i]))
            return false;
    return true;
}

bool IsDigitKind(TMaskKind k) { return k == mkDigitHash || k == mkDigitSpace || k == mkDigitZero; }
bool IsHourKind(TMaskKind k) { return k >= mkHour && k <= mkElapsedHours; }
bool IsSecondKind(TMaskKind k) { return k >= mkSecond && k <= mkElapsedSeconds; }
bool IsDateLetterKind(TMaskKind k) { return k >= mkYear2 && k <= mkElapsedSeconds; }

// Civil date from days since 1 January 1970 (proleptic Gregorian).
void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long yy = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yy + (m <= 2));
}

// Days from 1 January 1970 to 30 December 1899.
constexpr long long kDays1899_12_30 = -25569;
// Largest serial the sheet shows as a date: 31 December 9999.
constexpr long long kMaxSerialDay = 2958465;

// How far below a half of a shown unit (`unitsPerDay` of them a day) a
// value `ax` (days, not negative) may lie and still be that half: one unit
// of its 15th significant digit. Writers keep 15, 16 or 17 significant
// digits of a number and a spreadsheet counts 15, so a half written by any
// of them lies within it (59.5 seconds is 0.0006886574074074074, read back
// as 59.49999999999999 seconds); a value further below it is below the
// half (12:00:00.4996). At most a twentieth of the unit, where so few digits
// are left for it (milliseconds of the far future).
double TieWidth(double ax, double unitsPerDay)
{
    if (!(ax > 0))
        return 0;
    return std::min(0.05, unitsPerDay * std::pow(10.0, std::floor(std::log10(ax)) - 14));
}

// A date section's value (not negative) in the units its text counts, the
// second or the fraction of one it shows, rounded once, a half up (a half
// as its writer's digits carry it, TieWidth), whatever the section's kind:
// a time of day, a date and time, a duration. The instant the text shows.
// False beyond what those units hold.
bool ShownUnits(const TMaskSection& s, double ax, long long& units)
{
    const double perDay = 86400.0 * kPow10[s.SubSecondDigits];
    const double scaled = ax * perDay;
    if (!(scaled < 9.0e15))
        return false;
    const double whole = std::floor(scaled);
    units = static_cast<long long>(whole);
    const double part = scaled - whole;
    // Most values lie far from a half: no width to work out.
    if (part >= 0.5 || (part > 0.45 && part >= 0.5 - TieWidth(ax, perDay)))
        ++units;
    return true;
}

// One digit field (integer part, numerator or exponent) written right-aligned:
// placeholder j of n (left to right) shows the digit at position n-1-j from the
// right; the first placeholder also takes every digit beyond the field.
struct TDigitField {
    const std::string* Digits = nullptr;
    int Count = 0;        // placeholders in the field
    int Seen = 0;         // placeholders written so far
    bool Grouping = false;
    const std::string* Separator = nullptr;

    void EmitDigit(std::string& out, char c, int posFromRight) const
    {
        out.push_back(c);
        if (Grouping && posFromRight > 0 && posFromRight % 3 == 0) {
            if (c == ' ')
                out.push_back(' ');
            else
                out += *Separator;
        }
    }

    void Emit(std::string& out, TMaskKind kind)
    {
        const std::string& d = *Digits;
        int len = static_cast<int>(d.size());
        int j = Seen++;
        if (j == 0 && len > Count)
            for (int k = 0; k < len - Count; ++k)
                EmitDigit(out, d[static_cast<size_t>(k)], len - 1 - k);
        int p = Count - 1 - j;
        int idx = len - 1 - p;
        // A placeholder beyond the field's own count (a section whose digits
        // the field did not count) has no digit of its own: it pads.
        if (idx >= 0 && idx < len)
            EmitDigit(out, d[static_cast<size_t>(idx)], p);
        else if (kind == mkDigitZero)
            EmitDigit(out, '0', p);
        else if (kind == mkDigitSpace)
            EmitDigit(out, ' ', p);
    }
};

void AppendPlain(const TMaskData& it, std::string& out)
{
    switch (it.Kind) {
    case mkChar:
    case mkText:
        out += it.Text;
        break;
    case mkPercent:
        out.push_back('%');
        break;
    default:
        // date letters in a number section stay what they were written as
        if (IsDateLetterKind(it.Kind) || (it.Kind >= mkAmPmUpper && it.Kind <= mkAP))
            out += it.Text;
        break;
    }
}

} // namespace

// ---------------------------------------------------------------------------

TMaskData& TMaskDataList::Add(TMaskKind kind)
{
    Items.emplace_back();
    Items.back().Kind = kind;
    return Items.back();
}

TMaskData& TMaskDataList::Insert(size_t index, TMaskKind kind)
{
    auto it = Items.emplace(Items.begin() + static_cast<std::ptrdiff_t>(index));
    it->Kind = kind;
    return *it;
}

bool TMaskSection::Matches(double x) const
{
    switch (CondOp) {
    case mcLT: return x < CondValue;
    case mcLE: return x <= CondValue;
    case mcGT: return x > CondValue;
    case mcGE: return x >= CondValue;
    case mcEQ: return x == CondValue;
    case mcNE: return x != CondValue;
    default: return true;
    }
}

// ---------------------------------------------------------------------------

void GeneralNumberText(double value, std::string& text)
{
    text.clear();
    if (std::isnan(value)) {
        text = "#NUM!";
        return;
    }
    if (std::isinf(value)) {
        text = value < 0 ? "-#NUM!" : "#NUM!";
        return;
    }
    if (std::fabs(value) < 1e15 && value == std::floor(value)) {
        // whole numbers (counts, ids, amounts in cents) need no digit analysis
        char buf[24];
        auto res = std::to_chars(buf, buf + sizeof(buf), static_cast<long long>(value));
        text.append(buf, res.ptr);
        return;
    }
    const std::string& sep = FormatSettings().DecimalSeparator;
    if (GeneralFast(value, sep, text))
        return;
    TDigits d;
    Digits15(value, d);
    if (d.N == 0) {
        text = "0";
        return;
    }
    if (value < 0)
        text.push_back('-');
    int e10 = d.E - 1;
    if (e10 >= 15 || e10 < -5) {
        text.push_back(d.D[0]);
        if (d.N > 1) {
            text += sep;
            text.append(d.D + 1, static_cast<size_t>(d.N - 1));
        }
        text.push_back('E');
        text.push_back(e10 < 0 ? '-' : '+');
        AppendInt(text, e10 < 0 ? -e10 : e10, 2);
        return;
    }
    if (d.E <= 0) {
        text.push_back('0');
        text += sep;
        text.append(static_cast<size_t>(-d.E), '0');
        text.append(d.D, static_cast<size_t>(d.N));
        return;
    }
    for (int k = 0; k < d.E; ++k)
        text.push_back(k < d.N ? d.D[k] : '0');
    if (d.N > d.E) {
        text += sep;
        text.append(d.D + d.E, static_cast<size_t>(d.N - d.E));
    }
}

std::string GeneralNumberText(double value)
{
    std::string s;
    GeneralNumberText(value, s);
    return s;
}

// ---------------------------------------------------------------------------

void TExcelMask::ClearSections()
{
    for (auto& s : FSections)
        s = TMaskSection();
}

TMaskData& TExcelMask::AddItem(int section, TMaskKind kind)
{
    return FSections[section].Items->Add(kind);
}

void TExcelMask::SetMask(std::string_view code)
{
    FMask.assign(code);
    ClearSections();
    FColor = 0;
    // Split at ";" outside quotes, brackets and escapes; at most four sections.
    size_t start = 0;
    int section = 0;
    bool quoted = false;
    for (size_t i = 0; i <= code.size() && section < 4; ++i) {
        if (i == code.size()) {
            ParseSection(section, code.substr(start));
            break;
        }
        char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i; // the next character belongs to this one
        } else if (c == '[') {
            size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos)
                i = code.size() - 1;
            else
                i = close;
        } else if (c == ';') {
            ParseSection(section, code.substr(start, i - start));
            ++section;
            start = i + 1;
        }
    }
}

void TExcelMask::ParseSection(int si, std::string_view t)
{
    TMaskSection& s = FSections[si];
    s = TMaskSection();
    if (si == 2)
        s.Flags |= msfZeroSection;
    if (t.empty())
        return;
    s.Items = std::make_unique<TMaskDataList>();
    TMaskDataList& items = *s.Items;
    int trailing = 0;
    int pointCommas = 0; // commas right before the decimal point: they scale like trailing ones
    bool inExponent = false;
    int lastDate = -1; // index of the last item a date letter (or elapsed group) made
    size_t p = 0;
    const size_t n = t.size();
    while (p < n) {
        char c = t[p];
        switch (c) {
        case '"': {
            size_t q = t.find('"', p + 1);
            if (q == std::string_view::npos) {
                p = n;
                break;
            }
            // Also an empty literal: a section of only "" shows nothing, not the number.
            AddItem(si, mkText).Text.assign(t.substr(p + 1, q - p - 1));
            p = q + 1;
            break;
        }
        case '#':
        case '0':
        case '?':
            AddItem(si, c == '#' ? mkDigitHash : c == '0' ? mkDigitZero : mkDigitSpace);
            // A comma between integer placeholders groups thousands; commas
            // that no placeholder follows only scale ("#,," shows millions).
            if (trailing > 0 && !(s.Flags & msfDecimalPoint) && !inExponent)
                s.Flags |= msfThousands;
            trailing = 0;
            if ((s.Flags & msfDecimalPoint) && !inExponent)
                ++s.Decimals;
            ++p;
            break;
        case ',': {
            // Before any placeholder a comma is plain text; after one it groups
            // thousands when a placeholder follows, else scales. In a date
            // section it is a literal either way.
            bool seenDigit = false;
            for (const TMaskData& prev : items.Items)
                if (IsDigitKind(prev.Kind)) {
                    seenDigit = true;
                    break;
                }
            TMaskData& it = AddItem(si, mkChar);
            it.Char = ',';
            it.Text = ",";
            if (seenDigit) {
                ++trailing;
                it.N = -1;
            }
            ++p;
            break;
        }
        case '.':
            if (s.Flags & msfDecimalPoint) {
                TMaskData& it = AddItem(si, mkChar);
                it.Char = '.';
                it.Text = ".";
            } else {
                s.Flags |= msfDecimalPoint;
                AddItem(si, mkDecimalPoint);
                s.DecimalIndex = static_cast<int>(items.Count()) - 1;
                pointCommas = trailing;
                trailing = 0;
            }
            ++p;
            break;
        case '%':
            s.Flags |= msfPercent;
            ++s.Percents;
            AddItem(si, mkPercent);
            ++p;
            break;
        case '@':
            AddItem(si, mkGeneral);
            s.Flags = msfText;
            ++p;
            break;
        case 'E':
        case 'e':
            if (p + 1 < n && (t[p + 1] == '+' || t[p + 1] == '-') && !inExponent) {
                TMaskData& it = AddItem(si, mkExponent);
                it.Text.assign(1, c);
                it.Char = static_cast<char32_t>(t[p + 1]);
                s.Flags |= msfExponent;
                inExponent = true;
                p += 2;
            } else {
                TMaskData& it = AddItem(si, mkChar);
                it.Char = static_cast<char32_t>(c);
                it.Text.assign(1, c);
                ++p;
            }
            break;
        case '\\': {
            ++p;
            if (p < n) {
                size_t len = std::min(Utf8Len(static_cast<unsigned char>(t[p])), n - p);
                TMaskData& it = AddItem(si, mkText); // escaped: never a separator to translate
                it.Text.assign(t.substr(p, len));
                it.Char = Utf8Decode(it.Text);
                p += len;
            }
            break;
        }
        case '_': {
            ++p;
            if (p < n) {
                TMaskData& it = AddItem(si, mkText);
                it.Text = " ";
                it.Char = ' ';
                p += std::min(Utf8Len(static_cast<unsigned char>(t[p])), n - p);
            }
            break;
        }
        case '*':
            // The fill character repeats to the column's width on screen; a shown
            // text (what the sheet exports as shown) holds none of it.
            ++p;
            if (p < n)
                p += std::min(Utf8Len(static_cast<unsigned char>(t[p])), n - p);
            break;
        case '[': {
            size_t q = t.find(']', p + 1);
            if (q == std::string_view::npos) {
                p = n;
                break;
            }
            std::string_view g = t.substr(p + 1, q - p - 1);
            p = q + 1;
            std::string up(g);
            for (char& ch : up)
                ch = Upper(ch);
            auto allOf = [&](char letter) {
                return !up.empty() && up.find_first_not_of(letter) == std::string::npos;
            };
            if (!g.empty() && g[0] == '$') {
                std::string_view cur = g.substr(1);
                size_t dash = cur.find('-');
                if (dash != std::string_view::npos) {
                    // The system formats: the section is the machine's long time or
                    // long date, and nothing the code writes after the group counts.
                    const std::string_view id = std::string_view(up).substr(dash + 2);
                    const uint32_t sys = id == "F400" || id == "X-SYSTIME"   ? uint32_t(msfSystemTime)
                                         : id == "F800" || id == "X-SYSDATE" ? uint32_t(msfSystemDate)
                                                                             : 0;
                    if (sys) {
                        s.Flags = msfDateTime | sys;
                        return;
                    }
                    cur = cur.substr(0, dash);
                }
                if (!cur.empty())
                    AddItem(si, mkText).Text.assign(cur);
            } else if (allOf('H') || allOf('M') || allOf('S')) {
                TMaskKind k = up[0] == 'H' ? mkElapsedHours : up[0] == 'M' ? mkElapsedMinutes : mkElapsedSeconds;
                TMaskData& it = AddItem(si, k);
                it.N = static_cast<int>(up.size());
                it.Text.assign(g);
                s.Flags |= msfElapsed;
                lastDate = static_cast<int>(items.Count()) - 1;
            } else if (!up.empty() && (up[0] == '<' || up[0] == '>' || up[0] == '=')) {
                size_t k = 1;
                TMaskCondOp op = mcEQ;
                if (up[0] == '<') {
                    op = mcLT;
                    if (k < up.size() && up[k] == '=') {
                        op = mcLE;
                        ++k;
                    } else if (k < up.size() && up[k] == '>') {
                        op = mcNE;
                        ++k;
                    }
                } else if (up[0] == '>') {
                    op = mcGT;
                    if (k < up.size() && up[k] == '=') {
                        op = mcGE;
                        ++k;
                    }
                }
                while (k < up.size() && up[k] == ' ')
                    ++k;
                const char* b = up.c_str() + k;
                char* e = nullptr;
                double v = std::strtod(b, &e);
                if (e != b && s.CondOp == mcNone) {
                    s.CondOp = op;
                    s.CondValue = v;
                }
            } else if (up == "BLACK") {
                s.Color = 0x000000;
            } else if (up == "CYAN") {
                s.Color = 0xFF00FF;
            } else if (up == "MAGENTA") {
                s.Color = 0x800080;
            } else if (up == "WHITE") {
                s.Color = 0xFFFFFF;
            } else if (up == "BLUE") {
                s.Color = 0xFF0000;
            } else if (up == "GREEN") {
                s.Color = 0x008000;
            } else if (up == "RED") {
                s.Color = 0x0000FF;
            } else if (up == "YELLOW") {
                s.Color = 0x00FFFF;
            }
            if (!items.Empty()) {
                TMaskKind lk = items.Last().Kind;
                if (lk == mkElapsedHours || lk == mkElapsedMinutes || lk == mkElapsedSeconds)
                    s.Flags |= msfDateTime;
            }
            break;
        }
        case 'D': case 'd': case 'H': case 'h': case 'M': case 'm':
        case 'S': case 's': case 'Y': case 'y': {
            char lc = static_cast<char>(Upper(c) + 32);
            size_t q = p;
            while (q < n && Upper(t[q]) == Upper(c))
                ++q;
            int run = static_cast<int>(q - p);
            s.Flags |= msfDateTime;
            TMaskKind k = mkChar;
            TMaskKind prev = lastDate >= 0 ? items.GetItems(static_cast<size_t>(lastDate)).Kind : mkChar;
            switch (lc) {
            case 'y': k = run <= 2 ? mkYear2 : mkYear4; break;
            case 'd': k = run == 1 ? mkDay : run == 2 ? mkDay2 : run == 3 ? mkDayShort : mkDayLong; break;
            case 'h': k = run == 1 ? mkHour : mkHour2; break;
            case 's':
                k = run == 1 ? mkSecond : mkSecond2;
                // "mm:ss": the month before the seconds is a minute
                if (lastDate >= 0 && (prev == mkMonth || prev == mkMonth2))
                    items.GetItems(static_cast<size_t>(lastDate)).Kind = prev == mkMonth ? mkMinute : mkMinute2;
                break;
            case 'm':
                if (lastDate >= 0 && (IsHourKind(prev) || IsSecondKind(prev)))
                    k = run == 1 ? mkMinute : mkMinute2;
                else
                    k = run == 1 ? mkMonth : run == 2 ? mkMonth2 : run == 3 ? mkMonthShort
                      : run == 4 ? mkMonthLong : mkMonthLetter;
                break;
            }
            TMaskData& it = AddItem(si, k);
            it.Text.assign(t.substr(p, static_cast<size_t>(run)));
            lastDate = static_cast<int>(items.Count()) - 1;
            p = q;
            break;
        }
        case 'G':
        case 'g':
            if (n - p >= 7 && IEquals(t.substr(p, 7), "general")) {
                AddItem(si, mkGeneral);
                s.Flags |= msfGeneral;
                p += 7;
                break;
            }
            [[fallthrough]];
        default: {
            TMaskKind ampm = mkChar;
            size_t used = 0;
            if (c == 'A' || c == 'a') {
                if (n - p >= 5 && IEquals(t.substr(p, 5), "am/pm")) {
                    ampm = (t.substr(p, 5) == "am/pm") ? mkAmPmLower : mkAmPmUpper;
                    used = 5;
                } else if (n - p >= 3 && IEquals(t.substr(p, 3), "a/p")) {
                    ampm = mkAP;
                    used = 3;
                }
            }
            if (used) {
                TMaskData& it = AddItem(si, ampm);
                it.Char = static_cast<char32_t>(c);
                it.Text.assign(t.substr(p, used));
                s.Flags |= msfDateTime;
                p += used;
                break;
            }
            size_t len = std::min(Utf8Len(static_cast<unsigned char>(c)), n - p);
            TMaskData& it = AddItem(si, mkChar);
            it.Text.assign(t.substr(p, len));
            it.Char = Utf8Decode(it.Text);
            p += len;
            break;
        }
        }
    }
    // An AM/PM marker anywhere in the section puts every hour of it on the
    // 12-hour clock, also one written after the marker ("AM/PM h").
    bool ampmSeen = false;
    for (const TMaskData& it : items.Items)
        ampmSeen = ampmSeen || (it.Kind >= mkAmPmUpper && it.Kind <= mkAP);
    if (ampmSeen)
        for (TMaskData& it : items.Items)
            if (it.Kind == mkHour || it.Kind == mkHour2)
                it.Kind = it.Kind == mkHour ? mkHour12 : mkHour12_2;
    if (items.Empty()) {
        // only brackets or an unclosed quote: the section exists but shows the general text
        AddItem(si, mkGeneral);
        s.Flags |= msfGeneral;
    }
    s.TrailingCommas = std::min(trailing + pointCommas, 4);

    // The start of the number goes before the first placeholder or decimal point.
    for (size_t k = 0; k < items.Count(); ++k) {
        TMaskKind kind = items.GetItems(k).Kind;
        if (IsDigitKind(kind) || kind == mkDecimalPoint) {
            items.Insert(k, mkNumberStart);
            if (kind != mkDecimalPoint)
                s.Flags &= ~msfDateTime;
            break;
        }
    }
    if (s.Flags & msfText)
        s.Flags = msfText;
    s.DecimalIndex = -1;
    for (size_t k = 0; k < items.Count(); ++k)
        if (items.GetItems(k).Kind == mkDecimalPoint) {
            s.DecimalIndex = static_cast<int>(k);
            break;
        }

    if (s.Flags & msfDateTime) {
        // sub-second digits: the run of "0" after the decimal point, at most 3 shown
        s.Flags &= ~(msfExponent | msfPercent | msfThousands);
        s.TrailingCommas = 0;
        s.Percents = 0;
        s.Decimals = 0;
        if (s.DecimalIndex >= 0) {
            size_t k = static_cast<size_t>(s.DecimalIndex) + 1;
            int zeros = 0;
            while (k < items.Count() && items.GetItems(k).Kind == mkDigitZero) {
                ++zeros;
                ++k;
            }
            items.GetItems(static_cast<size_t>(s.DecimalIndex)).N = std::min(zeros, 3);
            s.SubSecondDigits = std::min(zeros, 3);
        }
        // with an elapsed unit, plain items of that unit count elapsed time too
        return;
    }
    if (s.Flags & (msfText | msfGeneral))
        return;
    {
        int part = 0; // 0 integer, 1 fraction, 2 exponent
        for (const TMaskData& it : items.Items) {
            if (it.Kind == mkDecimalPoint && part == 0)
                part = 1;
            else if (it.Kind == mkExponent)
                part = 2;
            else if (IsDigitKind(it.Kind))
                ++(part == 0 ? s.IntPlaceholders : part == 1 ? s.FracPlaceholders : s.ExpPlaceholders);
        }
    }

    // Fractions: a "/" with placeholders on both sides, in a section without
    // a decimal point or exponent.
    if (!(s.Flags & (msfExponent | msfDecimalPoint))) {
        int firstDigit = -1;
        for (size_t k = 0; k < items.Count(); ++k) {
            const TMaskData& it = items.GetItems(k);
            if (IsDigitKind(it.Kind) && firstDigit < 0)
                firstDigit = static_cast<int>(k);
            if (it.Kind == mkChar && it.Char == '/' && firstDigit >= 0) {
                // what follows: placeholders (after literals) or a fixed denominator
                size_t j = k + 1;
                while (j < items.Count() && (items.GetItems(j).Kind == mkChar || items.GetItems(j).Kind == mkText) &&
                       !(items.GetItems(j).Kind == mkChar && items.GetItems(j).Char >= '1' &&
                         items.GetItems(j).Char <= '9'))
                    ++j;
                if (j >= items.Count())
                    break;
                TMaskData& nx = items.GetItems(j);
                if (nx.Kind == mkChar && nx.Char >= '1' && nx.Char <= '9') {
                    long long den = 0;
                    size_t e = j;
                    while (e < items.Count() && den < 100000000 &&
                           ((items.GetItems(e).Kind == mkChar && items.GetItems(e).Char >= '0' &&
                             items.GetItems(e).Char <= '9') ||
                            items.GetItems(e).Kind == mkDigitZero)) {
                        const TMaskData& dd = items.GetItems(e);
                        den = den * 10 + (dd.Kind == mkDigitZero ? 0 : static_cast<int>(dd.Char - '0'));
                        ++e;
                    }
                    items.Items.erase(items.Items.begin() + static_cast<std::ptrdiff_t>(j) + 1,
                                      items.Items.begin() + static_cast<std::ptrdiff_t>(e));
                    nx.Kind = mkDenominator;
                    nx.N = static_cast<int>(den);
                    nx.Text = std::to_string(den);
                } else if (!IsDigitKind(nx.Kind)) {
                    break;
                }
                items.GetItems(k).Kind = mkFractionBar;
                s.Flags |= msfFraction;
                break;
            }
        }
    }
}

bool TExcelMask::IsPlainGeneral() const
{
    const TMaskSection& s = FSections[0];
    if (!s.Given() || s.Flags != msfGeneral || s.CondOp != mcNone || s.Color != 0 || s.Items->Count() != 1 ||
        s.Items->GetItems(0).Kind != mkGeneral)
        return false;
    for (int k = 1; k < 4; ++k)
        if (FSections[k].Given())
            return false;
    return true;
}

uint8_t TExcelMask::DateKindOf(double x) const
{
    if (!std::isfinite(x))
        return 0;
    const int si = ChooseSection(x);
    if (si < 0)
        return 0;
    const TMaskSection& s = FSections[si];
    if (!s.Given() || s.IsText())
        return 0;
    if (s.Flags & msfSystemDate)
        return x < 0 ? 0 : 1;
    if (s.Flags & msfSystemTime)
        return x < 0 ? 0 : 3;
    if (!(s.Flags & msfDateTime))
        return 0;
    if (s.Flags & msfElapsed)
        return 2;
    // A negative value has no calendar date: the sheet shows the number.
    if (x < 0)
        return 0;
    // Whether the cell holds a day is what the format shows of it.
    for (const TMaskData& it : s.Items->Items)
        if (it.Kind >= mkYear2 && it.Kind <= mkDayLong)
            return 1;
    return 3;
}

int TExcelMask::ChooseSection(double x) const
{
    const TMaskSection& s0 = FSections[0];
    const TMaskSection& s1 = FSections[1];
    const TMaskSection& s2 = FSections[2];
    // a text section ("@") never formats a number
    bool g1 = s1.Given() && !s1.IsText();
    bool g2 = s2.Given() && !s2.IsText();
    if (s0.CondOp == mcNone && s1.CondOp == mcNone) {
        if (x < 0 && g1)
            return 1;
        if (x == 0 && g2)
            return 2;
        return 0;
    }
    bool c0 = s0.CondOp != mcNone ? s0.Matches(x) : !((x < 0 && g1) || (x == 0 && g2));
    if (c0)
        return 0;
    if (g1) {
        bool c1 = s1.CondOp != mcNone ? s1.Matches(x) : ((s0.CondOp != mcNone && !g2) ? true : x < 0);
        if (c1)
            return 1;
    }
    if (g2)
        return 2;
    return -1;
}

void TExcelMask::Format(double value, std::string& text)
{
    FormatTo(value, text, FDate1904, &FColor);
}

std::string TExcelMask::Format(double value)
{
    std::string s;
    Format(value, s);
    return s;
}

void TExcelMask::FormatTo(double x, std::string& text, bool date1904, uint32_t* color) const
{
    text.clear();
    if (color)
        *color = 0;
    if (!std::isfinite(x)) {
        GeneralNumberText(x, text);
        return;
    }
    int si = ChooseSection(x);
    if (si < 0) {
        GeneralNumberText(x, text);
        return;
    }
    const TMaskSection& s = FSections[si];
    if (color)
        *color = s.Color;
    // Only the first section shows the minus sign of a negative value; the
    // others write their own signs. A first section whose condition is
    // "[<0]" or "[<=0]" is a negative section too.
    double v = x;
    if (v < 0 && (si > 0 || ((s.CondOp == mcLT || s.CondOp == mcLE) && s.CondValue == 0)))
        v = -v;
    if (!s.Given() || s.IsText()) {
        GeneralNumberText(v, text);
        return;
    }
    if (s.Flags & (msfSystemTime | msfSystemDate)) {
        FormatSystem((s.Flags & msfSystemTime) != 0, v, text, date1904);
        return;
    }
    if (s.Flags & msfDateTime) {
        FormatDateTime(s, v, text, date1904);
        return;
    }
    if (s.Flags & msfGeneral) {
        FormatGeneralSection(s, v, text);
        return;
    }
    if (v < 0) {
        text.push_back('-');
        v = -v;
    }
    if (s.Flags & msfFraction)
        FormatFraction(s, v, text);
    else
        // The zero section formats 0 like any other: "0.00" shows 0.00, as the sheet does.
        FormatNumber(s, v, false, text);
}

void TExcelMask::FormatSystem(bool time, double v, std::string& text, bool date1904)
{
    // One mask per thread and kind, rebuilt when the locale's pattern changes.
    struct TSystemMask {
        std::string Pattern;
        std::unique_ptr<TExcelMask> Mask;
    };
    thread_local TSystemMask masks[2];
    thread_local bool busy = false;
    const TFormatSettings& fs = FormatSettings();
    const std::string& pattern = time ? fs.LongTimePattern : fs.LongDatePattern;
    TSystemMask& m = masks[time ? 1 : 0];
    // A locale pattern that itself names a system format must not recurse.
    if (busy) {
        GeneralNumberText(v, text);
        return;
    }
    if (!m.Mask || m.Pattern != pattern) {
        m.Pattern = pattern;
        m.Mask = std::make_unique<TExcelMask>(LocalePatternToFormatCode(pattern));
    }
    // A quarter second past the whole one keeps the code's own rounding on
    // the second SystemSecond rounds to.
    if (v >= 0 && v < 1e7)
        v = std::floor(v) + (SystemSecond(v) + 0.25) / 86400.0;
    busy = true;
    m.Mask->FormatTo(v, text, date1904);
    busy = false;
}

double TExcelMask::SystemSecond(double v)
{
    // The system formats round to the second with a half going down
    // (13:44:27.5 shows 13:44:27), where a format code rounds a half up. A
    // stored half second lies within a ten-millionth of a second of the tie.
    // The second of the value's day, 86400 where it shows the next midnight.
    const double seconds = (v - std::floor(v)) * 86400.0;
    double whole = std::floor(seconds);
    if (seconds - whole > 0.5 + 1e-7)
        whole += 1;
    return whole;
}

long long TExcelMask::ShownMilliseconds(double x) const
{
    if (!std::isfinite(x) || x < 0)
        return -1;
    const int si = ChooseSection(x);
    if (si < 0)
        return -1;
    const TMaskSection& s = FSections[si];
    if (!s.Given() || s.IsText())
        return -1;
    if (s.Flags & (msfSystemTime | msfSystemDate)) {
        if (!(x < 1e7))
            return -1;
        return (static_cast<long long>(std::floor(x)) * 86400LL + static_cast<long long>(SystemSecond(x))) * 1000;
    }
    if (!(s.Flags & msfDateTime))
        return -1;
    long long units = 0;
    if (!ShownUnits(s, x, units))
        return -1;
    return units * static_cast<long long>(kPow10i[3 - s.SubSecondDigits]);
}

void TExcelMask::FormatGeneralSection(const TMaskSection& s, double v, std::string& text) const
{
    if (v < 0) {
        text.push_back('-');
        v = -v;
    }
    thread_local std::string g;
    for (const TMaskData& it : s.Items->Items) {
        if (it.Kind == mkGeneral) {
            GeneralNumberText(v, g);
            text += g;
        } else {
            AppendPlain(it, text);
        }
    }
}

void TExcelMask::FormatNumber(const TMaskSection& s, double v, bool zero, std::string& text) const
{
    const TFormatSettings& fs = FormatSettings();
    const auto& items = s.Items->Items;
    const size_t count = items.size();
    const bool expo = (s.Flags & msfExponent) != 0;
    if (!expo) { // scientific notation shows the value itself: no scaling
        for (int k = 0; k < s.TrailingCommas; ++k)
            v /= 1000.0;
        for (int k = 0; k < s.Percents; ++k)
            v *= 100.0;
    }

    const int nInt = s.IntPlaceholders, nFrac = s.FracPlaceholders, nExp = s.ExpPlaceholders;
    if (!std::isfinite(v)) { // scaled out of range
        text += "#NUM!";
        return;
    }

    std::string intDigits, fracDigits, expDigits; // short texts: no allocation
    int exponent = 0;
    if (!expo && FastFixedDigits(v, nFrac, intDigits, fracDigits)) {
        // done: the common case of a modest value away from a rounding tie
    } else if (expo) {
        TDigits d;
        Digits15(v, d);
        if (d.N > 0) {
            int k = std::max(nInt, 1);
            int e10 = d.E - 1;
            exponent = k > 1 ? (e10 >= 0 ? e10 / k : -((-e10 + k - 1) / k)) * k : e10;
            for (int guard = 0; guard < 3; ++guard) {
                TDigits m = d;
                m.E = d.E - exponent;
                FixedDigits(m, nFrac, intDigits, fracDigits);
                if (static_cast<int>(intDigits.size()) <= k)
                    break;
                exponent += k;
            }
        } else {
            // zero: the sheet writes a 0 in every integer placeholder ("0000.E+0")
            FixedDigits(d, nFrac, intDigits, fracDigits);
            intDigits.assign(static_cast<size_t>(std::max(nInt, 1)), '0');
        }
        if (intDigits.empty())
            intDigits = "0"; // the mantissa always shows a digit
        expDigits.clear();
        AppendInt(expDigits, exponent < 0 ? -exponent : exponent, 0); // "0" for a zero exponent
    } else {
        TDigits d;
        Digits15(v, d);
        FixedDigits(d, nFrac, intDigits, fracDigits);
    }
    // A negative value that rounds to zero at the shown decimals is shown
    // without its minus, as the sheet shows it ("0.000" of -0.0001 is 0.000).
    if (!expo && text.size() == 1 && text[0] == '-' &&
        intDigits.find_first_not_of('0') == std::string::npos &&
        fracDigits.find_first_not_of('0') == std::string::npos)
        text.clear();

    TDigitField intField{&intDigits, nInt, 0, (s.Flags & msfThousands) != 0, &fs.ThousandSeparator};
    TDigitField expField{&expDigits, nExp, 0, false, &fs.ThousandSeparator};
    int part = 0;
    int fracSeen = 0;
    // The fraction's digits up to its last "0" placeholder always show:
    // "#.##0" shows 1 as "1.000".
    int fracForced = 0;
    if (s.DecimalIndex >= 0) {
        int k = 0;
        for (size_t i = static_cast<size_t>(s.DecimalIndex) + 1; i < count && items[i].Kind != mkExponent; ++i) {
            if (IsDigitKind(items[i].Kind)) {
                ++k;
                if (items[i].Kind == mkDigitZero)
                    fracForced = k;
            }
        }
    }
    const char* expSign = "";
    bool expSignWritten = false;
    for (size_t i = 0; i < count; ++i) {
        const TMaskData& it = items[i];
        switch (it.Kind) {
        case mkNumberStart:
            if (nInt == 0)
                text += intDigits; // ".00" still shows the integer digits
            break;
        case mkDigitHash:
        case mkDigitSpace:
        case mkDigitZero:
            if (part == 0) {
                intField.Emit(text, it.Kind);
            } else if (part == 1) {
                // A trailing zero of the fraction: "#" leaves it out, "?" shows a
                // space, "0" shows it ("#.##" shows 1 as "1.", "0.0?" 1.5 as "1.5 ").
                if (!zero) {
                    const size_t at = static_cast<size_t>(fracSeen);
                    const bool trailingZero = fracSeen >= fracForced &&
                                              fracDigits.find_first_not_of('0', at) == std::string::npos;
                    if (!trailingZero)
                        text.push_back(fracDigits[at]);
                    else if (it.Kind == mkDigitSpace)
                        text.push_back(' ');
                }
                ++fracSeen;
            } else {
                if (expField.Seen == 0 && !expSignWritten) {
                    text += expSign;
                    expSignWritten = true;
                }
                expField.Emit(text, it.Kind);
            }
            break;
        case mkDecimalPoint:
            if (part == 0) {
                part = 1;
                if (!zero)
                    text += fs.DecimalSeparator;
            }
            break;
        case mkExponent:
            // the sign goes with the exponent digits, after any literal between
            part = 2;
            text += it.Text;
            expSign = exponent < 0 ? "-" : it.Char == '+' ? "+" : "";
            if (nExp == 0) {
                text += expSign;
                text += expDigits;
                expSignWritten = true;
            }
            break;
        case mkChar:
            if (it.N != -1)
                text += it.Text;
            break;
        default:
            AppendPlain(it, text);
            break;
        }
    }
}

namespace {

// The fraction the sheet shows for f (0 <= f): the last convergent of its
// continued fraction whose denominator fits maxDen. (Not the closest fraction
// overall: the sheet shows 0.47 as 8/17 under "??/??", not 39/83.)
void BestFraction(double f, long long maxDen, long long& num, long long& den)
{
    if (maxDen < 1)
        maxDen = 1;
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = f;
    for (int iter = 0; iter < 64; ++iter) {
        double a = std::floor(x);
        if (a > 1e15)
            break;
        long long ai = static_cast<long long>(a);
        long long q2 = q0 + ai * q1;
        if (q2 > maxDen)
            break;
        long long p2 = p0 + ai * p1;
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        double rem = x - a;
        if (rem < 1e-9)
            break;
        x = 1.0 / rem;
    }
    if (q1 == 0) { // f itself is beyond any fraction we may write
        num = static_cast<long long>(std::llround(f));
        den = 1;
        return;
    }
    num = p1;
    den = q1;
}

} // namespace

void TExcelMask::FormatFraction(const TMaskSection& s, double v, std::string& text) const
{
    for (int k = 0; k < s.TrailingCommas; ++k)
        v /= 1000.0;
    for (int k = 0; k < s.Percents; ++k)
        v *= 100.0;
    if (!(v < 1e15)) {
        // beyond whole-number precision no fraction is meaningful: the number itself
        thread_local std::string g;
        GeneralNumberText(v, g);
        text += g;
        return;
    }
    const auto& items = s.Items->Items;
    const int count = static_cast<int>(items.size());
    int bar = -1;
    for (int i = 0; i < count; ++i)
        if (items[static_cast<size_t>(i)].Kind == mkFractionBar) {
            bar = i;
            break;
        }
    // numerator: the last run of placeholders before the bar
    int numEnd = bar - 1;
    while (numEnd >= 0 && !IsDigitKind(items[static_cast<size_t>(numEnd)].Kind))
        --numEnd;
    int numStart = numEnd;
    while (numStart > 0 && (IsDigitKind(items[static_cast<size_t>(numStart - 1)].Kind) ||
                            items[static_cast<size_t>(numStart - 1)].Kind == mkNumberStart ||
                            (items[static_cast<size_t>(numStart - 1)].Kind == mkChar &&
                             items[static_cast<size_t>(numStart - 1)].N == -1)))
        --numStart;
    int nNum = 0, nInt = 0, lastInt = -1;
    bool numHasZero = false;
    for (int i = 0; i < count; ++i) {
        TMaskKind k = items[static_cast<size_t>(i)].Kind;
        if (!IsDigitKind(k))
            continue;
        if (i < numStart) {
            ++nInt;
            lastInt = i;
        } else if (i <= numEnd) {
            ++nNum;
            numHasZero = numHasZero || k == mkDigitZero;
        }
    }
    // denominator: fixed, or the run of placeholders after the bar
    long long fixedDen = 0;
    int denStart = -1, denEnd = -1, nDen = 0;
    for (int i = bar + 1; i < count; ++i) {
        const TMaskData& it = items[static_cast<size_t>(i)];
        if (it.Kind == mkDenominator) {
            fixedDen = it.N;
            denStart = denEnd = i;
            break;
        }
        if (IsDigitKind(it.Kind)) {
            // the run goes on over grouping commas between placeholders ("?,???"),
            // as a numerator's does
            denStart = i;
            denEnd = i;
            for (int k = denEnd + 1; k < count; ++k) {
                const TMaskData& nx = items[static_cast<size_t>(k)];
                if (IsDigitKind(nx.Kind))
                    denEnd = k;
                else if (!(nx.Kind == mkChar && nx.N == -1))
                    break;
            }
            nDen = 0;
            for (int k = denStart; k <= denEnd; ++k)
                nDen += IsDigitKind(items[static_cast<size_t>(k)].Kind) ? 1 : 0;
            break;
        }
    }

    TDigits d;
    Digits15(v, d);
    // back to a double with 15 significant digits, so 0.1 + 0.2 counts as 0.3
    double a = v;
    {
        char buf[40];
        auto r = std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::scientific, 14);
        std::from_chars(buf, r.ptr, a);
    }
    double whole = nInt > 0 ? std::floor(a) : 0.0;
    double f = a - whole;
    long long num = 0, den = 1;
    if (fixedDen > 0) {
        den = fixedDen;
        num = std::llround(f * static_cast<double>(den));
    } else {
        long long maxDen = 1;
        for (int i = 0; i < std::min(nDen, 7); ++i)
            maxDen *= 10;
        BestFraction(f, maxDen - 1, num, den);
    }
    if (nInt > 0 && num >= den && den > 0) {
        whole += static_cast<double>(num / den);
        num %= den;
    }
    std::string wholeDigits, numDigits, denDigits;
    wholeDigits.clear();
    if (whole >= 1) {
        TDigits w;
        Digits15(whole, w);
        std::string frac;
        FixedDigits(w, 0, wholeDigits, frac);
    }
    // A whole number under a mixed fraction: the fraction part vanishes
    // (as spaces where "?" keeps the width) unless the numerator has a "0".
    const bool blank = nInt > 0 && num == 0 && !numHasZero;
    bool intHasZero = false, intHasSpace = false, denHasZero = false, denHasSpace = false;
    for (int i = 0; i < count; ++i) {
        TMaskKind k = items[static_cast<size_t>(i)].Kind;
        if (i <= lastInt) {
            intHasZero = intHasZero || k == mkDigitZero;
            intHasSpace = intHasSpace || k == mkDigitSpace;
        } else if (i >= denStart && i <= denEnd) {
            denHasZero = denHasZero || k == mkDigitZero;
            denHasSpace = denHasSpace || k == mkDigitSpace;
        }
    }
    bool numHasSpace = false;
    for (int i = numStart; i <= numEnd && i >= 0; ++i)
        numHasSpace = numHasSpace || items[static_cast<size_t>(i)].Kind == mkDigitSpace;
    const bool keepWidth = intHasSpace || numHasSpace || denHasSpace; // "?" holds its room
    if (wholeDigits.empty() && (blank || (num == 0 && intHasSpace)))
        wholeDigits = "0"; // a zero value still shows its "0"
    const bool wholeHidden = nInt > 0 && wholeDigits.empty() && !intHasZero;
    numDigits.clear();
    if (num != 0 || nInt == 0 || numHasZero)
        AppendInt(numDigits, num, 0);
    denDigits.clear();
    AppendInt(denDigits, den, 0);

    const TFormatSettings& fs = FormatSettings();
    TDigitField intField{&wholeDigits, nInt, 0, (s.Flags & msfThousands) != 0, &fs.ThousandSeparator};
    TDigitField numField{&numDigits, nNum, 0, false, &fs.ThousandSeparator};
    TDigitField denField{&denDigits, nDen, 0, false, &fs.ThousandSeparator};
    int denSeen = 0;
    for (int i = 0; i < count; ++i) {
        const TMaskData& it = items[static_cast<size_t>(i)];
        const bool literal = it.Kind == mkChar || it.Kind == mkText;
        if (blank && i > lastInt && i <= denEnd) {
            if (!keepWidth)
                continue;
            if (it.Kind == mkDenominator || literal)
                text.append(it.Text.size(), ' ');
            else if (IsDigitKind(it.Kind) || it.Kind == mkFractionBar)
                text.push_back(' ');
            continue;
        }
        if (wholeHidden && literal && i > lastInt && i < numStart) {
            // the text between a hidden whole part and the numerator goes with it
            if (intHasSpace || numHasSpace)
                text.append(it.Text.size(), ' ');
            else if (it.Kind == mkChar && it.Char == ' ')
                text.push_back(' ');
            continue;
        }
        if (IsDigitKind(it.Kind)) {
            if (i < numStart) {
                intField.Emit(text, it.Kind);
            } else if (i <= numEnd) {
                numField.Emit(text, it.Kind);
            } else if (i >= denStart && i <= denEnd) {
                if (denHasZero) { // "000": zero-padded on the left
                    denField.Emit(text, it.Kind);
                } else {          // "???": written left-aligned, spaces after
                    if (denSeen == 0)
                        text += denDigits;
                    ++denSeen;
                    if (denSeen > static_cast<int>(denDigits.size()) && it.Kind == mkDigitSpace)
                        text.push_back(' ');
                }
            } else {
                intField.Emit(text, it.Kind);
            }
            continue;
        }
        switch (it.Kind) {
        case mkFractionBar:
            text.push_back('/');
            break;
        case mkDenominator:
            text += it.Text;
            break;
        case mkNumberStart:
            break;
        case mkChar:
            if (it.N != -1)
                text += it.Text;
            break;
        default:
            AppendPlain(it, text);
            break;
        }
    }
}

void TExcelMask::FormatDateTime(const TMaskSection& s, double x, std::string& text, bool date1904) const
{
    const bool elapsed = (s.Flags & msfElapsed) != 0;
    if (x < 0 && !elapsed) {
        // no calendar date before the epoch: keep the number readable
        GeneralNumberText(x, text);
        return;
    }
    double ax = std::fabs(x);
    const long long unitsPerSecond = static_cast<long long>(kPow10i[s.SubSecondDigits]);
    long long total = 0;
    if (!ShownUnits(s, ax, total)) {
        GeneralNumberText(x, text);
        return;
    }
    const long long unitsPerDay = 86400LL * unitsPerSecond;
    const long long days = total / unitsPerDay;
    const long long rem = total % unitsPerDay;
    const long long sub = rem % unitsPerSecond;
    const long long secOfDay = rem / unitsPerSecond;
    const long long totalSeconds = total / unitsPerSecond;
    const int hour = static_cast<int>(secOfDay / 3600);
    const int minute = static_cast<int>(secOfDay / 60 % 60);
    const int second = static_cast<int>(secOfDay % 60);

    bool hasDate = false, elapsedH = false, elapsedM = false, elapsedS = false;
    for (const TMaskData& it : s.Items->Items) {
        if (it.Kind >= mkYear2 && it.Kind <= mkDayLong)
            hasDate = true;
        elapsedH = elapsedH || it.Kind == mkElapsedHours;
        elapsedM = elapsedM || it.Kind == mkElapsedMinutes;
        elapsedS = elapsedS || it.Kind == mkElapsedSeconds;
    }
    int year = 1900, month = 1, day = 0, weekday = 6;
    if (hasDate) {
        long long serial = days + (date1904 ? 1462 : 0);
        if (serial > kMaxSerialDay || x < 0) {
            GeneralNumberText(x, text);
            return;
        }
        if (serial == 60) { // the 1900 system counts a 29 February 1900
            month = 2;
            day = 29;
        } else if (serial < 60) {
            if (serial > 0)
                CivilFromDays(kDays1899_12_30 + 1 + serial, year, month, day);
        } else {
            CivilFromDays(kDays1899_12_30 + serial, year, month, day);
        }
        weekday = static_cast<int>((serial + 6) % 7);
    }
    if (x < 0)
        text.push_back('-');

    const TFormatSettings& fs = FormatSettings();
    const auto& items = s.Items->Items;
    const size_t count = items.size();
    for (size_t i = 0; i < count; ++i) {
        const TMaskData& it = items[i];
        switch (it.Kind) {
        case mkChar:
            if (it.Char == '/')
                text += fs.DateSeparator;
            else if (it.Char == ':')
                text += fs.TimeSeparator;
            else
                text += it.Text;
            break;
        case mkText:
            text += it.Text;
            break;
        case mkYear2: AppendInt(text, year % 100, 2); break;
        case mkYear4: AppendInt(text, year, 4); break;
        case mkMonth: AppendInt(text, month, 1); break;
        case mkMonth2: AppendInt(text, month, 2); break;
        case mkMonthShort: text += fs.ShortMonthNames[static_cast<size_t>(month - 1)]; break;
        case mkMonthLong: text += fs.LongMonthNames[static_cast<size_t>(month - 1)]; break;
        case mkMonthLetter: {
            const std::string& nm = fs.ShortMonthNames[static_cast<size_t>(month - 1)];
            if (!nm.empty())
                text.append(nm, 0, std::min(Utf8Len(static_cast<unsigned char>(nm[0])), nm.size()));
            break;
        }
        case mkDay: AppendInt(text, day, 1); break;
        case mkDay2: AppendInt(text, day, 2); break;
        case mkDayShort: text += fs.ShortDayNames[static_cast<size_t>(weekday)]; break;
        case mkDayLong: text += fs.LongDayNames[static_cast<size_t>(weekday)]; break;
        case mkHour:
        case mkHour2:
            if (elapsedH)
                AppendInt(text, totalSeconds / 3600, it.Kind == mkHour ? 1 : 2);
            else
                AppendInt(text, hour, it.Kind == mkHour ? 1 : 2);
            break;
        case mkHour12:
        case mkHour12_2: {
            int h12 = hour % 12 == 0 ? 12 : hour % 12;
            AppendInt(text, h12, it.Kind == mkHour12 ? 1 : 2);
            break;
        }
        case mkElapsedHours: AppendInt(text, totalSeconds / 3600, it.N); break;
        case mkElapsedMinutes: AppendInt(text, totalSeconds / 60, it.N); break;
        case mkElapsedSeconds: AppendInt(text, totalSeconds, it.N); break;
        case mkMinute:
        case mkMinute2:
            if (elapsedM)
                AppendInt(text, totalSeconds / 60, it.Kind == mkMinute ? 1 : 2);
            else
                AppendInt(text, minute, it.Kind == mkMinute ? 1 : 2);
            break;
        case mkSecond:
        case mkSecond2:
            if (elapsedS)
                AppendInt(text, totalSeconds, it.Kind == mkSecond ? 1 : 2);
            else
                AppendInt(text, second, it.Kind == mkSecond ? 1 : 2);
            break;
        case mkAmPmUpper: text += hour < 12 ? "AM" : "PM"; break;
        case mkAmPmLower: text += hour < 12 ? "AM" : "PM"; break; // the sheet shows "am/pm" in capitals
        case mkAP:
            if (it.Char == 'A')
                text += hour < 12 ? "A" : "P";
            else
                text += hour < 12 ? "a" : "p";
            break;
        case mkDecimalPoint: {
            int digits = it.N;
            if (digits == 0) {
                text.push_back('.'); // "dd.mm.yyyy": a plain dot
                break;
            }
            text += fs.DecimalSeparator;
            // sub holds SubSecondDigits digits; show the first `digits` of them
            char buf[8];
            long long v = sub;
            for (int k = s.SubSecondDigits - 1; k >= 0; --k) {
                buf[k] = static_cast<char>('0' + v % 10);
                v /= 10;
            }
            text.append(buf, static_cast<size_t>(digits));
            while (i + 1 < count && items[i + 1].Kind == mkDigitZero)
                ++i;
            break;
        }
        case mkPercent:
            text.push_back('%');
            break;
        case mkGeneral: {
            std::string g;
            GeneralNumberText(ax, g);
            text += g;
            break;
        }
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------

const TExcelMask& TExcelMaskCache::Get(std::string_view code)
{
    const size_t hash = THash{}(code);
    TSlot& slot = FSlots[hash & (kSlots - 1)];
    if (slot.Mask && slot.Hash == hash && *slot.Key == code)
        return *slot.Mask;
    auto it = FMasks.find(code);
    if (it == FMasks.end()) {
        if (FMasks.size() >= FLimit)
            Clear();
        it = FMasks.emplace(std::string(code), std::make_unique<TExcelMask>(code)).first;
    }
    slot = {hash, &it->first, it->second.get()};
    return *it->second;
}

void TExcelMaskCache::Clear()
{
    for (TSlot& slot : FSlots)
        slot = TSlot();
    FMasks.clear();
}

std::string LocalePatternToFormatCode(const std::string& p)
{
    std::string out;
    for (size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == 't') {
            while (i + 1 < p.size() && p[i + 1] == 't')
                ++i;
            out += "AM/PM";
        } else if (c == 'M' || c == 'H') {
            out += char(c + 32); // the format codes' month and hour letters are lower case
        } else if (c == '\'') {
            size_t q = p.find('\'', i + 1);
            if (q == std::string::npos)
                q = p.size();
            out += '"';
            out += p.substr(i + 1, q - i - 1);
            out += '"';
            i = q;
        } else {
            out += c;
        }
    }
    return out;
}
