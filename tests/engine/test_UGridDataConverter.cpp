// The record loop: counting, the error limit, the row window, the three kinds
// of rejected rows, Stop, and ending the writer's work on every road out.
#include <gtest/gtest.h>

#include <utility>

#include "core/UDebugHelper.h"
#include "core/ULocale.h"
#include "core/ULog.h"
#include "engine/UGridDataConverter.h"
#include "support/TestCsvReader.h"
#include "support/TestRunLoop.h"

namespace {

// Ids run from 1, so a row's id is also its position in the sheet and the tests can name rows by
// id. Numbered(2) gives {"1", "v1"} and {"2", "v2"}; a count of 0 gives no rows.
std::vector<std::vector<std::string>> Numbered(int count)
{
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= count; ++i)
        rows.push_back({std::to_string(i), "v" + std::to_string(i)});
    return rows;
}

// Counts matches that do not overlap, since the search goes on behind the end of each match.
// `what` must not be empty: the position moves on by its length and would otherwise stand still.
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size()))
        ++n;
    return n;
}

// One item run straight through the converter.
class GridConverterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fixed format settings keep the results independent of the machine's locale.
        SetFormatSettings(TFormatSettings::EnUS());
        // The item only points at the option objects, so a test can change Rows, Misc or Dest
        // between two runs without setting the item again.
        Item.Dest = &Dest;
        Item.RowsSelect = &Rows;
        Item.Misc = &Misc;
        Misc.ErrorsToAllow = 0;
        Conv.SetItem(&Item);
        Conv.BeginRun();
    }

    TTestRowWriter* Writer() { return Dest.TestWriter(); }

    TTestTempDir Dir;
    TTestItem Item;
    TTestDestOptions Dest;
    TConvertRowsSelectOptions Rows;
    TConvertMiscOptions Misc;
    // Declared last and so destroyed first, while the item and the options it was given still
    // exist.
    TGridDataConverter Conv;
};

// The writer is made by the item at Prepare; scripts are set through this hook.
void ScriptWriter(TTestDestOptions& dest, std::function<void(TTestRowWriter&)> script)
{
    // The script is copied into the hook and runs only when a writer is made, during Execute.
    // Locals that it captures by reference must therefore live until Execute returns.
    dest.MakeWriter = [script] {
        auto w = std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "V"});
        script(*w);
        return w;
    };
}

// A writer that commits every Unit rows and loses its connection as
// scripted: at the Write of the row with ID LoseAtId (the row and its unit go
// with it), or at the first FlushRows that has rows to send (rows it holds
// back for a parameter array).
class TUnitWriter : public TTestRowWriter {
    SL2_CLASS(TUnitWriter)
    using TTestRowWriter::TTestRowWriter;

    int64_t GetUncommittedRows() override { return static_cast<int64_t>(Pending.size()); }
    void Write() override
    {
        // The check comes before the base Write, so the losing row never enters Pending. Gone
        // makes each later Write fail too, as on a connection that stays dead.
        if (Gone || (!LoseAtId.empty() && Current.at(0) == LoseAtId))
            Lose();
        TTestRowWriter::Write();
        // Only accepted rows enter Pending, so a unit may span more sheet rows than Unit: with row
        // 3 rejected, the first unit of 10 ends at row 11.
        if (Pending.size() == Unit)
            Commit();
    }
    // Rows still in Pending are left out, so during BeforeCommit this is the table's count without
    // the unit that is about to land.
    int64_t DestRowsHeld() const override { return HeldBefore + static_cast<int64_t>(Committed.size()); }
    void FlushRows() override
    {
        // With nothing pending there is nothing to send, so the loss goes unnoticed until a later
        // flush that has rows. Without a scripted loss the flush changes nothing; only Commit
        // moves rows.
        if (LoseAtFlush && !Pending.empty())
            Lose();
    }
    void AfterWork() override
    {
        // Counted before anything can throw, so an attempt that fails is counted as well.
        ++AfterWorkCount;
        if (Gone)
            throw std::runtime_error("no connection");
        // The last unit is often short: of 25 accepted rows, two units of 10 are committed in
        // Write and the remaining 5 here.
        if (!Pending.empty())
            Commit();
    }
    // Handing the loss out also clears it, so one loss is reported once and a second call returns
    // an empty TWriteLoss.
    TWriteLoss TakeWriteLoss() override { return std::exchange(Loss, TWriteLoss()); }

    size_t Unit = 10;
    int64_t HeldBefore = 0; // the table's rows before the run
    std::string LoseAtId;
    bool LoseAtFlush = false;
    bool Gone = false;
    TWriteLoss Loss;

private:
    void Commit()
    {
        // The hook runs before the rows move to Committed. A listener can then add unit.Rows to
        // DestRowsHeld to get the count after landing: 5 held before plus 10 in the unit gives 15.
        if (BeforeCommit) {
            TUnitCommit unit;
            unit.Rows = static_cast<int64_t>(Pending.size());
            BeforeCommit(unit);
        }
        Committed.insert(Committed.end(), Pending.begin(), Pending.end());
        Pending.clear();
    }
    [[noreturn]] void Lose()
    {
        // All state is set before the throw, because the caller can ask for the loss only after
        // catching the exception. Pending is dropped like an open transaction, while Committed
        // keeps the units that landed earlier.
        Gone = true;
        Pending.clear();
        Loss = TWriteLoss();
        Loss.Lost = true;
        Loss.ConnectionLost = true;
        throw std::runtime_error("connection lost");
    }
};

// The number after `key` in `text`, -1 when the key is missing.
int64_t NumberAfter(const std::string& text, const std::string& key)
{
    // The last occurrence counts, and std::stoll stops at the first character that is not part of
    // the number, so text may follow it. A key with no number behind it makes std::stoll throw.
    const size_t p = text.rfind(key);
    return p == std::string::npos ? -1 : std::stoll(text.substr(p + key.size()));
}

TEST_F(GridConverterTest, CountsAndErrorLimit)
{
    // The limit is exceeded by the error after the allowed ones: with 2 allowed, the third
    // rejected row ends the loop after 3 attempts, while exactly 2 rejections let all 6 rows
    // through. A limit of 0 means no limit.
    struct Case {
        const char* name;
        int rows;
        int errorsToAllow;
        std::function<bool(int)> rejects; // by id
        int64_t converted, errorRows, committed;
        size_t attempts; // rows that reached Write
        const char* limitText;
    } cases[] = {
        {"no limit, 3 of 10 rejected", 10, 0, [](int id) { return id % 3 == 0; }, 7, 3, 7, 10, ""},
        {"limit 2, all rejected", 10, 2, [](int) { return true; }, 0, 3, 0, 3, "Maxinum error count (2) exceeded. "},
        {"limit 2, exactly 2 rejected", 6, 2, [](int id) { return id <= 2; }, 4, 2, 4, 6, ""},
        {"clean run", 4, 50, [](int) { return false; }, 4, 0, 4, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestCsvReader reader({"id", "v"}, Numbered(c.rows), Dir.Path("src.xlsx"));
        Item.Sources = {&reader};
        Misc.ErrorsToAllow = c.errorsToAllow;
        size_t attempts = 0;
        ScriptWriter(Dest, [&](TTestRowWriter& w) {
            w.RejectRow = [&, rejects = c.rejects](const TTestRowWriter::TRow& row) {
                // Counted before the verdict, so rejected rows are included. An empty text accepts
                // the row; any other text is the reason for the rejection.
                ++attempts;
                return rejects(std::stoi(row[0])) ? std::string("no") : std::string();
            };
        });
        // Reaching the error limit is not a failure of the item, so Execute still returns true.
        // One converter serves all cases, so each run has to start its status afresh: the third
        // case expects an empty LimitText after the second has filled it.
        ASSERT_TRUE(Conv.Execute());
        TConvertStatus& s = Conv.GetStatus();
        EXPECT_EQ(s.Converted, c.converted);
        EXPECT_EQ(s.ErrorRows, c.errorRows);
        EXPECT_EQ(s.LimitText, c.limitText);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(Writer()->Committed.size(), static_cast<size_t>(c.committed));
        EXPECT_EQ(Writer()->AfterWorkCount, 1);
        EXPECT_FALSE(reader.IsOpen()) << "clean-up closes the reader";
    }
}

TEST_F(GridConverterTest, RowWindow)
{
    // Skip 10 and load 20 select ids 11 to 30; with only 15 rows in the sheet, ids 11 to 15
    // remain. The type is matched without regard to case but as a whole word, so "Parts" is no
    // window and its skip and load are ignored.
    struct Case {
        const char* name;
        const char* type;
        int rows, skip, load;
        int firstId, count;
    } cases[] = {
        {"part 11-30 of 100", "part", 100, 10, 20, 11, 20},
        {"capital Part", "Part", 100, 10, 20, 11, 20},
        {"window cut by the end", "part", 15, 10, 20, 11, 5},
        {"load 0 converts nothing", "part", 100, 10, 0, 0, 0},
        {"load below 0 converts nothing", "PART", 100, 0, -5, 0, 0},
        {"any other type loads all", "Parts", 9, 5, 2, 1, 9},
        {"skip 0, load more than all", "part", 7, 0, 100, 1, 7},
        {"ALL loads all", "ALL", 9, 5, 2, 1, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestCsvReader reader({"id", "v"}, Numbered(c.rows), Dir.Path("src.xlsx"));
        Item.Sources = {&reader};
        Rows.LoadRowsType = c.type;
        Rows.SkipRows = c.skip;
        Rows.LoadRows = c.load;
        ScriptWriter(Dest, [](TTestRowWriter&) {});
        ASSERT_TRUE(Conv.Execute());
        const auto& got = Writer()->Committed;
        ASSERT_EQ(got.size(), static_cast<size_t>(c.count));
        // An empty result has no first or last row, which is why firstId is just 0 in those cases.
        // Otherwise the count and both ends together pin the window.
        if (c.count > 0) {
            EXPECT_EQ(got.front()[0], std::to_string(c.firstId));
            EXPECT_EQ(got.back()[0], std::to_string(c.firstId + c.count - 1));
        }
        EXPECT_EQ(Conv.GetStatus().Converted, c.count);
    }
}

TEST_F(GridConverterTest, SkipBeyondTheSourceFailsTheItem)
{
    TTestCsvReader reader({"id", "v"}, Numbered(5), Dir.Path("src.xlsx"));
    reader.Open(); // the source part has read it before the run
    Item.Sources = {&reader};
    Rows.LoadRowsType = "part";
    Rows.SkipRows = 10;
    Rows.LoadRows = 20;
    try {
        Conv.Execute();
        // Reached only when Execute returns instead of throwing.
        FAIL() << "ran";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: Skip rows (10) >= Total rows (5)");
    }
}

TEST_F(GridConverterTest, RejectedRowKindsAndTheirTexts)
{
    TTestCsvReader reader({"id", "v"}, {{"1", "a"}, {"2", " spaced \xC3\xA9 "}, {"3", "bad"}, {"4", "ok"}},
                          Dir.Path("src.xlsx"));
    // The row is counted from 1 and the column from 0, so this is the "v" cell of the first row.
    reader.FailReadCells = {{1, 1}};
    Item.Sources = {&reader};
    std::vector<std::string> errors;
    Conv.GetStatus().OnError = [&](TConvertStatus& s) { errors.push_back(s.ErrorText); };
    ScriptWriter(Dest, [](TTestRowWriter& w) {
        // The two hooks act at different stages: RejectValue refuses a single value while the row
        // is being filled, RejectRow refuses the complete row at Write. Each stage has its own
        // error text.
        w.RejectValue = [](int, std::string_view v) { return v == "bad" ? std::string("bad value") : std::string(); };
        w.RejectRow = [](const TTestRowWriter::TRow& row) { return row[0] == "2" ? std::string("dup key") : std::string(); };
    });
    ASSERT_TRUE(Conv.Execute());
    ASSERT_GE(errors.size(), 3u);
    EXPECT_EQ(errors[0], "Read Data Error, at:  Row 1\r\nCell can not be read");
    // The value is shown trimmed and its length is counted in characters: "spaced \xC3\xA9" has 8,
    // although the accented letter takes two bytes.
    EXPECT_EQ(errors[1], "Write Data Error, at:  Row 2\r\nCol: 0  Value: 2  Length: 1\r\n"
                         "Col: 1  Value: spaced \xC3\xA9  Length: 8\r\n\r\ndup key");
    EXPECT_EQ(errors[2], "Set Value Error, at  Row 3, Col: 1 [v], Value: bad\r\nbad value");
    // The name comes from the source, src.xlsx giving src_bad.csv. Unlike the error text, the file
    // keeps the value's outer spaces, so a rejected row can be corrected and loaded without loss.
    std::string badFile = Dir.Path("src_bad.csv");
    ASSERT_EQ(errors.size(), 4u);
    // The notice comes after the loop, when the index stands one past the last of the 4 rows.
    EXPECT_EQ(errors[3], "On record index 5, Please see the Bad File: " + badFile + ".");
    // Rows 2 and 3 reach the bad-rows file; the unreadable row 1 does not.
    EXPECT_EQ(RunLoopReadFile(badFile), "\xEF\xBB\xBF\"id\",\"v\"\r\n\"2\",\" spaced \xC3\xA9 \"\r\n\"3\",\"bad\"\r\n");
    EXPECT_EQ(Conv.GetStatus().ErrorRows, 3);
    EXPECT_EQ(Conv.GetStatus().Converted, 1);
}

TEST_F(GridConverterTest, ErrorLoggingIsBounded)
{
    TMemoryLogAppender errorsLog;
    errorsLog.SetErrorLevel();
    TLog::GetGlobalLogger()->AddAppender(&errorsLog);
    // Emptied first, so that the counts below cover this run alone.
    TDebugHelper::ClearLog();
    TTestCsvReader reader({"id", "v"}, Numbered(30), Dir.Path("src.xlsx"));
    Item.Sources = {&reader};
    ScriptWriter(Dest, [](TTestRowWriter& w) {
        // The text is never empty, so each of the 30 rows is rejected.
        w.RejectRow = [](const TTestRowWriter::TRow& row) { return "reject " + row[0]; };
    });
    ASSERT_TRUE(Conv.Execute());
    TLog::GetGlobalLogger()->RemoveAppender(&errorsLog);
    // Five rejected rows reach the error level, plus the bad-rows notice.
    std::string errorsText;
    for (const std::string& l : errorsLog.Lines)
        errorsText += l + "\n";
    EXPECT_EQ(Count(errorsText, "reject "), 5u) << errorsText;
    std::string debug = TDebugHelper::GetLog();
    // Of the 30 failures the first 20 are written out in the debug log, then a single line says
    // that the count went past 20. The error count in the status is not bounded and still reaches
    // 30.
    EXPECT_EQ(Count(debug, "DataWriter.Write Error Count>20"), 1u);
    EXPECT_EQ(Count(debug, "TGridDataConverter.ConvertOneRecord DataWriter.Write  Row"), 20u);
    EXPECT_EQ(Conv.GetStatus().ErrorRows, 30);
}

TEST_F(GridConverterTest, TotalSettlesUnlessStopped)
{
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        TTestCsvReader reader({"id", "v"}, Numbered(6), Dir.Path("src.xlsx"));
        reader.ReportedRowCount = 10; // announces more rows than it has
        Item.Sources = {&reader};
        ScriptWriter(Dest, [](TTestRowWriter&) {});
        // Progress is reported after each row, so Stop at the third converted row keeps the fourth
        // from being written.
        Conv.GetStatus().OnProgress = [&](TConvertStatus& s) {
            if (stop && s.Converted == 3)
                Conv.Stop();
        };
        ASSERT_TRUE(Conv.Execute());
        EXPECT_EQ(Conv.GetStatus().Converted, stop ? 3 : 6);
        // A run to the end knows the real number of rows and replaces the announced 10 with 6. A
        // stopped run cannot know it and keeps the 10.
        EXPECT_EQ(Conv.GetStatus().Total, stop ? 10 : 6);
        // Stop still ends the writer's work: the rows written are committed.
        EXPECT_EQ(Writer()->Committed.size(), stop ? 3u : 6u);
        // The handler refers to this iteration's `stop`, while the converter lives on into the
        // next one.
        Conv.GetStatus().OnProgress = nullptr;
    }
}

TEST_F(GridConverterTest, FailureMidwayCommitsRowsAlreadyWritten)
{
    TTestCsvReader reader({"id", "v"}, Numbered(10), Dir.Path("src.xlsx"));
    // Row 4 itself is still delivered and converted; the step beyond it fails, hence the step name
    // "Next" and 4 converted rows.
    reader.FailNextAtRow = 4;
    Item.Sources = {&reader};
    ScriptWriter(Dest, [](TTestRowWriter&) {});
    EXPECT_THROW(Conv.Execute(), std::runtime_error);
    EXPECT_EQ(Conv.GetStep(), "Next");
    EXPECT_EQ(Conv.GetStatus().Converted, 4);
    EXPECT_EQ(Writer()->Committed.size(), 4u);
    EXPECT_EQ(Writer()->AfterWorkCount, 1);
    // The closing AfterWork succeeded, so the 4 rows are in the table even though the item failed.
    EXPECT_FALSE(Conv.RowsLost());
    EXPECT_FALSE(reader.IsOpen());
}

TEST_F(GridConverterTest, FailingFinalCommitFailsTheItem)
{
    TTestCsvReader reader({"id", "v"}, Numbered(3), Dir.Path("src.xlsx"));
    Item.Sources = {&reader};
    bool ended = false;
    Conv.GetStatus().OnEnd = [&](TConvertStatus&) { ended = true; };
    ScriptWriter(Dest, [](TTestRowWriter& w) { w.FailAfterWork = "commit failed"; });
    try {
        Conv.Execute();
        FAIL() << "passed";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "commit failed");
    }
    // Here the rows were written but their commit failed, so they count as lost, and OnEnd, which
    // marks a completed run, is not raised.
    EXPECT_TRUE(Conv.RowsLost());
    EXPECT_FALSE(ended);
    EXPECT_EQ(Writer()->AfterWorkCount, 1) << "a failed commit is not retried";
    EXPECT_EQ(Conv.GetStatus().ErrorText, "On record index 4, commit failed");
}

TEST_F(GridConverterTest, LostConnectionResumesWhereTheProgressLineSays)
{
    // Units of 10 rows. Every progress line (one after each row here, and the
    // one the loss writes) names as SkipRows the rows before the first row not
    // committed; the last one and the item's failure name the same row.
    struct Case {
        const char* name;
        int rows;
        int skip, load;         // a row window ("part") when load > 0
        const char* loseAtId;   // the Write of this row finds the connection gone
        bool loseAtFlush;       // the first flush of held rows finds it gone
        int64_t failReadRow;    // a row whose cell cannot be read (0: none)
        const char* rejectId;   // a row the writer rejects on its own
        // With row 3 rejected, the units end at rows 11 and 21. The loss at row 25 then leaves 20
        // rows committed, and 21 rows need not be read again. In the window from row 101, two
        // units end at row 120, so the run resumes with SkipRows=120.
        int64_t committed, resumeSkip;
    } cases[] = {
        {"lost at the Write of the unit's fifth row", 25, 0, 0, "25", false, 0, "", 20, 20},
        {"lost at the Write of the unit's first row", 25, 0, 0, "21", false, 0, "", 20, 20},
        {"lost in the first unit", 25, 0, 0, "4", false, 0, "", 0, 0},
        {"held rows lost before a row that cannot be read", 25, 0, 0, "", true, 24, "", 20, 20},
        {"held rows lost at the loop's end", 25, 0, 0, "", true, 0, "", 20, 20},
        {"row window from row 101", 200, 100, 50, "125", false, 0, "", 20, 120},
        {"a rejected row before is in the bad-rows file", 25, 0, 0, "25", false, 0, "3", 20, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestCsvReader reader({"id", "v"}, Numbered(c.rows), Dir.Path("src.xlsx"));
        if (c.failReadRow > 0)
            reader.FailReadCells = {{c.failReadRow, 1}};
        Item.Sources = {&reader};
        Rows.LoadRowsType = c.load > 0 ? "part" : "All";
        Rows.SkipRows = c.skip;
        Rows.LoadRows = c.load;
        TUnitWriter* writer = nullptr;
        Dest.MakeWriter = [&] {
            auto w = std::make_unique<TUnitWriter>(std::vector<std::string>{"ID", "V"});
            w->LoseAtId = c.loseAtId;
            w->LoseAtFlush = c.loseAtFlush;
            // An empty id matches no row, because each row of the sheet has one.
            const std::string reject = c.rejectId;
            w->RejectRow = [reject](const TTestRowWriter::TRow& row) {
                return row[0] == reject ? std::string("dup key") : std::string();
            };
            writer = w.get();
            return w;
        };
        struct TProgress {
            std::string Text;
            int64_t Committed, ErrorRows;
        };
        std::vector<TProgress> progress, commits;
        TConvertStatus& s = Conv.GetStatus();
        // NoteProgress writes its line through OnNote, so each converted row adds an entry to
        // `progress`.
        s.OnProgress = [&](TConvertStatus&) { Conv.NoteProgress(); };
        s.OnNote = [&](TConvertStatus& st) {
            // rfind with position 0 can match only at the start of the text, so this tests the
            // prefix.
            if (st.NoteText.rfind("Progress: ", 0) == 0)
                progress.push_back({st.NoteText, st.Committed, st.ErrorRows});
            if (st.NoteText.rfind("Committed: ", 0) == 0)
                commits.push_back({st.NoteText, st.Committed, st.ErrorRows});
        };
        std::string failure;
        try {
            Conv.Execute();
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        // The handlers refer to vectors of this iteration and are removed before those go out of
        // scope.
        s.OnProgress = nullptr;
        s.OnNote = nullptr;
        ASSERT_NE(failure, "") << "the item fails";
        ASSERT_NE(writer, nullptr);
        EXPECT_EQ(s.Committed, c.committed);
        EXPECT_EQ(static_cast<int64_t>(writer->Committed.size()), c.committed);
        EXPECT_NE(failure.find("The connection to the database was lost. " + std::to_string(c.committed) +
                               " rows of this item are committed; the first row not imported:"),
                  std::string::npos)
            << failure;
        EXPECT_EQ(NumberAfter(failure, "(SkipRows="), c.resumeSkip) << failure;
        ASSERT_FALSE(progress.empty());
        for (const TProgress& p : progress) {
            // Rows before the first one not committed are in the table or in
            // the bad-rows file, never merely read or sent.
            const int64_t skip = NumberAfter(p.Text, ", SkipRows=");
            // Not an equality: a row rejected inside an open unit already counts as an error,
            // while SkipRows stays before that unit. With row 3 rejected and row 5 just written,
            // SkipRows is 0 and the sum is 1.
            EXPECT_LE(skip - c.skip, p.Committed + p.ErrorRows) << p.Text;
            EXPECT_EQ(NumberAfter(p.Text, " rows read, "), p.Committed) << p.Text;
            EXPECT_LE(NumberAfter(p.Text, "Progress: "), c.load > 0 ? c.load : c.rows) << p.Text;
        }
        EXPECT_EQ(NumberAfter(progress.back().Text, ", SkipRows="), c.resumeSkip) << progress.back().Text;
        // A line right after each unit's commit, which a killed run resumes from.
        ASSERT_EQ(static_cast<int64_t>(commits.size()), c.committed / 10);
        for (size_t i = 0; i < commits.size(); ++i) {
            const TProgress& p = commits[i];
            EXPECT_EQ(p.Committed, 10 * static_cast<int64_t>(i + 1)) << p.Text;
            EXPECT_EQ(NumberAfter(p.Text, "Committed: "), p.Committed) << p.Text;
            // Right after a commit no row is pending, so here the sum is exact: with row 3
            // rejected, the first unit gives SkipRows=11 from 10 committed rows and 1 error.
            EXPECT_EQ(NumberAfter(p.Text, ", SkipRows=") - c.skip, p.Committed + p.ErrorRows) << p.Text;
        }
    }
}

TEST_F(GridConverterTest, CommittingLineNamesTheCountThatTellsWhetherItsUnitLanded)
{
    // Units of 10 rows over a table that held 5; row 7 of the sheet is
    // refused by the tool. Before each commit a line names the unit's rows as
    // SkipRows counts them (from the sheet's first row, a window's too), the
    // table's count once it lands and the values that resume after it: a
    // window's end where the window ends, and a unit that leaves nothing but
    // its refused rows, values that read none.
    struct Case {
        const char* name;
        int rows;
        int skip, load; // a row window ("part") when load > 0
        // The first unit takes rows 1 to 11, because the refused row 7 does not fill it, and 5 +
        // 10 gives 15 rows. In the window of 15 from row 3, rows 3 to 13 use up 11, which leaves
        // LoadRows=4. The 7 good rows of the last case never fill a unit, so AfterWork commits
        // them: 5 + 7 = 12.
        std::vector<std::string> lines;
    } cases[] = {
        {"every row",
         25,
         0,
         0,
         {"Committing rows 1 to 11 (at most) (SkipRows=0 resumes before them); once they land, the table holds 15 "
          "rows, and SkipRows=11 resumes after them",
          "Committing rows 12 to 21 (at most) (SkipRows=11 resumes before them); once they land, the table holds 25 "
          "rows, and SkipRows=21 resumes after them",
          "Committing rows 22 to 25 (at most) (SkipRows=21 resumes before them); once they land, the table holds 29 "
          "rows, and no row is left to import after them"}},
        {"a window of 15 rows from row 3",
         40,
         2,
         15,
         {"Committing rows 3 to 13 (at most) (SkipRows=2, LoadRows=15 resumes before them); once they land, the "
          "table holds 15 rows, and SkipRows=13, LoadRows=4 resumes after them",
          "Committing rows 14 to 17 (at most) (SkipRows=13, LoadRows=4 resumes before them); once they land, the "
          "table holds 19 rows, and no row is left to import after them"}},
        {"a window whose last unit refused a row",
         40,
         0,
         8,
         {"Committing rows 1 to 8 (at most) (SkipRows=0, LoadRows=8 resumes before them); once they land, the table "
          "holds 12 rows, and no row is left to import after them: SkipRows=8, LoadRows=0 reads none and puts the "
          "rows refused in them in the bad-rows file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rows = Numbered(c.rows);
        // Index 6 is row 7 of the sheet. Only its id changes, and the RejectValue hook below
        // refuses it.
        rows[6][0] = "x";
        TTestCsvReader reader({"id", "v"}, rows, Dir.Path("src.xlsx"));
        Item.Sources = {&reader};
        Rows.LoadRowsType = c.load > 0 ? "part" : "All";
        Rows.SkipRows = c.skip;
        Rows.LoadRows = c.load;
        Dest.MakeWriter = [&] {
            auto w = std::make_unique<TUnitWriter>(std::vector<std::string>{"ID", "V"});
            w->HeldBefore = 5;
            w->RejectValue = [](int column, std::string_view value) {
                return column == 0 && value == "x" ? std::string("not a number") : std::string();
            };
            return w;
        };
        std::vector<std::string> lines;
        TConvertStatus& s = Conv.GetStatus();
        s.OnNote = [&](TConvertStatus& st) {
            if (st.NoteText.rfind("Committing rows ", 0) == 0)
                lines.push_back(st.NoteText);
        };
        Conv.Execute();
        s.OnNote = nullptr;
        // Comparing the whole list also checks the order of the lines and that no further one was
        // written.
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(GridConverterTest, StartFailureIsReportedThenRaised)
{
    TTestCsvReader reader({"id", "v"}, Numbered(3), Dir.Path("src.xlsx"));
    Item.Sources = {&reader};
    // The failure comes before any row is read, so the error names record index 1.
    ScriptWriter(Dest, [](TTestRowWriter& w) { w.FailBeforeWork = "no table"; });
    std::string reported;
    Conv.GetStatus().OnError = [&](TConvertStatus& s) { reported = s.ErrorText; };
    EXPECT_THROW(Conv.Execute(), std::runtime_error);
    EXPECT_EQ(reported, "On record index 1, no table");
    EXPECT_EQ(Writer()->AfterWorkCount, 0) << "no work began, none is ended";
}

TEST_F(GridConverterTest, MessagePumpIsThrottled)
{
    int pumps = 0;
    // The pump belongs to the class and not to one converter, so it is taken out again after the
    // run. The huge interval cannot pass during the test.
    TIterativeConverter::SetMessagePump([&] { ++pumps; }, 1e9);
    TTestCsvReader reader({"id", "v"}, Numbered(500), Dir.Path("src.xlsx"));
    Item.Sources = {&reader};
    ScriptWriter(Dest, [](TTestRowWriter&) {});
    ASSERT_TRUE(Conv.Execute());
    TIterativeConverter::SetMessagePump(nullptr);
    // One call is allowed, as the first may come before any interval has to pass. A pump without
    // the throttle would be called again and again over 500 rows.
    EXPECT_LE(pumps, 1);
    EXPECT_EQ(Conv.GetStatus().Converted, 500);
}

} // namespace
