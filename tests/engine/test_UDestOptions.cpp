#include "engine/UDestOptions.h"

#include "support/SessionStandIns.h"
#include "core/UMyIniFile.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDateFormatMatcher.h"
#include "engine/UDateFormatParser.h"
#include "core/ULocale.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

class TDateNamesMatcher : public TDateFormatMatcher {
public:
    bool IsDateField(const std::string& name) const override { return name.find("DATE") != std::string::npos; }
};

class TSwitchMatcher : public TDateFormatMatcher {
public:
    bool IsEnabled() const override { return Enabled; }
    bool IsDateField(const std::string& name) const override { return name == "ODATE"; }
    bool Enabled = true;
};

TEST(DateFormatMatcher, DetectsOnlyForEnabledDateFieldsWithAParser) {
    SetFormatSettings(TFormatSettings::EnUS());
    TDateFormatParser parser;
    TSwitchMatcher m;
    std::vector<std::vector<std::string>> rows = {{"x", "2024-01-31"}, {"y", "2023-12-01"}};
    EXPECT_EQ(m.DetectFieldDateFormat("ODATE", 1, rows), ""); // no parser
    EXPECT_TRUE(m.GetFormatList().empty());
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
    e.AddItem(Item("ID"));
    e.AddItem(Item("ODATE", "yyyy-mm-dd", "0000-00-00"));
    e.AddItem(Item("NAME", "", "N/A"));
    EXPECT_TRUE(d.Equals(e));
    d.ClearItems();
    EXPECT_EQ(d.FieldCount(), 0);
    EXPECT_FALSE(d.IsFlagged(0));
    d.AddItem(Item("id", "", "", true));
    EXPECT_TRUE(d.IsFlagged(0));
    EXPECT_FALSE(d.Equals(e));
}

TEST(DestOptions, CheckedAddKeepsDateFormatsOnlyForDateFields) {
    TTestTableDestOptions d;
    TDateNamesMatcher matcher;
    d.AddItemChecked(Item("AMOUNT", "yyyy", "0"));
    EXPECT_EQ(d.GetDateFormat(0), ""); // no matcher: dropped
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

TEST(RunOptions, KeysDefaultsAndFallbacks) {
    std::string dir = MakeSessionTestDir();
    struct Case {
        const char* name;
        const char* text;
        int errorsToAllow;
        const char* rowsType;
        int loadRows, skipRows;
        bool partial;
    } cases[] = {
        {"missing keys", "[Load]\r\n", 50, "", 0, 0, false},
        {"no limit", "[Load]\r\nErrorsToAllow=0\r\n", 0, "", 0, 0, false},
        {"partial with capital P", "[Load]\r\nLoadRowsType=Part\r\nLoadRows=10\r\nSkipRows=5\r\n", 50, "Part", 10, 5, true},
        {"ALL is all", "[Load]\r\nLoadRowsType=ALL\r\nLoadRows=10\r\n", 50, "ALL", 10, 0, false},
        {"empty values take the defaults", "[Load]\r\nErrorsToAllow=\r\nLoadRowsType=\r\nLoadRows=\r\nSkipRows=\r\n", 50, "", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = dir + "/r.xlf";
        WriteTestFile(file, c.text);
        TConvertMiscOptions misc;
        misc.LoadFromFile(file, "Load");
        TConvertRowsSelectOptions rows;
        rows.LoadFromFile(file, "Load");
        EXPECT_EQ(misc.ErrorsToAllow, c.errorsToAllow);
        EXPECT_EQ(rows.LoadRowsType, c.rowsType);
        EXPECT_EQ(rows.LoadRows, c.loadRows);
        EXPECT_EQ(rows.SkipRows, c.skipRows);
        EXPECT_EQ(rows.IsPartialLoad(), c.partial);
    }
    std::filesystem::remove_all(dir);
}

// A value that cannot be read fails the load, naming file, section, key, value
// and what is allowed, instead of running with a default that imports other rows.
TEST(RunOptions, UnreadableValuesFailTheLoad) {
    std::string dir = MakeSessionTestDir();
    const std::string file = dir + "/r.xlf";
    struct Case {
        const char* key;
        const char* value;
        const char* allowed;
    } cases[] = {
        {"ErrorsToAllow", "many", "a number of rejected rows, 0 or more (0: no limit)"},
        {"ErrorsToAllow", "-1", "a number of rejected rows, 0 or more (0: no limit)"},
        {"LoadRows", "-3", "a row count, 0 or more"},
        {"LoadRows", "1e3", "a row count, 0 or more"},
        {"SkipRows", "ten", "a row count, 0 or more"},
        {"LoadRowsType", "Parts", "empty or All (every row), Part (SkipRows and LoadRows apply)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        WriteTestFile(file, std::string("[Load]\r\n") + c.key + "=" + c.value + "\r\n");
        const std::string expected = "Session file \"" + file + "\", section [Load], key \"" + c.key +
                                     "\": the value \"" + c.value + "\" cannot be used; allowed: " + c.allowed + ".";
        try {
            TConvertMiscOptions misc;
            misc.LoadFromFile(file, "Load");
            TConvertRowsSelectOptions rows;
            rows.LoadFromFile(file, "Load");
            FAIL() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), expected);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
