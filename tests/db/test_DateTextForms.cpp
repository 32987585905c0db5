// Every date form the docs list with every time form they list, with and
// without a zone, into DATE, TIME and TIMESTAMP columns without a date
// format, with and without a day-first first row: what the database writer
// binds and what the SQL file writes land one value, the one the text shows,
// or refuse the row alike. The value each road lands is read back here as
// the statement reads it: a plain text as the database reads the forms the
// tool writes, a held date with the statement's fixed mask, a text for the
// column's mask with that mask.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "engine/UDateFormatParser.h"

namespace {

// What one road lands: the value as "yyyy-mm-dd", "hh:mm:ss[.f...]" or
// "yyyy-mm-dd hh:mm:ss[.f...]" (a fraction without trailing zeros), or the
// reason it refuses the row ("!" first).
using TLanded = std::string;

bool Digits(const std::string& t, size_t from, size_t count) {
    if (t.size() < from + count) return false;
    for (size_t i = from; i < from + count; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// A text in the forms the tool writes for the database (yyyy-mm-dd,
// hh:mm:ss with a fraction or not, both): the date and the time, the
// fraction's digits as written; false for any other text.
bool ReadOwnForm(const std::string& t, std::string& date, std::string& time, std::string& fraction) {
    size_t p = 0;
    date.clear();
    time.clear();
    fraction.clear();
    if (t.size() >= 10 && t[4] == '-') {
        if (!Digits(t, 0, 4) || !Digits(t, 5, 2) || t[7] != '-' || !Digits(t, 8, 2)) return false;
        date = t.substr(0, 10);
        if (t.size() == 10) return true;
        if (t[10] != ' ') return false;
        p = 11;
    }
    if (!Digits(t, p, 2) || t.size() < p + 8 || t[p + 2] != ':' || !Digits(t, p + 3, 2) || t[p + 5] != ':' ||
        !Digits(t, p + 6, 2))
        return false;
    time = t.substr(p, 8);
    p += 8;
    if (p == t.size()) return true;
    if (t[p] != '.' || !Digits(t, p + 1, t.size() - p - 1) || p + 1 == t.size()) return false;
    fraction = t.substr(p + 1);
    return true;
}

// The value as a column of the type keeps it: a DATE its day, a TIME its
// time of day, a TIMESTAMP both (midnight where the text has no time); the
// fraction's trailing zeros dropped, and past `keeps` digits cut.
TLanded Kept(const std::string& type, std::string date, std::string time, std::string fraction, int keeps) {
    if (keeps >= 0 && fraction.size() > static_cast<size_t>(keeps)) fraction.resize(static_cast<size_t>(keeps));
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    if (time.empty()) time = "00:00:00";
    const std::string clock = time + (fraction.empty() ? "" : "." + fraction);
    if (type == "DATE") return date;
    if (type == "TIME") return clock;
    return date + " " + clock;
}

TLanded FromValue(const std::string& type, const TDateTimeValue& v, int keeps) {
    char date[16], time[16], fraction[8];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", v.Year, v.Month, v.Day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", v.Hour, v.Minute, v.Second);
    std::snprintf(fraction, sizeof fraction, "%03d", v.Millisecond);
    return Kept(type, date, time, fraction, keeps);
}

class DateTextSweep : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
    }

    // One column V of `type` ("DATE", "TIME", "TIMESTAMP", "TIMESTAMP(3)",
    // "TIME(0)") without a date format, on one road, its first rows `first`.
    struct TColumn {
        TTableStruct Table;
        TSqlCreator Creator;
        std::string Type;
        int Keeps = -1;
    };
    std::unique_ptr<TColumn> Column(const std::string& dbType, bool literal, const std::string& first,
                                    const std::string& mask = "") {
        auto c = std::make_unique<TColumn>();
        c->Table.SetDBKind("DB2");
        c->Table.Schema = "S";
        c->Table.TableName = "T";
        c->Table.FieldNames = {"V"};
        const std::string base = dbType.substr(0, dbType.find('('));
        c->Type = base;
        c->Table.FieldTypes["V"] = base == "DATE" ? ftDate : base == "TIME" ? ftTime : ftDateTime;
        std::string lower;
        for (char ch : dbType) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        c->Table.DBTypes.SetValue("V", lower);
        if (dbType.find('(') != std::string::npos) c->Keeps = std::stoi(dbType.substr(dbType.find('(') + 1));
        else if (base == "TIMESTAMP") c->Keeps = 6;
        c->Table.WriteMode = "Append";
        if (!mask.empty()) c->Table.DateMasks.SetValue("V", mask);
        if (!first.empty()) c->Table.ReadSourceSample({{first}});
        c->Creator.LiteralValues = literal;
        c->Creator.SetTableStruct(&c->Table);
        c->Creator.BuildWriteSql();
        return c;
    }

    // What the statement lands for the value ConvertValue gives.
    static TLanded Land(TColumn& c, const std::string& text) {
        TSqlCreator& creator = c.Creator;
        std::string bound;
        try {
            if (creator.LiteralValues) {
                bool whole = false;
                bound = creator.LiteralOf(0, text, &whole);
            } else {
                const TFieldValue v = creator.ConvertValue(0, text);
                if (v.Kind == TFieldValue::Null) return "NULL";
                bound = std::string(v.Str);
            }
        } catch (const std::exception& e) {
            return std::string("!") + e.what();
        }
        // The SQL file's literal: a quoted text, or the date function around one.
        std::string mask;
        if (creator.LiteralValues) {
            if (bound == "null") return "NULL";
            const size_t open = bound.find("('");
            if (bound.front() == '\'') {
                bound = bound.substr(1, bound.size() - 2);
                // The statement keeps the column's mask around the literal.
                if (creator.TakesHeldDates(0))
                    mask = c.Table.DateParser().GetSqlMask(c.Table.DateMasks.Value("V"), c.Table.FieldTypes["V"]);
            } else if (open != std::string::npos) {
                const size_t close = bound.find("','", open);
                mask = bound.substr(close + 3, bound.size() - close - 5);
                bound = bound.substr(open + 2, close - open - 2);
            } else {
                return "?" + bound;
            }
        } else if (creator.TakesHeldDates(0)) {
            if (bound.front() == '~') bound.erase(0, 1);
            else mask = c.Table.DateParser().GetSqlMask(c.Table.DateMasks.Value("V"), c.Table.FieldTypes["V"]);
        }
        std::string date, time, fraction;
        if (ReadOwnForm(bound, date, time, fraction)) {
            // The tool cuts what the column does not keep: a server rounds it
            // (23:59:59.9 in a TIME(0) would land the next midnight).
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            if (c.Keeps >= 0 && fraction.size() > static_cast<size_t>(c.Keeps))
                return "#more digits of a second than the column keeps: " + bound;
            if (c.Type == "DATE" && date.empty()) return "!a time for a DATE: " + bound;
            if (c.Type != "TIME" && date.empty()) return "!a time for a TIMESTAMP: " + bound;
            return Kept(c.Type, date, time, fraction, c.Keeps);
        }
        if (mask.empty()) return "?" + bound; // a text the database reads as it will, or not at all
        TDateMaskReading reading;
        std::string why;
        if (!c.Table.DateParser().ReadWithMask(bound, mask, reading, why)) return "!the statement's mask: " + why;
        // The fraction as the statement's mask reads it, every digit.
        const size_t point = bound.rfind('.');
        if (reading.HasFraction && point != std::string::npos) {
            fraction = bound.substr(point + 1);
            while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
            if (c.Keeps >= 0 && fraction.size() > static_cast<size_t>(c.Keeps))
                return "#more digits of a second than the column keeps: " + bound;
            TDateTimeValue whole = reading.Value;
            whole.Millisecond = 0;
            TLanded landed = FromValue(c.Type, whole, -1);
            if (c.Type != "DATE" && !fraction.empty()) landed += "." + fraction;
            return landed;
        }
        return FromValue(c.Type, reading.Value, c.Keeps);
    }
};

// The fraction of a second each time form's example shows, and the time.
struct TTimeOf {
    std::string Time, Fraction;
};
const std::map<std::string, TTimeOf> kTimes = {
    {"13:14", {"13:14:00", ""}},          {"13:14:15", {"13:14:15", ""}},
    {"13:14:15.123456", {"13:14:15", "123456"}}, {"13:14:15:123", {"13:14:15", "123"}},
    {"1:14 PM", {"13:14:00", ""}},        {"1:14PM", {"13:14:00", ""}},
    {"1:14:15 PM", {"13:14:15", ""}},     {"1:14:15PM", {"13:14:15", ""}},
    {"1:14:15.5 PM", {"13:14:15", "5"}},  {"1:14:15.5PM", {"13:14:15", "5"}},
    {"1:14:15:123PM", {"13:14:15", "123"}},
};

TEST_F(DateTextSweep, EveryDateFormWithEveryTimeFormLandsAlikeOnBothRoads) {
    // 14 March: the day above 12, so that a text read in the wrong order is refused, never landed.
    const TDateTimeValue day{2024, 3, 14, 0, 0, 0, 0};
    TDateFormatParser forms;
    ASSERT_EQ(kTimes.size(), TimeTextForms().size());
    struct TText {
        std::string Text, Date, Time, Fraction;
        bool TwoDigitYear = false;
    };
    int landed = 0, refused = 0, differing = 0, wrong = 0, texts = 0;
    // No first rows; first rows that prove the day first; first rows whose
    // form "auto detect" takes (a text of another form is read in its own).
    const std::vector<std::pair<std::string, std::string>> starts = {
        {"", ""}, {"25/05/2024", ""}, {"25/05/2024 13:14", ""}, {"2024-03-04 13:14:15", "Auto Detect"}};
    for (const auto& [first, mask] : starts) {
        const bool dayFirst = first.rfind("25/", 0) == 0;
        std::vector<TText> all;
        std::vector<std::pair<std::string, bool>> dates = {{"", false}};
        for (const TDateTextForm& form : DateTextForms()) {
            std::string mask = form.Mask;
            // The order a column reads: day first where its first rows prove it.
            if (dayFirst && (form.Separator == '/' || form.Separator == '-'))
                mask = TDateFormatParser::SwappedOrderMask(mask);
            dates.emplace_back(forms.FormatWithMask(day, mask), form.TwoDigitYear);
        }
        for (const auto& [date, twoDigits] : dates) {
            std::vector<std::pair<std::string, const TTimeOf*>> times = {{"", nullptr}};
            for (const TDateTextForm& form : TimeTextForms()) times.emplace_back(form.Example, &kTimes.at(form.Example));
            // A zone after the time, dropped in every form and column.
            static const TTimeOf zoned{"13:14:15", "25"};
            for (const char* zone : ZoneTextExamples()) times.emplace_back(std::string("13:14:15.25") + zone, &zoned);
            for (const auto& [time, of] : times) {
                if (date.empty() && time.empty()) continue;
                TText t;
                t.Text = date.empty() ? time : time.empty() ? date : date + " " + time;
                t.Date = date.empty() ? "" : "2024-03-14";
                t.Time = of ? of->Time : "";
                t.Fraction = of ? of->Fraction : "";
                t.TwoDigitYear = twoDigits;
                all.push_back(t);
                // The ISO "T" between the date and its time.
                if (date == "2024-03-14" && !time.empty()) {
                    t.Text = date + "T" + time;
                    all.push_back(t);
                }
            }
        }
        for (const char* type : {"DATE", "TIME", "TIMESTAMP", "TIMESTAMP(3)", "TIME(0)"}) {
            auto database = Column(type, false, first, mask);
            auto file = Column(type, true, first, mask);
            const std::string base = database->Type;
            for (const TText& t : all) {
                SCOPED_TRACE(std::string(type) + " after \"" + first + "\" " + mask + ": \"" + t.Text + "\"");
                ++texts;
                const TLanded a = Land(*database, t.Text), b = Land(*file, t.Text);
                // A two-digit year is refused where the column keeps the date.
                const bool takes = base == "TIME" ? !t.Time.empty() : !t.Date.empty() && !t.TwoDigitYear;
                const TLanded want = takes ? Kept(base, t.Date, t.Time, t.Fraction, database->Keeps) : "!";
                if (a[0] == '!' && b[0] == '!') ++refused;
                else if (a == b) ++landed;
                if (a != b && !(a[0] == '!' && b[0] == '!')) {
                    ++differing;
                    ADD_FAILURE() << "the roads differ: " << a << " | " << b;
                    continue;
                }
                if (want == "!" ? a[0] != '!' : a != want) {
                    ++wrong;
                    ADD_FAILURE() << "lands " << a << ", wants " << want;
                }
            }
        }
    }
    std::printf("date and time forms: %d texts, %d landed, %d refused, %d differing, %d not as the docs say\n", texts,
                landed, refused, differing, wrong);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(wrong, 0);
}

// The texts users write, each on both roads: dates joined with times in the
// forms the docs list, month names with dashes, a fraction past the
// millisecond whatever the first rows were, a zone dropped in every form and
// column, and a TIME's fraction cut to what the column keeps.
TEST_F(DateTextSweep, TextsOfTheListedFormsLandTheValueTheyShow) {
    struct TCase {
        const char* Type;
        const char* First; // the column's first row ("" none)
        const char* Text;
        const char* Lands; // "!" and the start of the reason where refused
        const char* Mask = "";
    };
    const TCase cases[] = {
        {"TIMESTAMP", "", "04.03.2024 09:05", "2024-03-04 09:05:00"},
        {"TIMESTAMP", "", "4.3.2024 9:05", "2024-03-04 09:05:00"},
        {"TIMESTAMP", "", "03/04/2024 1:14 PM", "2024-03-04 13:14:00"},
        {"TIMESTAMP", "", "Mar 4 2024 13:14:15", "2024-03-04 13:14:15"},
        {"TIMESTAMP", "", "2024/03/04 13:14:15.5", "2024-03-04 13:14:15.5"},
        {"TIMESTAMP", "", "Mar 4 2024 1:14PM", "2024-03-04 13:14:00"},
        {"DATE", "", "04-Mar-2024", "2024-03-04"},
        {"DATE", "", "4-MAR-2024", "2024-03-04"},
        {"DATE", "", "5 Jan 2024", "2024-01-05"},
        {"TIME", "", "04.03.2024 09:05", "09:05:00"},
        {"TIMESTAMP", "25/05/2024", "2024-02-29 13:14:15.123456", "2024-02-29 13:14:15.123456"},
        {"TIME", "25/05/2024", "2024-02-29 13:14:15.123456", "13:14:15.123456"},
        {"TIMESTAMP", "", "2024-02-29 13:14:15.123456", "2024-02-29 13:14:15.123456"},
        {"TIMESTAMP(3)", "25/05/2024", "2024-02-29 13:14:15.123456", "2024-02-29 13:14:15.123"},
        {"TIMESTAMP", "25/05/2024", "26/05/2024 13:14:15.5", "2024-05-26 13:14:15.5"},
        {"TIMESTAMP", "", "2024-03-04T13:14:15+02:00", "2024-03-04 13:14:15"},
        {"TIME", "", "2024-03-04T13:14:15+02:00", "13:14:15"},
        {"TIMESTAMP", "", "2024-03-04 13:14:15.1234567+0200", "2024-03-04 13:14:15.123456"},
        {"TIME(6)", "", "2024-03-04 13:14:15.1234567+0200", "13:14:15.123456"},
        {"TIMESTAMP", "25/05/2024", "2024-03-04T13:14:15Z", "2024-03-04 13:14:15"},
        {"TIME(0)", "", "23:59:59.9", "23:59:59"},
        {"TIME(0)", "", "2024-03-04 23:59:59.999", "23:59:59"},
        {"TIME(0)", "25/05/2024", "2024-03-04 23:59:59.9", "23:59:59"},
        {"TIME(3)", "", "23:59:59.99999", "23:59:59.999"},
        // A format Auto Detect took that writes a value in its own form, to its fraction's digits.
        {"TIMESTAMP", "2024-03-04 13:14:15.123456", "2024/03/05 13:14:15.654321", "2024-03-05 13:14:15.654321",
         "Auto Detect"},
        {"TIMESTAMP", "2024-03-04 13:14:15.123456", "2024-03-05 13:14:15.65", "2024-03-05 13:14:15.65", "Auto Detect"},
        // A two-digit year is refused where no format of the user's gives the century.
        {"DATE", "25/05/99", "25/05/99", "!'25/05/99' gives its year in two digits"},
        {"DATE", "25/05/99", "01/02/98", "!'01/02/98' gives its year in two digits"},
        {"DATE", "25.05.99", "13.11.97", "!'13.11.97' gives its year in two digits"},
        {"DATE", "25-05-99", "04-07-01", "!'04-07-01' gives its year in two digits"},
        {"TIMESTAMP", "25/05/99 13:14", "04/07/01 13:14", "!'04/07/01 13:14' gives its year in two digits"},
        {"DATE", "25/05/2024", "04/07/01", "!'04/07/01' gives its year in two digits"},
        {"DATE", "", "05/25/99", "!'05/25/99' gives its year in two digits"},
        {"DATE", "", "99/05/25", "!'99/05/25' gives its year in two digits"},
        {"DATE", "", "25 May 99", "!'25 May 99' gives its year in two digits"},
        {"DATE", "", "99.05.25", "!'99.05.25' gives its year in two digits"},
        {"DATE", "25 05 99", "25 05 99", "!'25 05 99' is no date a database reads: it is in no date or time form"},
        {"TIME", "25/05/99 13:14", "04/07/01 13:14", "13:14:00"},
        // No-break spaces (around a text, between the date and the time,
        // before AM as locale formats write it) read as blanks.
        {"TIMESTAMP", "", "2024-03-04\xC2\xA0" "13:14", "2024-03-04 13:14:00"},
        {"DATE", "", "\xC2\xA0" "2024-03-04\xC2\xA0", "2024-03-04"},
        {"TIMESTAMP", "", "3/4/2024 1:14\xE2\x80\xAFPM", "2024-03-04 13:14:00"},
        {"TIME", "25/05/2024", "26/05/2024\xC2\xA0" "1:14:15.5\xE2\x80\xAFPM", "13:14:15.5"},
        {"TIMESTAMP", "", "04.03.2024\xC2\xA0" "09:05", "2024-03-04 09:05:00", "DD.MM.YYYY HH24:MI"},
        // Ten to twelve digits of a second (DB2's TIMESTAMP(12) keeps them)
        // in every form, as far as the column keeps them.
        {"TIMESTAMP(12)", "", "04.03.2024 13:14:15.123456789012", "2024-03-04 13:14:15.123456789012"},
        {"TIMESTAMP(12)", "", "Mar 4 2024 1:14:15.1234567891 PM", "2024-03-04 13:14:15.1234567891"},
        {"TIMESTAMP(12)", "04.03.2024 13:14:15.123456789012", "05.03.2024 13:14:15.123456789012",
         "2024-03-05 13:14:15.123456789012", "Auto Detect"},
        {"TIMESTAMP", "25/05/2024", "26/05/2024 13:14:15.1234567890", "2024-05-26 13:14:15.123456"},
        {"TIME(6)", "", "1:14:15.12345678901 PM", "13:14:15.123456"},
        // First rows whose time has a form the detector has no row for
        // prove the day first by their dates: no later text lands month first.
        {"TIMESTAMP", "25/05/2024 13:14:15.5", "03/04/2024 13:14:15.25", "2024-04-03 13:14:15.25"},
        {"TIMESTAMP", "25/05/2024 13:14:15.5", "25/05/2024 13:14:15.5", "2024-05-25 13:14:15.5"},
        {"DATE", "25/05/2024 1:14:15.5 PM", "03/04/2024", "2024-04-03"},
        {"TIMESTAMP", "25-05-2024T13:14:15+02:00", "03-04-2024 13:14", "2024-04-03 13:14:00"},
        // A format Auto Detect took that writes nine digits of a second
        // carries a text's nine into a TIMESTAMP(9), not the microsecond.
        {"TIMESTAMP(9)", "2024-03-04 13:14:15.123456789", "2024/03/05 13:14:15.987654321",
         "2024-03-05 13:14:15.987654321", "Auto Detect"},
        {"TIMESTAMP(9)", "2024-03-04 13:14:15.123456789", "05.03.2024 1:14:15.98765432 PM",
         "2024-03-05 13:14:15.98765432", "Auto Detect"},
        // First rows of milliseconds: a later text keeps the digits the
        // column keeps, in the format's form or another.
        {"TIMESTAMP", "2024-03-04 13:14:15.123", "05.03.2024 13:14:15.987654", "2024-03-05 13:14:15.987654",
         "Auto Detect"},
        {"TIMESTAMP", "2024-03-04 13:14:15.123", "2024-03-05 13:14:15.987654", "2024-03-05 13:14:15.987654",
         "Auto Detect"},
        {"TIME(6)", "13:14:15.123", "1:14:15.987654 PM", "13:14:15.987654", "Auto Detect"},
        {"TIMESTAMP(3)", "2024-03-04 13:14:15.123", "05.03.2024 13:14:15.987654", "2024-03-05 13:14:15.987",
         "Auto Detect"},
    };
    for (const TCase& c : cases) {
        for (bool literal : {false, true}) {
            SCOPED_TRACE(std::string(c.Type) + " after \"" + c.First + "\": \"" + c.Text + "\"" +
                         (literal ? " (SQL file)" : " (database)"));
            auto column = Column(c.Type, literal, c.First, c.Mask);
            const TLanded landed = Land(*column, c.Text);
            if (c.Lands[0] == '!') EXPECT_EQ(landed.rfind(c.Lands, 0), 0u) << landed;
            else EXPECT_EQ(landed, c.Lands);
        }
    }
}

// A two-digit year under the format "auto detect" chose from the first rows
// reads in the 2000s, as a yy of any format does: the user let the tool
// choose, and the run's log warns, naming the first such text.
TEST_F(DateTextSweep, AutoDetectReadsTwoDigitYearsInTheTwoThousands) {
    for (bool literal : {false, true}) {
        auto column = Column("DATE", literal, "4/5/99", "Auto Detect");
        EXPECT_EQ(column->Table.DateMasks.Value("V"), "MM/DD/YY");
        EXPECT_EQ(Land(*column, "4/5/99"), "2099-04-05");
        EXPECT_EQ(Land(*column, "12/31/98"), "2098-12-31");
    }
}

// A key is read as a value is, in every listed form; one with more digits
// of a second than its TIME or TIMESTAMP keeps names no row, where a value
// is cut.
TEST_F(DateTextSweep, KeysOfEveryFormNameOnlyWhatTheColumnKeeps) {
    struct TCase {
        const char* Type;
        const char* Text;
        const char* Literal; // "!" and the start of the refusal
    };
    const TCase cases[] = {
        {"TIME(0)", "13:14:15.5", "!'13:14:15.5' has 1 digit of a second, more than the key field V holds: its TIME "
                                  "keeps 0, so no row has that key"},
        {"TIME(0)", "13:14:15.000", "'13:14:15'"},
        {"TIME(0)", "2024-03-04 1:14:15 PM", "'13:14:15'"},
        {"TIMESTAMP", "03/04/2024 1:14 PM", "'2024-03-04 13:14:00'"},
        {"TIMESTAMP", "04.03.2024 09:05", "'2024-03-04 09:05:00'"},
        {"TIMESTAMP(3)", "2024-03-04T13:14:15.1234+02:00", "!'2024-03-04T13:14:15.1234+02:00' has 4 digits of a second"},
        {"DATE", "4-MAR-2024", "'2024-03-04'"},
    };
    for (const char* mode : {"Update", "Upsert"})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.Type + " " + c.Text);
            auto column = Column(c.Type, true, "");
            column->Table.FieldNames = {"K", "V"};
            column->Table.FieldTypes["K"] = ftInteger;
            column->Table.WriteMode = mode;
            column->Table.KeyField = "V";
            column->Creator.BuildWriteSql();
            const std::string want = c.Literal;
            try {
                EXPECT_EQ(column->Creator.LiteralOf(1, c.Text, nullptr), want);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(want[0], '!') << e.what();
                EXPECT_EQ(std::string(e.what()).rfind(want.substr(1), 0), 0u) << e.what();
            }
        }
}

} // namespace
