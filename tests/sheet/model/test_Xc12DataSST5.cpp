// Shared-string table: look-up, plain storage without escapes, character
// ranges, rich entries and the errors for bad indices.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// Gives each test its own table and style sheet. The table is built with a pointer to Styles, so
// Styles must stay declared first: members are constructed in order and destroyed in reverse,
// which keeps the sheet alive while the table is torn down.
struct SSTFixture : ::testing::Test {
    TXc12DataStyleSheet Styles;
    TXc12DataSST SST{&Styles};
};

TEST_F(SSTFixture, TextsAreStoredAsGiven) {
    // Text that looks like an escape must come back unchanged under either setting, and a second
    // look-up must land on the same index.
    for (bool escapingOff : {false, true}) {
        SST.Clear();
        SST.SetEscapingOff(escapingOff);
        for (const char* text : {"_x0041_", "_x005F_x0041_", "_x41_", "_x0041__x0042_", ""}) {
            SCOPED_TRACE(text);
            int32_t i = SST.AddOrFindString(text);
            EXPECT_EQ(SST.GetItemText(i), text);
            EXPECT_EQ(SST.AddOrFindString(text), i);
        }
    }
}

TEST_F(SSTFixture, FindVersusAppend) {
    int32_t a = SST.AddOrFindString("abc");
    EXPECT_EQ(SST.AddOrFindString("abc"), a);
    EXPECT_NE(SST.AddOrFindString("ABC"), a);
    // AddString appends without looking, so equal texts get separate indices.
    int32_t s1 = SST.AddString("dup");
    int32_t s2 = SST.AddString("dup");
    EXPECT_NE(s1, s2);
    SST.RebuildHash();
    // Among equal plain entries the last one wins the look-up after a rebuild.
    EXPECT_EQ(SST.AddOrFindString("dup"), s2);
}

// A table filled by appending alone (as a reader fills it) has no index
// until the first look-up, which must then see every plain entry appended.
TEST_F(SSTFixture, FirstLookUpAfterAppendsFindsThem) {
    // The second round checks that Clear also drops the index built in the first; a stale one
    // would return old positions.
    for (int round = 0; round < 2; ++round) {
        SST.Clear();
        int32_t x1 = SST.AddString("x");
        SST.AddString("y");
        int32_t x2 = SST.AddString("x");
        EXPECT_NE(x1, x2);
        // The entries are x at 0, y at 1 and x at 2, so x resolves to 2. The missing z is appended
        // as 3, then found there.
        EXPECT_EQ(SST.AddOrFindString("x"), x2);
        EXPECT_EQ(SST.AddOrFindString("y"), 1);
        EXPECT_EQ(SST.AddOrFindString("z"), 3);
        EXPECT_EQ(SST.AddOrFindString("z"), 3);
        EXPECT_EQ(SST.Count(), 4);
    }
}

TEST_F(SSTFixture, CharacterRanges) {
    int32_t e = SST.AddOrFindString("caf\xC3\xA9");
    EXPECT_EQ(SST.GetItemText(e), "caf\xC3\xA9");
    const unsigned char latin1[] = {'c', 'a', 'f', 0xE9};
    // The byte 0xE9 is one Latin-1 character and comes back as two UTF-8 bytes.
    EXPECT_EQ(SST.GetItemText(SST.AddString8(4, latin1)), "caf\xC3\xA9");
    // The last two units are a surrogate pair, which must be joined into one character.
    const char16_t wide[] = {0x20AC, 'x', 0xD83D, 0xDE00};
    EXPECT_EQ(SST.GetItemText(SST.AddString16(4, wide)), "\xE2\x82\xAC" "x\xF0\x9F\x98\x80");
    // 70000 characters exceed what a 16-bit length can hold, and the final euro sign lies outside
    // Latin-1.
    std::string longText(70000, 'z');
    longText += "\xE2\x82\xAC";
    EXPECT_EQ(SST.GetItemText(SST.AddString(longText)), longText);
}

TEST_F(SSTFixture, RichEntriesAreNeverFoundAndReleaseTheirFonts) {
    TXc12Font* f = Styles.GetFonts()->Add();
    f->SetName("Rich");
    // The font's use is counted before the entry is stored, and Clear gives it back.
    Styles.GetXFEditor()->UseFontRuns({{0, f}});
    int32_t r = SST.AddFormattedString("same", {{0, f}, {2, Styles.GetFonts()->GetItems(0)}});
    EXPECT_TRUE(SST.IsRichText(r));
    ASSERT_EQ(SST.GetFontRuns(r).size(), 2u);
    EXPECT_EQ(SST.GetFontRuns(r)[1].FirstChar, 2);
    // A plain look-up passes over the rich entry with the same text, since returning it would
    // bring its formatting along.
    EXPECT_NE(SST.AddOrFindString("same"), r);
    SST.Clear();
    EXPECT_EQ(SST.Count(), 0);
    EXPECT_EQ(Styles.GetFonts()->Count(), 1); // the rich-text font went with its last run
}

TEST_F(SSTFixture, BadIndicesRaise) {
    SST.AddString("a");
    // With one entry 0 is the sole valid index; 1 equals the count and tests the upper edge.
    for (int32_t i : {-1, 1, 1000}) {
        SCOPED_TRACE(i);
        try {
            SST.GetItemText(i);
            FAIL();
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Index out of range");
        }
        EXPECT_THROW(SST.UseString(i), std::runtime_error);
    }
    SST.UseString(0);
    SST.UseString(0);
    EXPECT_EQ(SST.GetRefCount(0), 2);
}

TEST_F(SSTFixture, GrowsGeometrically) {
    for (int i = 0; i < 256; ++i) SST.AddString(std::to_string(i));
    EXPECT_GE(SST.Capacity(), 256);
    EXPECT_EQ(SST.GetItemText(255), "255");
}

} // namespace
