// Row source contracts: the forwarding, column-subset and row-window readers,
// and the file reader's extra column and bad-rows file name.
#include <gtest/gtest.h>

#include "support/TestCsvReader.h"
#include "support/TestRunLoop.h"
#include "core/ULocale.h"
#include "engine/UPartColumnDataReader.h"
#include "engine/UPartRowDataReader.h"

namespace {

// Rows count from 1 and carry their number in each value: row 2 is "2", "v2", "w2". A test can
// thus tell from a value which inner row was read.
std::unique_ptr<TTestCsvReader> NumberedRows(int count, const std::string& source = "/in/rows.xlsx")
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({std::to_string(i), "v" + std::to_string(i), "w" + std::to_string(i)});
    return std::make_unique<TTestCsvReader>(std::vector<std::string>{"id", "a", "b"}, rows, source);
}

class DataReaderTest : public ::testing::Test {
protected:
    // The settings are not held by the fixture, so they are set again before each test.
    void SetUp() override { SetFormatSettings(TFormatSettings::EnUS()); }
};

TEST_F(DataReaderTest, RowWindowCountsAndPositions)
{
    // The start is counted from 1, and the count is the smaller of max and innerRows - start + 1,
    // but not below 0. With 15 rows from 11 that is 15 - 11 + 1 = 5; with 5 rows it would be -5
    // and becomes 0.
    struct Case {
        const char* name;
        int innerRows;
        int64_t start, max, expectedCount;
    } cases[] = {
        {"window inside", 100, 11, 20, 20},
        {"window cut by the end", 15, 11, 20, 5},
        {"window past the end", 5, 11, 20, 0},
        {"no rows asked", 100, 11, 0, 0},
        {"whole source", 7, 1, 1000, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inner = NumberedRows(c.innerRows);
        // The window gets a plain pointer, so inner is declared first and outlives it.
        TPartRowDataReader window(inner.get(), c.start, c.max);
        window.Open();
        EXPECT_EQ(window.GetRowCount(), c.expectedCount);
        if (c.expectedCount > 0) {
            // Index 1 is the window's first row: with start 11 the inner reader then stands on row
            // 11, while the window calls it row 1.
            window.GotoIndex(1);
            EXPECT_EQ(inner->GetRowNo(), c.start);
            EXPECT_EQ(window.GetRowNo(), 1);
            EXPECT_EQ(window.GetFieldValue(0), std::to_string(c.start));
        }
    }
}

TEST_F(DataReaderTest, ColumnSubsetMapsAndFillsMissingColumns)
{
    auto inner = NumberedRows(3);
    // Each entry is a column index of the inner reader, written as text: "2" is b and "0" is id.
    // "-1" means no such column, which reads as an empty name and an empty value.
    std::vector<std::string> map{"2", "-1", "0"};
    TPartColumnDataReaderAdapter adapter;
    // The adapter holds the reader, so this pointer must not be used after the next Wrap.
    TPartColumnDataReader* reader = adapter.Wrap(inner.get(), map);
    reader->Open();
    ASSERT_EQ(reader->GetFieldCount(), 3);
    EXPECT_EQ(reader->GetFieldName(0), "b");
    EXPECT_EQ(reader->GetFieldName(1), "");
    EXPECT_EQ(reader->GetFieldName(2), "id");
    // Open already stands on the first row; no Next is needed before reading.
    EXPECT_EQ(reader->GetFieldValue(0), "w1");
    EXPECT_EQ(reader->GetFieldValue(1), "");
    EXPECT_EQ(reader->FilteredValue(2), "1");
    reader->Next();
    EXPECT_EQ(reader->GetFieldValue(0), "w2");
    EXPECT_EQ(reader->GetRowNo(), 2);
    // One past the last mapped column is an error, unlike the "-1" entry, which reads as empty.
    EXPECT_THROW(reader->GetFieldValue(3), std::runtime_error);
    // A second Wrap replaces the held reader.
    std::vector<std::string> map2{"1"};
    EXPECT_EQ(adapter.Wrap(inner.get(), map2)->GetFieldCount(), 1);
}

TEST_F(DataReaderTest, ColumnMapEntryThatIsNoIndexIsRefused)
{
    auto inner = NumberedRows(1);
    // "-1" is a valid entry for a missing column, but "-2" is not.
    for (const char* bad : {"x", "", "1.5", "-2", "3 "}) {
        SCOPED_TRACE(bad);
        std::vector<std::string> map{"0", bad};
        try {
            // The map is checked in the constructor, so a bad entry shows before Open. The entry
            // "0" before it is valid, so the error must come from the second one.
            TPartColumnDataReader reader(inner.get(), map);
            FAIL() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("is not a column index"), std::string::npos) << e.what();
        }
    }
}

TEST_F(DataReaderTest, FilterDescriptionNamesWrapperFirst)
{
    auto inner = NumberedRows(1);
    TPartRowDataReader window(inner.get(), 1, 1);
    std::string desc = window.GetDescription();
    size_t outer = desc.find("TPartRowDataReader"), innerPos = desc.find("TTestCsvReader");
    ASSERT_NE(outer, std::string::npos) << desc;
    ASSERT_NE(innerPos, std::string::npos) << desc;
    EXPECT_LT(outer, innerPos);
    // rfind with position 0 can match only at the start, so this tests that the description begins
    // with the wrapper's line and then the inner reader's, indented by one blank.
    EXPECT_EQ(desc.rfind("FilterDataReader class TPartRowDataReader\r\n DataReader class TTestCsvReader", 0), 0u);
    EXPECT_NE(desc.find("From File: /in/rows.xlsx"), std::string::npos);
}

TEST_F(DataReaderTest, BadFileNames)
{
    // The lower-case extensions .xlsx, .xls and .txt give a .csv file; ".XLSX" or no extension
    // gives .txt. Only the last extension of the file name is cut, so "a.b.xls" becomes
    // "a.b_bad.csv" and the dot in "/data.d" is left alone.
    struct Case {
        const char* source;
        const char* bad;
    } cases[] = {
        {"/data/orders.xlsx", "/data/orders_bad.csv"},
        {"/data/orders.xls", "/data/orders_bad.csv"},
        {"/data/orders.txt", "/data/orders_bad.csv"},
        {"/data/orders.XLSX", "/data/orders_bad.txt"},
        {"/data/orders", "/data/orders_bad.txt"},
        {"/data.d/orders", "/data.d/orders_bad.txt"},
        {"/data/a.b.xls", "/data/a.b_bad.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        TTestCsvReader reader({"a"}, {}, c.source);
        EXPECT_EQ(reader.GetBadFileName(), c.bad);
    }
}

TEST_F(DataReaderTest, FileNameColumn)
{
    for (bool withoutExt : {false, true}) {
        SCOPED_TRACE(withoutExt);
        TTestCsvReader reader({"c1", "c2", "c3", "c4"}, {{"1", "2", "3", "4"}}, "/in/a.b.xls");
        // Both flags are set before Open. The extra column follows the file's own four, so it has
        // index 4 and does not shift the others.
        reader.FileNameColumn = true;
        reader.FileNameWithoutExt = withoutExt;
        reader.Open();
        ASSERT_EQ(reader.GetFieldCount(), 5);
        EXPECT_EQ(reader.GetFieldName(4), "FileName");
        // Just the last extension is dropped: "a.b.xls" gives "a.b".
        EXPECT_EQ(reader.GetFieldValue(4), withoutExt ? "a.b" : "a.b.xls");
        EXPECT_EQ(reader.GetFieldValue(3), "4");
    }
}

TEST_F(DataReaderTest, SetFileNameChecksTheFile)
{
    TTestTempDir dir;
    RunLoopWriteFile(dir.Path("empty.csv"), "");
    RunLoopWriteFile(dir.Path("two.csv"), "a\nb\n");
    // The constructor takes a source name without looking for the file; SetFileName is what checks
    // it.
    TTestCsvReader reader({"a"}, {}, "x");
    try {
        reader.SetFileName(dir.Path("missing.csv"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Can not find file: " + dir.Path("missing.csv"));
    }
    try {
        reader.SetFileName(dir.Path("empty.csv"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The file is empty: " + dir.Path("empty.csv"));
    }
    EXPECT_NO_THROW(reader.SetFileName(dir.Path("two.csv")));
}

TEST_F(DataReaderTest, LineCountCacheFollowsTheFile)
{
    TTestTempDir dir;
    std::string path = dir.Path("lines.txt");
    // The cache is static and could hold counts from earlier tests.
    TFileLineCountCache::Clear();
    // A last line without a line end counts, a final line end opens no further line, and "\r\n" is
    // one break: "a\r\nb\r\nc" has 3 lines.
    struct Case {
        const char* text;
        int64_t lines;
    } cases[] = {{"ab", 1}, {"a\nb\n", 2}, {"a\r\nb\r\nc", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case rewrites the same path, so a stale entry would show: the second case would
        // still give 1 instead of 2.
        RunLoopWriteFile(path, c.text);
        // A new write time makes the cache count again.
        std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(1));
        EXPECT_EQ(TFileLineCountCache::GetLineCount(path), c.lines);
    }
}

} // namespace
