/*
 * Converts between BIFF string bytes and UTF-8 text, and adds helpers for numbers, error codes,
 * cell ranges and a string list that reports changes. A raw string is a flag byte, 0 for one-byte
 * and 1 for two-byte characters, and then the characters; BiffBufferToRaw and StringToBiffBuffer
 * build it and RawBiffStringToText reads it. Readers given both a claimed count and the bytes
 * available use the smaller, so a short buffer yields shorter text rather than an error.
 */
#include "sheet/xls/BIFF_Utils5.h"

#include "platform/UEncoding.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Utils5.h"

#include <algorithm>
#include <clocale>
#include <cstring>
#include <cwctype>
#include <locale.h>

namespace {

// ErrorCodeToText indexes this with the err constants, so the order has to match them. Slot 0
// answers an index out of range.
const std::string kErrorTexts[9] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                    "#NAME?",        "#NUM!",  "#N/A",    "#GETTING_DATA"};
const std::string kUnknownErrorText = "#???";

// Appends count UTF-16LE units read from p.
void AppendUtf16(std::string& out, const uint8_t* p, size_t units)
{
    out += Utf16ToUtf8(std::string_view(reinterpret_cast<const char*>(p), units * 2), false);
}

// Each byte is its own code point, so 0xE9 becomes U+00E9 whatever the code page.
void AppendLatin1(std::string& out, const uint8_t* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        AppendUtf8(out, p[i]);
}

std::string Decode8Bit(std::string_view bytes, const TCodepageDecoder* codepage)
{
    return codepage != nullptr ? codepage->ToUtf8(bytes) : Cp1252ToUtf8(bytes);
}

} // namespace

// A high half followed by a low one is stepped over as a pair. D800 D800 DC00 gives 1, as the
// second and third units belong together.
size_t CountLoneSurrogates(const char16_t* units, size_t count)
{
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
            ++i;
        else if (u >= 0xD800 && u <= 0xDFFF)
            ++n;
    }
    return n;
}

size_t CountLoneSurrogates16LE(const uint8_t* bytes, size_t count)
{
    size_t n = 0;
    // Units are put together from bytes, so the buffer need not be aligned for char16_t; it has to
    // hold 2 * count bytes.
    auto unit = [bytes](size_t i) { return static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)); };
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF)
            ++i;
        else if (u >= 0xD800 && u <= 0xDFFF)
            ++n;
    }
    return n;
}

std::string LoneSurrogateWarning(const std::string& what, size_t count, std::string_view text)
{
    std::string shown(text.substr(0, 64));
    if (text.size() > 64)
        shown += "...";
    return what + " holds " +
           (count == 1 ? std::string("a lone UTF-16 surrogate half")
                       : std::to_string(count) + " lone UTF-16 surrogate halves") +
           " (U+D800 to U+DFFF without its pair), which no text can hold: read as U+FFFD in \"" + shown + "\"";
}

// Bit 1 marks an integer and bit 0 a division by 100. 0xC0E7 has both, and its upper 30 bits are
// 12345, so the result is 123.45.
double DecodeRK(uint32_t rk)
{
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<int32_t>(rk & 0xFFFFFFFCu) >> 2);
    } else {
        // Without bit 1 the upper 30 bits are the top of a double whose other bits are zero:
        // 0x3FF00000 gives 1.0.
        uint64_t bits = static_cast<uint64_t>(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof(v));
    }
    return (rk & 1) ? v / 100 : v;
}

int32_t ErrorCodeToIndex(uint8_t code)
{
    switch (code) {
    case 0x00: return errNull;
    case 0x07: return errDiv0;
    case 0x0F: return errValue;
    case 0x17: return errRef;
    case 0x1D: return errName;
    case 0x24: return errNum;
    case 0x2A: return errNA;
    case 0x2B: return errGettingData;
    default: return errUnknown;
    }
}

const std::string& ErrorIndexText(int32_t index)
{
    return index >= 0 && index < 9 ? kErrorTexts[index] : kErrorTexts[0];
}

std::string ErrorCodeToText(uint8_t code)
{
    int32_t i = ErrorCodeToIndex(code);
    return i == errUnknown ? kUnknownErrorText : kErrorTexts[i];
}

// Takes 8-bit characters as Latin-1, while ReadShortBiffString goes through the code page. A wide
// string that claims 5 characters with 7 bytes available gives min(5, 6 / 2) = 3.
std::string BiffBufferToString(const uint8_t* body, size_t avail, int32_t count)
{
    std::string out;
    if (count <= 0 || avail < 1)
        return out;
    size_t n = static_cast<size_t>(count);
    if (body[0] & 1)
        AppendUtf16(out, body + 1, std::min(n, (avail - 1) / 2));
    else
        AppendLatin1(out, body + 1, std::min(n, avail - 1));
    return out;
}

std::string WidenBytes(const uint8_t* bytes, size_t avail, int32_t count)
{
    std::string out;
    if (count > 0)
        AppendLatin1(out, bytes, std::min(static_cast<size_t>(count), avail));
    return out;
}

std::string ReadShortBiffString(const uint8_t* body, size_t avail, int32_t count, const TCodepageDecoder* codepage)
{
    if (count <= 0 || avail < 1)
        return {};
    size_t n = (body[0] & 1) ? 2 * static_cast<size_t>(count) + 1 : static_cast<size_t>(count) + 1;
    return RawBiffStringToText(std::string_view(reinterpret_cast<const char*>(body), std::min(n, avail)), codepage);
}

std::string RawBiffStringToText(std::string_view raw, const TCodepageDecoder* codepage)
{
    if (raw.empty())
        return {};
    if (raw[0] == 0)
        return Decode8Bit(raw.substr(1), codepage);
    if (raw[0] == 1) {
        std::string out;
        AppendUtf16(out, reinterpret_cast<const uint8_t*>(raw.data()) + 1, (raw.size() - 1) / 2);
        return out;
    }
    // A first byte other than 0 or 1 is no flag but text, so it is decoded with the rest.
    return Decode8Bit(raw, codepage);
}

std::string BiffBufferToRaw(const uint8_t* body, size_t avail, int32_t count)
{
    std::string raw;
    if (avail < 1)
        return raw;
    bool wide = body[0] & 1;
    raw += static_cast<char>(wide ? 1 : 0);
    if (count > 0) {
        size_t n = std::min((wide ? 2 : 1) * static_cast<size_t>(count), avail - 1);
        raw.append(reinterpret_cast<const char*>(body) + 1, n);
    }
    return raw;
}

// Text is stored wide even when it is plain ASCII: A becomes 01 41 00. Empty text still gives the
// flag byte, so the result is never empty.
std::string StringToBiffBuffer(std::string_view text)
{
    std::u16string units = Xc12Utf8ToUtf16(text);
    std::string out;
    out.reserve(1 + 2 * units.size());
    out += '\x01';
    for (char16_t u : units) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

std::string WideTextFromBytes(const uint8_t* bytes, size_t avail, int32_t byteCount)
{
    std::string out;
    if (byteCount <= 0)
        return out;
    size_t units = std::min(static_cast<size_t>(byteCount), avail) / 2;
    size_t n = 0;
    // A zero unit ends the text before byteCount does.
    while (n < units && (bytes[2 * n] | bytes[2 * n + 1]) != 0)
        ++n;
    AppendUtf16(out, bytes, n);
    return out;
}

std::string UpperCaseWide(std::string_view text)
{
    // Created once and kept, so upper-casing does not depend on the process locale. If it cannot
    // be created, only a to z change.
    static locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    std::u16string units = Xc12Utf8ToUtf16(text);
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, so a pair is upper-cased as one
            // character.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char32_t up = utf8Locale != static_cast<locale_t>(nullptr)
                          ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(cp), utf8Locale))
                          : (cp >= 'a' && cp <= 'z' ? cp - 0x20 : cp);
        AppendUtf8(out, up);
    }
    return out;
}

bool ClipToSheet(int32_t& col1, int32_t& row1, int32_t& col2, int32_t& row2)
{
    // A range wholly off the sheet returns false with its arguments unchanged; otherwise columns
    // -3 to 300 become 0 to 255.
    if (col1 > 255 || row1 > 65535 || col2 < 0 || row2 < 0)
        return false;
    col1 = std::max(col1, 0);
    row1 = std::max(row1, 0);
    col2 = std::min(col2, 255);
    row2 = std::min(row2, 65535);
    return true;
}

uint16_t ClipColorIndex(uint16_t index)
{
    return std::min<uint16_t>(index, 64);
}

void TXLSWideStringList::Changed()
{
    if (OnChange && FUpdateCount <= 0)
        OnChange(this);
}

void TXLSWideStringList::EndUpdate()
{
    // The count stops at zero, so an extra call cannot hold back a later BeginUpdate's effect.
    // OnChange is not called from here.
    if (FUpdateCount > 0)
        --FUpdateCount;
}

int32_t TXLSWideStringList::Add(std::string_view text)
{
    FItems.push_back({std::string(text), nullptr});
    Changed();
    return static_cast<int32_t>(FItems.size()) - 1;
}

// Keeps what follows the first space, trimmed of spaces: "12 Sheet 1 " adds "Sheet 1". Text with
// no space, or with one at its start, is added whole.
int32_t TXLSWideStringList::AddAfterSpace(std::string_view text)
{
    size_t p = text.find(' ');
    if (p != std::string_view::npos && p >= 1) {
        std::string_view rest = text.substr(p + 1);
        size_t a = rest.find_first_not_of(' ');
        size_t b = rest.find_last_not_of(' ');
        return Add(a == std::string_view::npos ? std::string_view() : rest.substr(a, b - a + 1));
    }
    return Add(text);
}

void TXLSWideStringList::Clear()
{
    FItems.clear();
    Changed();
}
