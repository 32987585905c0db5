// Cell references, colours and the small shared tables of the model.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sheet/model/Xc12Utils5.h"

namespace {

// Checks the text forms of cells and areas against their numeric parts, then colour resolution and
// a few lookup tables. Columns and rows are zero-based in code and one-based in text, so each
// comparison shifts the row by one. Formatting and parsing are run against each other, and a file
// of column letters serves as an independent reference, so that a mistake shared by both
// directions still shows.
TEST(CellRef, EveryColumnMatchesTheReferenceSpellingAndParsesBack) {
    std::ifstream in(std::string(SL2_TEST_DATA_DIR) + "/model/column_letters.txt");
    ASSERT_TRUE(in) << "column_letters.txt missing";
    std::string letters;
    int32_t col = 0;
    // Rows of one, two and seven digits: 1, 42 and 1048576.
    const int32_t rows[] = {0, 41, XLS_MAXROW};
    while (std::getline(in, letters)) {
        for (int32_t row : rows) {
            std::string expected = letters + std::to_string(row + 1);
            ASSERT_EQ(FormatCellRef(col, row), expected) << "column " << col;
            int32_t c = -1, r = -1;
            // Both flags start as true, so the parser has to clear them for a plain reference.
            bool ra = true, ca = true;
            ASSERT_TRUE(ParseCellRef(expected, c, r, ra, ca)) << expected;
            ASSERT_EQ(c, col);
            ASSERT_EQ(r, row);
            ASSERT_FALSE(ra || ca);
        }
        ++col;
    }
    // Proves that the file was read to its end at XFD; a shortened file would otherwise pass
    // unnoticed.
    EXPECT_EQ(col, 16384);
}

TEST(CellRef, MalformedAndOutOfRangeReferencesAreRejected) {
    // XFE1 and A1048577 are one past the last column and row. The long letter and digit runs must
    // be refused without overflowing into a valid number.
    for (const char* text : {"a1", "1A", "XFE1", "A1048577", "", "A", "$", "A0", "A$", "$1",
                             "A1B", " A1", "A-1", "AAAAAAAAAAAAAAAAAAA1", "A99999999999999999999"}) {
        SCOPED_TRACE(text);
        int32_t c, r;
        bool ra, ca;
        EXPECT_FALSE(ParseCellRef(text, c, r, ra, ca));
        EXPECT_FALSE(ParseCellRefIgnoreAbs(text, c, r));
    }
    int32_t c, r;
    EXPECT_TRUE(ParseCellRefIgnoreAbs("XFD1048576", c, r));
    EXPECT_EQ(c, XLS_MAXCOL);
    EXPECT_EQ(r, XLS_MAXROW);
}

// Short and long digit runs, and letter runs past three, read alike.
TEST(CellRef, LeadingZerosAndLongRuns) {
    struct Case {
        const char* Text;
        bool Ok;
        int32_t Col, Row;
    } cases[] = {{"A01", true, 0, 0},          {"B0000012", true, 1, 11}, {"A01048576", true, 0, XLS_MAXROW},
                 {"C000000001", true, 2, 0},   {"A00000000", false, 0, 0}, {"XFD01048577", false, 0, 0},
                 {"AAAA1", false, 0, 0},       {"XFD1", true, XLS_MAXCOL, 0}, {"$XFD$01", true, XLS_MAXCOL, 0}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Text);
        int32_t c = -7, r = -7;
        ASSERT_EQ(ParseCellRefIgnoreAbs(tc.Text, c, r), tc.Ok);
        if (tc.Ok) {
            EXPECT_EQ(c, tc.Col);
            EXPECT_EQ(r, tc.Row);
        }
    }
}

TEST(CellRef, AbsoluteMarks) {
    struct Case {
        const char* Text;
        bool ColAbs, RowAbs;
    } cases[] = {{"A12", false, false}, {"$A12", true, false}, {"A$12", false, true}, {"$A$12", true, true}};
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Text);
        int32_t c, r;
        bool ra, ca;
        // The parser returns the row flag before the column flag, while FormatCellRefAbs takes the
        // column flag first. Both are bool, so a mix-up compiles; "$A12" and "A$12" are the cases
        // that catch it.
        ASSERT_TRUE(ParseCellRef(tc.Text, c, r, ra, ca));
        EXPECT_EQ(c, 0);
        EXPECT_EQ(r, 11);
        EXPECT_EQ(ca, tc.ColAbs);
        EXPECT_EQ(ra, tc.RowAbs);
        EXPECT_EQ(FormatCellRefAbs(c, r, ca, ra), tc.Text);
    }
    // The top bit of the 16-bit column and of the 32-bit row marks an absolute part: 0x8001 is $B
    // and 0x80000002 is $3.
    EXPECT_EQ(FormatAreaRefPacked(0x8000u | 1, 0x80000000u | 2, 3, 4), "$B$3:D5");
}

TEST(AreaRef, Forms) {
    // A single cell fills both corners, and whole columns or rows run to the sheet limit. Cell
    // corners in reverse order are kept as written, but reversed whole columns or rows are
    // refused.
    struct Case {
        const char* Text;
        bool Ok;
        int32_t C1, R1, C2, R2;
    } cases[] = {
        {"A1:C3", true, 0, 0, 2, 2},
        {"Sheet1!B2:B2", true, 1, 1, 1, 1},
        // Quoted sheet names may hold "!" and doubled quotes.
        {"'My!Sheet'!A1:B2", true, 0, 0, 1, 1},
        {"'It''s!'!$C$4", true, 2, 3, 2, 3},
        {"'a!b'!2:3", true, 0, 1, XLS_MAXCOL, 2},
        {"'My!Sheet", false, 0, 0, 0, 0},
        {"$A$1", true, 0, 0, 0, 0},
        {"A:C", true, 0, 0, 2, XLS_MAXROW},
        {"2:5", true, 0, 1, XLS_MAXCOL, 4},
        {"B2:A1", true, 1, 1, 0, 0},
        {"C:A", false, 0, 0, 0, 0},
        {"5:2", false, 0, 0, 0, 0},
        {"0:3", false, 0, 0, 0, 0},
        {"A1:", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Text);
        int32_t c1 = -9, r1 = -9, c2 = -9, r2 = -9;
        // The outputs come in the order c1, r1, r2, c2, unlike ParseAreaRefAbs below, which takes
        // c2 before r2. All are int32_t, so the compiler does not notice a swap.
        bool ok = ParseAreaRef(tc.Text, c1, r1, r2, c2);
        EXPECT_EQ(ok, tc.Ok);
        if (ok) {
            EXPECT_EQ(c1, tc.C1);
            EXPECT_EQ(r1, tc.R1);
            EXPECT_EQ(c2, tc.C2);
            EXPECT_EQ(r2, tc.R2);
        }
    }
    // Starts out as a valid area, so that empty text must visibly reset it to -1.
    TXc12AreaRec a = MakeAreaRec(1, 1, 1, 1);
    ParseRefToArea("", a);
    EXPECT_EQ(a.Col1, -1);
    EXPECT_EQ(a.Row2, -1);
    ParseRefToArea("B3", a);
    EXPECT_EQ(a.Col1, 1);
    EXPECT_EQ(a.Row2, 2);

    int32_t c1, r1, c2, r2;
    bool a1, a2, a3, a4;
    EXPECT_FALSE(ParseAreaRefAbs("A1", c1, r1, c2, r2, a1, a2, a3, a4));
    ASSERT_TRUE(ParseAreaRefAbs("$A$1:B2", c1, r1, c2, r2, a1, a2, a3, a4));
    EXPECT_TRUE(a1 && a2);
    EXPECT_FALSE(a3 || a4);
    EXPECT_EQ(c2, 1);
}

TEST(Colors, IndexedAutoAndARGB) {
    TXc12Color c;
    MakeIndexedColor(65, c);
    EXPECT_EQ(c.Index, 64);
    EXPECT_EQ(c.RGB, 0xF0000000u);
    MakeIndexedColor(64, c);
    EXPECT_EQ(c.RGB, 0x0F000000u);
    MakeIndexedColor(10, c);
    EXPECT_EQ(Xc12ColorToRGB(c), 0x0000FFu);

    // The colour is stored with red high, as given, but resolves with red in the low byte: 2A4C6E
    // becomes 6E4C2A.
    MakeARGBColor(0xFF2A4C6E, c);
    EXPECT_EQ(Xc12ColorToRGB(c), 0x6E4C2Au);
    EXPECT_EQ(c.RGB, 0xFF2A4C6Eu);

    MakeAutoColor(0x123, c);
    EXPECT_EQ(Xc12ColorToRGB(c), 0u);
    // Both resolve to pure red, yet they differ in kind, and equality covers the kind too.
    EXPECT_FALSE(SameColor(IndexedColor(10), ARGBColor(0xFFFF0000)));
}

TEST(Colors, ThemeTints) {
    EXPECT_EQ(Xc12ColorToRGB(ThemeColor(cscAccent1, 0)), 0xBD814Fu);
    auto lightness = [](uint32_t rgb) {
        uint8_t h, l, s;
        RGBToHLS(rgb, h, l, s);
        return static_cast<int>(l);
    };
    int base = lightness(0xBD814F);
    EXPECT_GT(lightness(Xc12ColorToRGB(ThemeColor(cscAccent1, 0.4))), base);
    EXPECT_LT(lightness(Xc12ColorToRGB(ThemeColor(cscAccent1, -0.25))), base);
    // Tinting a grey must leave its three channels equal; rounding must not add a hue.
    for (double tint : {-0.5, 0.25, 0.8}) {
        uint32_t g = Xc12ColorToRGB(ThemeColor(cscExtList, tint));
        EXPECT_EQ(g & 0xFF, (g >> 8) & 0xFF) << tint;
        EXPECT_EQ(g & 0xFF, (g >> 16) & 0xFF) << tint;
    }
    // Tints closer than the stored precision count as equal: 0.00005 apart is the same colour,
    // 0.0002 is not. The hash scales the tint by 10000, so 0.5 adds 5000.
    EXPECT_TRUE(SameColor(ThemeColor(cscDk1, 0.5), ThemeColor(cscDk1, 0.50005)));
    EXPECT_FALSE(SameColor(ThemeColor(cscDk1, 0.5), ThemeColor(cscDk1, 0.5002)));
    EXPECT_EQ(ColorHash(ThemeColor(cscDk2, 0.5)), 3 + 3 + 5000);
}

TEST(Tables, ErrorTextsAndPtgClass) {
    EXPECT_EQ(ErrorTextToCellError("#DIV/0!"), errDiv0);
    EXPECT_EQ(ErrorTextToCellError("#n/a"), errUnknown);
    EXPECT_EQ(ErrorTextToCellError("#GETTING_DATA"), errGettingData);
    // The value and array classes of a token (0x44, 0x64) fold into the reference class 0x24; 0x90
    // lies outside the classed range and is returned unchanged.
    EXPECT_EQ(NormalizePtgClass(0x44), 0x24);
    EXPECT_EQ(NormalizePtgClass(0x64), 0x24);
    EXPECT_EQ(NormalizePtgClass(0x24), 0x24);
    EXPECT_EQ(NormalizePtgClass(0x90), 0x90);
    EXPECT_STREQ(Xc12PaperSizeNames[9], "A4");
    EXPECT_STREQ(Xc12PaperSizeNames[68], "A3ExtraTransverse");
}

} // namespace
