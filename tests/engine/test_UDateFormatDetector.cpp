/*
 * Checks that a date text is matched to the right mask, and that local month names and AM/PM marks
 * are translated. One test walks the whole mask table and feeds each row a sample built from its
 * own mask, which exposes a row that an earlier one hides. Table order decides where several
 * patterns fit, so further cases pin down the precedence, the limits and some of the patterns
 * themselves.
 */
#include "engine/UDateFormatDetector.h"
#include "engine/UDateLocaleTranslator.h"

#include "core/ULocale.h"

#include <gtest/gtest.h>

namespace {

// A sample for a mask with day > 12 and year > 31, so that no day-month swap
// and no two-digit year can make an earlier row take it.
std::string SampleFor(const std::string& mask) {
    // These four names contain none of the tokens below, so the loop would copy them out unchanged
    // and give no date at all.
    if (mask == "ISODate") return "ISODate(\"2043-07-25T17:42:36.123Z\")";
    if (mask == "Excel Time") return "0.75";
    if (mask == "Excel Date") return "45123";
    if (mask == "Excel DateTime") return "45123.75";
    // The first token that fits is taken, so a longer one must stand before its own beginning:
    // with "hh" ahead of "hh24", the mask "hh24" would give "0524" instead of "17".
    static const std::pair<const char*, const char*> tokens[] = {
        {"yyyy", "2043"}, {"hh24", "17"}, {"fffffffff", "123456789"}, {"fffffff", "1234567"}, {"ffffff", "123456"},
        {"fff", "123"}, {"mon", "Jul"}, {"TZR", "+0530"}, {"GMT", "GMT"}, {"UTC", "UTC"}, {"yy", "43"},
        {"mm", "07"}, {"dd", "25"}, {"dy", "Tue"}, {"hh", "05"}, {"mi", "42"}, {"ss", "36"}, {"AM", "PM"},
        {"ff", "12"}, {"f", "1"}};
    std::string out;
    size_t i = 0;
    while (i < mask.size()) {
        bool hit = false;
        for (const auto& [token, text] : tokens) {
            std::string_view t(token);
            if (mask.compare(i, t.size(), t) == 0) {
                out += text;
                i += t.size();
                hit = true;
                break;
            }
        }
        // A character that starts no token is a separator and is copied: "dd/mon/yy" gives
        // "25/Jul/43".
        if (!hit) out += mask[i++];
    }
    return out;
}

class DateFormatDetectorTest : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
};

TEST_F(DateFormatDetectorTest, EveryMaskDetectsItsOwnSample) {
    const auto& rows = TDateFormatDetector::Rows();
    // A row added to the table changes this count, and the parser's format list, which has "Auto
    // Detect" on top, with it.
    ASSERT_EQ(rows.size(), 88u);
    TDateFormatDetector detector;
    for (const TDateMaskRow& row : rows) {
        const std::string sample = SampleFor(row.Mask);
        SCOPED_TRACE(row.Mask + " <- " + sample);
        // Fails when an earlier row also takes the sample, since the first match wins.
        EXPECT_EQ(detector.DetectDateFormat(sample), row.Mask);
        // Lower case and surrounding blanks do not matter.
        EXPECT_EQ(detector.DetectDateFormat("  " + sample + " "), row.Mask);
    }
}

TEST_F(DateFormatDetectorTest, PrecedenceAndBoundaries) {
    struct Case {
        const char* value;
        const char* mask;
    };
    // "13/06/2020" passes the month-first row because 13 is no month. Six digits depend on their
    // content: "201901" cannot be yymmdd, as 19 is no month, while "400000" fits it as 40, 00, 00,
    // since that pattern lets 00 through for month and day.
    const Case cases[] = {
        {"05/06/2020", "mm/dd/yyyy"},          // month-first row comes before day-first
        {"13/06/2020", "dd/mm/yyyy"},
        {"2020-01-31", "yyyy-mm-dd"},
        {" '2020-01-31' ", "yyyy-mm-dd"},      // quoted, blanks around
        {"\"2020-01-31\"", "yyyy-mm-dd"},
        {"2020-01-31t10:11:12", "yyyy-mm-ddThh24:mi:ss"},
        {"20200131", "yyyymmdd"},
        {"21200131", "Cannot Detect"},          // only the 1900s and 2000s
        {"201901", "yyyymm"},
        {"40000", "Excel Date"},
        {"9876543", "Cannot Detect"},
        {"400000", "yymmdd"},
        {"0.5", "Excel Time"},
        {"43831.25", "Excel DateTime"},
        {"isodate(\"anything\")", "ISODate"},
        {"20-01-31 10:15", "dd-mm-yy hh24:mi"}, // day first, as the mask says
        {"31-01-20 10:15", "dd-mm-yy hh24:mi"},
        {"2020-02-30", "yyyy-mm-dd"},           // detection checks the shape, not the calendar
        {"2020-13-01", "Cannot Detect"},
        {"", "Cannot Detect"},
        {"|5/06/2020", "Cannot Detect"},
        {"2020-01-31\xff", "Cannot Detect"},   // invalid UTF-8 does not match
    };
    // Starts with a month name and ends like a date and time, with 5000 letters between; the
    // answer must be a plain "Cannot Detect", not an exception.
    const std::string longText = "Jan" + std::string(5000, 'x') + " 05 2020 10:11AM";
    TDateFormatDetector detector;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(detector.DetectDateFormat(c.value), c.mask);
    }
    EXPECT_EQ(detector.DetectDateFormat(longText), "Cannot Detect");
}

TEST_F(DateFormatDetectorTest, RowsWithTheirOwnPatterns) {
    const auto& rows = TDateFormatDetector::Rows();
    // Pass only masks the table holds: FindRow gives -1 for others, which the cast would turn into
    // a huge index.
    auto pattern = [&](const char* mask) { return rows[static_cast<size_t>(TDateFormatDetector::FindRow(mask))].Pattern.Pattern(); };
    // Without separators each part needs its full width; with them, as in dd/mm/yyyy below, the
    // leading zero is optional.
    EXPECT_EQ(pattern("yyyymmdd"), R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([12][0-9]|3[0-1]|0[0-9])$)");
    EXPECT_EQ(pattern("Excel Date"), R"(^(\d{1,5})$)");
    EXPECT_EQ(pattern("dd/mm/yyyy"), R"(^([12][0-9]|3[0-1]|0?[0-9])/(1[0-2]|0?[0-9])/(\d{4})$)");
    EXPECT_EQ(pattern("yymmdd"), R"(^(\d{2})(1[0-2]|0[0-9])([12][0-9]|3[0-1]|0[0-9])$)");
    EXPECT_EQ(TDateFormatDetector::FindRow("YYYY-MM-DD"), TDateFormatDetector::FindRow("yyyy-mm-dd"));
    EXPECT_EQ(TDateFormatDetector::FindRow("no such mask"), -1);
}

TEST_F(DateFormatDetectorTest, LocaleTranslator) {
    TDateLocaleTranslator en;
    EXPECT_EQ(en.MonthNamesToNumbers("Mar"), "3");
    EXPECT_EQ(en.MonthNamesToNumbers("5-Dec-20"), "5-12-20");
    EXPECT_TRUE(en.HasLocalAmPm("10:00 PM"));
    EXPECT_FALSE(en.HasLocalAmPm("10:00"));
    EXPECT_EQ(en.MonthNumber("December"), 12);
    EXPECT_EQ(en.MonthNumber("SEPT"), 9);
    // An unknown name gives 0, which is no month, and throws nothing.
    EXPECT_EQ(en.MonthNumber("Xyz"), 0);

    // The German translator is made after the switch; the fixture sets the US settings again
    // before the next test.
    SetFormatSettings(TFormatSettings::DeDE());
    TDateLocaleTranslator de;
    // The names are counted from 0, so 11 is December and 2 is March. Taking them from the
    // settings keeps the test free of their local spelling.
    const std::string dec = TFormatSettings::DeDE().ShortMonthNames[11];
    const std::string mar = TFormatSettings::DeDE().ShortMonthNames[2];
    EXPECT_TRUE(de.HasLocalMonthName("05 " + dec + " 2020"));
    // The local name becomes the English short name in lower case, while MonthNamesToNumbers gives
    // the month's number without a leading zero.
    EXPECT_EQ(de.ReplaceLocalMonthNames("05 " + dec + " 2020"), "05 dec 2020");
    EXPECT_EQ(de.MonthNamesToNumbers("1 " + mar + " 2020"), "1 3 2020");
    EXPECT_EQ(de.MonthNumber(mar), 3);
}

} // namespace
