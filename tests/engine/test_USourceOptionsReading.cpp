#include "engine/UFileSourceOptions.h"

#include "core/ULog.h"
#include "db/UTableStruct.h"
#include "core/UMyIniFile.h"
#include "engine/UDataReader.h"
#include "support/TestCsvReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TCountingReader : public TTestCsvReader {
public:
    using TTestCsvReader::TTestCsvReader;
    void Next() override {
        ++NextCount;
        TTestCsvReader::Next();
    }
    int NextCount = 0;
};

// A file part whose reader serves columns and rows given by the test.
class TTableSourceOptions : public TFileSourceOptions {
public:
    void CreateDataReader() override {
        auto r = std::make_unique<TCountingReader>(Names, Rows, "/tmp/source.csv");
        Counting = r.get();
        Reader = std::move(r);
    }
    std::vector<std::string> Names;
    std::vector<std::vector<std::string>> Rows;
    TCountingReader* Counting = nullptr;
};

std::vector<std::vector<std::string>> MakeRows(int n, int columns) {
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < n; ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c) row.push_back("r" + std::to_string(r + 1) + "c" + std::to_string(c));
        rows.push_back(row);
    }
    return rows;
}

class SourceOptionsReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/sl2-source-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        TLog::GetGlobalLogger()->AddAppender(&Log);
    }
    void TearDown() override {
        TLog::GetGlobalLogger()->RemoveAppender(&Log);
        fs::remove_all(Dir);
    }
    int Warnings(const std::string& text) const {
        int n = 0;
        for (const auto& line : Log.Lines)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // Field names and first-row values that the engine would read.
    static std::vector<std::string> Read(TDataReader* reader, bool names) {
        std::vector<std::string> out;
        reader->Open();
        for (int c = 0; c < reader->GetFieldCount(); ++c)
            out.push_back(names ? reader->GetFieldName(c) : std::string(reader->GetFieldValue(c)));
        reader->Close();
        return out;
    }

    fs::path Dir;
    TMemoryLogAppender Log;
};

TEST_F(SourceOptionsReadingTest, SampleRowsAreTheFirstTen) {
    struct Case {
        int rows;
        size_t samples;
        int nexts;
    };
    for (const Case& c : {Case{3, 3, 2}, Case{50, 10, 9}, Case{0, 0, 0}}) {
        SCOPED_TRACE(c.rows);
        TTableSourceOptions part;
        part.Names = {"Id", "Name"};
        part.Rows = MakeRows(c.rows, 2);
        part.AfterLoad();
        EXPECT_EQ(part.OriginNames, part.Names);
        ASSERT_EQ(part.SampleRows.size(), c.samples);
        if (c.samples) {
            EXPECT_EQ(part.SampleRows.back()[1], "r" + std::to_string(c.samples) + "c1");
        }
        EXPECT_EQ(part.Counting->NextCount, c.nexts);
        EXPECT_FALSE(part.Counting->IsOpen());
    }
}

TEST_F(SourceOptionsReadingTest, SelectionFollowsNamesThroughSavingAndReordering) {
    const std::string session = (Dir / "s.xlf").string();
    {
        TTableSourceOptions part;
        part.Names = {"Id", "Amount ", "Note\r\nText"};
        part.Rows = MakeRows(2, 3);
        part.AfterLoad();
        part.MapColumns = true;
        part.AddSelected(2, "Note\r\nText"); // a header holding a line break
        part.AddSelected(1, "Amount ");      // and one with a trailing blank, last on the line
        part.SaveToFile(session, "Convert");  // a line break would not fit the file
    }
    TMyIniFile ini(session);
    EXPECT_EQ(ini.ReadString("Convert", "SelectedColumnNames", ""), "Note  Text|Amount");

    // The next version of the workbook has the columns in another order.
    TTableSourceOptions part;
    part.Names = {"Note\r\nText", "Id", "Amount "};
    part.Rows = {{"note", "7", "12.50"}};
    part.LoadFromFile(session, "Convert");
    part.PrepareConvert();
    TDataReader* reader = part.GetDataReader();
    EXPECT_EQ(part.SelectedIndexes, (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(Read(reader, true), (std::vector<std::string>{"Note\r\nText", "Amount "}));
    EXPECT_EQ(Read(reader, false), (std::vector<std::string>{"note", "12.50"}));
    EXPECT_EQ(Warnings("only loosely"), 2);
}

TEST_F(SourceOptionsReadingTest, NameCountMismatchAndMissingNames) {
    struct Case {
        const char* name;
        const char* columns;
        const char* names;
        std::vector<std::string> values;
        const char* warning;
    };
    const Case cases[] = {
        {"counts differ: numbers win", "3|1", "Amount", {"12.50", "7"}, "the column numbers are used"},
        {"missing name", "1|3", "Id|Gone", {"7", ""}, "\"Gone\" is not in the source"},
        {"exact names", "1|2", "ID|amount", {"7", "x"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Log.Clear();
        const std::string session = (Dir / "m.xlf").string();
        TMyIniFile ini(session);
        ini.WriteString("Convert", "Columns", c.columns);
        ini.WriteString("Convert", "SelectedColumnNames", c.names);
        TTableSourceOptions part;
        part.Names = {"Id", "Amount", "Price"};
        part.Rows = {{"7", "x", "12.50"}};
        part.LoadFromFile(session, "Convert");
        part.PrepareConvert();
        EXPECT_EQ(Read(part.GetDataReader(), false), c.values);
        if (c.warning) EXPECT_EQ(Warnings(c.warning), 1);
        else EXPECT_EQ(Log.Lines.size(), 0u);
    }
}

TEST_F(SourceOptionsReadingTest, AllColumnsSelectedHandsOutTheReaderItself) {
    TTableSourceOptions part;
    part.Names = {"Id", "Name"};
    part.Rows = MakeRows(1, 2);
    part.PrepareConvert(); // no selection: every column
    EXPECT_EQ(part.SelectedIndexes, (std::vector<std::string>{"0", "1"}));
    EXPECT_EQ(part.GetDataReader(), part.Reader.get());
}

// The database layer's table structure, reached through the start-up hooks.
TEST_F(SourceOptionsReadingTest, TableStructureThroughHooks) {
    TSourceOptions::SetTableStructHooks({
        [] { return std::make_shared<TTableStruct>(); },
        [](TTableStruct& t) { t.Clear(); },
        [](TTableStruct& t, const std::vector<std::string>& names) { t.SetFieldNames(names); },
        [](TTableStruct& t, const std::vector<std::vector<std::string>>& rows) { t.ReadSourceSampleForFieldTypes(rows); },
        [](const TTableStruct& t) { return t.GetFieldTypeNames(); },
    });
    TTableSourceOptions part;
    part.Names = {"Id", "Name"};
    part.Rows = {{"1", "a"}, {"2", "b"}};
    part.AfterLoad();
    part.AddSelected(1, "Name");
    part.FillTableStruct();
    ASSERT_NE(part.TableStruct, nullptr);
    EXPECT_EQ(part.TableStruct->FieldNames, (std::vector<std::string>{"Name"}));
    part.InitTableStruct(); // a table made from the source takes every column
    EXPECT_EQ(part.TableStruct->FieldNames, (std::vector<std::string>{"Id", "Name"}));
    const auto types = part.GetSourceFieldTypes();
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0], "Id=ftInteger");
    TSourceOptions::SetTableStructHooks({});
}

} // namespace
