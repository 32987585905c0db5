/*
 * Fixes the exact results of the string and time text helpers, mostly as tables of input and
 * expected output. Many rows hold edge cases that callers can come to depend on, such as empty
 * texts, missing markers, embedded zero bytes and rounding ties. The functions are called directly
 * and share no state between the tests; only the date placeholders depend on the clock, so their
 * result is matched by shape.
 */
#include "core/UStringUtil.h"
#include "core/UTimeText.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace {

TEST(StringUtil, SplitToList)
{
    struct TCase {
        const char* Name;
        std::string Text, Delim;
        std::vector<std::string> Expected;
    };
    // The text is trimmed once before it is split, so "  a , b  " becomes "a , b" and the inner
    // spaces stay with the pieces. A longer delimiter is searched as a whole, but only one
    // character is skipped after a match: "a::b" leaves ":b".
    const std::vector<TCase> cases = {
        {"trims text, not pieces", "  a , b  ", ",", {"a ", " b"}},
        {"trailing delimiter gives empty piece", "a;b;", ";", {"a", "b", ""}},
        {"doubled delimiter", "a;;b", ";", {"a", "", "b"}},
        {"empty text gives one entry", "", ",", {""}},
        {"no delimiter", "abc", ",", {"abc"}},
        {"longer delimiter drops one char", "a::b", "::", {"a", ":b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The old entry shows that the list is replaced, not appended to.
        std::vector<std::string> list = {"stale"};
        SplitToList(c.Text, c.Delim, list);
        EXPECT_EQ(list, c.Expected);
    }
}

TEST(StringUtil, Markers)
{
    EXPECT_EQ(TextAfter("ExcelToTable", "To"), "Table");
    EXPECT_EQ(TextBefore("ExcelToTable", "To"), "Excel");
    // A missing marker gives an empty text on both sides, not the whole input.
    EXPECT_EQ(TextBefore("Table", "To"), "");
    EXPECT_EQ(TextAfter("Table", "To"), "");
    EXPECT_EQ(TextBetween("a[b]c[d]", "[", "]"), "b");
    EXPECT_EQ(PadLeft("7", 3, '0'), "007");
    // Padding never shortens a text that is already longer than the width.
    EXPECT_EQ(PadLeft("1234", 3, '0'), "1234");
    // CR and LF are replaced one by one, so CR LF gives two spaces and the length stays the same.
    EXPECT_EQ(LineBreaksToSpaces("a\r\nb\nc"), "a  b c");
    EXPECT_EQ(DropLastChars("abc", 2), "a");
    EXPECT_EQ(DropLastChars("abc", 5), "");
    EXPECT_EQ(DropTrailingChar("a/", '/'), "a");
    EXPECT_EQ(DropTrailingChar("a", '/'), "a");
    EXPECT_EQ(BytesToHex(std::string("\x00\x1f\xff", 3)), "001FFF");
    // A single digit is a valid byte in the list, while anything that is not hexadecimal throws.
    EXPECT_EQ(HexListToBytes("0 1f FF"), std::string("\x00\x1f\xff", 3));
    EXPECT_THROW(HexListToBytes("0 zz"), std::runtime_error);
}

// The two trims differ only in control characters: Trim cuts them, TrimSpace keeps them.
TEST(StringUtil, TrimSets)
{
    const std::string ctl("\x01 a b\v\x1f", 7);
    EXPECT_EQ(Trim(ctl), "a b");
    // Both ends are control characters outside the white space set, so trimming stops at once and
    // the \v further in stays.
    EXPECT_EQ(TrimSpace(ctl), ctl);
    EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\f\v\n\r\t "), "a b");
    EXPECT_EQ(TrimSpace(std::string("\0a", 2)), std::string("\0a", 2));
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
    EXPECT_EQ(TrimView(" \t "), "");
    EXPECT_EQ(TrimSpaceView(""), "");
    // Only the characters passed in are cut: \v is not among them and also shields the tab next to
    // it.
    EXPECT_EQ(TrimCharsView("\v a\t\v", " \t"), "\v a\t\v");
    EXPECT_EQ(TrimCharsView(" \ta b\t ", " \t"), "a b");
    EXPECT_EQ(TrimCharsView("  ", " "), "");
    // Bytes of multi-byte UTF-8 characters are neither trimmed nor case-changed.
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0");
    EXPECT_EQ(UpperCase("a\xC3\xA4z"), "A\xC3\xA4Z");
    EXPECT_EQ(LowerCase("A\xC3\x84Z"), "a\xC3\x84z");
}

TEST(StringUtil, SameText)
{
    EXPECT_TRUE(SameText("Excel Date", "EXCEL date"));
    EXPECT_TRUE(SameText("", ""));
    EXPECT_FALSE(SameText("ab", "abc"));
    // The two characters differ only in case, but their bytes lie outside ASCII.
    EXPECT_FALSE(SameText("\xC3\xA4", "\xC3\x84")); // only ASCII letters fold
    // Every byte counts, an embedded zero does not end the comparison.
    EXPECT_FALSE(SameText(std::string("a\0b", 3), std::string("a\0c", 3)));
    EXPECT_TRUE(SameText(std::string("a\0B", 3), std::string("A\0b", 3)));
    EXPECT_TRUE(StartsText("--#set", "--#SET TERMINATOR @"));
    EXPECT_TRUE(StartsText("", "x"));
    EXPECT_FALSE(StartsText("https://", "http://"));
    EXPECT_FALSE(StartsText(std::string("a\0b", 3), std::string("A\0c", 3)));
}

TEST(StringUtil, ReplaceAll)
{
    struct Case { const char* Text; const char* From; const char* To; const char* Want; };
    const Case cases[] = {
        {"a-b-c", "-", "_", "a_b_c"},
        {"aaaa", "aa", "a", "aa"},       // no overlap, the result is not searched again
        {"abc", "b", "bb", "abbc"},      // the replacement is not searched again
        {"abc", "", "x", "abc"},         // an empty pattern changes nothing
        {"x TZR", " TZR", "", "x"},
        {"", "a", "b", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.Text;
        // The search goes on behind the inserted text: "aaaa" turns into "aa" and is not reduced
        // to "a".
        ReplaceAll(s, c.From, c.To);
        EXPECT_EQ(s, c.Want) << c.Text << " / " << c.From;
    }
}

TEST(StringUtil, DequoteValue)
{
    struct TCase {
        std::string Text;
        char Quote;
        std::string Expected;
    };
    // A missing quote on either side is tolerated, a doubled quote inside stands for one, and text
    // after the closing quote is dropped, so 'a'b gives a.
    const std::vector<TCase> cases = {
        {"'Sheet1'", '\'', "Sheet1"},
        {"''", '\'', ""},
        {"\"\"", '"', ""},
        {"'Sheet1", '\'', "Sheet1"},
        {"Sheet1'", '\'', "Sheet1"},
        {"'it''s'", '\'', "it's"},
        {"plain", '\'', "plain"},
        {"'a'b", '\'', "a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(DequoteValue(c.Text, c.Quote), c.Expected);
    }
}

TEST(TimeText, MillisecondsToHms)
{
    struct TCase {
        double Ms;
        const char* Expected;
    };
    // Rounding to whole seconds comes before the split into fields: 59600 ms is 59.6 s, rounds to
    // 60 and carries into the minutes. Hours are not wrapped at 24 and may take three digits.
    const std::vector<TCase> cases = {
        {0, "00:00:00"},           {3723000, "01:02:03"}, {360000000, "100:00:00"},
        {59600, "00:01:00"},       {119600, "00:02:00"},  {59499, "00:00:59"},
        {3599500, "01:00:00"},     {500, "00:00:00"},     {1500, "00:00:02"}, // ties to even
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Ms);
        EXPECT_EQ(MillisecondsToHms(c.Ms), c.Expected);
    }
    // 25 of 100 took 1000 ms, so the other 75 need three times as long. With nothing done yet or a
    // total of 0 there is no rate to go by, and the estimate is 0.
    EXPECT_DOUBLE_EQ(EstimateRemainingMs(25, 100, 1000), 3000);
    EXPECT_DOUBLE_EQ(EstimateRemainingMs(0, 100, 1000), 0);
    EXPECT_DOUBLE_EQ(EstimateRemainingMs(5, 0, 1000), 0);
}

TEST(TimeText, ReplaceDatePlaceholders)
{
    EXPECT_EQ(ReplaceDatePlaceholders("no number sign"), "no number sign");
    // Placeholders stand between number signs and ignore case; the unknown #x# stays in the text
    // with its signs.
    std::string out = ReplaceDatePlaceholders("out_#YYYY##Mm#_#dd#T#hh##MI##ss#_#x#.sql");
    EXPECT_TRUE(std::regex_match(out, std::regex(R"(out_\d{4}\d\d_\d\dT\d{6}_#x#\.sql)"))) << out;
}

} // namespace
