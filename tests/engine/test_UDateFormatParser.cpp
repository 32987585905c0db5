#include "engine/UDateFormatParser.h"
#include "engine/UDateMaskNeeds.h"

#include "core/ULocale.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// A dialect like the database one: upper-case masks and the full clean-up chain.
class TCleaningParser : public TDateFormatParser {
public:
    std::string TranslateMask(const std::string& mask) override {
        std::string s = mask;
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    }
    void CleanValue() override {
        TranslateLocalAmPm();
        TranslateLocalMonthNames();
        UnwrapIsoDateValue();
        StripZoneFromValue();
        ReplaceTWithSpace();
        DropTrailingZ();
    }
};

class DateFormatParserTest : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
    void TearDown() override { SetFormatSettings(TFormatSettings::EnUS()); }
};

TEST_F(DateFormatParserTest, FormatListAndDefaultMask) {
    TDateFormatParser plain;
    const auto& list = plain.GetFormatList();
    ASSERT_EQ(list.size(), 89u);
    EXPECT_EQ(list.front(), "Auto Detect");
    EXPECT_EQ(list[1], "dd/mon/yyyy:hh24:mi:ss TZR");
    EXPECT_EQ(list.back(), "Excel DateTime");
    EXPECT_EQ(plain.GetDefaultMask(), "yyyy-mm-dd hh24:mi:ss");

    TCleaningParser dialect; // the subclass's TranslateMask builds its list
    EXPECT_EQ(dialect.GetFormatList()[3], "MM/DD/YYYY");
    EXPECT_EQ(dialect.GetDefaultMask(), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(dialect.ResolveIsoDateMask("isodate"), "YYYY-MM-DDTHH24:MI:SS.FFFTZR");
    EXPECT_EQ(dialect.DetectMask("xyz"), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(dialect.DetectMask("13/06/2020"), "DD/MM/YYYY");
}

// Serial numbers: the expected date-times are those of openpyxl's from_excel
// (1900 calendar below serial 61; serial 60 gives 1900-02-28 as 59 does).
// The serial says what it holds, whichever of the three masks was chosen: a
// whole number a date, below 1 a time of day, any other a date and time.
TEST_F(DateFormatParserTest, ExcelSerials) {
    struct Case {
        const char* value;
        const char* mask;
        const char* expected;
    };
    const Case cases[] = {
        {"1", "Excel DateTime", "1900-01-01"},
        {"59", "Excel DateTime", "1900-02-28"},
        {"61", "Excel DateTime", "1900-03-01"},
        {"43831", "Excel DateTime", "2020-01-01"},
        {"43831.5", "Excel DateTime", "2020-01-01 12:00:00"},
        {"2958465.5", "Excel DateTime", "9999-12-31 12:00:00"},
        {"43831.99999999", "Excel DateTime", "2020-01-01 23:59:59"}, // 23:59:59.999, not the next day
        {"0.999999999", "Excel Time", "23:59:59"},          // a time of day never wraps to 00:00:00
        {"0.25", "Excel DateTime", "06:00:00"},
        {"43831", "Excel Date", "2020-01-01"},
        {"43831.5", "Excel Date", "2020-01-01 12:00:00"},
        {"0.25", "Excel Time", "06:00:00"},
        {"43831.75", "Excel Time", "2020-01-01 18:00:00"},
        {"43831", "excel time", "2020-01-01"},
        {"1.15740740740741E-05", "Excel Time", "00:00:01"}, // General text of one second
        {"4.3831E+04", "Excel Date", "2020-01-01"},
        {" 43831 ", "EXCEL DATE", "2020-01-01"}, // dialect form maps back to the table mask
        {"", "Excel Date", ""},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.mask);
        EXPECT_EQ(parser.ParseValue(c.value, c.mask), c.expected);
    }
    // 60 is the 29 February 1900 that the spreadsheet's calendar counts but that never was.
    for (const char* bad : {"abc", "2020-01-01", "-1", "2958466", "1e", "1E+5x", "E5", "43831.5.5", ".", "1e99999", "60",
                            "60.5"}) {
        SCOPED_TRACE(bad);
        for (const char* mask : {"Excel Date", "Excel Time", "Excel DateTime"})
            EXPECT_THROW(parser.ParseValue(bad, mask), std::runtime_error);
    }
}

// A serial prepared for a field: what it holds, in the form of the field's
// type; a time of day alone is no date.
TEST_F(DateFormatParserTest, SerialTextWritesWhatTheSerialHoldsInTheFieldsForm) {
    struct Case {
        const char* Value;
        TFieldType Type;
        const char* Expected; // nullptr: refused
    };
    const Case cases[] = {
        {"43831.5", ftDateTime, "2020-01-01 12:00:00.000000"},
        {"43831.5", ftTimeStamp, "2020-01-01 12:00:00.000000"},
        {"43831", ftDateTime, "2020-01-01 00:00:00.000000"},
        // The serial is rounded once, to the microsecond or to what its
        // last digit reaches (9 decimals of a day: 100 microseconds; 10: 10),
        // before it is split into day and time: the day carries only where
        // that rounding takes it to the next midnight (1000.9999999999999 is
        // within half a microsecond of it), a time of day alone too: each is
        // that midnight, as the whole number is.
        {"43831.50000578703704", ftTimeStamp, "2020-01-01 12:00:00.500000"},
        {"45355.999999999", ftTimeStamp, "2024-03-04 23:59:59.999900"},
        {"45355.999999999", ftDate, "2024-03-04"},
        {"45355.999999999", ftTime, "23:59:59.999900"},
        {"0.999999999", ftTime, "23:59:59.999900"},
        {"0.7379166667", ftTime, "17:42:36.000000"},
        // Digits past the 15th significant one carry nothing: 0.5 seconds.
        {"43831.50000578700000", ftTimeStamp, "2020-01-01 12:00:00.500000"},
        {"0.99999", ftTime, "23:59:59.000000"}, // to the second, and no further
        {"0.999996", ftTime, "23:59:59.700000"},
        {"0.99999999999999", ftTime, "00:00:00.000000"},
        {"0.99999999999999", ftDate, "1900-01-01"},
        {"1", ftTime, "00:00:00.000000"},
        {"1000.9999999999999", ftTimeStamp, "1902-09-27 00:00:00.000000"},
        {"1000.9999999999999", ftTime, "00:00:00.000000"},
        {"0.99999999999999", ftUnknown, "1900-01-01"},
        {"0.99999999999", ftTime, "23:59:59.999999"}, // 0.86 microseconds short of it
        // The spreadsheet's 1900 calendar: 1 is its first day, 60 its 29
        // February 1900, which never was.
        {"1", ftDate, "1900-01-01"},
        {"59.5", ftTimeStamp, "1900-02-28 12:00:00.000000"},
        {"60", ftDate, nullptr},
        {"60.25", ftTimeStamp, nullptr},
        {"61", ftDate, "1900-03-01"},
        {"0.25", ftDateTime, nullptr},
        {"43831.5", ftDate, "2020-01-01"},
        {"43831", ftDate, "2020-01-01"},
        {"0.25", ftDate, nullptr},
        {"0", ftDate, nullptr},
        {"43831.5", ftTime, "12:00:00.000000"},
        {"0.25", ftTime, "06:00:00.000000"},
        {"43831", ftTime, "00:00:00.000000"},
        {"0.25", ftUnknown, "06:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Value) + " type " + std::to_string(c.Type));
        if (c.Expected) EXPECT_EQ(TDateFormatParser::SerialText(c.Value, c.Type), c.Expected);
        else EXPECT_THROW(TDateFormatParser::SerialText(c.Value, c.Type), std::runtime_error);
    }
    // The one test of the mask names: any case, blanks around.
    EXPECT_EQ(SerialMaskOf(" EXCEL datetime "), TSerialMask::DateTime);
    EXPECT_EQ(SerialMaskOf("excel DATE"), TSerialMask::Date);
    EXPECT_EQ(SerialMaskOf("Excel Time"), TSerialMask::Time);
    EXPECT_EQ(SerialMaskOf("Excel Dates"), TSerialMask::None);
    EXPECT_FALSE(IsPartDateMask("EXCEL TIME"));
}

TEST_F(DateFormatParserTest, ExcelSerialUsesTheSeparatorOfTheCellText) {
    SetFormatSettings(TFormatSettings::DeDE());
    TDateFormatParser parser;
    EXPECT_EQ(parser.ParseValue("43831,5", "Excel DateTime"), "2020-01-01 12:00:00"); // "-" and ":", not the locale's
    EXPECT_EQ(parser.ParseValue("0,25", "Excel Time"), "06:00:00");
    EXPECT_EQ(parser.ParseValue("1,15740740740741E-05", "Excel Time"), "00:00:01");
    EXPECT_THROW(parser.ParseValue("43831.5", "Excel DateTime"), std::runtime_error);
}

TEST_F(DateFormatParserTest, CleanUpSteps) {
    struct Case {
        const char* value;
        const char* mask;
        const char* expected;
    };
    const Case cases[] = {
        // The zone goes only where the mask's pattern put it.
        {"2020-01-02 03:04:05+0600", "yyyy-mm-dd hh24:mi:ssTZR", "2020-01-02 03:04:05"},
        {"2020-01-02 03:04:05", "yyyy-mm-dd hh24:mi:ssTZR", "2020-01-02 03:04:05"},
        {"2020-01-02T03:04:05.123-05:00", "YYYY-MM-DDTHH24:MI:SS.FFFTZR", "2020-01-02 03:04:05.123"},
        {"Tue Jul 25 17:42:36 +0530 2043", "dy mon dd hh24:mi:ss TZR yyyy", "Tue jul 25 17:42:36 2043"},
        {"Tue Jul 25 2043 17:42:36 GMT+0530", "dy mon dd yyyy hh24:mi:ss GMTTZR", "Tue jul 25 2043 17:42:36"},
        {"25/Jul/2043:17:42:36 0530", "dd/mon/yyyy:hh24:mi:ss TZR", "25/jul/2043:17:42:36"},
        // ISODate wrapper, and a value without it stays as it is.
        {"ISODate(\"2020-01-02T03:04:05.123Z\")", "ISODate", "2020-01-02 03:04:05.123"},
        {"2020-01-02", "ISODate", "2020-01-02"},
        // Only the date-time "T" between digits changes.
        {"05 OCT 2020", "dd mon yyyy", "05 OCT 2020"},
        {"SAT, 05 OCT 2020", "dy, dd mon yyyy", "SAT, 05 OCT 2020"},
        {"2020-01-31t10:11:12z", "yyyy-mm-ddThh24:mi:ssZ", "2020-01-31 10:11:12"},
        {"2020-01-31T10:11:12Z", "YYYY-MM-DDTHH24:MI:SSZ", "2020-01-31 10:11:12"},
        {"2020-01-31T10:11:12Z", "Detect Per Record", "2020-01-31 10:11:12"},
        {"05 Oct 2020", "dd mon yyyy", "05 oct 2020"},
        {"", "yyyy-mm-dd", ""},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " / " + c.mask);
        EXPECT_EQ(parser.ParseValue(c.value, c.mask), c.expected);
    }
    parser.ParseValue("2020-01-31T10:11:12Z", "YYYY-MM-DDTHH24:MI:SSZ");
    EXPECT_EQ(parser.CurrentMask(), "yyyy-mm-ddThh24:mi:ssZ");
    parser.ParseValue("2020-01-31T10:11:12Z", "detect per record");
    EXPECT_EQ(parser.CurrentMask(), "yyyy-mm-ddThh24:mi:ssZ");

    // The base class cleans nothing.
    TDateFormatParser plain;
    EXPECT_EQ(plain.ParseValue("2020-01-31T10:11:12Z", "yyyy-mm-ddThh24:mi:ssZ"), "2020-01-31T10:11:12Z");
}

TEST_F(DateFormatParserTest, LocalNamesAreTranslated) {
    TFormatSettings fs = TFormatSettings::DeDE();
    fs.AMDesignator = "vorm.";
    fs.PMDesignator = "nachm.";
    SetFormatSettings(fs);
    TCleaningParser parser;
    EXPECT_EQ(parser.ParseValue("05 Okt 2020", "dd mon yyyy"), "05 oct 2020");
    EXPECT_EQ(parser.ParseValue("06 Dez 2020", "dd mon yyyy"), "06 dec 2020");
    EXPECT_EQ(parser.ParseValue("05/06/2020 10:11:12 nachm.", "mm/dd/yyyy hh:mi:ss AM"), "05/06/2020 10:11:12 PM");
    EXPECT_EQ(parser.ParseValue("05/06/2020 10:11:12", "yyyy-mm-dd"), "05/06/2020 10:11:12");
    EXPECT_EQ(parser.ParseText("1 Dez 2020", "dd mon yyyy").Month, 12);
}

TEST_F(DateFormatParserTest, DetectFromSample) {
    using Rows = std::vector<std::vector<std::string>>;
    TCleaningParser parser;
    EXPECT_EQ(parser.DetectFromSample(Rows{{"2020-01-31"}, {"N/A"}, {""}}, 0), "YYYY-MM-DD");
    EXPECT_EQ(parser.DetectFromSample(Rows{{"2020-01-31"}, {"xyz"}}, 0), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(parser.DetectFromSample(Rows{}, 0), "YYYY-MM-DD HH24:MI:SS");
    // A row too short for the column is an empty entry, not an error.
    EXPECT_EQ(parser.DetectFromSample(Rows{{"a", "13/06/2020"}, {"b"}}, 1), "DD/MM/YYYY");
    EXPECT_EQ(parser.DetectFromSample(Rows{{"a"}, {"b", "13/06/2020"}}, 1), "DD/MM/YYYY");
    EXPECT_EQ(parser.DetectFromSampleRaw(Rows{{""}, {""}}, 0), "CANNOT DETECT");
    EXPECT_EQ(parser.DetectFromSampleRaw(Rows{{"2020-01-31"}, {"xyz"}}, 0), "Cannot Detect");
    EXPECT_EQ(parser.DetectFromSampleRaw(Rows{{"2020-01-31"}, {"b"}}, 0), "Cannot Detect");
    EXPECT_EQ(parser.DetectFromSampleRaw(Rows{{"x", "2020-01-31"}, {"b"}}, 1), "yyyy-mm-dd");
}

// A column's mask is one that all of its entries fit, whichever entry comes
// last; entries whose days are all 12 or less stay month first.
TEST_F(DateFormatParserTest, DetectFromSampleTakesTheMaskEveryEntryFits) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        Rows rows;
        const char* expected;
    };
    const Case cases[] = {
        {"day above 12 first", {{"25/04/2023"}, {"03/04/2023"}, {"11/12/2023"}}, "DD/MM/YYYY"},
        {"day above 12 last", {{"03/04/2023"}, {"25/04/2023"}}, "DD/MM/YYYY"},
        {"month first, day above 12 first", {{"04/25/2023"}, {"03/04/2023"}}, "MM/DD/YYYY"},
        {"all 12 or less", {{"03/04/2023"}, {"11/12/2023"}}, "MM/DD/YYYY"},
        {"two-digit years", {{"25/04/23"}, {"03/04/23"}}, "DD/MM/YY"},
        {"with times", {{"25/04/2023 10:11:12"}, {"03/04/2023 01:02:03"}}, "DD/MM/YYYY HH24:MI:SS"},
        // No mask fits both: the last entry decides, as before.
        {"no common mask", {{"25/04/2023"}, {"2023-04-03"}}, "YYYY-MM-DD"},
        {"undetectable last", {{"25/04/2023"}, {"03/04/2023"}, {"xyz"}}, "YYYY-MM-DD HH24:MI:SS"},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parser.DetectFromSample(c.rows, 0), c.expected);
    }
    EXPECT_EQ(parser.DetectFromSampleRaw(Rows{{"25/04/2023"}, {"03/04/2023"}}, 0), "dd/mm/yyyy");
    EXPECT_EQ(parser.DetectFromSampleRaw(Rows{{"03/04/2023"}, {"11/12/2023"}}, 0), "mm/dd/yyyy");
}

// A column without a mask takes a day-first mask where an entry's first
// number cannot be a month and no entry's second number shows the month
// first; entries of other forms, other separators or no date form at all
// neither prove nor overturn it.
TEST_F(DateFormatParserTest, DetectDayFirstFromSample) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        Rows rows;
        const char* mask;
        const char* proof;
    };
    const Case cases[] = {
        {"slashes", {{"04/03/2024"}, {"25/05/2024"}, {"01/12/2024"}}, "DD/MM/YYYY", "25/05/2024"},
        {"dots", {{"13.01.2024"}, {"04.03.2024"}}, "DD.MM.YYYY", "13.01.2024"},
        {"dashes, short year", {{"31-12-24"}}, "DD-MM-YY", "31-12-24"},
        {"with time", {{"25/05/2024 10:11:12"}, {""}, {"N/A"}}, "DD/MM/YYYY HH24:MI:SS", "25/05/2024 10:11:12"},
        {"days all 12 or less", {{"04/03/2024"}, {"01/12/2024"}}, "", ""},
        {"dots, days all 12 or less", {{"04.03.2024"}}, "", ""},
        {"month first", {{"05/25/2024"}, {"04/03/2024"}}, "", ""},
        // A text of another form neither proves nor overturns the order.
        {"a text of another form", {{"25/05/2024"}, {"05/01/2024"}, {"2024-02-03"}}, "DD/MM/YYYY", "25/05/2024"},
        {"another form, days all 12 or less", {{"05/01/2024"}, {"2024-02-03"}}, "", ""},
        {"the month first beside the day first", {{"25/05/2024"}, {"05/25/2024"}, {"2024-03-04"}}, "", ""},
        {"the month first with other separators", {{"25/05/2024"}, {"05-25-2024"}}, "", ""},
        {"undetectable entry", {{"25/05/2024"}, {"soon"}}, "DD/MM/YYYY", "25/05/2024"},
        {"undetectable entry first", {{"-"}, {"soon"}, {"25/05/2024"}}, "DD/MM/YYYY", "25/05/2024"},
        {"other separators", {{"25/05/2024"}, {"05-01-2024"}, {"07/02/2024"}}, "DD/MM/YYYY", "25/05/2024"},
        {"other separators first", {{"05-01-2024"}, {"25/05/2024"}}, "DD/MM/YYYY", "25/05/2024"},
        {"the first proof's form", {{"25-05-2024"}, {"26/05/2024"}}, "DD-MM-YYYY", "25-05-2024"},
        {"with and without time", {{"25/05/2024 10:11:12"}, {"05/01/2024"}}, "DD/MM/YYYY HH24:MI:SS",
         "25/05/2024 10:11:12"},
        {"a serial text", {{"45000"}, {"25/05/2024"}}, "DD/MM/YYYY", "25/05/2024"},
        {"year first", {{"2024-05-25"}}, "", ""},
        {"month name", {{"25 May 2024"}}, "", ""},
        {"no entries", {{""}}, "", ""},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TDateFormatParser::TDayFirstMask found = parser.DetectDayFirstFromSample(c.rows, 0);
        EXPECT_EQ(found.Mask, c.mask);
        EXPECT_EQ(found.Proof, c.proof);
    }
}

// A text as a database reads it without a format: the number order a
// database reads (nn/nn/yyyy month first, whatever the separators), every
// part in range, a day the month has, and what the field needs; a number
// (a spreadsheet serial) or a word is no date.
TEST_F(DateFormatParserTest, ReadPlainDateText) {
    struct Case {
        const char* text;
        TFieldType type;
        const char* read; // ToString(), or empty where refused
        const char* why;  // a piece of the reason where refused
    };
    const Case cases[] = {
        {"2024-03-04", ftDate, "2024-03-04 00:00:00.000", ""},
        {" 2024-03-04 13:14:15.250 ", ftTimeStamp, "2024-03-04 13:14:15.250", ""},
        {"2024-03-04 13:14:15", ftDate, "2024-03-04 13:14:15.000", ""},
        {"2024-03-04 13:14:15", ftTime, "2024-03-04 13:14:15.000", ""},
        {"2024-03-04T13:14:15.123456", ftTimeStamp, "2024-03-04 13:14:15.123", ""},
        {"2024-03-04 13:14:15.12345", ftTimeStamp, "2024-03-04 13:14:15.123", ""},
        {"13:14:15", ftTime, "1900-01-01 13:14:15.000", ""},
        {"13:14:15.5", ftTime, "1900-01-01 13:14:15.500", ""},
        {"2024-02-29 23:59:59.999", ftTimeStamp, "2024-02-29 23:59:59.999", ""},
        {"2023-02-29 23:59:59", ftTimeStamp, "", "February 2023 has no day 29"},
        {"13:14", ftTime, "1900-01-01 13:14:00.000", ""},
        {"1:30 PM", ftTime, "1900-01-01 13:30:00.000", ""},
        {"24:00:00", ftTime, "1900-01-01 24:00:00.000", ""},
        {"05/01/2024", ftDate, "2024-05-01 00:00:00.000", ""},
        {"05-01-2024", ftDate, "2024-05-01 00:00:00.000", ""},
        {"05.01.2024", ftTimeStamp, "2024-01-05 00:00:00.000", ""}, // dotted: the European form, day first
        {"05.13.2024", ftDate, "", "in no date or time form"},
        {"5/1/24", ftDate, "2024-05-01 00:00:00.000", ""},
        {"March 4, 2024", ftDate, "2024-03-04 00:00:00.000", ""},
        {"25/05/2024", ftDate, "", "a database reads nn/nn/yyyy month first (25 is no month)"},
        {"25-05-2024", ftTimeStamp, "", "a database reads nn-nn-yyyy month first (25 is no month)"},
        {"25.05.2024 13:14:15", ftTimeStamp, "2024-05-25 13:14:15.000", ""},
        {"25.05.2024", ftDate, "2024-05-25 00:00:00.000", ""},
        {"2024-02-30", ftDate, "", "February 2024 has no day 30"},
        {"02/30/2024", ftDate, "", "February 2024 has no day 30"},
        {"2024-13-01", ftDate, "", "in no date or time form"},
        {"0000-01-01", ftDate, "", "the year 0000 is no year"},
        {"45000", ftDate, "", "it is a number"},
        {"45000.5", ftTimeStamp, "", "it is a number"},
        {"0.25", ftTime, "", "it is a number"},
        {"2958466", ftDate, "", "it is a number"},
        {"-5", ftDate, "", "it is a number"},
        {"NULL", ftDate, "", "in no date or time form"},
        {"NA", ftTimeStamp, "", "in no date or time form"},
        {"nan", ftTime, "", "in no date or time form"},
        {"2024-03", ftDate, "", "no whole date"},
        {"13:14:15", ftDate, "", "a time of day without a date"},
        {"13:14:15", ftTimeStamp, "", "a time of day without a date"},
        {"2024-03-04", ftTime, "", "a date without a time of day"},
        {"25:00:00", ftTime, "", "in no date or time form"},
        {"3:43PM", ftTime, "1900-01-01 15:43:00.000", ""},
        {"15:43:09.5", ftTime, "1900-01-01 15:43:09.500", ""},
        // A minute or second without its leading zero is read, as a database reads it.
        {"9:5", ftTime, "1900-01-01 09:05:00.000", ""},
        {"9:5 AM", ftTime, "1900-01-01 09:05:00.000", ""},
        {"9:5:07.5", ftTime, "1900-01-01 09:05:07.500", ""},
        {"09:05:7.25", ftTime, "1900-01-01 09:05:07.250", ""},
        {"9:5:", ftTime, "", "in no date or time form"},
        {"9:", ftTime, "", "in no date or time form"},
        {"9:123", ftTime, "", "in no date or time form"},
        // The mask reader takes any separator for a colon; a database does not.
        {"15-43", ftTime, "", "in no date or time form"},
        {"15-43-09", ftTime, "", "in no date or time form"},
        {"15.43.09", ftTime, "", "in no date or time form"},
        {"15/43", ftTime, "", "in no date or time form"},
        {"15 43 09", ftTime, "", "in no date or time form"},
        {"2024-03-04 13-14-15.5", ftTimeStamp, "", "in no date or time form"},
        // after a date too
        {"03/04/2024 13.14", ftTimeStamp, "", "not written with colons"},
        {"3/4/2024 13.14", ftDate, "", "not written with colons"},
        {"04.03.2024 13.14.15", ftTime, "", "not written with colons"},
        {"03/04/2024 13:14", ftTimeStamp, "2024-03-04 13:14:00.000", ""},
        {"2024-03-04-13.14.15.250000", ftTimeStamp, "2024-03-04 13:14:15.250", ""},
        {"20240304131415", ftTimeStamp, "2024-03-04 13:14:15.000", ""},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTimeValue v;
        std::string why;
        const bool read = parser.ReadPlainDateText(c.text, c.type, v, why);
        EXPECT_EQ(read, *c.read != 0) << why;
        if (read) EXPECT_EQ(v.ToString(), c.read);
        else EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// A column whose texts proved the day first reads the nn/nn forms day
// first, whatever their separators, and refuses one that shows the month
// first; every other form reads as without the proof. Whether the text
// holds a date is told beside the value.
TEST_F(DateFormatParserTest, ReadPlainDateTextDayFirst) {
    struct Case {
        const char* text;
        TFieldType type;
        const char* read; // ToString(), or empty where refused
        bool hasDate;
    };
    const Case cases[] = {
        {"25/05/2024", ftDate, "2024-05-25 00:00:00.000", true},
        {"05/01/2024", ftDate, "2024-01-05 00:00:00.000", true},
        {"05-01-2024", ftTimeStamp, "2024-01-05 00:00:00.000", true},
        {"26/05/2024 08:09:10", ftTime, "2024-05-26 08:09:10.000", true},
        {"05/25/2024", ftDate, "", false},
        {"2024-03-04", ftDate, "2024-03-04 00:00:00.000", true},
        {"13:14:15", ftTime, "1900-01-01 13:14:15.000", false},
        {"Mar 4 2024 1:14PM", ftTime, "2024-03-04 13:14:00.000", true},
        {"20240304 13:14:15", ftTime, "2024-03-04 13:14:15.000", true},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TDateTimeValue v;
        std::string why;
        bool hasDate = false;
        const bool read = parser.ReadPlainDateText(c.text, c.type, v, why, true, &hasDate);
        EXPECT_EQ(read, *c.read != 0) << why;
        if (!read) {
            EXPECT_NE(why.find("it shows the month first, where the field's texts show the day first"),
                      std::string::npos) << why;
            continue;
        }
        EXPECT_EQ(v.ToString(), c.read);
        EXPECT_EQ(hasDate, c.hasDate);
    }
}

// 24:00:00 of a day is the next day's midnight, across a month's and a
// year's end and 29 February; no day follows 9999-12-31.
TEST_F(DateFormatParserTest, EndOfDayIsTheNextMidnight) {
    struct Case {
        TDateTimeValue in;
        const char* out; // empty: none
    };
    const Case cases[] = {
        {{2024, 3, 4, 24}, "2024-03-05 00:00:00.000"},
        {{2024, 2, 28, 24}, "2024-02-29 00:00:00.000"},
        {{2023, 2, 28, 24}, "2023-03-01 00:00:00.000"},
        {{2024, 2, 29, 24}, "2024-03-01 00:00:00.000"},
        {{2023, 12, 31, 24}, "2024-01-01 00:00:00.000"},
        {{2024, 3, 4, 13, 14, 15}, "2024-03-04 13:14:15.000"},
        {{9999, 12, 31, 24}, ""},
        {{9999, 12, 31, 23, 59, 59}, "9999-12-31 23:59:59.000"},
    };
    for (const Case& c : cases) {
        TDateTimeValue v = c.in;
        const bool ok = EndOfDayAsNextMidnight(v);
        EXPECT_EQ(ok, *c.out != 0) << c.in.ToString();
        if (ok) EXPECT_EQ(v.ToString(), c.out);
        else EXPECT_EQ(v, c.in);
    }
}

// The midnight after 9999-12-31, as a format shows 23:59:59.991 of that day:
// a date format shows the number, which the cell marks (its date is no
// value the sheet shows, and the writer refuses it with that reason); a time
// format shows 00:00:00 of no day, which the cell marks; the day before it,
// and a day whose next midnight is a day, stay as always. Both date systems.
TEST_F(DateFormatParserTest, CellDateShownPastTheLastDay) {
    constexpr long long kDay = 86400000;
    struct Case {
        double Value;
        bool Date1904, ShowsDay;
        long long ShownMs;
        bool PastLastDay, AsNumber;
    };
    const Case cases[] = {
        {2958465.9999999, false, true, 2958466 * kDay, true, true},
        {2958465.9999999 - 1462, true, true, (2958466 - 1462) * kDay, true, true},
        {2958465.9999999, false, false, 2958466 * kDay, true, false},
        {2958465.9999999 - 1462, true, false, (2958466 - 1462) * kDay, true, false},
        {2958465.99999, false, true, 2958465 * kDay + 86399000, false, false},
        {2958465.9999999, false, true, 2958465 * kDay + 86399991, false, false}, // shown with its milliseconds
        {45000.9999953, false, true, 45001 * kDay, false, false},
    };
    for (const Case& c : cases) {
        TCellDate date;
        EXPECT_TRUE(CellDateFromNumber(c.Value, c.Date1904, false, date, c.ShowsDay, c.ShownMs)) << c.Value;
        EXPECT_EQ(date.ShownPastLastDay, c.PastLastDay) << c.Value;
        EXPECT_EQ(date.ShownAsNumber, c.AsNumber) << c.Value;
        if (c.PastLastDay) EXPECT_EQ(date.Shown.ToString(), "9999-12-31 00:00:00.000");
        if (c.PastLastDay) EXPECT_EQ(date.Value.ToString(), "9999-12-31 23:59:59.991");
    }
}

TEST_F(DateFormatParserTest, ParseText) {
    struct Case {
        const char* text;
        const char* mask;
        const char* expected;
    };
    const Case cases[] = {
        {"05/06/19", "mm/dd/yy", "2019-05-06 00:00:00.000"},
        {"2020-01-02 03:04:05+0600", "yyyy-mm-dd hh24:mi:ssTZR", "2020-01-02 03:04:05.000"},
        {"Mar 5 2020 1:30PM", "mon dd yyyy hh:miAM", "2020-03-05 13:30:00.000"},
        {"Mar 5 2020 12:30PM", "mon dd yyyy hh:miAM", "2020-03-05 12:30:00.000"},
        {"01/02/20 12:15 AM", "mm/dd/yy hh:mi AM", "2020-01-02 00:15:00.000"},
        {"2019-05-06 10:11:12.123", "yyyy-mm-dd hh24:mi:ss.fff", "2019-05-06 10:11:12.123"},
        {"2019-05-06 10:11:12.5", "yyyy-mm-dd hh24:mi:ss.f", "2019-05-06 10:11:12.500"},
        {"2019-05-06 10:11:12.25", "yyyy-mm-dd hh24:mi:ss.ff", "2019-05-06 10:11:12.250"},
        {"2019-05-06 10:11:12.123456", "yyyy-mm-dd hh24:mi:ss.ffffff", "2019-05-06 10:11:12.123"},
        {"December 5, 2020", "mon dd, yyyy", "2020-12-05 00:00:00.000"},
        {"19991231", "yyyymmdd", "1999-12-31 00:00:00.000"},
        {"20-01-31 10:15", "dd-mm-yy hh24:mi", "2031-01-20 10:15:00.000"},
        {"ISODate(\"2020-01-02T03:04:05Z\")", "ISODate", "2020-01-02 03:04:05.000"},
        {"43831.5", "Excel DateTime", "2020-01-01 12:00:00.000"},
        {"2020-02-29", "YYYY-MM-DD", "2020-02-29 00:00:00.000"},
    };
    TCleaningParser parser;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.mask);
        EXPECT_EQ(parser.ParseText(c.text, c.mask).ToString(), c.expected);
    }
    const Case bad[] = {
        {"xyz", "yyyy-mm-dd", "no match"},
        {"2020-04-31", "yyyy-mm-dd", "no such day"},
        {"2019-02-29", "yyyy-mm-dd", "no leap day"},
        {"2020-01-01 24:00:00", "yyyy-mm-dd hh24:mi:ss", "hour 24"},
        {"Foo 5 2020 1:30PM", "mon dd yyyy hh:miAM", "no month name"},
        {"2020-01-01", "no such mask", "unknown mask"},
        {"abc", "Excel Date", "no serial"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.expected);
        EXPECT_THROW(parser.ParseText(c.text, c.mask), std::runtime_error);
    }
}

} // namespace

namespace {

// "Auto Detect" takes a mask only where every sampled text fits it.
TEST_F(DateFormatParserTest, FitColumnMaskTakesOnlyAMaskEveryTextFits) {
    TCleaningParser p;
    struct TCase {
        std::vector<std::string> Column;
        std::string Mask, Sample;
    };
    const TCase cases[] = {
        {{"2024-02-29", "", "N/A", "2024-03-01"}, "YYYY-MM-DD", "2024-02-29"},
        {{"05/06/2020", "13/06/2020"}, "DD/MM/YYYY", "05/06/2020"},
        {{"04/03/2024", "01/12/2024"}, "MM/DD/YYYY", "04/03/2024"},
        // Texts with and without a time: no one mask reads them all.
        {{"2024-02-29", "2024-03-01", "2024-03-02 13:14:15", "2024-03-03 13:14"}, "", ""},
        {{"2024-02-29", "Mar 1, 2024"}, "", ""},
        {{"13:14:15", "01:02:03"}, "HH24:MI:SS", "13:14:15"},
        {{"2024-02-29", "xyz"}, "", ""},
        {{"", ""}, "", ""},
    };
    for (const TCase& c : cases) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& v : c.Column) rows.push_back({"id", v});
        const TDateFormatParser::TColumnFit fit = p.FitColumnMask(rows, 1);
        EXPECT_EQ(fit.Mask, c.Mask) << c.Column.front();
        EXPECT_EQ(fit.Sample, c.Sample) << c.Column.front();
    }
}

TEST_F(DateFormatParserTest, AmbiguousMonthFirstSample) {
    TCleaningParser p;
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"04/03/2024", "01/12/2024"}, "04/03/2024"},
        {{"04/03/2024", "25/12/2024"}, ""}, // the day first, proven
        {{"04/13/2024", "01/12/2024"}, ""}, // the month first, proven
        {{"04.03.2024", "01.12.2024"}, ""}, // dotted: not the form read month first
        {{"2024-03-04"}, ""},
        {{}, ""},
    };
    for (const auto& [column, sample] : cases) {
        std::vector<std::vector<std::string>> rows;
        for (const std::string& v : column) rows.push_back({v});
        EXPECT_EQ(p.AmbiguousMonthFirstSample(rows, 0), sample) << (column.empty() ? "" : column.front());
    }
}

// A mask of the field map against a cell's own date, and the cell's date
// written in a mask's form.
TEST_F(DateFormatParserTest, CompareWithMaskAndFormatWithMask) {
    TCleaningParser p;
    TDateTimeValue march4;
    march4.Year = 2024, march4.Month = 3, march4.Day = 4, march4.Hour = 13, march4.Minute = 14, march4.Second = 15;
    struct TCompare {
        const char* Text;
        const char* Mask;
        int Result;
    };
    const TCompare compares[] = {
        {"04/03/2024", "MM/DD/YYYY", 0},   // read as 3 April
        {"04/03/2024", "DD/MM/YYYY", 1},
        {"03/04/2024", "MM/DD/YYYY", 1},
        {"2024-03", "YYYY-MM", 1},         // the day is not shown
        {"2024-04", "YYYY-MM", 0},
        {"04/03/24", "DD/MM/YY", 1},
        {"4/3/24", "MM/DD/YYYY", -1},      // a two-digit year is no four-digit one
        {"04.03.2024", "MM/DD/YYYY", 0},   // a dot stands for a slash, as the database reads it
        {"2024-03-04 13:14:15", "YYYY-MM-DD HH24:MI:SS", 1},
        {"2024-03-04 13:15:15", "YYYY-MM-DD HH24:MI:SS", 0}, // the time parts count too
        {"2024-03-04 13:14:16", "YYYY-MM-DD HH24:MI:SS", 0},
        {"01:14:15 PM", "HH24:MI:SS AM", 1},
        {"01:14:15 AM", "HH24:MI:SS AM", 0},
        {"14:15.0", "HH24:MI:SS", 0},      // minutes and seconds shown mm:ss.0, read as hours and minutes
        {"14:15", "HH24:MI:SS", -1},       // the seconds are missing
        {"Monday, March 4, 2024", "MM/DD/YYYY", -1}, // the mask cannot read it
        {"04/03/2024", "Excel Date", -1},
    };
    for (const TCompare& c : compares) {
        TDateTimeValue read;
        EXPECT_EQ(p.CompareWithMask(c.Text, c.Mask, march4, read), c.Result) << c.Text << " " << c.Mask;
    }
    // A two-digit year reads as one of the 2000s: a cell of 1949 shown 12/31/49 does not agree.
    TDateTimeValue dec31, read;
    dec31.Year = 1949, dec31.Month = 12, dec31.Day = 31;
    EXPECT_EQ(p.CompareWithMask("12/31/49", "MM/DD/YY", dec31, read), 0);
    EXPECT_EQ(read.Year, 2049);
    const std::pair<const char*, const char*> formats[] = {
        {"MM/DD/YYYY", "03/04/2024"},
        {"dd.mm.yy", "04.03.24"},
        {"MON DD, YYYY", "MAR 04, 2024"},
        {"YYYY-MM-DD HH24:MI:SS", "2024-03-04 13:14:15"},
        {"mm/dd/yyyy hh:mi:ss AM", "03/04/2024 01:14:15 PM"},
        {"dy, dd mon yyyy", "MON, 04 MAR 2024"},
        {"yyyy-mm-dd hh24:mi:ss.fff", "2024-03-04 13:14:15.000"},
        {"Excel Date", "45355"},
    };
    for (const auto& [mask, text] : formats) EXPECT_EQ(p.FormatWithMask(march4, mask), text) << mask;
    EXPECT_THROW(p.FormatWithMask(march4, "not a mask"), std::runtime_error);
}

// Each part of a mask over a text that fits it and one that shows it too
// short, empty or out of range: what the reading gives, or the reason it
// refuses the text.
TEST_F(DateFormatParserTest, ReadWithMaskReadsEachPartAsTheMaskSays) {
    TCleaningParser p;
    struct TCase {
        const char* Text;
        const char* Mask;
        const char* Read; // the reading, or a piece of the reason
        bool Fits;
    };
    const TCase cases[] = {
        {"2024-03-04", "yyyy-mm-dd", "2024-03-04 00:00:00.000", true},
        {"24-03-04", "yyyy-mm-dd", "the year \"24\" has 2 digits, the format's yyyy takes 4", false},
        {"0000-00-00", "yyyy-mm-dd", "the year 0000 is no year", false},
        {"2024/3/4", "YYYY-MM-DD", "2024-03-04 00:00:00.000", true}, // any separator, as the database reads it
        {"24-03-04", "yy-mm-dd", "2024-03-04 00:00:00.000", true},
        {"4-03-04", "yy-mm-dd", "the year \"4\" has 1 digit, the format's yy takes 2", false},
        {"2024-00-04", "yyyy-mm-dd", "the month 00 is out of the range 1-12", false},
        {"2024--04", "yyyy-mm-dd", "it ends where the format goes on after \"-\"", false},
        {"2024-03", "yyyy-mm-dd", "it ends where the format goes on after \"-\"", false},
        // A day the month lacks: the SQL file must not hold it (psql would stop there).
        {"2024-02-30", "yyyy-mm-dd", "February 2024 has no day 30", false},
        {"2023-02-29", "yyyy-mm-dd", "February 2023 has no day 29", false},
        {"2024-02-29", "yyyy-mm-dd", "2024-02-29 00:00:00.000", true},
        {"31/04/2024", "dd/mm/yyyy", "April 2024 has no day 31", false},
        {"29/02", "dd/mm", "1900-02-29 00:00:00.000", true}, // no year: the month may have it
        {"4-Mar-2024", "dd-mon-yyyy", "2024-03-04 00:00:00.000", true},
        {"04 MARCH 2024", "DD MON YYYY", "2024-03-04 00:00:00.000", true},
        {"4-Ma-2024", "dd-mon-yyyy", "\"Ma\" is no month name", false},
        {"4-Mar-24", "dd-mon-yyyy", "the year \"24\" has 2 digits", false},
        {"Mon, 04 Mar 2024", "dy, dd mon yyyy", "2024-03-04 00:00:00.000", true},
        {"00/01/2024", "dd/mm/yyyy", "the day 00 is out of the range 1-31", false},
        {"13:14:15", "hh24:mi:ss", "1900-01-01 13:14:15.000", true},
        {"24:14:15", "hh24:mi:ss", "the time is past 24:00:00", false},
        {"1:14:15 PM", "hh:mi:ss AM", "1900-01-01 13:14:15.000", true},
        {"12:14:15 a.m.", "hh:mi:ss AM", "1900-01-01 00:14:15.000", true},
        {"13:14:15 PM", "hh:mi:ss AM", "the hour 13 is out of the range 1-12", false},
        {"1:14:15 X", "hh:mi:ss AM", "\"X\" is no AM/PM designator", false},
        {"13:5:7", "hh24:mi:ss", "1900-01-01 13:05:07.000", true},
        {"13:60:15", "hh24:mi:ss", "the minute 60 is out of the range 0-59", false},
        {"13:14", "hh24:mi:ss", "it ends where the format goes on after \":\"", false},
        {"13:14:15.1", "hh24:mi:ss.fff", "1900-01-01 13:14:15.100", true},
        {"13:14:15.123", "hh24:mi:ss.ff3", "1900-01-01 13:14:15.123", true},
        {"13:14:15.123456", "HH24:MI:SS.FF6", "1900-01-01 13:14:15.123", true},
        {"13:14:15.1234", "hh24:mi:ss.fff", "the fraction \"1234\" has 4 digits, the format's fff takes at most 3", false},
        {"13:14:15.", "hh24:mi:ss.f", "it ends where the format has its f", false},
        {"2024-03-04 13:14:15 +05:00", "yyyy-mm-dd hh24:mi:ss TZR", "2024-03-04 13:14:15.000", true},
        {"2024-03-04 13:14:15-0530", "yyyy-mm-dd hh24:mi:ssTZR", "2024-03-04 13:14:15.000", true},
        {"2024-03-04 13:14:15 +", "yyyy-mm-dd hh24:mi:ss TZR", "\"+\" stands where the format has its TZR", false},
        {"2024-03-04 13:14:15 GMT", "yyyy-mm-dd hh24:mi:ss GMT", "2024-03-04 13:14:15.000", true},
        {"2024-03-04 13:14:15 GM", "yyyy-mm-dd hh24:mi:ss UTC", "stands where the format has its UTC", false},
        {"2024-03-04T13:14:15.250Z", "yyyy-mm-ddThh24:mi:ss.fffZ", "2024-03-04 13:14:15.250", true},
        {"2024-03-04 junk", "yyyy-mm-dd", "\" junk\" is left over after what the format reads", false},
    };
    for (const TCase& c : cases) {
        TDateMaskReading reading;
        std::string why;
        const bool fits = p.ReadWithMask(c.Text, c.Mask, reading, why);
        EXPECT_EQ(fits, c.Fits) << c.Text << " / " << c.Mask << ": " << why;
        if (c.Fits) EXPECT_EQ(reading.Value.ToString(), c.Read) << c.Text << " / " << c.Mask;
        else EXPECT_NE(why.find(c.Read), std::string::npos) << c.Text << " / " << c.Mask << ": " << why;
    }
    // A part the tool does not know is refused by name, never read as a separator.
    for (const auto& [mask, part] : std::vector<std::pair<std::string, std::string>>{
             {"dd month yyyy", "month"}, {"hh24:mi:ss.ff33", "ff33"}, {"yyyyy-mm-dd", "yyyyy"}, {"hh12:mi", "hh12"},
             {"ss.ffffffffff", "ffffffffff"}}) {
        try {
            SplitDateMask(mask);
            ADD_FAILURE() << mask;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("has the part \"" + part + "\""), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(SplitDateMask("HH24:MI:SS.FF3").back().Digits, 3);
    EXPECT_EQ(SplitDateMask("hh24:mi:ss.ff3").back().Digits, 3);
    EXPECT_EQ(SplitDateMask("hh24:mi:ss.ff").back().Digits, 2);
}

// A cell's date written in a mask the table lacks, and the clean-up of a
// value under such a mask: the zone dropped, a whole month name shortened.
TEST_F(DateFormatParserTest, MasksTheTableLacks) {
    TCleaningParser p;
    TDateTimeValue t;
    t.Hour = 13, t.Minute = 14, t.Second = 15, t.Millisecond = 250;
    EXPECT_EQ(p.FormatWithMask(t, "hh24:mi:ss.fff"), "13:14:15.250");
    EXPECT_EQ(p.FormatWithMask(t, "HH24:MI:SS.FF3"), "13:14:15.250");
    EXPECT_EQ(p.ParseValue("2024-03-04 13:14:15 +05:00", "yyyy-mm-dd hh24:mi:ss TZR"), "2024-03-04 13:14:15");
    EXPECT_EQ(p.ParseValue("13:14:15 UTC", "hh24:mi:ss UTC"), "13:14:15");
}

TEST_F(DateFormatParserTest, CellDateFromNumber) {
    struct TCase {
        double Value;
        bool Date1904, Duration, Ok;
        const char* Text; // the date-time of a date cell
        bool HasDay;
        bool ShowsDay = true; // the format shows a year, month or day part
    };
    const TCase cases[] = {
        {45355, false, false, true, "2024-03-04 00:00:00.000", true},
        {45355.5515625, false, false, true, "2024-03-04 13:14:15.000", true},
        {43893, true, false, true, "2024-03-04 00:00:00.000", true}, // 1904 system
        {0.5515625, false, false, true, "1899-12-31 13:14:15.000", false},
        {61, false, false, true, "1900-03-01 00:00:00.000", true},
        {-1, false, false, false, "", false},
        {3e6, false, false, false, "", false},
        {1.5, false, true, true, "", false},   // a duration
        // Day 0 under a date format: 1904-01-01 in the 1904 system, but
        // "1900-01-00", no day, in the 1900 system.
        {0, true, false, true, "1904-01-01 00:00:00.000", true},
        {0.5, true, false, true, "1904-01-01 12:00:00.000", true},
        {0, false, false, true, "1899-12-30 00:00:00.000", false},
        // A time format over a serial of 1 or more: the cell still holds its
        // day; below 1 it holds a time of day alone, in either system.
        {45355.5, false, false, true, "2024-03-04 12:00:00.000", true, false},
        {43893.5, true, false, true, "2024-03-04 12:00:00.000", true, false},
        {0.5, true, false, true, "1904-01-01 12:00:00.000", false, false},
        // The serial's one rounding, to the millisecond its format shows: a
        // date and time or a time of day alone within half a millisecond of
        // midnight is that midnight, as the sheet shows it. Under a date
        // format it holds the day a whole serial of it holds; under a time
        // format a number below 1 holds a time of day alone, the midnight
        // too (0.999999999 shown 00:00:00), as any number below 1 does.
        {0.999999999, false, false, true, "1900-01-01 00:00:00.000", false, false},
        {0.999999999, false, false, true, "1900-01-01 00:00:00.000", true, true},
        {0.9999999999, false, false, true, "1900-01-01 00:00:00.000", true},
        {0.99999999, false, false, true, "1899-12-31 23:59:59.999", false, false},
        {0.9999999999, true, false, true, "1904-01-02 00:00:00.000", false, false},
        {45355.999999999, false, false, true, "2024-03-05 00:00:00.000", true},
        {45000.99999999999, false, false, true, "2023-03-16 00:00:00.000", true},
        {45355.99999999, false, false, true, "2024-03-04 23:59:59.999", true},
        {45355.00018518518, false, false, true, "2024-03-04 00:00:16.000", true},
        {2958465.9999999, false, false, true, "9999-12-31 23:59:59.991", true},
        // The 1904 system has no 29 February 1900: its serial 60 is 1904-03-01.
        {60, true, false, true, "1904-03-01 00:00:00.000", true},
    };
    for (const TCase& c : cases) {
        TCellDate date;
        EXPECT_EQ(CellDateFromNumber(c.Value, c.Date1904, c.Duration, date, c.ShowsDay), c.Ok) << c.Value;
        if (!c.Ok) continue;
        if (c.Duration) {
            EXPECT_EQ(date.Kind, TCellDate::Duration);
            EXPECT_EQ(date.Days, c.Value);
            continue;
        }
        EXPECT_EQ(date.Kind, TCellDate::DateTime);
        EXPECT_EQ(date.Value.ToString(), c.Text) << c.Value;
        EXPECT_EQ(date.HasDay, c.HasDay) << c.Value;
    }
    // The 1900 calendar's 29 February 1900, which never was, held or rounded
    // onto: the cell holds the day its sheet shows, which no database takes.
    for (const auto& [serial, text] : {std::pair<double, const char*>{60.0, "1900-02-29 00:00:00.000"},
                                       {60.5, "1900-02-29 12:00:00.000"},
                                       {60.99999999, "1900-02-29 23:59:59.999"},
                                       {59.99999999999999, "1900-02-29 00:00:00.000"}}) {
        TCellDate date;
        EXPECT_TRUE(CellDateFromNumber(serial, false, false, date)) << serial;
        EXPECT_EQ(date.Kind, TCellDate::DateTime) << serial;
        EXPECT_EQ(date.Value.ToString(), text) << serial;
        EXPECT_TRUE(date.HasDay) << serial;
    }
}

// Beside the instant it holds, a cell keeps the one its format shows (the
// number rounded as the format rounds it, which the reader gives): the time
// of day so shown, on the next day where that is the next midnight, in
// either date system; a time of day alone has no day to move.
TEST_F(DateFormatParserTest, CellDateKeepsTheInstantItsFormatShows) {
    struct TCase {
        double Value;
        bool Date1904;
        long long ShownMs;
        const char* Held;
        const char* Shown; // empty: none
        bool ShowsDay = true;
    };
    constexpr long long kDay = 86400000;
    const TCase cases[] = {
        {12345.6789, false, (12345 * 86400LL + 58657) * 1000, "1933-10-18 16:17:36.960", "1933-10-18 16:17:37.000"},
        {45000.9999953, false, 45001 * kDay, "2023-03-15 23:59:59.594", "2023-03-16 00:00:00.000"},
        {45291.99999537, false, 45292 * kDay, "2023-12-31 23:59:59.600", "2024-01-01 00:00:00.000"},
        {45000.9999953 - 1462, true, (45001 - 1462) * kDay, "2023-03-15 23:59:59.594", "2023-03-16 00:00:00.000"},
        {0.9999953, false, kDay, "1899-12-31 23:59:59.594", "1899-12-31 00:00:00.000", false},
        {0.5000115625, false, 43200999, "1899-12-31 12:00:00.999", "1899-12-31 12:00:00.999", false},
        {45000.5, false, -1, "2023-03-15 12:00:00.000", ""},
        // Held on the 1900 calendar's 29 February, shown on the day after.
        {60.99999999, false, 61 * kDay, "1900-02-29 23:59:59.999", "1900-03-01 00:00:00.000"},
        {60.5, false, 60 * kDay + kDay / 2, "1900-02-29 12:00:00.000", "1900-02-29 12:00:00.000"},
    };
    for (const TCase& c : cases) {
        TCellDate date;
        ASSERT_TRUE(CellDateFromNumber(c.Value, c.Date1904, false, date, c.ShowsDay, c.ShownMs)) << c.Value;
        EXPECT_EQ(date.Value.ToString(), c.Held) << c.Value;
        EXPECT_EQ(date.HasShown, *c.Shown != 0) << c.Value;
        if (date.HasShown) EXPECT_EQ(date.Shown.ToString(), c.Shown) << c.Value;
    }
    // A duration keeps its length as shown beside the length it holds.
    TCellDate length;
    ASSERT_TRUE(CellDateFromNumber(0.500006944444444, false, true, length, false, 43201000));
    EXPECT_EQ(length.Days, 0.500006944444444);
    EXPECT_TRUE(length.HasShown);
    EXPECT_EQ(length.ShownDays * 86400000.0, 43201000.0);
}

// Every whole second of a day, and every millisecond of a second, as writers
// keeping 15, 16 or 17 significant digits store them: each cell holds the
// instant its format shows, to the millisecond, on its day.
TEST_F(DateFormatParserTest, CellsHoldTheInstantWhateverDigitsTheWriterKept) {
    const double day = 45355; // 2024-03-04
    int wrong[3] = {};
    std::string first[3];
    auto check = [&](long long ms) {
        const double exact = day + static_cast<double>(ms) / 86400000.0;
        for (int d = 0; d < 3; ++d) {
            char text[40];
            std::snprintf(text, sizeof text, "%.*g", 15 + d, exact);
            TCellDate date;
            const bool ok = CellDateFromNumber(std::strtod(text, nullptr), false, false, date);
            char want[40];
            std::snprintf(want, sizeof want, "2024-03-04 %02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60,
                          ms / 1000 % 60, ms % 1000);
            if (!ok || date.Value.ToString() != want || date.Value.Microsecond != 0) {
                if (wrong[d]++ == 0) first[d] = std::string(text) + " gives " + date.Value.ToString() + ", not " + want;
            }
        }
    };
    for (long long s = 0; s < 86400; ++s) check(s * 1000);
    for (long long ms = 43200000; ms < 43201000; ++ms) check(ms);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(wrong[d], 0) << 15 + d << " digits; the first: " << first[d];
}

// The part a field's value needs that a mask does not read: a text may stop
// early (finer parts at their start) but never skip a coarser part; a cell's
// own value needs every part the field keeps.
TEST_F(DateFormatParserTest, MaskLacksPart) {
    struct TCase {
        const char* Mask;
        TFieldType Type;
        const char* Text;  // what a text under it lacks
        const char* Whole; // what a cell's own value lacks
    };
    const TCase cases[] = {
        {"yyyy-mm-dd", ftDate, "", ""},
        {"dd-mon-yy", ftDate, "", ""},
        {"mm/dd", ftDate, "year", "year"},
        {"dd-mon", ftDate, "year", "year"},
        {"dy dd/mm", ftDate, "year", "year"},
        {"yyyy-dd", ftDate, "month", "month"},
        {"yyyy-mm", ftDate, "", "day"},
        {"yyyy", ftDate, "", "month"},
        {"hh24:mi:ss", ftDate, "date", "date"},
        {"mm/dd hh24:mi", ftDateTime, "year", "year"},
        {"yyyy-mm-dd", ftDateTime, "", "hour"},
        {"yyyy-mm-dd mi:ss", ftDateTime, "hour", "hour"},
        {"yyyy-mm-dd hh24:ss", ftDateTime, "minute", "minute"},
        {"yyyy-mm-dd hh24:mi", ftDateTime, "", "second"},
        {"yyyy-mm-dd hh:mi:ss AM", ftDateTime, "", ""},
        {"hh24:mi", ftDateTime, "date", "date"},
        {"hh24:mi", ftTime, "", "second"},
        {"mm/dd hh24:mi:ss", ftTime, "", ""},
        {"mi:ss", ftTime, "hour", "hour"},
        {"hh24:ss", ftTime, "minute", "minute"},
        {"yyyy-mm-dd", ftTime, "time of day", "time of day"},
    };
    for (const TCase& c : cases) {
        const std::vector<TDateMaskPart> parts = SplitDateMask(c.Mask);
        EXPECT_EQ(MaskLacksPart(parts, c.Type, false), c.Text) << c.Mask << " " << c.Type;
        EXPECT_EQ(MaskLacksPart(parts, c.Type, true), c.Whole) << c.Mask << " " << c.Type;
    }
}

// A month where only minutes or a second month can be meant: between time
// parts, right next to one, after the hour with no date after it, or after
// another month.
TEST_F(DateFormatParserTest, MonthAmongTimeParts) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"hh24:mm:ss", "mm", "between time parts"}, {"HH24:MM", "MM", "between time parts"},
        {"mm:ss", "mm", "between time parts"}, {"yyyy-mm-dd hh24:mm:ss", "mm", "between time parts"},
        {"hh24.mm.ss", "mm", "between time parts"}, {"yyyymmdd hh24mm", "mm", "right next to a time part"},
        {"hh24mm", "mm", "right next to a time part"}, {"hh24mmss", "mm", "right next to a time part"},
        {"HH24 MM", "MM", "after the hour"}, {"dd/mm/yyyy hh24 mm", "mm", "after the hour"},
        {"hh24-mm", "mm", "after the hour"}, {"hh24/mm", "mm", "after the hour"}, {"hh24_mm", "mm", "after the hour"},
        {"hh24,mm", "mm", "after the hour"}, {"hh-mm AM", "mm", "after the hour"}, {"hh24-mm-dd", "", ""},
        {"mm/dd/yyyy mm", "mm", "after another month"},
        {"yyyy-mm-dd hh24:mi:ss", "", ""}, {"dd/mm hh24:mi", "", ""}, {"dd.mm.yyyy hh24.mi", "", ""},
        {"mm/dd/yyyy", "", ""}, {"hh24:mi:ss", "", ""}, {"yyyymmddhh24miss", "", ""}, {"yyyymmdd hh24mi", "", ""},
        {"hh24 mm/dd/yyyy", "", ""}, {"mmddyyyy", "", ""}, {"ddmmhh24", "", ""}, {"yyddmmhh24mi", "", ""},
        {"mmss", "mm", "right next to a time part"},
    };
    for (const auto& [mask, month, place] : cases) {
        std::string where;
        EXPECT_EQ(MonthAmongTimeParts(SplitDateMask(mask), &where), month) << mask;
        EXPECT_EQ(where, place) << mask;
    }
}

} // namespace
