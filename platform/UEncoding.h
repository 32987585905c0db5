// Byte-level text conversions the platform layer and the core share.
#pragma once

#include <string>
#include <string_view>
#include <string>

// True when the bytes form well-formed UTF-8 (no overlongs, no surrogates).
bool IsValidUtf8(std::string_view bytes);
// Decodes Windows-1252 bytes to UTF-8 (the five undefined bytes map to U+0081.. as-is).
std::string Cp1252ToUtf8(std::string_view bytes);
// UTF-8 as it stands when valid, else read as Windows-1252: the fallback every text
// file written on the old platform needs.
std::string Utf8OrCp1252(std::string_view bytes);
// Decodes UTF-16 (little- or big-endian) to UTF-8; unpaired surrogates become U+FFFD,
// an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);
// Reads the code point that starts at byte i and moves i past it. A byte that starts
// no well-formed sequence (overlong, surrogate, cut short) reads as U+FFFD and moves
// i by one, so every input decodes and nothing is skipped silently.
char32_t NextUtf8CodePoint(std::string_view s, size_t& i);
// UTF-8 to UTF-16 code units, malformed bytes as U+FFFD (see NextUtf8CodePoint).
std::u16string Utf8ToUtf16(std::string_view s);
// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(const char16_t* units, size_t count);
// The value of one hexadecimal digit (either case), or -1.
inline int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Appends the UTF-8 form of one code point. Inline: text decoders call it once per character.
inline void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}
// Decodes 8-bit text written under a Windows code page number (as a workbook's
// CODEPAGE record gives it) to UTF-8: 1252 (and 0, 367, 32769) directly, 1200 as
// bytes widened one to one, 10000 and 32768 as Mac Roman, 65001 as UTF-8, any other
// through the C library's converter ("CP<n>"); a page that converter does not know,
// or a byte it rejects, falls back to 1252 for that text.
class TCodepageDecoder {
public:
    TCodepageDecoder() = default;
    explicit TCodepageDecoder(int codepage) { SetCodepage(codepage); }
    ~TCodepageDecoder();
    TCodepageDecoder(const TCodepageDecoder&) = delete;
    TCodepageDecoder& operator=(const TCodepageDecoder&) = delete;

    void SetCodepage(int codepage);
    int Codepage() const { return FCodepage; }
    std::string ToUtf8(std::string_view bytes) const;

private:
    void CloseConverter();
    int FCodepage = 1252;
    void* FIconv = nullptr; // iconv_t for pages without a table of our own
};
// One-off form of TCodepageDecoder.
std::string CodepageToUtf8(std::string_view bytes, int codepage);
