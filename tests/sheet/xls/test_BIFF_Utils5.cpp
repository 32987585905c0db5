// BIFF utilities: RK numbers against the peer, error codes, string forms, clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "platform/UEncoding.h"
#include "sheet/xls/BIFF_Utils5.h"
#include "sheet/xls/XlsTestUtil.h"

using namespace xlstest;

namespace {

// The pointer refers to the string's own bytes, so the string must outlive every use of it. That
// is why the tests keep their buffers in named variables.
const uint8_t* U(const std::string& s)
{
    return reinterpret_cast<const uint8_t*>(s.data());
}

std::string Repr(double v)
{
    // Shortest text that reads back equal, as the peer prints repr().
    char buf[40];
    // Seventeen significant digits are enough to read back any finite double, so the loop ends
    // with a faithful text. NaN never compares equal to itself and must be handled by the caller.
    for (int prec = 1; prec <= 17; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    return buf;
}

} // namespace

TEST(BIFFUtils, DecodeRKEdgeCases)
{
    // Bit 0 divides by 100 and bit 1 selects a signed 30-bit integer; without bit 1 the upper 30
    // bits are the top of a double. So (2 << 2) | 3 is integer 2 over 100, giving 0.02, and
    // 0x80000002 needs a sign-extending shift to give -536870912.
    const std::pair<uint32_t, double> cases[] = {
        {(2u << 2) | 2u, 2.0},
        {(2u << 2) | 3u, 0.02},
        {0x3FF00000u, 1.0},
        {0x3FF00001u, 0.01},
        {0xFFFFFFFEu, -1.0},
        {0x80000002u, -536870912.0},
        {0u, 0.0},
    };
    for (auto [rk, want] : cases)
        EXPECT_EQ(DecodeRK(rk), want) << std::hex << rk;
}

// 10,000 random RK values decode as the peer decodes them.
TEST(BIFFUtils, DecodeRKMatchesPeer)
{
    // The fixed seed yields the same values on each run, so a reported mismatch can be reproduced.
    std::mt19937 rng(2024);
    std::vector<uint32_t> values;
    std::string input;
    for (int i = 0; i < 10000; ++i) {
        uint32_t v = static_cast<uint32_t>(rng());
        // Keeps the low 20 bits, clears the sign and sets the exponent field to 0x3F0 through
        // 0x40F, which gives magnitudes from 2^-15 to just under 2^17 before any division.
        if (i % 4 == 0) // plenty of doubles with common exponents
            v = (v & 0x000FFFFFu) | (static_cast<uint32_t>(0x3F0 + rng() % 0x20) << 20) | (v & 3u);
        values.push_back(v);
        input += std::to_string(v) + "\n";
    }
    TTempDir tmp;
    WriteFile(tmp.Path + "/rk.txt", input);
    std::vector<std::string> peer = SplitLines(Sh(Peer() + " rk < " + Quote(tmp.Path + "/rk.txt")).Out);
    // Results are paired with inputs by position, so a short answer must stop the test before
    // peer[i] is read.
    ASSERT_EQ(peer.size(), values.size());
    int mismatches = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        double d = DecodeRK(values[i]);
        // NaN and infinities are spelled out here because Repr's printf text for them is not fixed
        // across platforms.
        std::string mine = std::isnan(d) ? "nan" : std::isinf(d) ? (d > 0 ? "inf" : "-inf") : Repr(d);
        std::string want = peer[i];
        // The peer writes integral floats as "2.0" and large ones with "e+"; compare values.
        bool same = mine == want || (std::strtod(want.c_str(), nullptr) == d && !std::isnan(d));
        // The counter rises on each mismatch, but only the first four are printed.
        if (!same && ++mismatches < 5)
            ADD_FAILURE() << values[i] << ": " << mine << " vs " << want;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(BIFFUtils, ErrorCodes)
{
    const std::tuple<uint8_t, int32_t, const char*> cases[] = {
        {0x00, 1, "#NULL!"}, {0x07, 2, "#DIV/0!"}, {0x0F, 3, "#VALUE!"}, {0x17, 4, "#REF!"},
        {0x1D, 5, "#NAME?"}, {0x24, 6, "#NUM!"},   {0x2A, 7, "#N/A"},    {0x2B, 8, "#GETTING_DATA"},
        {0x10, 0, "#???"},   {0xFF, 0, "#???"},
    };
    for (auto [code, index, text] : cases) {
        EXPECT_EQ(ErrorCodeToIndex(code), index) << int(code);
        EXPECT_EQ(ErrorCodeToText(code), text) << int(code);
    }
    EXPECT_EQ(ErrorIndexText(0), "_ERROR_ERROR_");
}

TEST(BIFFUtils, StringForms)
{
    // The explicit lengths keep the embedded zero bytes. The leading byte selects the form: 0 for
    // one byte per character, 1 for two bytes, low byte first.
    std::string compressed("\x00" "ABC", 4), wide("\x01" "A\0B\0C\0", 7);
    EXPECT_EQ(BiffBufferToString(U(compressed), compressed.size(), 3), "ABC");
    EXPECT_EQ(BiffBufferToString(U(wide), wide.size(), 3), "ABC");
    EXPECT_EQ(BiffBufferToString(U(wide), wide.size(), 0), "");
    EXPECT_EQ(BiffBufferToString(U(wide), wide.size(), -1), "");
    // A count beyond the bytes present reads only what is there.
    EXPECT_EQ(BiffBufferToString(U(wide), wide.size(), 200), "ABC");
    // Compressed strings are Latin-1, whatever the code page.
    std::string latin("\x00\xE9\x80", 3);
    // Byte 0x80 becomes U+0080 here, whereas the code page 1252 decoding below turns it into the
    // euro sign.
    EXPECT_EQ(BiffBufferToString(U(latin), latin.size(), 2), "\xC3\xA9\xC2\x80");
    EXPECT_EQ(WidenBytes(U(latin) + 1, 2, 2), "\xC3\xA9\xC2\x80");

    std::string body200 = std::string("\x01", 1);
    for (int i = 0; i < 200; ++i)
        body200 += std::string("x\0", 2);
    body200 += "trailing";
    // The raw copy is the flag byte plus 200 two-byte characters, 401 bytes, so the trailing text
    // must stay out.
    std::string raw = BiffBufferToRaw(U(body200), body200.size(), 200);
    EXPECT_EQ(raw.size(), 401u);
    EXPECT_EQ(ReadShortBiffString(U(body200), body200.size(), 200), std::string(200, 'x'));

    // 8-bit raw strings use the file's code page (1252 without one).
    std::string raw8("\x00\x80\xE9", 3);
    EXPECT_EQ(RawBiffStringToText(raw8), "\xE2\x82\xAC\xC3\xA9");
    // Code page 10000 is Mac Roman, where the same two bytes are Ä and È.
    TCodepageDecoder mac(10000);
    EXPECT_EQ(RawBiffStringToText(raw8, &mac), "\xC3\x84\xC3\x88");
    EXPECT_EQ(RawBiffStringToText(std::string("\x01" "a\0", 3)), "a");
    // A first byte other than 0 or 1 is not taken as a flag, and the string comes back whole.
    EXPECT_EQ(RawBiffStringToText(std::string("\x02" "ab", 3)), "\x02" "ab");
    EXPECT_EQ(RawBiffStringToText(""), "");

    // The two-byte form is written even though both characters would fit in one byte each.
    EXPECT_EQ(StringToBiffBuffer("A\xC3\xA9"), std::string("\x01" "A\0\xE9\0", 5));
    std::string nul("a\0b\0c\0\0\0z\0", 10);
    // Reading ends at the first zero character, so the z behind it is not returned.
    EXPECT_EQ(WideTextFromBytes(U(nul), nul.size(), 8), "abc");
    EXPECT_EQ(WideTextFromBytes(U(nul), nul.size(), 0), "");
    // The sharp s has no single-character capital in simple case mapping and stays as it is.
    EXPECT_EQ(UpperCaseWide("Stra\xC3\x9F" "e \xC3\xA9t\xC3\xA9 \xD0\xB4"), "STRA\xC3\x9F" "E \xC3\x89T\xC3\x89 \xD0\x94");
}

TEST(BIFFUtils, ClipAndLists)
{
    struct TCase {
        int32_t C1, R1, C2, R2;
        bool Ok;
        int32_t W1, X1, W2, X2;
    };
    // Columns end at 255 and rows at 65535. An area partly on the sheet is cut to it; a refused
    // one keeps its coordinates, so 70000 is not reduced to 65535.
    const TCase cases[] = {
        {10, 70000, 12, 80000, false, 10, 70000, 12, 80000},
        {-5, -1, 300, 70000, true, 0, 0, 255, 65535},
        {256, 0, 300, 5, false, 256, 0, 300, 5},
        {0, 0, -1, 5, false, 0, 0, -1, 5},
        {3, 4, 5, 6, true, 3, 4, 5, 6},
    };
    for (const TCase& c : cases) {
        // ClipToSheet changes its arguments in place, so it works on copies of the constant case.
        int32_t c1 = c.C1, r1 = c.R1, c2 = c.C2, r2 = c.R2;
        EXPECT_EQ(ClipToSheet(c1, r1, c2, r2), c.Ok);
        EXPECT_EQ(std::vector<int32_t>({c1, r1, c2, r2}), std::vector<int32_t>({c.W1, c.X1, c.W2, c.X2}));
    }
    EXPECT_EQ(ClipColorIndex(70), 64);
    EXPECT_EQ(ClipColorIndex(12), 12);

    TXLSValueWideStringList list;
    int changes = 0;
    list.OnChange = [&](TXLSWideStringList*) { ++changes; };
    EXPECT_EQ(list.NameValueSeparator, '=');
    EXPECT_EQ(list.Add("one"), 0);
    // The text after the run of spaces is kept without its trailing space, but a string that
    // starts with a space is stored whole.
    EXPECT_EQ(list.AddAfterSpace("Attribute  VB_Name "), 1);
    EXPECT_EQ(list.AddAfterSpace(" leading"), 2);
    EXPECT_EQ(list.GetItems(1).Text, "VB_Name");
    EXPECT_EQ(list.GetItems(2).Text, " leading");
    list.BeginUpdate();
    list.Add("held");
    list.EndUpdate();
    // Three adds outside the update block were reported. The one inside was not, even when the
    // block ended.
    EXPECT_EQ(changes, 3);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    // Clearing four strings counts as a single change.
    EXPECT_EQ(changes, 4);
}
