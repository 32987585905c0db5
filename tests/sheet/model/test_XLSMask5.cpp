// Number-format engine: behaviour tables, hostile codes, and the comparison
// against committed tables of texts that spreadsheet programs show.
#include "sheet/model/XLSMask5.h"

#include "core/ULocale.h"
#include "sheet/model/Xc12DataStyleSheet5.h"
#include "support/TestCsvReader.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Formats numbers with TExcelMask and compares the text, colour, date kind and shown instant with
// what is expected. A mask parses its code, chooses a section by the value and writes the text
// with the current format settings. Those settings are shared state, so the fixture puts en-US in
// place around each test. Hand-written tables come first, then comparisons with the C library's
// digits, locale and hostile input, the cache, and last the tables read from the test data
// directory.
class XLSMask5Test : public ::testing::Test {
protected:
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
    // Restoring en-US here keeps a test that switched to another locale from changing the texts of
    // the next one, even when it stopped at a failed assertion.
    void TearDown() override { SetFormatSettings(TFormatSettings::EnUS()); }
};

struct TCase {
    const char* Name;
    const char* Code;
    double Value;
    const char* Expected;
    // The default lets a table row leave the date system out; a row that counts days from 1904
    // ends with true.
    bool Date1904 = false;
};

std::string Fmt(const char* code, double value, bool date1904 = false)
{
    // A new mask for each call means that no row of a table can depend on the parse or the colour
    // of the row before it.
    TExcelMask mask(code);
    mask.SetDate1904(date1904);
    return mask.Format(value);
}

void RunTable(const std::vector<TCase>& cases)
{
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + ": code \"" + c.Code + "\" value " + std::to_string(c.Value));
        // An EXPECT keeps the loop going, so one wrong row does not hide the rows after it; the
        // trace names the row.
        EXPECT_EQ(Fmt(c.Code, c.Value, c.Date1904), c.Expected);
    }
}

// ---------------------------------------------------------------------------

TEST_F(XLSMask5Test, SectionsNumbersAndLiterals)
{
    // Each trailing comma divides by 1000: #,##0, turns 9876543 into 9876.543 and shows 9,877.
    // Rounding starts from 15 significant digits, which makes the stored 2.67499999999999982 a
    // true 2.675 and so 2.68. The sign is settled after rounding: -0.0001 under 0.000 loses its
    // minus, while -0.0005 becomes -0.001. A section left empty falls back to another form, but
    // one holding an empty quoted text shows nothing.
    RunTable({
        {"general 1234.5", "General", 1234.5, "1234.5"},
        {"general sums to 15 digits", "General", 0.1 + 0.2, "0.3"},
        {"general large exponent", "General", 1e20, "1E+20"},
        {"general small exponent", "General", 1.23456789e-7, "1.23456789E-07"},
        {"general negative", "General", -2.5, "-2.5"},
        {"general lower case, with literal", "general\" kg\"", 12, "12 kg"},
        {"general inside quotes stays text", "\"general \"0", 5, "general 5"},
        {"fixed two decimals", "0.00", 1.5, "1.50"},
        {"grouping rounds down", "#,##0", 1234.4, "1,234"},
        {"grouping negative one section", "#,##0.00", -1234.5, "-1,234.50"},
        {"grouping zero pads", "0,000", 12, "0,012"},
        {"grouping large", "#,##0", 123456789, "123,456,789"},
        {"hash integer of zero is empty", "#.00", 0.5, ".50"},
        {"no integer placeholder keeps digits", ".00", 12.5, "12.50"},
        {"percent", "0.00%", 0.5, "50.00%"},
        {"percent rounding", "0%", 0.125, "13%"},
        {"trailing comma scales and groups", "#,##0,", 9876543, "9,877"},
        {"trailing comma alone only scales", "0,", 1234567, "1235"},
        {"commas before the point scale", "#,.#,", 1234567, "1.2"},
        {"comma before the point scales once", "0,.0", -1234567, "-1234.6"},
        {"two trailing commas", "0.0,,\"M\"", 1234567, "1.2M"},
        {"scaling commas alone do not group", "[>999999]#,,\"M\";[>999]#,\"K\";#", 1021021021.02, "1021M"},
        {"scaling commas after decimals do not group", "#.000,,\"M\"", 1021021021.02, "1021.021M"},
        {"a grouping comma and a scaling one", "#,##0,\"K\"", 1234567890, "1,234,568K"},
        {"half away from zero after 15 digits", "0.00", 2.675, "2.68"},
        {"half away from zero negative", "0.00", -2.675, "-2.68"},
        {"rounding carries into a new digit", "0.00", 9.999, "10.00"},
        {"minus before the padding zeros", "0000", -5, "-0005"},
        {"negative rounding to zero drops its minus", "0.000", -0.0001, "0.000"},
        {"negative rounding to zero after scaling", "#,##0,", -2.5, "0"},
        {"negative rounding away from zero keeps it", "0.000", -0.0005, "-0.001"},
        {"minus before leading literal", "$###.00", -12.3, "-$12.30"},
        {"minus before quoted text", "\"before \"0.00", -1, "-before 1.00"},
        {"hash decimals leave trailing zeros out", "0.##", 1.5, "1.5"},
        {"hash decimals of a whole number keep the point", "#.##", 1, "1."},
        {"hash decimal before a zero one", "0.#0", 1.5, "1.50"},
        {"question decimals count", "0.0?", 1.25, "1.25"},
        {"question decimal shows a trailing zero as a space", "0.0?", 1.5, "1.5 "},
        {"question decimals of a whole number", "0.??", 2, "2.  "},
        {"escaped and underscore", "\\$0.00_)", 3, "$3.00 "},
        {"paren padding positive", "_(#,##0_);(#,##0)", 1234.4, " 1,234 "},
        {"paren negative section", "_(#,##0_);(#,##0)", -1234.4, "(1,234)"},
        {"red negative keeps its texts", "_(#,##0_);[Red](#,##0)", -1234.4, "(1,234)"},
        {"zero section quoted text", "0.00;\"minus \"0.00;\"nil\"", 0, "nil"},
        {"negative section writes own sign", "0.00;\"minus \"0.00;\"nil\"", -2, "minus 2.00"},
        {"zero section with decimals shows them", "0.00;-0.00;0.00", 0, "0.00"},
        {"empty sections show general", ";;;", 5, "5"},
        {"empty quoted negative section shows nothing", "_-* #,##0_-;\"\";_-* #,##0_-;_-@_-", -1, ""},
        {"empty quoted section of one", "\"\"", 12, ""},
        {"empty negative section falls back", "0.0;;\"z\"", -1.5, "-1.5"},
        {"text section never formats numbers", "0.00;@", -2.5, "-2.50"},
        {"text-only code shows general", "@", 12.5, "12.5"},
        {"currency bracket", "[$\xE2\x82\xAC-407] #,##0.00", 1234.5, "\xE2\x82\xAC 1,234.50"},
        {"locale-only bracket", "[$-409]#,##0", 1234, "1,234"},
        {"leading comma is literal", ",0", 12, ",12"},
        {"fill star: the shown text holds no fill", "* 0", 5, "5"},
    });
}

TEST_F(XLSMask5Test, ConditionsChooseSections)
{
    // A minus is kept when the first section is taken by a condition that also admits positive
    // numbers or stops short of zero: [<=10]0 shows -5 and [<=-10]0 shows -15. It is dropped under
    // [<0] and in the later sections, whose own texts are expected to mark the sign. When no
    // condition holds and no section is left for the rest, the value is shown as General.
    RunTable({
        {"first condition met", "[<10]#\" Wow\"", 1.5, "2 Wow"},
        {"no section matches: general", "[<10]#\" Wow\"", 10, "10"},
        {"spaces in condition", "[<      10]#\" Wow\"", 1, "1 Wow"},
        {"not equal", "[<>10]#\" Wow\"", 11, "11 Wow"},
        {"second section takes the rest", "[>=100]\"big \"0;\"small \"0", 5, "small 5"},
        {"second section condition", "[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", -7, "neg 7"},
        {"third section takes the rest", "[>=100]\"big \"0;[<0]\"neg \"0;\"small \"0", 50, "small 50"},
        {"negative in first section keeps sign", "[<=10]0", -5, "-5"},
        {"condition after colour", "[Red][>=100]0;0", 150, "150"},
        {"second section without condition drops the sign", "[>=100]0;0", -5, "5"},
        {"first section for negatives drops the sign", "[<0]\"n\"0;\"p\"0", -5, "n5"},
        {"first section by another condition keeps it", "[<=-10]0;0", -15, "-15"},
        {"later sections chosen by conditions drop it", "[>=10]0;[<=-10]0;0", -15, "15"},
        {"third section as the rest drops it", "[>=10]0;[<=-10]0;0", -5, "5"},
    });
}

TEST_F(XLSMask5Test, DatesTimesAndElapsed)
{
    // Serial 43832 is 2 January 2020, and the half adds twelve hours.
    const double noon2Jan2020 = 43832.5;
    // The value 0.085462963 is 7384 seconds, or 2:03:04. So mm:ss shows 03:04, the bracketed
    // [mm]:ss counts on to 123:04 and [s] shows 7384. The same serial 45005 is 20 March 2023
    // counted from 1900 and 21 March 2027 counted from 1904, while elapsed hours do not depend on
    // the date system. Serial 60 shows 29 February 1900, a day that the sheet has and the calendar
    // lacks.
    RunTable({
        {"12-hour after midnight", "h:mm AM/PM", 5.0 / 1440, "12:05 AM"},
        {"12-hour afternoon", "h:mm AM/PM", 13.5 / 24, "1:30 PM"},
        {"12-hour with seconds", "h:mm:ss AM/PM", 13.5 / 24, "1:30:00 PM"},
        {"lower-case am/pm shows capitals", "hh:mm am/pm", 13.5 / 24, "01:30 PM"},
        {"a/p", "h a/p", 0.75, "6 p"},
        {"24-hour", "h:mm", 13.5 / 24, "13:30"},
        {"hour after the AM/PM marker", "AM/PM h:mm", 16.5 / 24, "PM 4:30"},
        {"every hour of the section", "h AM/PM (hh)", 0.5 / 24, "12 AM (12)"},
        {"mm before ss is minutes", "mm:ss", 0.085462963, "03:04"},
        {"m after s is minutes", "s:m", 0.085462963, "4:3"},
        {"date and time", "m/d/yy h:mm", noon2Jan2020, "1/2/20 12:00"},
        {"iso date", "yyyy-mm-dd", 45005, "2023-03-20"},
        {"iso date 1904", "yyyy-mm-dd", 45005, "2027-03-21", true},
        {"names", "dddd, mmmm d, yyyy", 45005, "Monday, March 20, 2023"},
        {"short names", "ddd dd mmm yy", 45005, "Mon 20 Mar 23"},
        {"month letter", "mmmmm", 45005, "M"},
        {"dots between date parts", "dd.mm.yyyy", 45005, "20.03.2023"},
        {"seconds round up into the day", "yyyy-mm-dd hh:mm:ss", 36526.999994, "2000-01-01 23:59:59"},
        {"sub-second digits", "hh:mm:ss.000", 1.0032134017094, "00:04:37.638"},
        {"sub-second rounding", "mm:ss.0", 1.0 / 86400 * 1.96, "00:02.0"},
        {"leap day of 1900 as the sheet shows it", "yyyy-mm-dd", 60, "1900-02-29"},
        {"first of March 1900", "yyyy-mm-dd", 61, "1900-03-01"},
        {"day zero", "yyyy-mm-dd", 0.25, "1900-01-00"},
        {"elapsed hours, built-in 46", "[h]:mm:ss", 1.25, "30:00:00"},
        {"elapsed hours truncate", "[h]:mm", 0.0625, "1:30"},
        {"elapsed hours 1904 unchanged", "[h]:mm", 1.25, "30:00", true},
        {"elapsed minutes", "[mm]:ss", 0.085462963, "123:04"},
        {"elapsed seconds", "[s]", 0.085462963, "7384"},
        {"elapsed negative", "[h]:mm:ss", -0.085462963, "-2:03:04"},
        {"elapsed with literal first", "\"It was \"[h]\" hours\"", -3.14159, "-It was 75 hours"},
        {"elapsed after colour", "[Red][h]:mm", 1.5, "36:00"},
        {"negative date shows the number", "yyyy-mm-dd", -1, "-1"},
        {"beyond 9999 shows the number", "yyyy-mm-dd", 3e6, "3000000"},
    });
}

// What a code shows a number as: the run takes a date cell's own date, and
// refuses a duration where a date belongs.
TEST_F(XLSMask5Test, DateKindOfTheSectionUsed)
{
    struct TCase {
        const char* Code;
        double Value;
        int Kind; // 0 number, 1 date, 2 duration, 3 time of day alone
    };
    // The answer depends on the section that the value picks and on its sign, not on how large the
    // serial is: 45005.5 under h:mm AM/PM is still a time of day. A negative value is no date and
    // gives 0, but a negative duration remains 2, because elapsed time can be shown with a minus.
    const TCase cases[] = {
        {"General", 45005, 0},
        {"0.00", 45005, 0},
        {"dd/mm/yyyy", 45005, 1},
        {"dd/mm/yyyy", 0, 1},           // whether serial 0 is a day is the date system's matter
        {"h:mm AM/PM", 0.5, 3},
        {"h:mm AM/PM", 45005.5, 3},     // a serial beyond a day, but the format shows no day
        {"mm:ss.0", 0.000694, 3},       // mm before ss is minutes
        {"yyyy-mm", 45005, 1},
        {"d/m/yy h:mm", 45005.5, 1},
        {"[$-F400]", 0.5, 3},           // the locale's long time
        {"dddd, mmmm d, yyyy", 45005, 1},
        {"yyyy-mm-dd", -1, 0}, // shown as the number
        {"[h]:mm", 1.5, 2},
        {"[mm]:ss", 0.01, 2},
        {"[ss]", 0.01, 2},
        {"[h]:mm:ss", -0.5, 2},
        {"0.00;yyyy-mm-dd", 45005, 0},  // the positive section is a number's
        {"0.00;yyyy-mm-dd", -45005, 0}, // a negative value holds no date, whatever its section shows
        {"[$-F800]", 45005, 1},         // the locale's long date
        {"@", 45005, 0},
    };
    for (const TCase& c : cases) {
        TExcelMask mask(c.Code);
        EXPECT_EQ(mask.DateKindOf(c.Value), c.Kind) << c.Code << " " << c.Value;
    }
}

// The instant a date or time section shows a number at is the one its text
// shows: rounded once, to the second (a half up) or to the fraction the code
// shows; a half down under the locale's time. No instant where the section
// used shows a number.
TEST_F(XLSMask5Test, ShownMillisecondsAreTheInstantTheTextShows)
{
    struct TCase {
        const char* Code;
        double Value;
        // Milliseconds from serial 0, the whole days included. The value -1 stands for no instant.
        long long Ms;
        const char* Text; // what the code shows, where the case checks it
    };
    // The seconds are rounded even where the code does not show them: 0.6789 is 58656.96 seconds,
    // and hh:mm gives 58657000, not a whole minute. A shown fraction moves the rounding: 43200.96
    // seconds become 43201000 with one decimal and stay 43200960 with two. Rounding can also carry
    // into the next day, as 45000.9999953 does.
    const TCase cases[] = {
        {"hh:mm:ss", 0.500005787037037, 43201000, "12:00:01"},  // 12:00:00.5
        {"hh:mm:ss", 0.5000057824074075, 43200000, "12:00:00"}, // 12:00:00.4996
        {"h:mm:ss AM/PM", 12345.6789, (12345 * 86400LL + 58657) * 1000, "4:17:37 PM"},
        {"hh:mm", 0.6789, 58657000, "16:17"},
        {"mm:ss", 0.6789, 58657000, "17:37"},
        {"hh:mm:ss.000", 0.5000115625, 43200999, "12:00:00.999"},
        {"hh:mm:ss.0", 43200.96 / 86400, 43201000, "12:00:01.0"},
        {"hh:mm:ss.00", 43200.96 / 86400, 43200960, "12:00:00.96"},
        {"yyyy-mm-dd hh:mm:ss", 45000.9999953, 45001 * 86400000LL, "2023-03-16 00:00:00"},
        {"yyyy-m-d hh:mm:ss", 41224.99998836806, (41224 * 86400LL + 86399) * 1000, "2012-11-11 23:59:59"},
        {"yyyy-mm-dd", 45000.7, (45000 * 86400LL + 60480) * 1000, "2023-03-15"},
        {"[$-F400]", 0.500005787037037, 43200000, nullptr},     // a half down
        {"[$-F400]", 0.5000115625, 43201000, nullptr},
        {"[<0.5]hh:mm:ss.000;hh:mm:ss", 0.25 + 0.4 / 86400, 21600400, "06:00:00.400"},
        {"[<0.5]hh:mm:ss.000;hh:mm:ss", 0.6789, 58657000, "16:17:37"},
        {"0.00", 0.5, -1, "0.50"},
        {"0.00;hh:mm:ss", 0.5, -1, "0.50"},
        {"hh:mm:ss", -0.5, -1, nullptr},
        {"@", 0.5, -1, nullptr},
    };
    for (const TCase& c : cases) {
        TExcelMask mask(c.Code);
        // The instant and the text are asked for separately, so a difference in rounding between
        // the two ways would fail one of them.
        EXPECT_EQ(mask.ShownMilliseconds(c.Value), c.Ms) << c.Code << " " << c.Value;
        if (c.Text) EXPECT_EQ(mask.Format(c.Value), c.Text) << c.Code << " " << c.Value;
    }
}

// A half of the unit a section shows rounds up whatever the section's kind
// (a time of day, a date and time, a duration under [h], [mm] or [ss], with
// or without a fraction), as its writer stored it: every half second of a
// day (of the first four days for a duration), every half tenth and half
// millisecond of a stretch, as writers keeping 15, 16 or 17 significant
// digits store them (59.5 seconds is 0.0006886574074074074 from one, which
// reads back as 59.49999999999999 seconds). The text shows the instant that
// lands; the locale's time format rounds the same halves down, and a value
// 0.0004 s below a half rounds down everywhere.
TEST_F(XLSMask5Test, HalvesRoundUpWhateverTheWriterKeptAndTheFormatsKind)
{
    struct TCase {
        const char* Code;
        double Base;   // days before the first value
        int Digits;    // of the fraction shown
        // Count times Step stays within one day for the fraction codes: 20000 steps of 37 tenths
        // reach 740000 of the day's 864000. The steps spread the tries over the day instead of
        // testing the first few seconds.
        long long Count, Step; // halves tried: Count of them, Step units apart
    };
    const TCase cases[] = {
        {"h:mm:ss", 0, 0, 86400, 1},
        {"yyyy-mm-dd hh:mm:ss", 45355, 0, 86400, 1},
        {"[h]:mm:ss", 0, 0, 4 * 86400, 1},
        {"[mm]:ss", 0, 0, 86400, 1},
        {"[ss]", 0, 0, 86400, 1},
        {"hh:mm:ss.0", 0, 1, 20000, 37},
        {"[h]:mm:ss.000", 0, 3, 20000, 4219},
        {"yyyy-mm-dd hh:mm:ss.000", 45355, 3, 20000, 4219},
    };
    // The locale's time format is kept as a second mask, because it rounds the same halves the
    // other way.
    TExcelMask system("[$-F400]");
    for (const TCase& c : cases) {
        TExcelMask mask(c.Code);
        // The number of shown units in a day: 86400 for whole seconds, 864000 for tenths and
        // 86400000 for milliseconds.
        const double perDay = 86400.0 * std::pow(10.0, c.Digits);
        // Converts a shown unit to milliseconds. The values cover 0, 1 and 3 digits; a case with 2
        // digits would need a branch of its own giving 10.
        const long long msPerUnit = c.Digits == 0 ? 1000 : c.Digits == 1 ? 100 : 1;
        int wrong = 0, systemWrong = 0, belowWrong = 0;
        // The loop stops at five failures of any sort, so a broken rounding rule does not flood
        // the log with a message for each half second of the day.
        for (long long k = 0; k < c.Count && wrong + systemWrong + belowWrong < 5; ++k) {
            const long long unit = k * c.Step;
            for (int digits : {15, 16, 17}) {
                char text[40];
                // Printing the half with 15, 16 or 17 digits and reading it back gives the double
                // that a file with such a number holds. It may lie slightly below or above the
                // true half, and the result must not depend on which.
                std::snprintf(text, sizeof text, "%.*g", digits, c.Base + (static_cast<double>(unit) + 0.5) / perDay);
                const double value = std::strtod(text, nullptr);
                // The half has to land on the next unit. For unit 59 of a seconds code with no
                // base days, the value is 59.5 seconds and the wanted instant is 60000 ms.
                const long long want = (static_cast<long long>(c.Base) * static_cast<long long>(perDay) + unit + 1) *
                                       msPerUnit;
                if (mask.ShownMilliseconds(value) != want) {
                    if (++wrong <= 3) ADD_FAILURE() << c.Code << " " << text << " shows " << mask.Format(value);
                }
                // The locale's time rounds the same half down, the halves of
                // a time of day as the writers store them.
                if (c.Digits == 0 && c.Base == 0 && c.Code[0] != '[' && system.ShownMilliseconds(value) != unit * 1000)
                    if (++systemWrong <= 3) ADD_FAILURE() << "[$-F400] " << text;
            }
            if (c.Digits == 0) {
                // 0.0004 s below the half is below it.
                const double below = c.Base + (static_cast<double>(unit) + 0.4996) / perDay;
                if (mask.ShownMilliseconds(below) != (static_cast<long long>(c.Base) * 86400 + unit) * 1000)
                    if (++belowWrong <= 3) ADD_FAILURE() << c.Code << " " << below;
            }
        }
        EXPECT_EQ(wrong + systemWrong + belowWrong, 0) << c.Code;
    }
    // The text shows what lands.
    TExcelMask minutes("[mm]:ss");
    // Just under 59.5 seconds as stored, it rounds to 60, and the carry has to reach the minutes:
    // 01:00 and not 00:60.
    EXPECT_EQ(minutes.Format(0.0006886574074074074), "01:00");
    EXPECT_EQ(minutes.ShownMilliseconds(0.0006886574074074074), 60000);
    // One day and 1.5 seconds: the half rounds up to 2 seconds and the day counts as 24 hours.
    EXPECT_EQ(TExcelMask("[h]:mm:ss").Format(1.5 / 86400 + 1), "24:00:02");
}

TEST_F(XLSMask5Test, FractionsAndExponents)
{
    // Some codes are split into two adjacent literals because a pair of question marks followed by
    // a slash is a trigraph, which a compiler that honours trigraphs turns into a backslash. The
    // compiler joins the pieces again. For 3.14159 the convergents are 22/7, 333/106 and 355/113,
    // so two digits give 1/7 and three give 16/113 after the whole 3. With three integer
    // placeholders the exponent moves in steps of three: 1234 shows 1.2E+3 and 0.0123 shows
    // 12.3E-3.
    RunTable({
        {"quarter", "# ?/?", 1.25, "1 1/4"},
        // the last convergent that fits, as the sheet shows it: not 14/99
        {"two-digit convergent", "# ?" "?/??", 3.14159, "3  1/7 "},
        {"convergent, not the closest", "# ?" "?/??", 0.47, "  8/17"},
        {"three digits", "# ??" "?/???", 3.14159, "3  16/113"},
        {"fraction below one", "# ?/?", 0.5, " 1/2"},
        {"negative fraction", "# ?" "?/??", -1.05, "-1  1/20"},
        {"whole number blanks the fraction", "# ?/?", 2, "2    "},
        {"tiny value shows 0", "# ?/?", 0.0004, "0    "},
        {"fixed denominator", "# ?/8", 0.3, " 2/8"},
        {"hundredths", "# ?" "?/100", 1.05, "1  5/100"},
        {"improper", "?/?", 2.5, "5/2"},
        {"rounds up to whole", "# ?/?", 0.99, "1    "},
        {"zero-padded denominator", "0/000", 0.75, "3/004"},
        {"scientific", "0.00E+00", 123, "1.23E+02"},
        {"scientific small", "0.00E+00", 0.15, "1.50E-01"},
        {"scientific negative exponent minus only", "0.0E-0", 1234, "1.2E3"},
        {"mantissa digits from placeholders", "0.0E+0", 123, "1.2E+2"},
        {"engineering keeps three digits", "##0.0E+0", 123, "123.0E+0"},
        {"engineering regroups", "##0.0E+0", 1234, "1.2E+3"},
        {"engineering small", "##0.0E+0", 0.0123, "12.3E-3"},
        {"exponent of zero", "0.00E+00", 0, "0.00E+00"},
        {"zero fills every integer placeholder", "##0.0E+0", 0, "000.0E+0"},
        {"zero fills grouped placeholders", "?,??0.0?E+0", 0, "0,000.0 E+0"},
        {"rounding bumps the exponent", "0.0E+0", 9.96, "1.0E+1"},
        {"huge value", "0.0E+0", 1.5e300, "1.5E+300"},
        {"exponent ignores percent", "0.0%E+0", 12345, "1.2%E+4"},
    });
}

TEST_F(XLSMask5Test, ColoursOfTheSectionUsed)
{
    struct TColourCase {
        const char* Code;
        double Value;
        // The red part is in the lowest byte and the blue part in the third, so 0x0000FF is red.
        // Zero means that the section names no colour.
        uint32_t Colour;
    };
    const TColourCase cases[] = {
        {"[Blue]0;[Red]-0", 5, 0xFF0000},
        {"[Blue]0;[Red]-0", -5, 0x0000FF},
        {"_(#,##0_);[Red](#,##0)", -5, 0x0000FF},
        {"_(#,##0_);[Red](#,##0)", 5, 0},
        {"[Cyan]0", 1, 0xFF00FF},
        {"[Magenta]0", 1, 0x800080},
        {"[green]0;[YELLOW]0;[White]0", 0, 0xFFFFFF},
        {"[>10][Red]0;[Green]0", 3, 0x008000},
        {"[<10]0", 10, 0}, // general fallback has no colour
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Code) + " of " + std::to_string(c.Value));
        TExcelMask mask(c.Code);
        std::string text;
        mask.Format(c.Value, text);
        EXPECT_EQ(mask.GetColor(), c.Colour);
        // The start value is neither zero nor a colour of the table, so a call that leaves the
        // variable alone when there is no colour would be noticed.
        uint32_t colour = 12345;
        // The colour can be had in two ways, from the mask after Format or through the pointer
        // given to FormatTo, and both must agree.
        mask.FormatTo(c.Value, text, false, &colour);
        EXPECT_EQ(colour, c.Colour);
    }
}

// The General text of many values against their 15-digit rounding done by the
// C library, so that the engine's shortcuts never change a digit.
TEST_F(XLSMask5Test, GeneralTextIsTheFifteenDigitRounding)
{
    // A xorshift generator with a fixed seed: the same values come up in each run and on each
    // platform. The seed must not be zero, since the shifts would then yield zero for good.
    uint64_t seed = 987654321;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        // mantissa in [1, 10), magnitude 1E-05 .. 1E+14, both signs
        const double mantissa = 1 + static_cast<double>(next() % (1ull << 52)) / static_cast<double>(1ull << 52) * 9;
        const int exponent = static_cast<int>(next() % 20) - 5;
        const double v = (next() & 1 ? -1 : 1) * mantissa * std::pow(10.0, exponent);
        char buf[40];
        // The text has fixed places: the first digit at 0, the point at 1, fourteen digits from 2,
        // the letter e at 16 and the signed exponent from 17. The code below cuts it up by these
        // places.
        std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v)); // d.dddddddddddddde+XX
        std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 14);
        // The point moves in front of the first digit, hence the added one. For 1234.5 the digits
        // are 12345 and e is 4, so four digits go before the point.
        int e = std::atoi(buf + 17) + 1; // value = 0.digits * 10^e
        // General shows no trailing zeros, so they go before the point is placed; zeros that
        // belong to the whole part are put back below.
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        std::string expected = v < 0 ? "-" : "";
        if (e > 0) {
            std::string whole = digits.substr(0, std::min<size_t>(digits.size(), static_cast<size_t>(e)));
            // Restores the zeros taken off above: 120000 has the digits 12 and e = 6, so four
            // zeros follow.
            whole.append(static_cast<size_t>(e) - whole.size(), '0');
            expected += whole;
            if (digits.size() > static_cast<size_t>(e))
                expected += "." + digits.substr(static_cast<size_t>(e));
        } else {
            // For 0.00123 the exponent is -3 and e is -2, which puts two zeros between the point
            // and 123.
            expected += "0." + std::string(static_cast<size_t>(-e), '0') + digits;
        }
        // An e of 16 comes up when rounding to 15 digits carries a value just under 1E+15 over
        // that limit.
        if (e > 15 || (e <= 0 && std::fabs(v) < 1e-5))
            continue; // the exponent form, outside this check
        const std::string text = GeneralNumberText(v);
        if (text != expected) {
            ++failures;
            ADD_FAILURE() << buf << ": " << text << " instead of " << expected;
        }
    }
}

// Fixed decimals of many values against the 15-digit rounding done by the C
// library, then rounded half away from zero at the shown decimals.
TEST_F(XLSMask5Test, FixedDecimalsRoundTheFifteenDigitValue)
{
    // Another fixed start for the same kind of generator, so this test draws different values from
    // the General one.
    uint64_t seed = 123456789;
    auto next = [&seed] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    const char* codes[] = {"0", "0.0", "0.00", "0.000", "0.0000"};
    int failures = 0;
    for (int i = 0; i < 200000 && failures < 10; ++i) {
        const int decimals = static_cast<int>(next() % 5);
        const double mantissa = 1 + static_cast<double>(next() % (1ull << 52)) / static_cast<double>(1ull << 52) * 9;
        // Exponents from -4 to 13 with up to four decimals cover both ends: values that round to
        // nothing, and values with more shown places than the 15 digits can fill.
        const int exponent = static_cast<int>(next() % 18) - 4;
        double v = mantissa * std::pow(10.0, exponent);
        // With two decimals 12.34567 becomes (1234 + 0.5) / 100 = 12.345. Random values would
        // almost never hit a tie, and ties are where the order of the two roundings matters.
        if (next() % 4 == 0) // exactly on a tie of the shown decimals, as typed values often are
            v = (std::floor(v * std::pow(10.0, decimals)) + 0.5) / std::pow(10.0, decimals);
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.14e", v);
        std::string digits = std::string(1, buf[0]) + std::string(buf + 2, 14); // 15 digits
        const int e = std::atoi(buf + 17) + 1;                                   // value = 0.digits * 10^e
        // How many of the 15 digits remain visible. For 12.345 with two decimals e is 2 and keep
        // is 4, so 1234 is kept and the next digit, 5, decides the rounding.
        const int keep = e + decimals;
        std::string kept = keep <= 0 ? "" : digits.substr(0, std::min(15, keep));
        // With keep at 0 nothing is kept, but the first digit can still round up: 0.005 with two
        // decimals becomes a lone 1 and, once padded, 0.01. A negative keep is too far below the
        // last decimal to matter, and from 15 on no digit is left to look at.
        if (keep >= 0 && keep < 15 && digits[static_cast<size_t>(keep)] >= '5') {
            // Carries through the nines from the right: 1299 becomes 1300. When each kept digit is
            // a nine the index runs below zero and a new leading 1 is put in front, as 999 becomes
            // 1000.
            int k = static_cast<int>(kept.size()) - 1;
            while (k >= 0 && kept[static_cast<size_t>(k)] == '9')
                kept[static_cast<size_t>(k--)] = '0';
            if (k >= 0)
                ++kept[static_cast<size_t>(k)];
            else
                kept.insert(0, "1");
        }
        if (keep > 15)
            kept.append(static_cast<size_t>(keep - 15), '0');
        // kept holds the integer digits followed by the decimals
        kept.insert(0, static_cast<size_t>(std::max(0, decimals + 1 - static_cast<int>(kept.size()))), '0');
        std::string expected = kept.substr(0, kept.size() - static_cast<size_t>(decimals));
        // The padding can leave zeros in front of the whole part. Stopping at the last character
        // keeps one zero for values below one; when there are only zeros the search returns npos,
        // and the minimum again leaves one.
        expected.erase(0, std::min(expected.find_first_not_of('0'), expected.size() - 1));
        if (decimals > 0)
            expected += "." + kept.substr(kept.size() - static_cast<size_t>(decimals));
        // The decimals are also the index into the table of codes, so the order of that table
        // matters.
        const std::string text = Fmt(codes[decimals], v);
        if (text != expected) {
            ++failures;
            ADD_FAILURE() << buf << " (" << v << ") under " << codes[decimals] << ": " << text << " instead of "
                          << expected;
        }
    }
}

TEST_F(XLSMask5Test, LocaleSeparatorsAndNames)
{
    // The settings have to be changed before formatting; the expected texts below are put together
    // from the same settings, so they hold whatever separators this locale defines.
    SetFormatSettings(TFormatSettings::DeDE());
    const TFormatSettings& de = FormatSettings();
    TExcelMask grouped("#,##0.00");
    EXPECT_EQ(grouped.Format(1234.5), "1" + de.ThousandSeparator + "234" + de.DecimalSeparator + "50");
    EXPECT_EQ(GeneralNumberText(0.5), "0" + de.DecimalSeparator + "5");
    TExcelMask date("dd/mm/yyyy mmmm");
    // The month names are counted from zero, so index 2 is March, the month of serial 45005.
    EXPECT_EQ(date.Format(45005), "20" + de.DateSeparator + "03" + de.DateSeparator + "2023 " + de.LongMonthNames[2]);
    // an escaped slash stays a slash whatever the locale
    EXPECT_EQ(TExcelMask("dd\\/mm").Format(45005), "20/03");
}

// The system long time and long date groups replace their whole section by
// the locale's pattern, and round a half second down as the saving program does.
TEST_F(XLSMask5Test, SystemLongTimeAndDateFollowTheLocale)
{
    // The English names with a 24-hour pattern: an AM or PM in a result could then only have come
    // from the code, which the system group must override.
    TFormatSettings us24 = TFormatSettings::EnUS();
    us24.LongTimePattern = "HH:mm:ss";
    // The third section has no system group, so a zero goes through the usual rules and yields
    // four spaces: one for the first underscore pair, two for the question marks and one for the
    // last pair. The fill star and the empty quotes add nothing.
    const char* sheetCode = "[$-F400]h:mm:ss\\ AM/PM;[$-F400]h:mm:ss\\ AM/PM;_-* \"\"??_-;_-@_-";
    struct TSys {
        const char* Name;
        // The locale belongs to the case, so neighbouring rows can check the same code under
        // different patterns.
        const TFormatSettings Profile;
        const char* Code;
        double Value;
        const char* Expected;
    };
    // Serial 40293.57254050926 is half a second past 13:44:27 and is shown as 13:44:27, where an
    // ordinary time code would go up to 28. The date group does not round into the next day
    // either: 45000.99999 still shows 15 March.
    const TSys cases[] = {
        {"en-US long time", TFormatSettings::EnUS(), "[$-F400]h:mm:ss\\ AM/PM", 0.75, "6:00:00 PM"},
        {"24-hour long time ignores the AM/PM of the code", us24, "[$-F400]h:mm:ss\\ AM/PM", 0.75, "18:00:00"},
        {"German long time", TFormatSettings::DeDE(), "[$-F400]h:mm", 40293.73787133102, "17:42:32"},
        {"four sections, positive", us24, sheetCode, 40293.73787133102, "17:42:32"},
        {"four sections, zero section is not a system one", us24, sheetCode, 0, "    "},
        {"stored half second rounds down", us24, sheetCode, 40293.57254050926, "13:44:27"},
        {"half second a hair above rounds up", us24, sheetCode, 40293.569253472226, "13:39:44"},
        {"just below a half second", us24, sheetCode, 40293.57903356481, "13:53:48"},
        {"over a half second", us24, sheetCode, 40293.711859027775, "17:05:05"},
        {"last second of the day stays on the day", us24, "[$-F800]", 45000.99999, "Wednesday, March 15, 2023"},
        {"name form of the long time", us24, "[$-x-systime]h:mm AM/PM", 0.5, "12:00:00"},
        {"en-US long date", TFormatSettings::EnUS(), "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", 45000.5,
         "Wednesday, March 15, 2023"},
        {"German long date", TFormatSettings::DeDE(), "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", 45000,
         "Mittwoch, 15. M\u00e4rz 2023"},
        {"colour before the system group", us24, "[Red][$-F400]h:mm", 0.25, "06:00:00"},
        {"another locale is only a prefix", us24, "[$-409]h:mm AM/PM", 0.75, "6:00 PM"},
    };
    for (const TSys& c : cases) {
        SCOPED_TRACE(c.Name);
        // Set anew for each row and before the mask is built, because the system groups take their
        // pattern from the current settings.
        SetFormatSettings(c.Profile);
        EXPECT_EQ(Fmt(c.Code, c.Value), c.Expected);
    }
}

TEST_F(XLSMask5Test, LongAndHostileCodesNeverFail)
{
    // No length limit: a long literal text still formats.
    std::string longCode = "0\"" + std::string(300, 'x') + "\"";
    EXPECT_EQ(TExcelMask(longCode).Format(7), "7" + std::string(300, 'x'));
    // 255 placeholders for a one-digit number: the 254 zeros are all filled and the 1 takes the
    // last place, so neither the code nor the result may be held in a short fixed buffer.
    std::string code255 = std::string(254, '0') + "#";
    EXPECT_EQ(TExcelMask(code255).Format(1), std::string(254, '0') + "1");

    // Unclosed quotes and brackets, marks with nothing after them, too many sections, broken UTF-8
    // and very long runs of one sign. What they show is left open here; the test asks that
    // formatting returns and that the text stays bounded.
    const char* hostile[] = {
        "\"unclosed", "[Red", "0\\", "0_", "0*", "E+", "0E+", "[", "]", ";;;;;;;;", "[h", "[$", "[$-",
        "#/", "/#", "# ?/0", "0/0000000000000000000", "[>]0", "[<abc]0", "yyyyyyyyyyyyyyyyyyyy", "a/", "am/p",
        "\xFF\xFE", "\xE2\x82", "[hhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhh]", "0.0E+0;0.0E+0;0.0E+0;0.0E+0;",
        "#,##0,,,,,,,,,,", "%%%%%%%%%%0", "?/8", "?/?", "# ??????????" "?/???????????", "0%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%", "0000000000000000000000000000000000000000.000000000000000000000000000000",
    };
    // The range ends of a double, its smallest step above zero, infinity and not-a-number, and a
    // moment just before the end of the last day of the year 9999.
    const double values[] = {0, 1, -1, 0.5, 1e308, -1e308, 5e-324, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 2958465.99999999, 1e16};
    for (const char* code : hostile)
        for (double v : values) {
            SCOPED_TRACE(std::string("code ") + code + " value " + std::to_string(v));
            TExcelMask mask(code);
            std::string a, b;
            // Both date systems are tried, since shifting the serial can push a value over the
            // edge of the date range in one of them and not in the other.
            mask.FormatTo(v, a, false);
            mask.FormatTo(v, b, true);
            EXPECT_LT(a.size(), 4096u);
        }
    // Random codes from the format alphabet: whatever they say, formatting ends
    // with a bounded text (the sanitizers watch the memory).
    const char alphabet[] = "0#?.,;%E+-e\"\\_*[]$<>=hHmMsSdDyYaApP/@ Gg:1234";
    uint64_t seed = 12345;
    auto next = [&seed] {
        // A linear generator with a fixed seed; unsigned overflow wraps by definition. The result
        // takes the upper bits, because the low bits of such a generator repeat after short
        // periods.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(seed >> 33);
    };
    for (int i = 0; i < 3000; ++i) {
        std::string code;
        // Lengths from 0 to 23, so the empty code is tried as well.
        const uint32_t len = next() % 24;
        for (uint32_t k = 0; k < len; ++k)
            code += alphabet[next() % (sizeof(alphabet) - 1)];
        TExcelMask mask(code);
        std::string text;
        for (double v : {0.0, -1.5, 1234.5678, 45005.25, 1e300}) {
            // The same string is used again for each value, and odd rounds use the 1904 system.
            mask.FormatTo(v, text, (i & 1) != 0);
            ASSERT_LT(text.size(), 4096u) << "code " << code;
        }
    }
    // Two different ways out: a value that is no number, or that overflows when multiplied by 100
    // for the percent sign, shows #NUM!, while a finite value too large for a fraction or a clock
    // is shown in General form.
    EXPECT_EQ(TExcelMask("0").Format(std::numeric_limits<double>::quiet_NaN()), "#NUM!");
    EXPECT_EQ(TExcelMask("?/?").Format(1e300), "1E+300");
    EXPECT_EQ(TExcelMask("0%").Format(1e308), "#NUM!");
    EXPECT_EQ(TExcelMask("[h]:mm").Format(1e300), "1E+300"); // beyond any clock: the number itself
}

TEST_F(XLSMask5Test, SetMaskReplacesTheEarlierParse)
{
    TExcelMask mask("[Red]0.00;(0.00)");
    EXPECT_EQ(mask.Format(-1), "(1.00)");
    mask.SetMask("0");
    // A second section left over from the first code would catch the negative value and show it in
    // parentheses without a minus.
    EXPECT_EQ(mask.Format(-1), "-1");
    EXPECT_EQ(mask.GetColor(), 0u);
    EXPECT_FALSE(mask.GetSection(1).Given());
    EXPECT_EQ(mask.GetMask(), "0");
}

TEST_F(XLSMask5Test, CacheParsesEachCodeOnce)
{
    TExcelMaskCache cache(3);
    const TExcelMask& a = cache.Get("0.00");
    // Comparing addresses shows that the second call returned the stored mask and did not parse
    // again. The comparison is made while the cache is below its limit, because going over it
    // drops the entries that such references point to.
    EXPECT_EQ(&cache.Get(std::string("0.00")), &a);
    EXPECT_EQ(a.GetMask(), "0.00");
    cache.Get("0");
    cache.Get("#");
    EXPECT_EQ(cache.Count(), 3u);
    cache.Get("0%"); // over the limit: starts afresh rather than growing
    EXPECT_EQ(cache.Count(), 1u);
    std::string text;
    // The date system is passed with the call and is not part of the cache key, so one stored mask
    // serves both systems; 45005 falls in 2027 counted from 1904.
    cache.Get("yyyy").FormatTo(45005, text, true);
    EXPECT_EQ(text, "2027");
}

// ---------------------------------------------------------------------------
// Committed tables.

std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A tab or line break inside a field would break the table apart, so it is written with a
        // backslash. After a backslash t, n and r are decoded and another character stands for
        // itself, so a doubled backslash gives one. A single backslash at the end of the text is
        // kept.
        if (s[i] == '\\' && i + 1 < s.size()) {
            char n = s[++i];
            out += n == 't' ? '\t' : n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> cols;
    std::stringstream ss(line);
    std::string col;
    while (std::getline(ss, col, '\t'))
        cols.push_back(col);
    // Reading up to a tab yields no last field when the line ends with one, so the empty field is
    // added here. Without it a row whose last column is empty would fail the callers' check of the
    // column count.
    if (!line.empty() && line.back() == '\t')
        cols.emplace_back();
    return cols;
}

std::vector<std::vector<std::string>> ReadTsv(const std::string& path)
{
    std::ifstream in(path);
    // A file that cannot be opened is reported here, but the function goes on and returns no rows,
    // so callers also check the number of rows where an empty table would pass unnoticed.
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<std::vector<std::string>> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        // The first line holds the column names and is dropped, and empty lines are passed over.
        if (header) {
            header = false;
            continue;
        }
        if (!line.empty())
            rows.push_back(SplitTabs(line));
    }
    return rows;
}

// RFC 4180 records, as the peer's CSV export writes them.
std::vector<std::vector<std::string>> ReadCsv(const std::string& path)
{
    // Binary mode keeps line breaks within quoted fields as they are stored, on a platform that
    // would translate them too.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return TTestCsvReader::ParseCsv(data);
}

double ParseDouble(const std::string& s)
{
    double v = 0;
    // Reads the number without regard to the C locale, and the end pointer must reach the end of
    // the text, so 1.5x is reported as bad and not taken as 1.5.
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    EXPECT_TRUE(r.ec == std::errc() && r.ptr == s.data() + s.size()) << "bad number " << s;
    return v;
}

// Built-in format texts by id: a fresh style sheet's defaults.
std::string BuiltinCode(int id)
{
    // Built on the first call and kept, because the tables ask for built-in codes again and again.
    static TXc12DataStyleSheet sheet;
    return sheet.GetNumFmts()->GetItems(id)->GetMask();
}

// The sheet's road for a built-in id: 14, 20 and 22 take the locale's short
// date and long time (en-US here), every other id its format text.
std::string FormatBuiltin(int id, double value, bool date1904)
{
    // For id 22 a whole number shows the date alone: 45005 gives 3/20/2023, and the time is added
    // as soon as there is a fraction. These texts are en-US ones, so the function relies on the
    // fixture's locale.
    std::string code;
    if (id == 14)
        code = "m/d/yyyy";
    else if (id == 20)
        code = "h:mm:ss AM/PM";
    else if (id == 22)
        code = value == std::floor(value) ? "m/d/yyyy" : "m/d/yyyy h:mm:ss AM/PM";
    else
        code = BuiltinCode(id);
    // A built-in format without a text of its own is shown as General, without building a mask.
    if (code.empty())
        return GeneralNumberText(value);
    TExcelMask mask(code);
    mask.SetDate1904(date1904);
    return mask.Format(value);
}

// One allowed difference between a table and the engine. Used counts the rows it excused, which
// lets the tests find entries that are no longer needed.
struct TDivergence {
    std::vector<std::string> Key; // "*" matches anything
    std::string Reason;
    int Used = 0;
};

TDivergence* FindDivergence(std::vector<TDivergence>& list, const std::vector<std::string>& key)
{
    // The first entry that fits wins, so a wildcard entry placed before an exact one takes its
    // rows and leaves the exact one unused. The number of key parts has to agree as well. The
    // returned pointer leads into the list, so the caller can raise Used; it is null when nothing
    // fits.
    for (TDivergence& d : list) {
        bool match = d.Key.size() == key.size();
        for (size_t i = 0; match && i < key.size(); ++i)
            match = d.Key[i] == "*" || d.Key[i] == key[i];
        if (match)
            return &d;
    }
    return nullptr;
}

TEST_F(XLSMask5Test, MatchesTheFormatTestWorkbooks)
{
    // The directory comes from the build as a string literal, which the compiler joins with the
    // text beside it.
    const std::string dir = SL2_TEST_DATA_DIR "/numfmt/";
    auto rows = ReadTsv(dir + "oracle.tsv");
    ASSERT_GT(rows.size(), 800u);
    // Each listed row is either an intended divergence (left out of the
    // figure) or a known mismatch (counted against it).
    std::vector<TDivergence> divergences;
    for (auto& r : ReadTsv(dir + "oracle_divergences.tsv")) {
        ASSERT_EQ(r.size(), 4u);
        // The status is checked because later code tells intended entries from the rest by their
        // prefix alone; a misspelt word would silently be counted as a known mismatch.
        ASSERT_TRUE(r[2] == "intended" || r[2] == "mismatch") << r[2];
        divergences.push_back({{r[0], r[1]}, r[2] + ": " + r[3]});
    }
    TExcelMaskCache cache;
    std::string text;
    int matched = 0, explained = 0, known = 0, unexplained = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 7u);
        const std::string expected = Unescape(r[2]);
        const std::string code = Unescape(r[3]);
        // Column 4 holds the value, column 5 is 1 for the 1904 date system, and columns 0 and 1
        // together name the row for the list of divergences.
        cache.Get(code).FormatTo(ParseDouble(r[4]), text, r[5] == "1");
        // The match is tested before the list is searched. A listed row that has come to match
        // therefore leaves its entry unused, and the check after the loop reports it.
        if (text == expected) {
            ++matched;
            continue;
        }
        if (TDivergence* d = FindDivergence(divergences, {r[0], r[1]})) {
            ++d->Used;
            // Finding the word at position 0 is a test for a prefix; the reason was built as
            // status, colon and explanation.
            ++(d->Reason.rfind("intended", 0) == 0 ? explained : known);
            continue;
        }
        ++unexplained;
        ADD_FAILURE() << r[0] << " row " << r[1] << ": code \"" << code << "\" value " << r[4] << " gave \"" << text
                      << "\", expected \"" << expected << "\"";
    }
    for (const TDivergence& d : divergences)
        EXPECT_GT(d.Used, 0) << "listed divergence now matches: " << d.Key[0] << " row " << d.Key[1];
    // Intended differences leave the base of the percentage, while known mismatches stay in it and
    // lower the result.
    const int considered = static_cast<int>(rows.size()) - explained;
    std::cout << "[ oracle   ] " << rows.size() << " numeric rows: " << matched << " match, " << explained
              << " intended divergences, " << known << " known mismatches, " << unexplained << " unexplained; "
              << matched << "/" << considered << " of the rest match\n";
    // At least 95 in 100 without floating point: of 800 rows considered, 760 have to match. An
    // unexplained row has already failed the test by itself, so this limit keeps the list of known
    // mismatches from growing too long.
    EXPECT_GE(matched * 100, considered * 95);
}

TEST_F(XLSMask5Test, MatchesTheFractionWorkbookTexts)
{
    // Every cell of the fraction-format workbook against the texts the sheet
    // showed for it: nine fraction codes over 370 values.
    auto rows = ReadTsv(SL2_TEST_DATA_DIR "/numfmt/fractions.tsv");
    // Nine codes over 370 values make 3330 rows, so a table that was cut short or could not be
    // read fails here instead of passing with nothing compared.
    ASSERT_GT(rows.size(), 3000u);
    TExcelMaskCache cache;
    std::string text;
    int matched = 0;
    for (const auto& r : rows) {
        ASSERT_EQ(r.size(), 7u);
        const std::string expected = Unescape(r[2]);
        const std::string code = Unescape(r[3]);
        cache.Get(code).FormatTo(ParseDouble(r[4]), text, r[5] == "1");
        // There is no list of divergences for this table: each cell that differs is a failure.
        if (text == expected)
            ++matched;
        else
            ADD_FAILURE() << "cell " << r[1] << ": code \"" << code << "\" value " << r[4] << " gave \"" << text
                          << "\", expected \"" << expected << "\"";
    }
    std::cout << "[ fraction ] " << matched << "/" << rows.size() << " cells match\n";
}

TEST_F(XLSMask5Test, MatchesThePeerShownTables)
{
    const std::string dir = SL2_TEST_DATA_DIR "/numfmt/";
    std::vector<TDivergence> divergences;
    for (auto& r : ReadTsv(dir + "shown_divergences.tsv")) {
        ASSERT_EQ(r.size(), 4u);
        // The code is unescaped because this list is tab-separated, while the CSV table holds it
        // as it is. Without this step, codes with a backslash would not be found when the keys are
        // compared.
        divergences.push_back({{r[0], Unescape(r[1]), r[2]}, r[3]});
    }
    TExcelMaskCache cache;
    std::string text;
    int total = 0, matched = 0, explained = 0;
    // The table name gives the date system, the name of the CSV file and the first part of the
    // divergence key.
    for (const char* table : {"1900", "1904"}) {
        const bool date1904 = std::string(table) == "1904";
        auto rows = ReadCsv(dir + "shown_" + table + ".csv");
        ASSERT_GT(rows.size(), 300u);
        for (const auto& r : rows) {
            ASSERT_EQ(r.size(), 3u);
            ++total;
            const double value = ParseDouble(r[1]);
            // A first column such as id:46 names a built-in format by number and goes through
            // FormatBuiltin; other texts are format codes and go through the cache.
            if (r[0].rfind("id:", 0) == 0)
                text = FormatBuiltin(std::stoi(r[0].substr(3)), value, date1904);
            else
                cache.Get(r[0]).FormatTo(value, text, date1904);
            if (text == r[2]) {
                ++matched;
                continue;
            }
            // The value is compared as the text of the table, not as a number, so an entry has to
            // spell it the same way.
            if (TDivergence* d = FindDivergence(divergences, {table, r[0], r[1]})) {
                ++d->Used;
                ++explained;
                continue;
            }
            ADD_FAILURE() << table << ": code \"" << r[0] << "\" value " << r[1] << " gave \"" << text
                          << "\", shown \"" << r[2] << "\"";
        }
    }
    for (const TDivergence& d : divergences)
        EXPECT_GT(d.Used, 0) << "listed divergence now matches: " << d.Key[0] << " " << d.Key[1] << " " << d.Key[2];

    // Pairs that must agree with the peer outright; no divergence excuses them.
    struct TRequired {
        const char* Table;
        const char* Code;
        // Kept as text for the search in the table, where -5.0 and -5 would be two different
        // values, and turned into a number for formatting.
        const char* Value;
        const char* Shown;
    };
    const TRequired required[] = {
        {"1900", "# ?/?", "1.25", "1 1/4"},      {"1900", "[h]:mm", "0.0625", "1:30"},
        {"1900", "0000", "-5.0", "-0005"},       {"1900", "0.0?", "1.25", "1.25"},
        {"1900", "##0.0E+0", "123.0", "123.0E+0"}, {"1900", "0.0E+0", "123.0", "1.2E+2"},
        {"1900", "0.00;@", "-2.5", "-2.50"},     {"1900", "$###.00", "-12.3", "-$12.30"},
        {"1900", "0.00", "2.675", "2.68"},       {"1904", "yyyy-mm-dd", "45005.0", "2027-03-21"},
        {"1900", "yyyy-mm-dd", "45005.0", "2023-03-20"}, {"1904", "[h]:mm", "1.25", "30:00"},
        {"1900", "id:46", "1.25", "30:00:00"},
    };
    for (const TRequired& q : required) {
        SCOPED_TRACE(std::string(q.Table) + " " + q.Code + " " + q.Value);
        // The pair must also be present in the table itself. Otherwise a table made anew without
        // it would leave this check standing on its own, with nothing to show that the peer
        // agrees.
        bool listed = false;
        for (const auto& r : ReadCsv(dir + "shown_" + q.Table + ".csv"))
            listed = listed || (r[0] == q.Code && r[1] == q.Value && r[2] == q.Shown);
        EXPECT_TRUE(listed) << "the peer's table lacks this pair";
        const bool date1904 = std::string(q.Table) == "1904";
        const std::string code(q.Code);
        // The same choice between built-in ids and codes as in the loop over the tables, so a
        // required pair is formatted in the same way as its table row.
        if (code.rfind("id:", 0) == 0)
            text = FormatBuiltin(std::stoi(code.substr(3)), ParseDouble(q.Value), date1904);
        else
            cache.Get(code).FormatTo(ParseDouble(q.Value), text, date1904);
        EXPECT_EQ(text, q.Shown);
    }
    std::cout << "[ shown    ] " << total << " pairs: " << matched << " match, " << explained
              << " explained divergences\n";
}

} // namespace
