/*
 * Byte-wise text helpers without shared state: trimming, ASCII case handling, replacing,
 * splitting, unquoting, padding, cutting at markers and hex conversion. The view versions return a
 * window into the caller's text, which must outlive it; Trim and TrimSpace copy that window into a
 * string. Larger helpers build on smaller ones: StartsText on SameText, TextBetween on TextAfter
 * and TextBefore, HexListToBytes on SplitToList, which itself trims first. Case handling touches
 * only the letters A to Z, so the bytes of multibyte UTF-8 characters pass unchanged.
 */
#include "core/UStringUtil.h"
#include "platform/UEncoding.h"

#include <stdexcept>

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative there, compare below
// the blank and be trimmed off the ends of UTF-8 text.
bool IsTrimChar(char c)
{
    // The classic trim removes every control character and blank.
    return static_cast<unsigned char>(c) <= ' ';
}

} // namespace

std::string_view TrimView(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsTrimChar(text[b]))
        ++b;
    while (e > b && IsTrimChar(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string Trim(const std::string& text)
{
    return std::string(TrimView(text));
}

std::string_view TrimCharsView(std::string_view text, std::string_view chars)
{
    size_t b = text.find_first_not_of(chars);
    if (b == std::string_view::npos)
        return text.substr(0, 0);
    return text.substr(b, text.find_last_not_of(chars) - b + 1);
}

std::string_view TrimSpaceView(std::string_view text)
{
    // Blanks and \t \n \v \f \r, tested directly rather than searched for:
    // this is asked of every value of every row.
    const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t b = 0, e = text.size();
    while (b < e && space(text[b]))
        ++b;
    while (e > b && space(text[e - 1]))
        --e;
    return text.substr(b, e - b);
}

std::string TrimSpace(std::string_view text)
{
    return std::string(TrimSpaceView(text));
}

std::string UpperCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty text is found at every position, so the loop might never end.
    if (from.empty())
        return;
    size_t p = 0;
    while ((p = text.find(from, p)) != std::string::npos) {
        text.replace(p, from.size(), to);
        // Goes on behind the inserted text, so that replacing a by aa ends instead of finding its
        // own output again.
        p += to.size();
    }
}

bool SameText(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool StartsText(std::string_view prefix, std::string_view text)
{
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

void SplitToList(const std::string& text, const std::string& delimiter, std::vector<std::string>& list)
{
    list.clear();
    std::string rest = Trim(text);
    if (!delimiter.empty()) {
        for (;;) {
            size_t pos = rest.find(delimiter);
            if (pos == std::string::npos)
                break;
            list.push_back(rest.substr(0, pos));
            rest.erase(0, pos + 1); // the piece plus one character
        }
    }
    // What follows the last delimiter, or the whole text: the list has at least one piece, an
    // empty one for empty text.
    list.push_back(rest);
}

std::string DequoteValue(const std::string& text, char quote)
{
    std::string s = text;
    // Step 1: a properly quoted text.
    if (!s.empty() && s[0] == quote) {
        std::string inner;
        size_t i = 1;
        bool closed = false;
        while (i < s.size()) {
            if (s[i] == quote) {
                // A doubled quote inside stands for one: "a""b" becomes a"b.
                if (i + 1 < s.size() && s[i + 1] == quote) {
                    inner += quote;
                    i += 2;
                    continue;
                }
                closed = true;
                break;
            }
            inner += s[i++];
        }
        // Without a closing quote s stays as it was, and step 2 takes off the lone quote: "abc
        // becomes abc. With one, whatever follows it is dropped.
        if (closed)
            s = inner;
    }
    // Step 2: stray quotes at one end.
    if (!s.empty() && s.front() == quote && s.back() != quote)
        s.erase(0, 1);
    if (!s.empty() && s.back() == quote && s.front() != quote)
        s.pop_back();
    // Step 3.
    if (s.size() == 2 && s[0] == quote && s[1] == quote && (quote == '"' || quote == '\''))
        s.clear();
    return s;
}

std::string BytesToHex(const std::string& bytes)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string TextAfter(const std::string& text, const std::string& marker)
{
    size_t pos = text.find(marker);
    if (pos == std::string::npos)
        return {};
    return text.substr(pos + marker.size());
}

std::string TextBefore(const std::string& text, const std::string& marker)
{
    size_t pos = text.find(marker);
    if (pos == std::string::npos)
        return {};
    return text.substr(0, pos);
}

std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker)
{
    // Takes the first end marker behind the first start marker: a]b[c]d with [ and ] gives c.
    // Either one missing gives empty text.
    return TextBefore(TextAfter(text, startMarker), endMarker);
}

std::string PadLeft(const std::string& text, int width, char ch)
{
    // The sign is tested before the cast, which would turn a negative width into a huge one.
    // Longer text is not cut; 7 at width 3 with 0 gives 007.
    if (width <= 0 || text.size() >= static_cast<size_t>(width))
        return text;
    return std::string(static_cast<size_t>(width) - text.size(), ch) + text;
}

std::string LineBreaksToSpaces(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

std::string DropLastChars(const std::string& text, int n)
{
    if (n <= 0)
        return text;
    if (static_cast<size_t>(n) >= text.size())
        return {};
    return text.substr(0, text.size() - static_cast<size_t>(n));
}

std::string DropTrailingChar(const std::string& text, char ch)
{
    if (!text.empty() && text.back() == ch)
        return text.substr(0, text.size() - 1);
    return text;
}

std::string HexListToBytes(const std::string& text)
{
    std::vector<std::string> pieces;
    SplitToList(text, " ", pieces);
    std::string out;
    for (const auto& p : pieces) {
        // Two blanks in a row, or an empty text, give an empty piece and so raise.
        if (p.empty())
            throw std::runtime_error("'' is not a valid integer value");
        unsigned v = 0;
        for (char c : p) {
            int d = HexDigitValue(c);
            // Tested before the next digit is added: up to 0x0FFFFFFF, times 16 plus 15 still fits
            // 32 bits.
            if (d < 0 || v > 0x0FFFFFFF)
                throw std::runtime_error("'" + p + "' is not a valid integer value");
            v = v * 16 + static_cast<unsigned>(d);
        }
        // Only the low byte is kept: 1FF gives the byte FF.
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}
