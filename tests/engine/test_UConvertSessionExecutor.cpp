// The session executor: the run log, item ratings and totals, N-to-1 runs
// through one shared writer, Stop, and failures outside the item loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/UApp.h"
#include "core/ULocale.h"
#include "core/ULog.h"
#include "core/UUIServices.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UFolderChoiceOptions.h"
#include "engine/UGridDataConverter.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/USheetlaneSessionObjectFactory.h"
#include "support/TestCsvReader.h"
#include "support/TestRunLoop.h"

namespace {

// Turns each recorded call into one string such as "rows 5", in the order the calls come. A test
// can then compare a whole run with one expected list, which also shows a missing, extra or
// misplaced call.
class TRecordingBatchOutputer : public TBatchOutputer {
    SL2_CLASS(TRecordingBatchOutputer)
    void BeginItem(const std::string& name) override { Calls.push_back("begin " + name); }
    void SetItemStatus(const std::string& s) override { Calls.push_back("status " + s); }
    void SetItemRows(int64_t n) override { Calls.push_back("rows " + std::to_string(n)); }
    void SetItemDest(const std::string& d) override { Calls.push_back("dest " + d); }
    void Reset() override { Calls.push_back("reset"); }
    void SetItemCount(int64_t n) override { Calls.push_back("count " + std::to_string(n)); }
    void Finish(int64_t n) override { Calls.push_back("finish " + std::to_string(n)); }
    // Notices are swallowed without a record, so the exact call lists the tests compare do not
    // depend on them.
    void ShowNotice(const std::string&) override {}
    // Two numbers go into one entry: a reader with two warnings, one of which lost a value, gives
    // "warnings 2 1".
    void SetItemWarnings(int64_t n, int64_t lossy) override
    {
        Calls.push_back("warnings " + std::to_string(n) + " " + std::to_string(lossy));
    }
    std::vector<std::string> Calls;
};

// Exec works with plain pointers to Out and to the readers, while the fixture owns them. Dir is
// declared first and therefore destroyed last, after Out, whose log file lies in it.
class ExecutorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        Out.SetLogFile(Dir.Path("run.log"));
        Exec.SetOutputer(&Out);
    }

    // Adds one item to the run. Names and Sources are filled in step, so index i means the same
    // item in both and in Readers. The returned reference stays good when more sources are added,
    // because the vector moves the unique_ptrs and not the readers they own.
    TTestCsvReader& AddSource(const std::string& name, std::vector<std::vector<std::string>> rows)
    {
        Readers.push_back(std::make_unique<TTestCsvReader>(std::vector<std::string>{"id", "v"}, std::move(rows),
                                                           Dir.Path(name)));
        Exec.Names.push_back(name);
        Exec.Item.Sources.push_back(Readers.back().get());
        return *Readers.back();
    }

    // Stores a factory instead of a writer: the script is applied to a writer when the destination
    // makes one, during Execute. It is captured by value because the caller's lambda is a
    // temporary that is gone by then.
    void ScriptWriter(std::function<void(TTestRowWriter&)> script)
    {
        Exec.Dest.MakeWriter = [script] {
            auto w = std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "V"});
            script(*w);
            return w;
        };
    }

    // Lines from the first one equal to `from`.
    std::vector<std::string> LinesFrom(const std::string& from) const
    {
        // A missing line makes find return end(), so the result is an empty vector and the
        // comparison in the test fails with a readable difference.
        auto it = std::find(Out.Lines.begin(), Out.Lines.end(), from);
        return std::vector<std::string>(it, Out.Lines.end());
    }

    TTestTempDir Dir;
    TTestExecutor Exec;
    TTestLogOutputer Out;
    std::vector<std::unique_ptr<TTestCsvReader>> Readers;
};

// All values are refused and two errors are allowed, so the third error ends the item. A row gives
// one error block and not one per column: after the first refused value in column 0 the row is
// given up, and the third block names Row 3.
TEST_F(ExecutorTest, ErrorLimitLogAndBadRowsFile)
{
    AddSource("orders.xlsx", NumberedRows(1, 10));
    Exec.Misc.ErrorsToAllow = 2;
    ScriptWriter([](TTestRowWriter& w) { w.RejectValue = [](int, std::string_view) { return std::string("refused"); }; });
    ASSERT_TRUE(Exec.Execute());

    std::string log = RunLoopReadFile(Dir.Path("run.log"));
    size_t blocks = 0, pos = 0, lastBlock = 0;
    while ((pos = log.find("Set Value Error", pos)) != std::string::npos) {
        ++blocks;
        // Keeps the start of this block, then steps one character on; without the step, find would
        // return the same place for ever.
        lastBlock = pos++;
    }
    EXPECT_EQ(blocks, 3u) << log;
    size_t limit = log.find("] Maxinum error count (2) exceeded. \r\n");
    ASSERT_NE(limit, std::string::npos) << log;
    // The limit message has to follow the third error block, so the error that breaks the limit is
    // logged in full before the item ends.
    EXPECT_GT(limit, lastBlock);
    EXPECT_NE(log.find("Set Value Error, at  Row 3, Col: 0 [id], Value: 3\r\nrefused"), std::string::npos);

    std::string bad = RunLoopReadFile(Dir.Path("orders_bad.csv"));
    // The file holds a UTF-8 byte order mark, the source's header and rows 1 to 3. Row 3, which
    // went over the limit, is saved too, while rows 4 to 10 were not tried and are absent.
    EXPECT_EQ(bad, "\xEF\xBB\xBF\"id\",\"v\"\r\n\"1\",\"v1\"\r\n\"2\",\"v2\"\r\n\"3\",\"v3\"\r\n");
}

// The closing lines are addressed from the end of the log, so lines written between "Start
// Convert" and the item's own block do not disturb the test. The size check comes first because n
// - 5 would wrap around on a shorter list.
TEST_F(ExecutorTest, RunLogEndsWithTotals)
{
    AddSource("a.xlsx", NumberedRows(1, 5));
    ScriptWriter([](TTestRowWriter& w) { w.DestDesc = "To Table: T"; });
    ASSERT_TRUE(Exec.Execute());
    ASSERT_GE(Out.Lines.size(), 5u);
    size_t n = Out.Lines.size();
    EXPECT_EQ(Out.Lines[0], "Start Convert");
    EXPECT_EQ(Out.Lines[n - 5], "From File: " + Dir.Path("a.xlsx"));
    EXPECT_EQ(Out.Lines[n - 4], "To Table: T");
    // The elapsed time is pinned to zero seconds, so the item has to stay small enough to finish
    // at once.
    EXPECT_EQ(Out.Lines[n - 3], "5 records    Elapsed: 00:00:00");
    EXPECT_EQ(Out.Lines[n - 2], "Total Convert Records: 5");
    EXPECT_EQ(Out.Lines[n - 1], "End Convert");
    // The log file holds the same lines, one "[time] " prefix each.
    std::string log = RunLoopReadFile(Dir.Path("run.log"));
    EXPECT_NE(log.find("] Total Convert Records: 5\r\n"), std::string::npos);
    // 13 is the length of "End Convert" (11) plus the line end (2): nothing may follow that line
    // in the file.
    EXPECT_EQ(log.substr(log.size() - 13), "End Convert\r\n");
}

// The source reader's warnings are warning lines of the log before the rows,
// the summary line counts them, and the batch outputer learns how many lost
// values (the command line's exit status); an item without warnings reports none.
TEST_F(ExecutorTest, ReaderWarningsAreLoggedCountedAndReported)
{
    // The flag beside each text says whether a value was lost. One of the two is true, which gives
    // "2 warnings" and "1 of them" in the summary and "warnings 2 1" in the batch call.
    AddSource("a.xlsx", NumberedRows(1, 2)).LoadWarnings = {{"Sheet \"S\", cell B2: the cell is left empty", true},
                                                           {"Sheet \"S\": a record is kept as it stands", false}};
    ScriptWriter([](TTestRowWriter&) {});
    TRecordingBatchOutputer batch;
    Exec.SetBatchOutputer(&batch);
    ASSERT_TRUE(Exec.Execute());
    std::string all;
    for (const std::string& l : Out.Lines)
        all += l + "\n";
    // Both lines are searched as one text, which checks their order and that nothing is logged
    // between them.
    EXPECT_NE(all.find("[warn]\tSheet \"S\", cell B2: the cell is left empty\n[warn]\tSheet \"S\": a record is kept as it "
                       "stands\n"),
              std::string::npos)
        << all;
    // The searched text begins with a full stop because the warning count is joined to the end of
    // the item's summary and is not a line of its own.
    EXPECT_NE(all.find(".  2 warnings of the source reader (1 of them left cells empty, dropped or changed values).\n"),
              std::string::npos)
        << all;
    EXPECT_EQ(std::count(batch.Calls.begin(), batch.Calls.end(), "warnings 2 1"), 1);
    const std::string log = RunLoopReadFile(Dir.Path("run.log"));
    EXPECT_NE(log.find("] [warn]\tSheet \"S\", cell B2: the cell is left empty\r\n"), std::string::npos) << log;
}

// An item whose reader met nothing reports no warning.
TEST_F(ExecutorTest, ItemWithoutReaderWarningsReportsNone)
{
    AddSource("a.xlsx", NumberedRows(1, 2));
    ScriptWriter([](TTestRowWriter&) {});
    TRecordingBatchOutputer batch;
    Exec.SetBatchOutputer(&batch);
    ASSERT_TRUE(Exec.Execute());
    // The bare word "warn" catches both forms at once, the "[warn]" lines and the "warnings of the
    // source reader" part of the summary.
    for (const std::string& l : Out.Lines)
        EXPECT_EQ(l.find("warn"), std::string::npos) << l;
    for (const std::string& c : batch.Calls)
        EXPECT_EQ(c.find("warnings"), std::string::npos) << c;
}

// All five rows are read, but the commit at the end of the writer's work fails, so none counts:
// the total is 0 and the workbook is not handed on. Execute still returns true, since the failure
// belongs to the item and not to the run.
TEST_F(ExecutorTest, FailingFinalCommitFailsTheItem)
{
    AddSource("a.xlsx", NumberedRows(1, 5));
    ScriptWriter([](TTestRowWriter& w) { w.FailAfterWork = "commit refused"; });
    TRecordingBatchOutputer batch;
    Exec.SetBatchOutputer(&batch);
    ASSERT_TRUE(Exec.Execute());
    EXPECT_EQ(LinesFrom("Convert Failed"),
              (std::vector<std::string>{"Convert Failed", "ConvertSessionExecutor.Convert GridDataConverter.Execute Exception",
                                        "commit refused", "Rows read: 5, committed: 0, rejected: 0.",
                                        "Total Convert Records: 0", "End Convert"}));
    // A failed item reports its status and destination but makes no "rows" call, and finish
    // carries the record total, 0, not the number of items.
    EXPECT_EQ(batch.Calls, (std::vector<std::string>{"reset", "count 1", "begin a.xlsx", "status Failed",
                                                      "dest TESTTABLE", "finish 0"}));
    EXPECT_TRUE(Exec.AfterConvertAllNames.empty());
}

// The total is 0 + 6 + 3 = 9: nothing from the item that cannot be opened, all six rows of the
// second, and the three rows the third delivers before its reader fails. Rows of a failed item
// that were counted must also be committed.
TEST_F(ExecutorTest, SharedDestinationCommitsExactlyWhatIsCounted)
{
    // N-to-1: the first item cannot be opened, the last fails midway.
    AddSource("first.xlsx", NumberedRows(1, 4)).FailOpen = "I/O error 32 ";
    AddSource("second.xlsx", NumberedRows(101, 6));
    AddSource("third.xlsx", NumberedRows(201, 10)).FailNextAtRow = 3;
    Exec.SharedDest = true;
    ScriptWriter([](TTestRowWriter&) {});
    ASSERT_TRUE(Exec.Execute());

    TTestRowWriter* w = Exec.Dest.TestWriter();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Exec.Dest.PrepareCount, 1);
    // The three items share one BeforeWork and one AfterWork. A second AfterWork would end the
    // shared work while later items still need it, and a missing one would leave rows in Pending.
    EXPECT_EQ(w->BeforeWorkCount, 1);
    EXPECT_EQ(w->AfterWorkCount, 1);
    EXPECT_TRUE(w->Pending.empty());
    EXPECT_EQ(w->Committed.size(), 9u);
    EXPECT_EQ(Exec.GetTotalRecords(), 9);
    EXPECT_NE(std::find(Out.Lines.begin(), Out.Lines.end(), "Total Convert Records: 9"), Out.Lines.end());
    EXPECT_NE(std::find(Out.Lines.begin(), Out.Lines.end(), "Please close data file if it is opened in other application."),
              Out.Lines.end());
    // "Converted" counts the items that were tried, failed ones included, so it equals succeeded
    // plus failed: 3 = 1 + 2.
    EXPECT_EQ(LinesFrom("Total 3 files"),
              (std::vector<std::string>{"Total 3 files", "Converted 3 files", "Succeeded 1 files", "Failed (partly) 2 files",
                                        "Failed (partly) files:", "first.xlsx", "third.xlsx"}));
    // Although three rows of the third workbook are committed, it is not handed on; a workbook has
    // to succeed as a whole for that.
    EXPECT_EQ(Exec.AfterConvertAllNames, (std::vector<std::string>{"/in/second.xlsx"}));
}

// A succeeded item's workbook goes to AfterConvertAll (and is moved) as soon
// as the item ends, with its rows committed, before the next item starts: a
// run killed in a later item leaves only unfinished workbooks behind.
TEST_F(ExecutorTest, SucceededItemIsHandedOnBeforeTheNextItemStarts)
{
    AddSource("a.xlsx", NumberedRows(1, 3));
    AddSource("b.xlsx", NumberedRows(101, 3)).FailNextAtRow = 2;
    AddSource("c.xlsx", NumberedRows(201, 3));
    Exec.SharedDest = true;
    ScriptWriter([](TTestRowWriter&) {});
    std::vector<std::vector<std::string>> seen;
    // Takes a copy of the handed-on names as each item is configured. Before a the list is empty,
    // before b it holds a, and before c it still holds just a, because b failed at its second row.
    Exec.OnConfig = [&](int64_t) { seen.push_back(Exec.AfterConvertAllNames); };
    ASSERT_TRUE(Exec.Execute());
    EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{}, {"/in/a.xlsx"}, {"/in/a.xlsx"}}));
    EXPECT_EQ(Exec.AfterConvertAllNames, (std::vector<std::string>{"/in/a.xlsx", "/in/c.xlsx"}));
}

// The other roads out of a shared-destination run: Stop in the middle item, and
// the error limit ending an item. Whatever was counted is committed, once.
TEST_F(ExecutorTest, SharedDestinationCommitsCountedRowsAfterStopAndErrorLimit)
{
    // total is what the run must count and commit, written as first item plus second item and, in
    // the error case, the third: 5 + 3 when stopped, 5 + 0 + 4 when the second item is refused.
    struct Case {
        const char* name;
        bool stopInSecond;
        int errorsToAllow;
        int64_t total;
        size_t itemsRun;
    } cases[] = {
        {"stop after 3 rows of the second item", true, 0, 5 + 3, 2},
        {"error limit ends the second item", false, 2, 5 + 4, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own executor, outputer and readers instead of using the fixture's,
        // so no count, name or writer is carried over from the case before.
        TTestExecutor exec;
        TTestLogOutputer out;
        exec.SetOutputer(&out);
        exec.SharedDest = true;
        exec.Misc.ErrorsToAllow = c.errorsToAllow;
        std::vector<std::unique_ptr<TTestCsvReader>> readers;
        int first = 1;
        for (int rows : {5, 10, 4}) {
            readers.push_back(std::make_unique<TTestCsvReader>(std::vector<std::string>{"id", "v"},
                                                               NumberedRows(first, rows), Dir.Path("s.xlsx")));
            // Ids start at 1, 101 and 201, so the id alone tells which item a row came from; the
            // RejectRow rule below relies on this.
            first += 100;
            exec.Item.Sources.push_back(readers.back().get());
        }
        exec.Names = {"a.xlsx", "b.xlsx", "c.xlsx"};
        exec.Dest.MakeWriter = [&c] {
            auto w = std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "V"});
            // A three-character id starting with '1' matches 101 to 110 only, not 1 to 5 or 201 to
            // 204. With two errors allowed, the refusal of 103 ends the second item, and the third
            // item still runs.
            if (!c.stopInSecond) // the second item's rows are all refused
                w->RejectRow = [](const TTestRowWriter::TRow& r) { return r[0].size() == 3 && r[0][0] == '1' ? std::string("no") : std::string(); };
            return w;
        };
        exec.OnConfig = [&](int64_t i) {
            // Every item starts without a callback, so the stop below can come from the second
            // item alone.
            exec.GetConverter().GetStatus().OnProgress = nullptr;
            if (c.stopInSecond && i == 1)
                exec.GetConverter().GetStatus().OnProgress = [&](TConvertStatus& s) {
                    // Converted counts the rows of the running item. If it ran on from the first
                    // item's 5 rows it would not meet 3, and the stop would never be asked for.
                    if (s.Converted == 3)
                        exec.Stop();
                };
        };
        ASSERT_TRUE(exec.Execute());
        TTestRowWriter* w = exec.Dest.TestWriter();
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(exec.GetTotalRecords(), c.total);
        EXPECT_EQ(static_cast<int64_t>(w->Committed.size()), c.total);
        EXPECT_TRUE(w->Pending.empty());
        EXPECT_EQ(w->BeforeWorkCount, 1);
        EXPECT_EQ(w->AfterWorkCount, 1);
        // The open count proves whether the third item was started: a stop leaves its reader
        // untouched, while the error limit ends just the item it occurs in.
        EXPECT_EQ(readers[2]->OpenCount, c.itemsRun == 3 ? 1 : 0);
        EXPECT_NE(std::find(out.Lines.begin(), out.Lines.end(), "Total Convert Records: " + std::to_string(c.total)),
                  out.Lines.end());
    }
}

// Here the commit fails after the item loop, so no item can take the blame and Execute returns
// false, unlike a commit that fails within an item. The totals and the file summary are still
// written after the failure.
TEST_F(ExecutorTest, SharedWriterThatCannotCommitAfterTheLoopFailsTheRun)
{
    AddSource("a.xlsx", NumberedRows(1, 3));
    AddSource("b.xlsx", NumberedRows(101, 10));
    AddSource("c.xlsx", NumberedRows(201, 10));
    Exec.SharedDest = true;
    ScriptWriter([](TTestRowWriter& w) { w.FailAfterWork = "connection lost"; });
    // Stopped before the last item, so the writer's work is ended after the loop.
    Exec.OnConfig = [this](int64_t i) {
        if (i == 1)
            Exec.GetConverter().GetStatus().OnProgress = [this](TConvertStatus& s) {
                if (s.Converted == 2)
                    Exec.Stop();
            };
    };
    EXPECT_FALSE(Exec.Execute());
    // The total is 3 + 2 = 5, the rows the items had counted before the commit failed. Two files
    // were tried, a succeeded, and b is listed as failed because it was stopped.
    EXPECT_EQ(LinesFrom("Convert Failed"),
              (std::vector<std::string>{"Convert Failed", "ConvertSessionExecutor.Convert DataWriter.AfterWork Exception",
                                        "connection lost", "Total Convert Records: 5", "End Convert", "Total 3 files",
                                        "Converted 2 files", "Succeeded 1 files", "Failed (partly) 1 files",
                                        "Failed (partly) files:", "b.xlsx"}));
    // AfterWork is not called a second time after it has failed.
    EXPECT_EQ(Exec.Dest.TestWriter()->AfterWorkCount, 1);
}

// Gives one item of each rating in a single run: one.xlsx succeeds, two.xlsx fails while being
// configured, and three.xlsx has a row refused and is rated "Partly". The total is 1 + 0 + 2 = 3.
TEST_F(ExecutorTest, SummaryOfConfigFailureAndRejectedRows)
{
    AddSource("one.xlsx", NumberedRows(1, 3));
    AddSource("two.xlsx", NumberedRows(1, 3));
    AddSource("three.xlsx", NumberedRows(1, 3));
    // One entry per item, by index; the message makes the configuration of item 1 fail, and the
    // run goes on with item 2.
    Exec.FailConfig = {"", "Log File can not set to Source Data File.", ""};
    ScriptWriter([](TTestRowWriter& w) {
        w.RejectRow = [](const TTestRowWriter::TRow& r) { return r[1] == "v2" ? std::string("no") : std::string(); };
    });
    // Only the third item rejects a row.
    Exec.OnConfig = [this](int64_t i) {
        if (i == 0)
            Readers[0]->ReportedRowCount = 1;
    };
    TRecordingBatchOutputer batch;
    Exec.SetBatchOutputer(&batch);
    ASSERT_TRUE(Exec.Execute());
    EXPECT_EQ(LinesFrom("Total 3 files"),
              (std::vector<std::string>{"Total 3 files", "Converted 3 files", "Succeeded 1 files", "Failed (partly) 2 files",
                                        "Failed (partly) files:", "two.xlsx", "three.xlsx"}));
    EXPECT_NE(std::find(Out.Lines.begin(), Out.Lines.end(), "Total Convert Records: 3"), Out.Lines.end());
    EXPECT_NE(std::find(Out.Lines.begin(), Out.Lines.end(), "ConvertSessionExecutor.Convert ConvertSession.ConfigOne(1) Exception"),
              Out.Lines.end());
    // The exact list fixes the order within an item: begin, status, rows, dest. The failed item
    // has no "rows" entry, and the last number is the total of records.
    EXPECT_EQ(batch.Calls,
              (std::vector<std::string>{"reset", "count 3", "begin one.xlsx", "status Success", "rows 1", "dest TESTTABLE",
                                        "begin two.xlsx", "status Failed", "dest TESTTABLE", "begin three.xlsx",
                                        "status Partly", "rows 2", "dest TESTTABLE", "finish 3"}));
}

// The first file gives 10 rows and the second 4 before the stop, 14 in all. The stopped file
// counts as partly failed, and files three to five are neither opened nor counted as converted.
// Execute returns true, as a stop is no failure of the run.
TEST_F(ExecutorTest, StopDuringSecondItemEndsTheRun)
{
    for (int i = 0; i < 5; ++i)
        AddSource("f" + std::to_string(i) + ".xlsx", NumberedRows(1, 10));
    ScriptWriter([](TTestRowWriter&) {});
    Exec.OnConfig = [this](int64_t i) {
        if (i == 1)
            Exec.GetConverter().GetStatus().OnProgress = [this](TConvertStatus& s) {
                if (s.Converted == 4)
                    Exec.Stop();
            };
    };
    ASSERT_TRUE(Exec.Execute());
    EXPECT_EQ(LinesFrom("Total 5 files"),
              (std::vector<std::string>{"Total 5 files", "Converted 2 files", "Succeeded 1 files", "Failed (partly) 1 files",
                                        "Failed (partly) files:", "f1.xlsx"}));
    EXPECT_NE(std::find(Out.Lines.begin(), Out.Lines.end(), "Stopped"), Out.Lines.end());
    EXPECT_NE(std::find(Out.Lines.begin(), Out.Lines.end(), "Total Convert Records: 14"), Out.Lines.end());
    EXPECT_EQ(Readers[2]->OpenCount, 0);
    // The stop request is cleared by the end of the run; if it stayed set, it could end the next
    // run of the same executor.
    EXPECT_FALSE(Exec.IsStopRequested());
}

// The first item converts 7 rows and the second none, either because it is empty or because the
// destination skips it. A count left over from the first item would be added again and give 14
// instead of 7.
TEST_F(ExecutorTest, ItemThatConvertsNothingCountsNothingOfTheItemBefore)
{
    struct Case {
        const char* name;
        int secondRows;
        bool skipSecond;
    } cases[] = {{"empty source", 0, false}, {"item skipped by the destination", 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTestExecutor exec;
        TTestLogOutputer out;
        exec.SetOutputer(&out);
        std::vector<std::unique_ptr<TTestCsvReader>> readers;
        for (int rows : {7, c.secondRows}) {
            readers.push_back(std::make_unique<TTestCsvReader>(std::vector<std::string>{"id", "v"}, NumberedRows(1, rows),
                                                               Dir.Path("s.xlsx")));
            exec.Item.Sources.push_back(readers.back().get());
        }
        exec.Names = {"full.xlsx", "second.xlsx"};
        exec.Skip = {false, c.skipSecond};
        exec.Dest.MakeWriter = [] { return std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "V"}); };
        ASSERT_TRUE(exec.Execute());
        EXPECT_EQ(exec.GetTotalRecords(), 7);
    }
}

TEST_F(ExecutorTest, OutputerThatCannotObserveARunIsRefused)
{
    // Derives from TOutputer directly and so is no TConvertOutputer. The expected message ends
    // with this class's name, so renaming the class changes the text.
    class TPlainOutputer : public TOutputer {
        SL2_CLASS(TPlainOutputer)
        void Attach() override {}
        void Output(const std::string& text) override { Lines.push_back(text); }
        std::vector<std::string> Lines;
    } plain;
    AddSource("a.xlsx", NumberedRows(1, 2));
    Exec.SetOutputer(&plain);
    EXPECT_FALSE(Exec.Execute());
    // The cast error is the only line: the run is refused before it logs a start or opens a
    // reader.
    ASSERT_EQ(plain.Lines.size(), 1u);
    EXPECT_EQ(plain.Lines[0], "Cast Error: TOutputer to TConvertOutputer, Real type: TPlainOutputer");
    EXPECT_EQ(Readers[0]->OpenCount, 0);
}

TEST_F(ExecutorTest, UnwritableLogFileFailsTheRun)
{
    AddSource("a.xlsx", NumberedRows(1, 2));
    // "blocker" is an ordinary file, so a log path beneath it cannot be created whatever rights
    // the test runs with. The failure shows up as the result of Execute.
    RunLoopWriteFile(Dir.Path("blocker"), "x");
    Out.SetLogFile(Dir.Path("blocker/run.log"));
    EXPECT_FALSE(Exec.Execute());
}

} // namespace

// ---- a session made by the session factory, run through SetSession ----

namespace {

// A file source whose reader is the CSV test reader.
class TCsvSourceOptions : public TFileSourceOptions {
    SL2_CLASS(TCsvSourceOptions)
    void CreateDataReader() override { Reader = std::make_unique<TTestCsvReader>(FileName, true); }
};

// Adds nothing but its own class entry, so that it can be registered under the name of the
// destination the factory creates.
class TRecordingDestOptions : public TTestDestOptions {
    SL2_CLASS(TRecordingDestOptions)
};

TEST(ExecutorWithSession, RunsASessionOfTheFactory)
{
    SetFormatSettings(TFormatSettings::EnUS());
    TTestTempDir dir;
    // The factory creates parts by these registered names, so both registrations must come before
    // NewSession. The registry is global and another test here puts a different class under the
    // same source name; each test therefore registers its own.
    TRttiUtil::RegisterRttiClassAs<TCsvSourceOptions>("UExcelSourceOptions.TExcelSourceOptions");
    TRttiUtil::RegisterRttiClassAs<TRecordingDestOptions>("UTableDestOptions.TTableDestOptions");
    std::string csv = dir.Path("orders.csv");
    RunLoopWriteFile(csv, "id,name\r\n1,a\r\n2,bad\r\n3,c\r\n");

    TSheetlaneSessionObjectFactory factory;
    auto session = factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelToTable"));
    // A cast to a reference throws std::bad_cast if the factory made some other class, so a
    // registration that did not take effect ends the test here.
    dynamic_cast<TCsvSourceOptions&>(session->GetCurrentSource()).SetFileName(csv);
    // Zero does not mean stopping at the first error: row 2 is refused below and row 3 is still
    // committed.
    session->GetMisc().ErrorsToAllow = 0;
    auto& dest = dynamic_cast<TRecordingDestOptions&>(session->GetCurrentDest());
    dest.MakeWriter = [] {
        auto w = std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "NAME"});
        w->RejectRow = [](const TTestRowWriter::TRow& r) { return r[1] == "bad" ? std::string("no") : std::string(); };
        return w;
    };

    TConvertSessionExecutor exec;
    TTestLogOutputer out;
    out.SetLogFile(dir.Path("run.log"));
    exec.SetOutputer(&out);
    // The executor gets a plain pointer; session is declared before exec and therefore outlives
    // it.
    exec.SetSession(session.get());
    ASSERT_TRUE(exec.Execute());

    EXPECT_EQ(exec.GetTotalRecords(), 2);
    ASSERT_NE(dest.TestWriter(), nullptr);
    EXPECT_EQ(dest.TestWriter()->Committed, (std::vector<TTestRowWriter::TRow>{{"1", "a"}, {"3", "c"}}));
    ASSERT_GE(out.Lines.size(), 2u);
    EXPECT_EQ(out.Lines[out.Lines.size() - 2], "Total Convert Records: 2");
    // The refused row is written next to the source with the source's own column names, "id" and
    // "name", not the destination's. A .csv source gets a "_bad.txt" file here, where orders.xlsx
    // gets "_bad.csv".
    EXPECT_EQ(RunLoopReadFile(dir.Path("orders_bad.txt")), "\xEF\xBB\xBF\"id\",\"name\"\r\n\"2\",\"bad\"\r\n");
}

// A spreadsheet-like source over CSV files whose source text names a sheet,
// as the workbook source does: "<file> sheet: Data". A new reader is made for
// every item, for the file the folder choice pointed the part at.
class TSheetCsvSourceOptions : public TFileSourceOptions {
    SL2_CLASS(TSheetCsvSourceOptions)
    void BeforePrepare() override { Reader.reset(); }
    // Drops the reader of the previous file before the name changes; CreateDataReader then opens
    // the new FileName. A kept reader would deliver the previous file's rows again.
    void SetSourceName(const std::string& name) override {
        Reader.reset();
        TFileSourceOptions::SetSourceName(name);
    }
    void CreateDataReader() override { Reader = std::make_unique<TTestCsvReader>(FileName, true); }
    // This text is for display and is not a path that exists on disk, so whatever moves the file
    // has to work from the file name instead.
    std::string GetSourcePath() const override { return TFileSourceOptions::GetSourcePath() + " sheet: Data"; }
};

// Five directory entries become four items. 1.csv and 3.csv are imported and moved, 2.csv fails
// and stays, 4.csv is imported but stays because its name is taken in the target, and 9.csv is the
// same file as 3.csv.
TEST(ExecutorWithSession, FolderRunMovesTheConvertedFilesOnly)
{
    SetFormatSettings(TFormatSettings::EnUS());
    TTestTempDir dir;
    TRttiUtil::RegisterRttiClassAs<TSheetCsvSourceOptions>("UExcelSourceOptions.TExcelSourceOptions");
    TRttiUtil::RegisterRttiClassAs<TRecordingDestOptions>("UTableDestOptions.TTableDestOptions");
    RegisterFolderChoiceOptions();
    namespace fs = std::filesystem;
    const fs::path data = dir.Dir() / "in", done = dir.Dir() / "done";
    fs::create_directories(data);
    fs::create_directories(done);
    RunLoopWriteFile((data / "1.csv").string(), "id,name\r\n1,a\r\n");
    RunLoopWriteFile((data / "2.csv").string(), ""); // cannot be read: the item fails
    RunLoopWriteFile((data / "3.csv").string(), "id,name\r\n3,c\r\n");
    RunLoopWriteFile((data / "4.csv").string(), "id,name\r\n4,d\r\n");
    RunLoopWriteFile((done / "4.csv").string(), "an earlier file of the same name");
    fs::create_hard_link(data / "3.csv", data / "9.csv"); // imported once, as 3.csv

    TSheetlaneSessionObjectFactory factory;
    auto session = factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelSetToTable"));
    auto& set = dynamic_cast<TNItemSourceSetOptions&>(session->GetSourceSet());
    auto& folder = dynamic_cast<TFolderChoiceOptions&>(*set.Choice);
    folder.DataFolder = data.string();
    folder.Filter = "*.csv";
    folder.MoveFiles = true;
    folder.MoveToFolder = done.string();
    // Called after the folder, filter and move settings are filled in; the item count checked next
    // already depends on them.
    folder.AfterLoad();
    ASSERT_EQ(session->GetItemCount(), 4);
    session->GetMisc().ErrorsToAllow = 0;
    auto& dest = dynamic_cast<TRecordingDestOptions&>(session->GetCurrentDest());
    dest.MakeWriter = [] { return std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "NAME"}); };

    TMemoryLogAppender warnings;
    warnings.Level = LOG_WARN;
    TLog::GetGlobalLogger()->AddAppender(&warnings);
    TConvertSessionExecutor exec;
    TTestLogOutputer out;
    exec.SetOutputer(&out);
    exec.SetSession(session.get());
    const bool ran = exec.Execute();
    // The appender is a local variable known to the global logger, so it is removed right after
    // the run and before any ASSERT. A failing ASSERT returns from the test and would leave the
    // logger with a pointer to a dead object.
    TLog::GetGlobalLogger()->RemoveAppender(&warnings);
    ASSERT_TRUE(ran);

    // One shared writer took the rows of the three readable files, all committed.
    ASSERT_NE(dest.TestWriter(), nullptr);
    EXPECT_EQ(dest.TestWriter()->Committed, (std::vector<TTestRowWriter::TRow>{{"1", "a"}, {"3", "c"}, {"4", "d"}}));
    EXPECT_EQ(exec.GetTotalRecords(), 3);
    // The failed file is named in the log by its full source text, sheet included.
    EXPECT_NE(std::find(out.Lines.begin(), out.Lines.end(), (data / "2.csv").string() + " sheet: Data"), out.Lines.end());

    // The converted files moved although their source text names a sheet; the
    // failed one stays, and so does the one whose name is taken in the target.
    EXPECT_EQ(RunLoopReadFile((done / "1.csv").string()), "id,name\r\n1,a\r\n");
    EXPECT_EQ(RunLoopReadFile((done / "3.csv").string()), "id,name\r\n3,c\r\n");
    EXPECT_FALSE(fs::exists(data / "1.csv"));
    EXPECT_FALSE(fs::exists(data / "3.csv"));
    EXPECT_TRUE(fs::exists(data / "2.csv"));
    EXPECT_FALSE(fs::exists(done / "2.csv"));
    // The file already in the target keeps its content: a move must not overwrite it.
    EXPECT_EQ(RunLoopReadFile((done / "4.csv").string()), "an earlier file of the same name");
    EXPECT_EQ(RunLoopReadFile((data / "4.csv").string()), "id,name\r\n4,d\r\n");
    std::string warned;
    for (const std::string& line : warnings.Lines)
        warned += line + "\n";
    const std::string notMoved = "The workbook " + (data / "4.csv").string() + " is not moved to " +
                                 (done / "4.csv").string() + ": a file of that name is already there; it stays in "
                                 "the folder, and the next run imports its rows again";
    EXPECT_NE(warned.find(notMoved), std::string::npos) << warned;
    // The run's own log says it too, as a warning.
    EXPECT_NE(std::find(out.Lines.begin(), out.Lines.end(), "[warn]\t" + notMoved), out.Lines.end());
    // The workbook's other name is said by the run itself, once, in the
    // window's output as in the command line's log.
    const std::string alias = "[warn]\tFile " + (data / "9.csv").string() + " is another name of " +
                              (data / "3.csv").string() + " (a hard or symbolic link): the workbook is imported "
                              "once, as " + (data / "3.csv").string() + ".";
    // The lambda is called on the spot to join all log lines, and only when the check fails, since
    // the streamed message is not evaluated otherwise.
    EXPECT_EQ(std::count(out.Lines.begin(), out.Lines.end(), alias), 1) << [&] {
        std::string all;
        for (const std::string& line : out.Lines) all += line + "\n";
        return all;
    }();
}

// A window run saves the session's parts as "recent.<ext>" in the per-user
// folder, without touching the session's own file name.
class TWindowApp : public TApp {
public:
    // Makes this object the application instance, so code that asks the application during the run
    // is told it is not a command line run.
    TWindowApp() { SetInstance(this); }
    bool IsCommandLineRun() override { return false; }
    void RunGui() override { Gui(); }
    // Must be set before the application runs, as calling an empty std::function throws.
    std::function<void()> Gui;
};

TEST(ExecutorWithSession, WindowRunDumpsTheSession)
{
    SetFormatSettings(TFormatSettings::EnUS());
    TTestTempDir dir;
    SetNotifyUpdateHook([] {});
    std::vector<std::string> reports;
    // The hooks are global and this one refers to the local list of reports, so both are taken
    // back before the first ASSERT below can leave the test.
    SetShowExceptionReportHook([&](const std::string& m) { reports.push_back(m); });
    TRttiUtil::RegisterRttiClassAs<TCsvSourceOptions>("UExcelSourceOptions.TExcelSourceOptions");
    TRttiUtil::RegisterRttiClassAs<TRecordingDestOptions>("UTableDestOptions.TTableDestOptions");
    std::string csv = dir.Path("orders.csv");
    RunLoopWriteFile(csv, "id,name\r\n1,a\r\n");
    TSheetlaneSessionObjectFactory factory;
    auto session = factory.NewSession(TConvertTypeOptions::FromConvertType("ExcelToTable"));
    dynamic_cast<TCsvSourceOptions&>(session->GetCurrentSource()).SetFileName(csv);
    dynamic_cast<TRecordingDestOptions&>(session->GetCurrentDest()).MakeWriter = [] {
        return std::make_unique<TTestRowWriter>(std::vector<std::string>{"ID", "NAME"});
    };

    // Carries the result out of the window callback, which returns nothing. It starts as false, so
    // the test also fails if the callback is never reached.
    bool ran = false;
    {
        TWindowApp app;
        app.Gui = [&] {
            TConvertSessionExecutor exec;
            TTestLogOutputer out;
            exec.SetOutputer(&out);
            exec.SetSession(session.get());
            ran = exec.Execute();
        };
        app.Run();
    }
    SetNotifyUpdateHook(nullptr);
    SetShowExceptionReportHook(nullptr);
    ASSERT_TRUE(ran);
    // An exception shown to the user during the run, for instance while saving the dump, would
    // have left an entry here.
    EXPECT_TRUE(reports.empty());
    // The per-user folder is looked for inside the test's temporary directory, and the extension
    // comes from the session's type. Finding the source path in the file shows that the session's
    // settings were written.
    std::string dump = RunLoopReadFile(dir.Path("home/.config/Sheetlane2/recent." + session->GetDefaultExt()));
    EXPECT_NE(dump.find("SourceFile=" + csv), std::string::npos) << dump;
    // The dump must not become the session's own file; otherwise a later save could go to the
    // "recent" file.
    EXPECT_TRUE(session->GetFileName().empty());
}

} // namespace
