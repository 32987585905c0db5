// The reader's error manager and the shared utilities.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/model/XLSUtils5.h"

namespace {

// Each block builds a fresh manager, so counters and settings never carry over. Error formats its
// text first; whether it then raises depends on SaveToList, OnError, Filter and Mute.
TEST(ErrorManager, ErrorRaisesUnlessTakenByListOrHandler) {
    {
        TXLSErrorManager m;
        try {
            m.Error("", 4006);
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "E4006: Error in formula");
        }
        EXPECT_EQ(m.LastError, 4006);
        EXPECT_EQ(m.ErrorCount(), 1);
        // A count takes in its own level and the more severe ones: one error moves the error,
        // warning and hint counts to 1, while the fatal count stays 0.
        EXPECT_EQ(m.WarningCount(), 1);
        EXPECT_EQ(m.HintCount(), 1);
        EXPECT_EQ(m.FatalCount(), 0);
    }
    {
        TXLSErrorManager m;
        m.SaveToList = true;
        EXPECT_NO_THROW(m.Error("", 4006));
        ASSERT_EQ(m.Messages().size(), 1u);
        EXPECT_EQ(m.Messages()[0].first, "E4006: Error in formula");
        EXPECT_EQ(m.Messages()[0].second, 4006);
    }
    {
        TXLSErrorManager m;
        std::vector<std::pair<TXLSErrorLevel, std::string>> got;
        m.OnError = [&](TXLSErrorManager*, TXLSErrorLevel l, const std::string& t) { got.emplace_back(l, t); };
        EXPECT_NO_THROW(m.Error("", 4006));
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].first, xelError);
        EXPECT_EQ(got[0].second, "E4006: Error in formula");
        // With the xelError bit in Filter, the handler no longer keeps Error from raising,
        // although OnError is still assigned.
        m.Filter |= XLSErrorLevelBit(xelError);
        EXPECT_THROW(m.Error("", 4006), std::runtime_error);
    }
    {
        TXLSErrorManager m;
        m.Mute = true;
        EXPECT_NO_THROW(m.Error("", 4011));
        // Muting stops the raise and the counting, but the code is still recorded in LastError.
        EXPECT_EQ(m.LastError, 4011);
        EXPECT_EQ(m.ErrorCount(), 0);
    }
    {
        TXLSErrorManager m;
        EXPECT_THROW(m.Error("x", 9999), std::runtime_error);
        // EXPECT_THROW discards the exception, so the call is repeated to read its text. Code 9999
        // yields the bare prefix, and the argument "x" is dropped.
        try { m.Error("x", 9999); } catch (const std::runtime_error& e) { EXPECT_STREQ(e.what(), "E9999: "); }
    }
}

TEST(ErrorManager, WarningsNeverRaise) {
    TXLSErrorManager m;
    m.SaveToList = true;
    std::vector<std::string> got;
    m.OnError = [&](TXLSErrorManager*, TXLSErrorLevel, const std::string& t) { got.push_back(t); };
    // Both receivers are set, yet 2001 reaches neither of them and is not counted, unlike 3006 and
    // 6003 below.
    m.Warning("x", 2001);
    EXPECT_EQ(m.WarningCount(), 0);
    EXPECT_TRUE(m.Messages().empty());
    EXPECT_TRUE(got.empty());
    m.Warning("a.bmp", 3006);
    m.Warning("", 6003);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "W3006: Unknown image type \"a.bmp\"");
    EXPECT_EQ(got[1], "W6003: Workbook not empty. Data will be discarded when changing filetype.");
    EXPECT_EQ(m.WarningCount(), 2);
    EXPECT_EQ(m.ErrorCount(), 0);
    // LastError belongs to errors; warnings leave it at its starting 0.
    EXPECT_EQ(m.LastError, 0);
}

// zlib's crc32 inverts the register once more at the end and CalcCrc32 does not, so the two
// results are bitwise complements.
TEST(Crc32, MatchesZlibRegisterBeforeFinalInversion) {
    EXPECT_EQ(static_cast<uint32_t>(CalcCrc32("abc", 3)), 0xCADBBE3Du);
    // With a zero or negative length no byte is read and the all-ones starting register comes
    // back, which is -1 as a signed value.
    EXPECT_EQ(CalcCrc32("abc", 0), -1);
    EXPECT_EQ(CalcCrc32("abc", -5), -1);
    // The fixed seed repeats the same inputs on every run, so a reported input number can be
    // reproduced.
    std::mt19937 rng(11);
    std::vector<unsigned char> buf;
    for (int i = 0; i < 1000; ++i) {
        buf.resize(1 + rng() % 300);
        for (auto& b : buf) b = static_cast<unsigned char>(rng());
        uint32_t z = static_cast<uint32_t>(crc32(0L, buf.data(), static_cast<uInt>(buf.size())));
        ASSERT_EQ(static_cast<uint32_t>(CalcCrc32(buf.data(), static_cast<int64_t>(buf.size()))), ~z)
            << "input " << i;
    }
}

TEST(Utilities, TextHelpers) {
    EXPECT_EQ(CharPos('x', ""), -1);
    // Positions count from 1, and -1 means absent: the colon in "A1:B2" is at 3.
    EXPECT_EQ(CharPos(':', "A1:B2"), 3);
    EXPECT_EQ(CharPos('z', "abc"), -1);
    EXPECT_EQ(LastCharPos('a', "abca"), 4);
    std::string s = "a,b,c", head;
    // The second argument is both input and output: it keeps what follows the first separator,
    // while the part before it goes to head.
    SplitAtChar(',', s, head);
    EXPECT_EQ(head, "a");
    EXPECT_EQ(s, "b,c");
    s = "abc";
    // Without a separator the whole text moves to head and the source is emptied, so a loop that
    // splits until the source is empty ends.
    SplitAtChar(',', s, head);
    EXPECT_EQ(head, "abc");
    EXPECT_EQ(s, "");
    EXPECT_TRUE(IsLatin1String(""));
    EXPECT_TRUE(IsLatin1String("caf\xC3\xA9 \xC3\xBF"));   // é ÿ
    EXPECT_FALSE(IsLatin1String("\xE2\x82\xAC"));          // €
    EXPECT_FALSE(IsLatin1String("\xC4\x80"));              // U+0100
    EXPECT_EQ(ClampInt(5, 0, 3), 3);
    EXPECT_EQ(ClampInt(-5, 0, 3), 0);
    EXPECT_EQ(IndentString(2), "    ");
    // One centimetre is 360000 EMU, so 2.5 cm gives 900000.
    EXPECT_EQ(CmToEmu(2.5), 900000);
    EXPECT_DOUBLE_EQ(EmuToCm(360000), 1.0);
    EXPECT_TRUE(IsZipStream("PK\x03\x04rest", 8));
    // The signature takes four bytes, so a three-byte buffer is refused even though its bytes
    // match so far.
    EXPECT_FALSE(IsZipStream("PK\x03", 3));
    EXPECT_FALSE(IsZipStream("\xD0\xCF\x11\xE0", 4));
    // The last character is a surrogate pair in UTF-16 and must become one four-byte UTF-8
    // sequence, not two three-byte ones.
    std::u16string u = u"a\u00e9\u20ac\U0001F600";
    EXPECT_EQ(Xc12Utf16ToUtf8(u.data(), u.size()), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(Xc12Utf8ToUtf16(Xc12Utf16ToUtf8(u.data(), u.size())), u);
    // Characters are counted, not bytes: 1 + 2 + 3 bytes make 3.
    EXPECT_EQ(Xc12Utf8Length("a\xC3\xA9\xE2\x82\xAC"), 3u);
}

struct TItem : TIndexObject {};

TEST(IndexObjectList, IndicesFollowPositions) {
    TIndexObjectList list;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.Add(std::make_unique<TItem>()), i);
    TIndexObject* b = list.GetItems(1);
    TIndexObject* c = list.GetItems(2);
    // Later items move down one place and their Index must follow: b goes from 1 to 0 and c from 2
    // to 1.
    list.Delete(0);
    EXPECT_EQ(b->Index, 0);
    EXPECT_EQ(c->Index, 1);
    // Extract also renumbers what stays behind, so c ends at 0 and index 1 is out of range below.
    auto taken = list.Extract(0);
    EXPECT_EQ(c->Index, 0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_THROW(list.GetItems(1), std::runtime_error);
    EXPECT_THROW(list.GetItems(-1), std::runtime_error);

    TIntegerList ints;
    ints.Add(4);
    ints.Add(7);
    EXPECT_EQ(ints.GetItems(1), 7);
    EXPECT_EQ(ints.Pop(), 7);
    EXPECT_EQ(ints.Count(), 1);
    EXPECT_THROW(ints.GetItems(3), std::runtime_error);
}

TEST(PointerMemoryStream, ReadsForeignMemory) {
    const char data[] = "hello";
    TPointerMemoryStream s;
    // The length 5 leaves out the literal's terminating zero.
    s.SetPointer(data, 5);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 3), 3u);
    EXPECT_EQ(std::string(buf, 3), "hel");
    // A read longer than the rest is cut short, here to 2 bytes; at the end it returns 0 rather
    // than raising.
    EXPECT_EQ(s.Read(buf, 8), 2u);
    EXPECT_EQ(s.Read(buf, 8), 0u);
    EXPECT_THROW(s.Seek(6), std::runtime_error);
    s.Seek(1);
    EXPECT_EQ(s.Position(), 1u);
}

} // namespace
