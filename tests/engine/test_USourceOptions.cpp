/*
 * Checks the column selection, path and equality rules of a file source part, mostly on column
 * names set by hand instead of read from a source. A selection is held as two lists side by side,
 * the names and their zero-based positions as text. A test that assigns the names directly calls
 * IndexesFromNames before using anything that works by position.
 */
#include "engine/UFileSourceOptions.h"

#include "support/SessionStandIns.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TTestExcelSourceOptions WithColumns(std::vector<std::string> names) {
    TTestExcelSourceOptions s;
    s.OriginNames = std::move(names);
    return s;
}

TEST(SourceOptions, SelectionHelpers) {
    auto s = WithColumns({"Id", "Name", "Date"});
    s.SelectedNames = {"date", "ID", "Missing"};
    s.IndexesFromNames();
    // Names match without regard to case: "date" is found at 2 and "ID" at 0. A name that is not
    // found gets "-1" instead of being dropped, so both lists keep the same length.
    EXPECT_EQ(s.SelectedIndexes, (std::vector<std::string>{"2", "0", "-1"}));
    EXPECT_EQ(s.GetSelectedOriginColumnNames(), (std::vector<std::string>{"Date", "Id", ""}));
    EXPECT_TRUE(s.IsColumnSelected(0));
    // Gives the place within the selection, not within the source: source column 2 was chosen
    // first, hence 0.
    EXPECT_EQ(s.IndexOfSelectedColumn(2), 0);
    EXPECT_FALSE(s.IsColumnSelected(1));
    EXPECT_FALSE(s.AllColumnsSelected()); // names differ from the origin list

    s.SelectAll();
    EXPECT_EQ(s.SelectedIndexes, (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_TRUE(s.AllColumnsSelected());
    s.MapColumns = true;
    s.ClearSelectionUnlessMapped();
    EXPECT_EQ(s.SelectedColumnCount(), 3);
    s.MapColumns = false;
    s.ClearSelectionUnlessMapped();
    EXPECT_EQ(s.SelectedColumnCount(), 0);
}

// The sample rows that date detection reads line up with the writer's columns.
TEST(SourceOptions, SelectedSampleRowsFollowTheSelection) {
    auto s = WithColumns({"Id", "Name", "Date"});
    s.SampleRows = {{"1", "Ann", "25/04/2023"}, {"2", "Bob"}};
    s.SelectAll();
    EXPECT_EQ(s.GetSelectedSampleRows(), s.SampleRows);
    // Two ways to get an empty cell: "Missing" has no column at all, and Bob's row stops before
    // Date. Rows stay as wide as the selection in both cases.
    s.SelectedNames = {"Date", "Id", "Missing"};
    s.IndexesFromNames();
    EXPECT_EQ(s.GetSelectedSampleRows(),
              (std::vector<std::vector<std::string>>{{"25/04/2023", "1", ""}, {"", "2", ""}}));
}

TEST(SourceOptions, FilePartKeepsASelectionBeyondTheColumns) {
    auto s = WithColumns({"A", "B"});
    s.SelectedIndexes = {"0", "5"};
    s.CheckSelectedColumns();
    EXPECT_EQ(s.SelectedColumnCount(), 2); // a file part keeps the user's choice
    // The qualified call runs the base version on the same object. Only "5" lies outside the two
    // columns, yet the valid "0" goes with it.
    s.TSourceOptions::CheckSelectedColumns();
    EXPECT_EQ(s.SelectedColumnCount(), 0); // the base drops the whole selection
}

TEST(SourceOptions, PathsNamesParamsAndEquality) {
    TTestExcelSourceOptions a, b;
    a.SetFileName("/data/in/orders.2024.xlsx");
    EXPECT_EQ(a.ItemName, "orders.2024");
    EXPECT_EQ(a.Caption, "orders.2024");
    EXPECT_EQ(a.GetItemName(), "orders.2024.xlsx");
    EXPECT_EQ(a.GetSourcePath(), "/data/in/orders.2024.xlsx");
    a.SetParam("URL", "https://example.net/o.xlsx");
    EXPECT_EQ(a.GetSourcePath(), "https://example.net/o.xlsx"); // the URL wins over the file
    std::string v = "untouched";
    a.GetParam("DataFile", v);
    // The parameter still gives the file name while a URL is set; only GetSourcePath prefers the
    // URL.
    EXPECT_EQ(v, "/data/in/orders.2024.xlsx");
    // An unknown parameter name leaves the argument as it was.
    a.GetParam("other", v);
    EXPECT_EQ(v, "/data/in/orders.2024.xlsx");

    // With a URL only the URLs are compared; without, the file names.
    b.SetFileName("/elsewhere.xlsx");
    b.Url = a.Url;
    EXPECT_TRUE(a.Equals(b));
    b.Url.clear();
    a.Url.clear();
    EXPECT_FALSE(a.Equals(b));
    b.SetFileName(a.GetFileName());
    EXPECT_TRUE(a.Equals(b));
    b.MapColumns = true;
    EXPECT_FALSE(a.Equals(b));
}

TEST(SourceOptions, EmptyColumnKeysLeaveTheSelection) {
    std::string dir = MakeSessionTestDir();
    std::string file = dir + "/s.xlf";
    WriteTestFile(file, "[Load]\r\nColumns=\r\nSelectedColumnNames=\r\nMapColumns=1\r\n");
    TTestExcelSourceOptions s;
    // Selected before loading, so there is something an empty key could wipe out. MapColumns=1 in
    // the same section proves that the section was read.
    s.AddSelected(4, "E");
    s.LoadFromFile(file, "Load");
    EXPECT_EQ(s.SelectedIndexes, std::vector<std::string>{"4"});
    EXPECT_EQ(s.SelectedNames, std::vector<std::string>{"E"});
    EXPECT_TRUE(s.MapColumns);
    std::filesystem::remove_all(dir);
}

} // namespace
