/*
 * Converts text between UTF-8, UTF-16 and 8-bit code pages. One strict UTF-8 check serves both as
 * the test for whole texts and as the gate for each multi-byte sequence the code point reader
 * accepts. Code page decoding has two steps: choosing a page, which may open an iconv converter,
 * and converting with it, where a failure falls back to Windows-1252. The converter handle belongs
 * to its decoder and is closed when the page changes or the decoder is destroyed.
 */
#include "platform/UEncoding.h"

#include <iconv.h>

namespace {

// Windows-1252 0x80..0x9F; 0 marks the bytes the code page leaves undefined.
constexpr char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

} // namespace

// The lead byte gives the length and the top bits, each continuation byte adds six more, and the
// finished value is range-checked. E2 82 AC starts as 2, becomes 0x82, then 0x20AC. Empty input is
// valid.
bool IsValidUtf8(std::string_view bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        unsigned c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        // C0 and C1 could only begin overlong two-byte forms, so starting at C2 spares length 2 a
        // check on the finished value.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        // i is below n here, so the subtraction cannot wrap; the test also keeps the reads of p[i
        // + k] inside the buffer.
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // A value that fits a shorter form is overlong: E0 80 80 decodes to 0, below the 0x800
        // that three bytes start at.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// The caller must pass i below s.size(), as the first byte is read without a check. i advances by
// at least one, so a loop over the text ends.
char32_t NextUtf8CodePoint(std::string_view s, size_t& i)
{
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    size_t want = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 0;
    // The length test comes before substr, which would otherwise shorten the piece silently. After
    // this check the bits can be assembled with no further tests.
    if (want == 0 || s.size() - i < want || !IsValidUtf8(s.substr(i, want))) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = want == 2 ? (c & 0x1Fu) : want == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (size_t k = 1; k < want; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
    i += want;
    return cp;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp = NextUtf8CodePoint(s, i);
        if (cp >= 0x10000) {
            // U+1F600 less 0x10000 is 0xF600: the upper ten bits, 0x3D, give D83D and the lower
            // ten, 0x200, give DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* units, size_t count)
{
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        char32_t cp = units[i];
        // The test of i + 1 keeps a high surrogate in last place from reading past the units. D83D
        // DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        // Three cases: 0x41 is copied, 0x80 becomes U+20AC through the table, and 0xE9 keeps its
        // own number because 1252 matches Latin-1 from 0xA0 up. Undefined bytes such as 0x81 also
        // take the last branch.
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0 && kCp1252High[c - 0x80] != 0)
            AppendUtf8(out, kCp1252High[c - 0x80]);
        else
            AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8OrCp1252(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    return Cp1252ToUtf8(bytes);
}

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) -> char16_t {
        return bigEndian ? static_cast<char16_t>((p[2 * i] << 8) | p[2 * i + 1])
                         : static_cast<char16_t>((p[2 * i + 1] << 8) | p[2 * i]);
    };
    for (size_t i = 0; i < units; ++i) {
        char16_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
            // The second unit is consumed only if it completes the pair; otherwise the loop meets
            // it again and decodes it by itself.
            char16_t v = unit(i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF)
            AppendUtf8(out, 0xFFFD);
        else
            AppendUtf8(out, u);
    }
    return out;
}

namespace {

// Mac Roman 0x80..0xFF.
constexpr char16_t kMacRomanHigh[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7};

// The pages ToUtf8 decodes without iconv; SetCodepage opens no converter for them.
enum : int { kPage1252 = 1252, kPageLatin1 = 1200, kPageMac = 10000, kPageUtf8 = 65001 };

// Folds aliases into one number, so that SetCodepage sees 0 and 1252 as the same page and ToUtf8
// needs one case for each table.
int NormalisedPage(int codepage)
{
    switch (codepage) {
    case 0:
    case 367:   // US-ASCII
    case 1252:
    case 32769: // Windows-1252 as some writers label it
        return kPage1252;
    case 1200:
        return kPageLatin1;
    case 10000:
    case 32768: // Mac Roman
        return kPageMac;
    case 65001:
        return kPageUtf8;
    default:
        return codepage;
    }
}

} // namespace

TCodepageDecoder::~TCodepageDecoder()
{
    CloseConverter();
}

void TCodepageDecoder::CloseConverter()
{
    if (FIconv != nullptr)
        iconv_close(static_cast<iconv_t>(FIconv));
    // Clearing the handle makes a repeated call harmless and tells ToUtf8 that there is no
    // converter.
    FIconv = nullptr;
}

void TCodepageDecoder::SetCodepage(int codepage)
{
    int page = NormalisedPage(codepage);
    if (page == FCodepage)
        return;
    // The old converter goes before the new page is set, so a handle never stays paired with
    // another page's number.
    CloseConverter();
    FCodepage = page;
    if (page == kPage1252 || page == kPageLatin1 || page == kPageMac || page == kPageUtf8)
        return;
    std::string name = "CP" + std::to_string(page);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Codepage() then reports 1252, not the number asked for, and asking for the unknown page
        // again tries iconv_open again.
        FCodepage = kPage1252; // a page the converter does not know reads as 1252
        return;
    }
    FIconv = cd;
}

std::string TCodepageDecoder::ToUtf8(std::string_view bytes) const
{
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    // Pure ASCII is returned as it stands, which spares the common case any conversion.
    if (ascii && FCodepage != kPageLatin1)
        return std::string(bytes);
    std::string out;
    switch (FCodepage) {
    case kPage1252:
        return Cp1252ToUtf8(bytes);
    case kPageLatin1:
        out.reserve(bytes.size() * 2);
        for (char c : bytes)
            AppendUtf8(out, static_cast<unsigned char>(c));
        return out;
    case kPageMac:
        out.reserve(bytes.size() * 2);
        for (char c : bytes) {
            auto u = static_cast<unsigned char>(c);
            AppendUtf8(out, u < 0x80 ? u : kMacRomanHigh[u - 0x80]);
        }
        return out;
    case kPageUtf8:
        return Utf8OrCp1252(bytes);
    default:
        break;
    }
    if (FIconv == nullptr)
        return Cp1252ToUtf8(bytes);
    auto cd = static_cast<iconv_t>(FIconv);
    // Resets the shift state, since an earlier call may have stopped in the middle of a sequence.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // Four output bytes for each input byte. Running out of room would also return -1 and so take
    // the 1252 fallback.
    out.resize(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // The fallback decodes the whole input again from the start, so a partly converted result is
    // never mixed with 1252 text.
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1))
        return Cp1252ToUtf8(bytes);
    // outLeft is the unused tail: 3 input bytes get a 16-byte buffer, and if 10 bytes are left the
    // text is 6 long.
    out.resize(out.size() - outLeft);
    return out;
}

std::string CodepageToUtf8(std::string_view bytes, int codepage)
{
    TCodepageDecoder d(codepage);
    return d.ToUtf8(bytes);
}
