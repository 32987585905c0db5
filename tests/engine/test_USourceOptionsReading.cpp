/*
 * Follows a file part from sampling its source, through storing the selection in a session file,
 * to the reader it hands to the engine. The part's reader is replaced by one that serves rows from
 * memory, so a test sets Names and Rows before the call that first needs a reader. Tests that
 * restore a selection then run LoadFromFile, PrepareConvert and GetDataReader in that order. The
 * fixture gives each test its own folder and a log appender through which warnings are counted.
 */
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

// Counts the steps and leaves the moving to the base, which shows how far a source was read.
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
        // Taken before the move, which empties r. Counting does not own the reader and is good
        // only as long as Reader holds this one.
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
        // Each cell tells its place, with rows counted from 1 and columns from 0: the second row
        // of two columns is "r2c0", "r2c1".
        for (int c = 0; c < columns; ++c) row.push_back("r" + std::to_string(r + 1) + "c" + std::to_string(c));
        rows.push_back(row);
    }
    return rows;
}

class SourceOptionsReadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/sl2-source-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
        TLog::GetGlobalLogger()->AddAppender(&Log);
    }
    void TearDown() override {
        TLog::GetGlobalLogger()->RemoveAppender(&Log);
        fs::remove_all(Dir);
    }
    // Counts lines, not occurrences: a line that holds the text twice still adds one.
    int Warnings(const std::string& text) const {
        int n = 0;
        for (const auto& line : Log.Lines)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // Field names and first-row values that the engine would read.
    static std::vector<std::string> Read(TDataReader* reader, bool names) {
        std::vector<std::string> out;
        // Next is not called, so the reader has to stand on its first row once opened. Closing it
        // at the end lets a test call this twice on one reader, for the names and then for the
        // values.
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
        // One less than the samples, as opening already gives the first row: 3 rows take 2 steps,
        // and 50 rows stop at the tenth after 9. An empty source takes none.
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
    // The carriage return and the line feed each become a blank, hence two between the words, and
    // the blank after "Amount" is lost. Neither stored name equals its header any more.
    EXPECT_EQ(ini.ReadString("Convert", "SelectedColumnNames", ""), "Note  Text|Amount");

    // The next version of the workbook has the columns in another order.
    TTableSourceOptions part;
    part.Names = {"Note\r\nText", "Id", "Amount "};
    part.Rows = {{"note", "7", "12.50"}};
    part.LoadFromFile(session, "Convert");
    part.PrepareConvert();
    TDataReader* reader = part.GetDataReader();
    // The positions chosen before saving, 2 and 1, would now pick Amount and Id. Going by name
    // gives 0 for the note and 2 for the amount, still in the order of choice.
    EXPECT_EQ(part.SelectedIndexes, (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(Read(reader, true), (std::vector<std::string>{"Note\r\nText", "Amount "}));
    EXPECT_EQ(Read(reader, false), (std::vector<std::string>{"note", "12.50"}));
    // One warning for each column whose stored name matched only after blanks and line breaks were
    // evened out.
    EXPECT_EQ(Warnings("only loosely"), 2);
}

TEST_F(SourceOptionsReadingTest, NameCountMismatchAndMissingNames) {
    struct Case {
        const char* name;
        // Counted from 1 in the session file, unlike SelectedIndexes: "3|1" means Price and then
        // Id, which gives "12.50" and "7". In the second case column 3 exists, but "Gone" still
        // yields an empty value, so the number does not stand in for a missing name.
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
        // The appender lives as long as the test, so lines of the case before would spoil the
        // counts. The session file is reused too, but both keys are written anew each time.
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
        // A difference in case alone counts as exact, so the last case must leave the log empty.
        if (c.warning) EXPECT_EQ(Warnings(c.warning), 1);
        else EXPECT_EQ(Log.Lines.size(), 0u);
    }
}

// A header that names columns alike: the stored position says which column
// was chosen while it carries the name; a name found once is still followed
// to where its column moved; and when nothing tells the columns apart the
// part refuses to guess.
TEST_F(SourceOptionsReadingTest, RepeatedNamesKeepTheChosenColumn) {
    struct Case {
        const char* name;
        std::vector<std::string> header;
        const char* columns;
        const char* names;
        std::vector<std::string> values; // empty: refused
        const char* refusal;
    };
    const std::vector<std::string> twice = {"ID", "AMOUNT", "AMOUNT"};
    // With "1|3" the stored column 3 is called AMOUNT, so "a3" is read. In the moved case ID is
    // stored as 1 but occurs once, at column 2, and is followed there. In the case about spelling,
    // stored column 1 is ID, yet "AMOUNT" at 3 wins over "Amount" at 2.
    const Case cases[] = {
        {"third column chosen", twice, "1|3", "ID|AMOUNT", {"1", "a3"}, nullptr},
        {"second column chosen", twice, "1|2", "ID|AMOUNT", {"1", "a2"}, nullptr},
        {"all columns, the repeated two swapped", twice, "1|3|2", "ID|AMOUNT|AMOUNT", {"1", "a3", "a2"}, nullptr},
        {"unique name moved, repeated one at its place", {"AMOUNT", "ID", "AMOUNT"}, "1|3", "ID|AMOUNT", {"1", "a3"},
         nullptr},
        {"columns differing in case: the exact spelling", {"ID", "Amount", "AMOUNT"}, "1|1", "ID|AMOUNT", {"1", "a3"},
         nullptr},
        {"loose matches repeated, stored one among them", {"ID", "amount ", " Amount"}, "1|3", "ID|AMOUNT", {"1", "a3"},
         nullptr},
        {"stored column carries another name", twice, "2|1", "ID|AMOUNT", {},
         "Selected column \"AMOUNT\" occurs more than once in the source /tmp/source.csv (columns 2 and 3), and "
         "the session's column 1 is none of them; choose the column again in the field map"},
        {"three alike, stored column holds a third name", {"ID", "AMOUNT", "AMOUNT", "X", "amount"}, "1|4",
         "ID|AMOUNT", {}, "(columns 2, 3 and 5), and the session's column 4 is none of them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string session = (Dir / "d.xlf").string();
        TMyIniFile ini(session);
        ini.WriteString("Convert", "Columns", c.columns);
        ini.WriteString("Convert", "SelectedColumnNames", c.names);
        TTableSourceOptions part;
        part.Names = c.header;
        part.Rows = {{}};
        // Every cell but ID's carries its column number counted from 1, so "a3" proves that the
        // third column was read, which equal headers could not show.
        for (size_t i = 0; i < c.header.size(); ++i)
            part.Rows[0].push_back(c.header[i] == "ID" ? "1" : "a" + std::to_string(i + 1));
        part.LoadFromFile(session, "Convert");
        part.SetFileName("/tmp/source.csv"); // the session names none
        part.PrepareConvert();
        if (!c.refusal) {
            EXPECT_EQ(Read(part.GetDataReader(), false), c.values);
            // Ends the accepted cases here, so the search below never gets a null refusal text.
            continue;
        }
        try {
            // The refusal is expected from this call; PrepareConvert runs outside the try and has
            // to accept the selection.
            part.GetDataReader();
            ADD_FAILURE() << "the selection was not refused";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

TEST_F(SourceOptionsReadingTest, AllColumnsSelectedHandsOutTheReaderItself) {
    TTableSourceOptions part;
    part.Names = {"Id", "Name"};
    part.Rows = MakeRows(1, 2);
    part.PrepareConvert(); // no selection: every column
    EXPECT_EQ(part.SelectedIndexes, (std::vector<std::string>{"0", "1"}));
    // The same pointer means that no reader which picks columns was put in between.
    EXPECT_EQ(part.GetDataReader(), part.Reader.get());
}

// The database layer's table structure, reached through the start-up hooks.
TEST_F(SourceOptionsReadingTest, TableStructureThroughHooks) {
    // In order: make a structure, clear it, set its field names, read sample rows for the types,
    // list the types. The hooks belong to the class and not to one part, so they are emptied at
    // the end for the tests that follow.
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
    // Entries have the form name=type, and the samples "1" and "2" make Id an integer.
    EXPECT_EQ(types[0], "Id=ftInteger");
    TSourceOptions::SetTableStructHooks({});
}

} // namespace
