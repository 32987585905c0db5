/*
 * Checks how number texts are recognised and rewritten, either for the database with a dot as
 * decimal separator or for a local target with the system's own. The tests go from single texts,
 * through columns whose earlier values influence later ones, to whole tables compared with their
 * stored values. A TNumberColumnForm object carries that influence: it is passed to
 * ConvertNumberText for one value after another, so its lifetime decides which values count as one
 * column. Two string helpers, StringReplaceEx and IsHexNotDecimal, are tested at the end.
 */
#include "engine/UNumberFormatParser.h"
#include "engine/StrUtilsEx.h"

#include "core/ULocale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

struct Case {
    const char* text;
    const char* expected;
    TNumberFormat form;
};

// Puts each text through detection alone, conversion with a new column and conversion with
// nfUndefined. Both conversions must agree, since neither brings any knowledge of earlier values;
// that is why the column is declared inside the loop.
void RunCases(const TNumberFormatParser& parser, const std::vector<Case>& cases, const std::string& target) {
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(parser.DetectNumberFormat(c.text), c.form) << NumberFormatName(parser.DetectNumberFormat(c.text));
        TNumberColumnForm column;
        EXPECT_EQ(parser.ConvertNumberText(c.text, column, target), c.expected);
        EXPECT_EQ(parser.ConvertNumberText(c.text, nfUndefined, target), c.expected);
    }
}

TEST(NumberFormatParserTest, DatabaseTextWithDotDecimalSystem) {
    const TNumberFormatParser parser('.');
    // The form tells how the text was read, not what the system uses. "0,123" is nfNethedland
    // although three digits follow the comma, because a thousands group cannot follow a lone 0.
    // "1A2B" is 4096 + 2560 + 32 + 11 = 6699, and sixteen F digits are the largest unsigned 64-bit
    // value.
    RunCases(parser,
             {
                 {"1,234.50", "1234.50", nfNormal},   // both separators: the last one is the decimal
                 {"1.234,50", "1234.50", nfNethedland},
                 {"1,5", "1.5", nfNethedland},
                 {"0,123", "0.123", nfNethedland},
                 {"1.234,56-", "-1234.56", nfNethedland},
                 {"5-", "-5", nfNethedland},
                 {"1,234", "1234", nfNormal},         // lone separator + three digits: the system decides
                 {"1.234", "1.234", nfNormal},
                 {"9,876,543", "9876543", nfNormal},
                 {"1.234.567", "1234567", nfNormal},
                 {"$1,234", "1234", nfDollar},
                 {"$100.50", "100.50", nfDollar},
                 {"US$100", "100", nfDollar},
                 {"-$1,234.50", "-1234.50", nfDollar},
                 {"(42)", "-42", nfNormal},            // accounting negative
                 {"(1,234.50)", "-1234.50", nfNormal},
                 {" 1,234 ", "1234", nfNormal},
                 {"-0.00", "0.00", nfNormal},
                 {"1E5", "1E5", nfNormal},             // scientific, not hexadecimal
                 {"1.23E-04", "1.23E-04", nfNormal},
                 {"FF", "255", nfHex},
                 {"1A2B", "6699", nfHex},
                 {"FFFFFFFFFFFFFFFF", "18446744073709551615", nfHex},
                 {"ff", "ff", nfNormal},                // lower case is no hexadecimal number
                 {"Yes", "1", nfBoolean},
                 {"y", "1", nfBoolean},
                 {"TRUE", "1", nfBoolean},
                 {"\xE6\x98\xAF", "1", nfBoolean},
                 {"\xE5\x90\xA6", "0", nfBoolean},
                 {"N", "0", nfBoolean},
                 {"false", "0", nfBoolean},
                 {"NumberLong(42)", "42", nfNumberLong},
                 {"NumberInt(7)", "7", nfNumberInt},
                 {"'1,234.50'", "1234.50", nfNormal},
                 {"", "", nfNormal},
                 // No number in any form: handed on unchanged for the destination to reject,
                 // never turned into a different number.
                 {"1,2,3", "1,2,3", nfNormal},
                 {"12,34,567", "12,34,567", nfNormal},
                 {"1.2.3,4,5", "1.2.3,4,5", nfNormal},
                 {"abc", "abc", nfNormal},
                 {"-", "-", nfNormal},
             },
             "DB");
    // Seventeen hexadecimal digits need more than 64 bits; the parser raises instead of returning
    // a wrapped number.
    EXPECT_THROW(parser.ConvertNumberText("1FFFFFFFFFFFFFFFF", nfUndefined, "DB"), std::runtime_error);
}

TEST(NumberFormatParserTest, CommaDecimalSystemAndLocalTarget) {
    // With a comma system the ambiguous texts swap meaning: "1,234" is now 1.234 and "1.234" is
    // 1234. Texts with both separators read the same on either system.
    const TNumberFormatParser parser(',');
    RunCases(parser,
             {
                 {"1,234", "1.234", nfNethedland},
                 {"1.234", "1234", nfNormal},
                 {"1.234,50", "1234.50", nfNethedland},
                 {"1,234.50", "1234.50", nfNormal},
                 {"(1.234)", "-1234", nfNormal},
             },
             "DB");
    // The local target writes the system's decimal separator.
    RunCases(parser,
             {
                 {"1.234,50", "1234,50", nfNethedland},
                 {"1,234.50", "1234,50", nfNormal},
                 {"7", "7", nfNormal},
             },
             "SQL");
}

// Each sequence is one column read from top to bottom. A value that can be read in only one way is
// converted whatever came before; one with a lone separator and three digits depends on the system
// and on what the column has shown.
TEST(NumberFormatParserTest, ColumnMemorySettlesOnlyAmbiguousValues) {
    struct Seq {
        char system;
        // text -> DB text, in column order; nullptr: refused (raises)
        std::vector<std::pair<const char*, const char*>> values;
        // The form the column object must hold after the last value, which need not be the form of
        // that value.
        TNumberFormat logged;
    };
    // In the first sequence "1,5" shows a decimal comma. "1,234" could then be 1.234 by the column
    // or 1234 by the system, so it is refused, while "1.234,56" has both separators and settles
    // itself. In the hexadecimal column "1E5" is 256 + 224 + 5 = 485, not scientific notation.
    const Seq seqs[] = {
        // A column that showed the other decimal separator refuses an ambiguous value.
        {'.', {{"1,5", "1.5"}, {"1,234", nullptr}, {"10.000", nullptr}, {"1.234,56", "1234.56"}}, nfNethedland},
        {'.', {{"17", "17"}, {"1,5", "1.5"}, {"1,234", nullptr}, {"1,234.50", "1234.50"}, {"2.5", "2.5"},
               {"9,876,543", "9876543"}}, nfNormal}, // "17" says nothing, "1,5" does
        {'.', {{"17", "17"}, {"1,234", "1234"}, {"10.000", "10.000"}}, nfNormal},
        {'.', {{"2.5", "2.5"}, {"1,234", "1234"}, {"10.000", "10.000"}}, nfNormal}, // column and system agree
        {'.', {{"2.5", "2.5"}, {"1,5", "1.5"}, {"1,234", nullptr}}, nfNormal},     // a column that showed both
        {',', {{"1,5", "1.5"}, {"9,876,543", "9876543"}, {"1.234", nullptr}}, nfNethedland},
        {',', {{"1,234.50", "1234.50"}, {"1,234", nullptr}}, nfNormal},           // dot column on a comma system
        {',', {{"1,5", "1.5"}, {"1,234", "1.234"}}, nfNethedland},                 // comma column on a comma system
        {'.', {{"1E5", "1E5"}, {"100", "100"}}, nfNormal},
        // A hexadecimal column reads letters as hexadecimal, digits alone as decimal.
        {'.', {{"FF", "255"}, {"100", "100"}, {"1E5", "485"}, {"0A", "10"}}, nfHex},
        {'.', {{"A", "10"}, {"10", "10"}, {"-10", "-10"}, {"1,000", "1000"}, {"10.5", "10.5"}, {"+7", "7"}}, nfHex},
        // Elsewhere a text of hexadecimal digits is no number: it comes back for the destination to refuse.
        {'.', {{"17", "17"}, {"ACE", "ACE"}, {"DEC", "DEC"}, {"FF", "FF"}, {"E5", "E5"}, {"1E5", "1E5"}}, nfNormal},
        {'.', {{"1,5", "1.5"}, {"FF", "FF"}}, nfNethedland},
    };
    for (const Seq& s : seqs) {
        const TNumberFormatParser parser(s.system);
        // One object for the whole sequence keeps the memory between values; a new one for each
        // sequence stops it from leaking into the next.
        TNumberColumnForm column;
        for (const auto& [text, expected] : s.values) {
            SCOPED_TRACE(text);
            // The null test has to come first, because a null expected value means that the
            // conversion raises and there is no text to compare.
            if (expected)
                EXPECT_EQ(parser.ConvertNumberText(text, column, "DB"), expected);
            else
                EXPECT_THROW(parser.ConvertNumberText(text, column, "DB"), std::runtime_error);
        }
        EXPECT_EQ(column.Form, s.logged);
    }
    // The refusal gives both readings.
    const TNumberFormatParser parser('.');
    TNumberColumnForm comma;
    parser.ConvertNumberText("1,5", comma, "DB");
    try {
        // The blanks around the value are deliberate: the message below quotes the trimmed text.
        parser.ConvertNumberText(" 10.000 ", comma, "DB");
        ADD_FAILURE() << "10.000 was read";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "'10.000' reads as 10000 with '.' as thousands separator or as 10.000 with '.' as "
                               "decimal separator: the column showed ',' as its decimal separator before, the "
                               "system uses '.'");
    }
    // The form-only memory: a comma column refuses an ambiguous value on a dot system.
    EXPECT_THROW(parser.ConvertNumberText("1,234", nfNethedland, "DB"), std::runtime_error);
    // When only a form is passed, it settles ambiguous texts but does not force a reading: "1,5"
    // still has a decimal comma under nfNormal, and "100" stays decimal under nfHex. "1F" becomes
    // 31 under nfHex or nfUndefined and comes back unchanged under nfNormal.
    EXPECT_EQ(parser.ConvertNumberText("1,5", nfNormal, "DB"), "1.5");
    EXPECT_EQ(parser.ConvertNumberText("100", nfHex, "DB"), "100");
    EXPECT_EQ(parser.ConvertNumberText("1F", nfHex, "DB"), "31");
    EXPECT_EQ(parser.ConvertNumberText("1F", nfNormal, "DB"), "1F");
    EXPECT_EQ(parser.ConvertNumberText("1F", nfUndefined, "DB"), "31");
}

// Accounting negatives: brackets inside or outside the dollar sign, with or
// without blanks, are a minus sign.
TEST(NumberFormatParserTest, AccountingBracketsAroundOrAfterTheCurrency) {
    const TNumberFormatParser parser('.');
    // The last three texts combine the brackets with a minus sign or a second pair of brackets.
    // They count as no number and come back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"$(1,234.50)", "-1234.50"}, {" $(1,234.50) ", "-1234.50"}, {"$ (1,234.50)", "-1234.50"},
        {"$( 42 )", "-42"},          {"($1,234.50)", "-1234.50"},   {"( $42 )", "-42"},
        {"US$(42)", "-42"},          {"(42)", "-42"},               {"$1,234.50", "1234.50"},
        {"-$(42)", "-$(42)"},        {"$((42))", "$((42))"},        {"$(-42)", "$(-42)"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        TNumberColumnForm column;
        EXPECT_EQ(parser.ConvertNumberText(text, column, "DB"), expected);
    }
}

// A decimal text as (sign, significant digits, exponent), so that "1234.50",
// "1234.5" and "1.2345E3" compare equal.
std::string CanonicalDecimal(const std::string& text) {
    // "1234.50" becomes digits 123450 with exponent -2, then 12345 with exponent -1 once the
    // trailing zero is gone. "1.2345E3" starts at exponent 3, loses 4 for its decimals and also
    // ends as "12345e-1".
    std::string s = text, digits;
    bool negative = !s.empty() && s[0] == '-';
    if (negative) s.erase(0, 1);
    long exponent = 0;
    size_t e = s.find_first_of("eE");
    if (e != std::string::npos) {
        // stol takes the sign and leading zeros, so "E-04" gives -4. It throws when no number
        // follows the e.
        exponent = std::stol(s.substr(e + 1));
        s.resize(e);
    }
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        // Removing the dot multiplies the value by ten for each digit after it, and the exponent
        // is lowered by as many to make up for that.
        exponent -= static_cast<long>(s.size() - dot - 1);
        s.erase(dot, 1);
    }
    for (char c : s)
        if (c < '0' || c > '9') return "not a number: " + text;
    // For a text of zeros find_first_not_of gives npos, and substr throws for a start beyond the
    // end; min limits the start to the size and yields an empty string.
    digits = s.substr(std::min(s.find_first_not_of('0'), s.size()));
    // Zero is returned without its sign, so "-0.00" equals "0". The return also protects the loop
    // below, which must not call back() on an empty string.
    if (digits.empty()) return "0";
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    return (negative ? "-" : "") + digits + "e" + std::to_string(exponent);
}

// Splits a file into rows of tab-separated cells, the header row included. A file that cannot be
// opened is recorded as a failure and gives no rows, so the caller has to check the size. A tab at
// the end of a line adds no empty last cell.
std::vector<std::vector<std::string>> ReadTsv(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// Texts exported "as shown" from a real workbook under two locale profiles
// give back the stored values, whatever order the rows come in.
TEST(NumberFormatParserTest, ExportedSpreadsheetTextsGiveTheStoredValues) {
    const std::string dir = std::string(SL2_TEST_DATA_DIR) + "/parse/";
    const auto expected = ReadTsv(dir + "numbers_expected.tsv");
    // Row 0 holds the column names, so at least two rows are needed for there to be a value to
    // check.
    ASSERT_GT(expected.size(), 1u);
    for (const auto& [profile, settings] :
         {std::pair{"en-US", TFormatSettings::EnUS()}, std::pair{"de-DE", TFormatSettings::DeDE()}}) {
        SCOPED_TRACE(profile);
        // Must come before the parser is made: it is built without a separator argument and so
        // depends on the current settings.
        SetFormatSettings(settings);
        const TNumberFormatParser parser;
        const auto shown = ReadTsv(dir + "numbers_" + profile + ".tsv");
        ASSERT_EQ(shown.size(), expected.size());
        std::vector<size_t> order;
        // Starts at 1 to leave out the header row.
        for (size_t r = 1; r < shown.size(); ++r) order.push_back(r);
        // Pass 0 uses the file's order, pass 1 the reverse, and pass 2 moves the first three rows
        // of that reversed order to the end. A column's memory thus meets its values in three
        // different orders.
        for (int pass = 0; pass < 3; ++pass) {
            if (pass == 1) std::reverse(order.begin(), order.end());
            if (pass == 2) std::rotate(order.begin(), order.begin() + 3, order.end());
            for (size_t c = 0; c < expected[0].size(); ++c) {
                // Each column starts without memory in every pass, so a result can depend only on
                // the rows of that column and their order.
                TNumberColumnForm column;
                for (size_t r : order) {
                    ASSERT_EQ(shown[r].size(), expected[r].size());
                    SCOPED_TRACE(expected[0][c] + " \"" + shown[r][c] + "\"");
                    const std::string db = parser.ConvertNumberText(shown[r][c], column, "DB");
                    // Compared in canonical form because the text shown and the stored value may
                    // differ in trailing zeros or exponent notation while being the same number.
                    EXPECT_EQ(CanonicalDecimal(db), CanonicalDecimal(expected[r][c]));
                }
            }
        }
    }
    // The settings outlive this test, so they are put back for tests that run after it.
    SetFormatSettings(TFormatSettings::EnUS());
}

TEST(StrUtilsExTest, StringReplaceEx) {
    struct RCase {
        const char* text;
        const char* from;
        const char* to;
        unsigned flags;
        const char* expected;
    };
    // With flags 0 only the first exact match is replaced: in "aXbxcX" the capital X is passed
    // over and the x at index 3 changes. An empty search text matches nothing and the text comes
    // back as it was.
    const RCase cases[] = {
        {"aXbxcX", "x", "-", 0, "aXb-cX"},
        {"aXbxcX", "x", "-", rfReplaceAll | rfIgnoreCase, "a-b-c-"},
        {"aXbxcX", "X", "--", rfReplaceAll, "a--bxc--"},
        {"aaaa", "aa", "b", rfReplaceAll, "bb"},  // no overlaps
        {"abc", "", "x", rfReplaceAll, "abc"},
        {"", "a", "b", rfReplaceAll, ""},
        {"abc", "abcd", "x", rfReplaceAll, "abc"},
        {"a,b,c", ",", "", rfReplaceAll, "abc"},
    };
    for (const RCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + c.from);
        EXPECT_EQ(StringReplaceEx(c.text, c.from, c.to, c.flags), c.expected);
    }
    std::string big(100, 'x');
    EXPECT_EQ(StringReplaceEx(big, "x", "yy", rfReplaceAll), std::string(200, 'y')); // beyond 32 positions
}

// True needs at least one letter from A to F, in capitals, and otherwise only digits. Digits alone
// are decimal, and a blank, a sign, a lower-case letter or an empty text rules it out. "1E5"
// passes here even though it can also be read as scientific notation, so the caller has to choose
// between the two.
TEST(StrUtilsExTest, IsHexNotDecimal) {
    for (const char* yes : {"1E5", "FF", "0A", "ABCDEF0123"}) EXPECT_TRUE(IsHexNotDecimal(yes)) << yes;
    for (const char* no : {"", "123", "ff", "1G", "1 A", "-A"}) EXPECT_FALSE(IsHexNotDecimal(no)) << no;
}

} // namespace
