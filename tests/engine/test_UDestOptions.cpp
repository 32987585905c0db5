/*
 * Checks three things a conversion session depends on: which fields get a detected date format,
 * how a destination keeps its field map, and how the run options for rows and rejected rows are
 * read. The map tests fill a destination by hand or from a session section and read it back by
 * index. The run option tests are tables of cases: each case writes a small session file, loads
 * both option parts from the same section and compares values, log lines or the error text.
 * Accepted cases are also saved and loaded again, so reading and writing have to agree.
 */
#include "engine/UDestOptions.h"

#include "support/SessionStandIns.h"
#include "core/ULog.h"
#include "core/UMyIniFile.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDateFormatMatcher.h"
#include "engine/UDateFormatParser.h"
#include "core/ULocale.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Goes by the name alone and is case-sensitive: "ODATE" contains "DATE" and counts as a date
// field, "NAME" and "AMOUNT" do not.
class TDateNamesMatcher : public TDateFormatMatcher {
public:
    bool IsDateField(const std::string& name) const override { return name.find("DATE") != std::string::npos; }
};

// Lets a test switch detection off while the field name still matches, so the two conditions can
// be told apart.
class TSwitchMatcher : public TDateFormatMatcher {
public:
    bool IsEnabled() const override { return Enabled; }
    bool IsDateField(const std::string& name) const override { return name == "ODATE"; }
    bool Enabled = true;
};

// Detection needs a parser, an enabled matcher and a date field at the same time. The test takes
// away one of them at a time, and each time the answer is an empty string, not an error.
TEST(DateFormatMatcher, DetectsOnlyForEnabledDateFieldsWithAParser) {
    SetFormatSettings(TFormatSettings::EnUS());
    TDateFormatParser parser;
    TSwitchMatcher m;
    // The dates stand in column 1, the index passed below. The 31 in the first row cannot be a
    // month, which leaves year-month-day as the reading of both rows.
    std::vector<std::vector<std::string>> rows = {{"x", "2024-01-31"}, {"y", "2023-12-01"}};
    EXPECT_EQ(m.DetectFieldDateFormat("ODATE", 1, rows), ""); // no parser
    EXPECT_TRUE(m.GetFormatList().empty());
    // The matcher is given only an address, so the parser has to outlive it; it is declared first
    // and therefore destroyed last.
    m.Parser = &parser;
    EXPECT_EQ(m.DetectFieldDateFormat("ODATE", 1, rows), "yyyy-mm-dd");
    EXPECT_EQ(m.DetectFieldDateFormat("NAME", 1, rows), "");
    EXPECT_EQ(m.GetFormatList().front(), "Auto Detect");
    m.Enabled = false;
    EXPECT_EQ(m.DetectFieldDateFormat("ODATE", 1, rows), "");
}

TDestItemInfo Item(const char* name, const char* fmt = "", const char* value = "", bool flag = false) {
    return TDestItemInfo{name, fmt, value, flag};
}

// Items are addressed by the position in which they were added, starting at 0, and an index
// outside the map gives a neutral answer (false or an empty string).
TEST(DestOptions, FieldMapLookupsAndFlags) {
    TTestTableDestOptions d;
    d.AddItem(Item("ID", "", "", true));
    d.AddItem(Item("ODATE", "yyyy-mm-dd", "0000-00-00"));
    d.AddItem(Item("NAME", "", "N/A"));
    EXPECT_EQ(d.FieldCount(), 3);
    EXPECT_EQ(d.GetDateFormat(1), "yyyy-mm-dd");
    EXPECT_EQ(d.GetValue(1), "0000-00-00");
    EXPECT_EQ(d.GetDateFormat(2), "");
    EXPECT_EQ(d.GetValue(2), "N/A");
    EXPECT_TRUE(d.IsFlagged(0));
    EXPECT_FALSE(d.IsFlagged(1));
    EXPECT_FALSE(d.IsFlagged(7)); // out of range
    EXPECT_EQ(d.GetFieldName(-1), "");

    // Flags survive a refill, and two parts that differ only in flags are equal.
    TTestTableDestOptions e;
    // ID is flagged in the other part and not here; names, formats and values are the same in
    // both.
    e.AddItem(Item("ID"));
    e.AddItem(Item("ODATE", "yyyy-mm-dd", "0000-00-00"));
    e.AddItem(Item("NAME", "", "N/A"));
    EXPECT_TRUE(d.Equals(e));
    d.ClearItems();
    EXPECT_EQ(d.FieldCount(), 0);
    EXPECT_FALSE(d.IsFlagged(0));
    d.AddItem(Item("id", "", "", true));
    EXPECT_TRUE(d.IsFlagged(0));
    // One item now stands against three, so the parts differ whatever is made of the lower-case
    // name.
    EXPECT_FALSE(d.Equals(e));
}

TEST(DestOptions, CheckedAddKeepsDateFormatsOnlyForDateFields) {
    TTestTableDestOptions d;
    TDateNamesMatcher matcher;
    // Only the format is dropped: the value "0" of this same item is still there at the end of the
    // test.
    d.AddItemChecked(Item("AMOUNT", "yyyy", "0"));
    EXPECT_EQ(d.GetDateFormat(0), ""); // no matcher: dropped
    // The matcher is asked while an item is being added, so it has to be set before the additions
    // it should judge.
    d.Matcher = &matcher;
    d.AddItemChecked(Item("ODATE", "dd.mm.yyyy"));
    d.AddItemChecked(Item("NAME", "dd.mm.yyyy"));
    EXPECT_EQ(d.GetDateFormat(1), "dd.mm.yyyy");
    EXPECT_EQ(d.GetDateFormat(2), "");
    EXPECT_EQ(d.GetValue(0), "0");
}

TEST(DestOptions, FieldListEntriesDoNotInheritTheDateFormatBeforeThem) {
    std::string dir = MakeSessionTestDir();
    std::string file = dir + "/f.xlf";
    // Entries are separated by "|" and their parts by "*". ODATE has its format in the third part
    // and an empty value in the fourth, while NAME has only three parts and the third is its
    // value. A format carried over from ODATE would show up as "yyyy-mm-dd" at index 1 or 2.
    WriteTestFile(file, "[Load]\r\nDestFields=ODATE*DATE*yyyy-mm-dd*|NAME*VARCHAR(9)*N/A|ID*INTEGER**\r\n");
    TTestTableDestOptions d;
    d.LoadFromFile(file, "Load");
    ASSERT_EQ(d.FieldCount(), 3);
    EXPECT_EQ(d.GetDateFormat(0), "yyyy-mm-dd");
    EXPECT_EQ(d.GetDateFormat(1), "");
    EXPECT_EQ(d.GetValue(1), "N/A");
    EXPECT_EQ(d.GetDateFormat(2), "");
    EXPECT_EQ(d.GetValue(2), "");
    std::filesystem::remove_all(dir);
}

// Stored sessions hold what their writers put there: each value is taken as
// the run options define it, and one that is odd leaves a log line saying how
// it was taken.
TEST(RunOptions, KeysDefaultsAndFallbacks) {
    std::string dir = MakeSessionTestDir();
    const std::string file = dir + "/r.xlf";
    const std::string at = "Session file \"" + file + "\", section [Load], key ";
    // One section text and what the two parts must make of it. Values are kept as stored even when
    // they have no effect: "Parts" stays in LoadRowsType and LoadRows stays 10, and only partial
    // being false says that the count does not apply. The type is compared without regard to case
    // but as a whole word. "$10" is hexadecimal like "0x10" and gives 16.
    struct Case {
        const char* name;
        const char* text;
        int errorsToAllow;
        const char* rowsType;
        int loadRows, skipRows;
        bool partial;
        std::string log; // the one line logged; empty: none
    } cases[] = {
        {"missing keys", "", 50, "", 0, 0, false, ""},
        {"no limit", "ErrorsToAllow=0\r\n", 0, "", 0, 0, false, ""},
        {"below 0 is no limit", "ErrorsToAllow=-1\r\n", -1, "", 0, 0, false,
         at + "\"ErrorsToAllow\": the value \"-1\" is below 0: any number of rejected rows is allowed."},
        {"partial with capital P", "LoadRowsType=Part\r\nLoadRows=10\r\nSkipRows=5\r\n", 50, "Part", 10, 5, true, ""},
        {"PART in capitals", "LoadRowsType=PART\r\nLoadRows=3\r\n", 50, "PART", 3, 0, true, ""},
        {"ALL is all", "LoadRowsType=ALL\r\nLoadRows=10\r\n", 50, "ALL", 10, 0, false, ""},
        {"any other type is all", "LoadRowsType=Parts\r\nLoadRows=10\r\n", 50, "Parts", 10, 0, false,
         at + "\"LoadRowsType\": the value \"Parts\" is neither All nor Part: every row is imported."},
        {"part of 0 rows", "LoadRowsType=part\r\nLoadRows=0\r\n", 50, "part", 0, 0, true,
         "LoadRowsType Part with LoadRows 0: no row is imported."},
        {"part of fewer than 0 rows", "LoadRowsType=part\r\nLoadRows=-3\r\n", 50, "part", -3, 0, true,
         at + "\"LoadRows\": the value \"-3\" is below 0: with LoadRowsType Part no row is imported."},
        {"hexadecimal within the 32-bit range", "LoadRowsType=Part\r\nLoadRows=0x7FFFFFFF\r\nSkipRows=$10\r\n", 50,
         "Part", 2147483647, 16, true, ""},
        {"empty values take the defaults", "ErrorsToAllow=\r\nLoadRowsType=\r\nLoadRows=\r\nSkipRows=\r\n", 50, "", 0,
         0, false, ""},
    };
    TMemoryLogAppender log;
    log.Level = LOG_DEBUG;
    TLog::GetGlobalLogger()->AddAppender(&log);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteTestFile(file, std::string("[Load]\r\n") + c.text);
        // Cleared after the file is written and before either part loads, so the log holds just
        // the lines of this case, from both loads together.
        log.Clear();
        TConvertMiscOptions misc;
        misc.LoadFromFile(file, "Load");
        TConvertRowsSelectOptions rows;
        rows.LoadFromFile(file, "Load");
        EXPECT_EQ(misc.ErrorsToAllow, c.errorsToAllow);
        EXPECT_EQ(rows.LoadRowsType, c.rowsType);
        EXPECT_EQ(rows.LoadRows, c.loadRows);
        EXPECT_EQ(rows.SkipRows, c.skipRows);
        EXPECT_EQ(rows.IsPartialLoad(), c.partial);
        if (c.log.empty()) {
            EXPECT_TRUE(log.Lines.empty()) << log.GetText();
        } else {
            ASSERT_EQ(log.Lines.size(), 1u) << log.GetText();
            EXPECT_NE(log.Lines[0].find(c.log), std::string::npos) << log.Lines[0];
        }
        // What is saved reads back the same.
        WriteTestFile(file, "");
        // The file was emptied first, so what is read back comes from these two saves. They share
        // one section, and the second must leave the key of the first alone, or an ErrorsToAllow
        // of -1 would come back as the default 50.
        misc.SaveToFile(file, "Load");
        rows.SaveToFile(file, "Load");
        TConvertMiscOptions misc2;
        misc2.LoadFromFile(file, "Load");
        TConvertRowsSelectOptions rows2;
        rows2.LoadFromFile(file, "Load");
        EXPECT_TRUE(misc2.Equals(misc));
        EXPECT_TRUE(rows2.Equals(rows));
    }
    TLog::GetGlobalLogger()->RemoveAppender(&log);
    std::filesystem::remove_all(dir);
}

// A negative number of rows to skip means nothing, and a count that is no
// whole number ("1 000", "1e3") is no count: the load fails, naming file,
// section, key, value and what is allowed, instead of guessing which rows to
// import or how many rejected rows end it.
TEST(RunOptions, CountsThatAreNoWholeNumberFailTheLoad) {
    std::string dir = MakeSessionTestDir();
    const std::string file = dir + "/r.xlf";
    const std::string any = "an integer from -2147483648 to 2147483647";
    // Type is written as LoadRowsType next to the key under test. SkipRows is refused under All as
    // well as Part, so a bad count is not excused because the type ignores rows. The limits are
    // tried one step outside: 2147483648 is one more than the largest 32-bit value, and 0x80000000
    // is the same number in hexadecimal.
    const struct {
        const char* Type;
        const char* Key;
        const char* Value;
        std::string Allowed;
    } cases[] = {
        {"Part", "SkipRows", "-2", "a row count from 0 to 2147483647"},
        {"All", "SkipRows", "-2", "a row count from 0 to 2147483647"},
        {"Part", "SkipRows", "ten", "a row count from 0 to 2147483647"},
        {"Part", "SkipRows", "2147483648", "a row count from 0 to 2147483647"},
        {"Part", "LoadRows", "1 000", any},
        {"Part", "LoadRows", "1e3", any},
        {"Part", "LoadRows", "1000.0", any},
        {"All", "LoadRows", "1,000", any},
        {"Part", "LoadRows", "9999999999", any},
        // Hexadecimal beyond the 32-bit range is no number either, not the
        // negative one its bits spell.
        {"Part", "LoadRows", "0xFFFFFFFF", any},
        {"Part", "LoadRows", "$80000000", any},
        {"Part", "LoadRows", "+0xFFFFFFFF", any},
        {"Part", "SkipRows", "0xFFFFFFFF", "a row count from 0 to 2147483647"},
        {"Part", "ErrorsToAllow", "0x80000000", any},
        {"Part", "ErrorsToAllow", "many", any},
        {"Part", "ErrorsToAllow", "5 0", any},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Type) + " " + c.Key + "=" + c.Value);
        WriteTestFile(file, std::string("[Load]\r\nLoadRowsType=") + c.Type + "\r\n" + c.Key + "=" + c.Value +
                                "\r\n");
        // Both parts load inside one try block because the table mixes their keys: a bad row count
        // throws in the first load, while a bad ErrorsToAllow passes it and throws in the second.
        try {
            TConvertRowsSelectOptions rows;
            rows.LoadFromFile(file, "Load");
            TConvertMiscOptions misc;
            misc.LoadFromFile(file, "Load");
            FAIL() << "loaded";
        } catch (const std::runtime_error& e) {
            // The whole text is compared. For SkipRows=-2 it ends with: key "SkipRows": the value
            // "-2" cannot be used; allowed: a row count from 0 to 2147483647.
            EXPECT_EQ(std::string(e.what()), "Session file \"" + file + "\", section [Load], key \"" + c.Key +
                                                 "\": the value \"" + c.Value + "\" cannot be used; allowed: " +
                                                 c.Allowed + ".");
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
