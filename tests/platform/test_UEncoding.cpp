// The code-page decoder of 8-bit workbook texts.
#include <gtest/gtest.h>

#include "platform/UEncoding.h"

TEST(UEncoding, CodepageDecoder)
{
    struct TCase {
        int Codepage;
        std::string Bytes;
        std::string Utf8;
    };
    const TCase cases[] = {
        {1252, "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        {0, "\x80", "\xE2\x82\xAC"},
        {367, "plain", "plain"},
        {1200, "\xE9\x80", "\xC3\xA9\xC2\x80"}, // bytes widened one to one
        {10000, "\x80\x8E\xA5", "\xC3\x84\xC3\xA9\xE2\x80\xA2"},
        {32768, "\xDB", "\xE2\x82\xAC"},
        {1251, "\xC0\xE1", "\xD0\x90\xD0\xB1"},
        {1250, "\x8A", "\xC5\xA0"},
        {932, "\x82\xA0", "\xE3\x81\x82"},
        {65001, "\xC3\xA9", "\xC3\xA9"},
        {12345, "\xE9", "\xC3\xA9"}, // unknown page: read as 1252
        {932, "\x82", "\xE2\x80\x9A"}, // a byte the page rejects: the text read as 1252
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(CodepageToUtf8(c.Bytes, c.Codepage), c.Utf8) << c.Codepage;
        TCodepageDecoder d;
        d.SetCodepage(1251);
        d.SetCodepage(c.Codepage);
        EXPECT_EQ(d.ToUtf8(c.Bytes), c.Utf8) << c.Codepage;
    }
}
