// The record loop over one item's reader and writer, column by column.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/UDataWriter.h"
#include "engine/UIterativeConverter.h"

class TConvertItem;
class TDataReader;
class TBadFileCreator;

class TGridDataConverter : public TIterativeConverter {
public:
    void Init() override;
    void StartConvert() override;
    void EndConvert() override;
    void Cleanup() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool HasNoRowLimit() override;
    void CalcTotalRows() override;
    // After a stop at the error limit on a row the writer rejected later than
    // its Write: that row (the rows read after it were dropped unwritten).
    int64_t GetCurrentRowNo() override;
    // An item left by an exception still ends its own writer's transaction, so
    // the rows already written are committed and counted, as after Stop.
    void AbortConvert() override;
    std::string CurrentPositionText() override;
    std::string ProgressResumeText() override;
    void ResumeLineNoted() override;
    // The rows taken by the loop: after its end the reader stands past the last.
    int64_t ProgressRowsRead() override;
    bool RowsLeftToRead() override;
    // For an item of a folder session: how to take up its workbook alone.
    std::string ResumeAdvice() override;

    void SetItem(TConvertItem* item) { Item = item; }
    TConvertItem* GetItem() const { return Item; }

    // Before the first item of a run.
    void BeginRun();
    // Ends a shared writer whose last item did not get to end it (a failure,
    // Stop or the error limit before the last item). Raises what AfterWork raises.
    void FinishPendingWork();
    bool HasPendingWork() const { return WorkWriter != nullptr; }
    // True when the item's writer failed to end its work, so its rows are lost.
    bool RowsLost() const { return FRowsLost; }
    // True when the item's writer empties the destination first (Replace).
    bool EmptiesDestFirst() const { return Writer && Writer->EmptiesDestFirst(); }
    // True when the item ran to its end: neither stopped nor ended by the
    // error limit, its columns those of the field map.
    bool ItemWhole() const;
    // True once a bad-rows file could not take a refused row: the run ends
    // after this item, as after a log that fails, so that its last lines are
    // the ones to resume from.
    bool EndsRun() const { return FEndsRun; }

    // Called right after the commit of an item's last rows when the item is
    // whole, before its line is logged: the moment its workbook is done.
    std::function<void()> OnItemCommitted;
    // A "[warn]" line of the run that is no warning of the source reader (a
    // commit file left as it is); without a handler it counts as one.
    std::function<void(const std::string&)> OnRunWarning;
    // A failure of the run that ends no item (the writer's, see
    // TDataWriter::RunFailed); without a handler the log's error line alone says it.
    std::function<void(const std::string&)> OnRunFailure;

private:
    // A row written but not yet committed: its source texts go to the
    // bad-rows file when its unit of work fails at the commit.
    struct TPendingRow {
        int64_t RowNo = 0;
        std::string Position;
        std::vector<std::string> Values;
    };
    void EndWork(TDataWriter* writer);
    // Commits the item's rows at its end: AfterWork (the last item of the
    // writer) or CommitWork (a shared destination's item before the last).
    void CommitItem(bool endWork);
    // After a successful Write: the row is committed with its unit, or waits
    // for the unit's commit.
    void RowWritten();
    void FillCurrentRow(TPendingRow& row);
    // The body of ConvertOneRecord.
    void ConvertRow();
    // Counts the row whose columns read are all empty: an empty row, or one
    // whose values are only in columns not read (the first of those warned of).
    void SkipRowWithoutValues();
    // True when every column after the first reads empty.
    bool RestOfRowEmpty();
    // " (SkipRows=<n> resumes there)" for the reader's row rowNo: the
    // session value that starts a later run at that row. An item of a folder
    // session names its workbook first: the value resumes that one alone.
    std::string ResumeHint(int64_t rowNo) const;
    // How to take up the item's workbook alone at its row rowNo (folder
    // sessions); for one that empties the table first, how to run it again.
    std::string ResumeAdviceAt(int64_t rowNo);
    // A folder session that empties the table first (Replace): taken up by
    // running it again as it stands, never by a workbook resumed alone.
    bool RunsAgainWhole() const;
    // The workbook (and sheet) of an item of a folder session, else empty.
    std::string MultiItemSource() const;
    // Writes the refused rows held for the bad-rows file that come before
    // the first row not committed; their number.
    int64_t WriteRefusedRows();
    // The reader's last row holding a value (rows of only empty texts after
    // it are empty rows), at most the item's total.
    int64_t LastRowWithValues();
    // After every commit: the line that a killed run resumes from, so that
    // the log is never more than the commit in flight behind the table.
    void NoteCommitted();
    // Where the rows of a lost unit are not: the table, or the SQL file.
    std::string LossPlace() const;
    // " with LoadType=0 (Append)" where the writer empties the table first.
    std::string ResumeLoadType() const;
    int64_t ResumeSkipRows(int64_t rowNo) const;
    // "SkipRows=<n>", and for a row window ", LoadRows=<m>": the rows of the
    // window from the reader's row rowNo on.
    std::string ResumeValues(int64_t rowNo) const;
    // For a row window: the rows of the window from the row rowNo on.
    bool WindowRowsLeft(int64_t rowNo, int64_t& left) const;
    // The reader's number of the first row not committed: the first row
    // written but not yet committed (also one sent in a parameter array or
    // held back for one), else the row being converted, else the row after
    // the last one converted. Every row before it is in the table or in the
    // bad-rows file. The progress lines and the account of a lost
    // connection both take the row to resume at from here.
    int64_t FirstRowNotCommitted();
    // The first row neither written nor in the bad-rows file: the first row
    // not committed, or an earlier refused row the bad-rows file could not take.
    int64_t FirstRowInNoFile();
    // ", SkipRows=<n>... resumes <what>at the first row not committed" for
    // FirstRowInNoFile, or ", no row is left to import" when no row is left.
    std::string ResumeText(const std::string& what);
    // That row's position text followed by its ResumeHint.
    std::string FirstRowNotCommittedText();
    // Settles the uncommitted rows after a failure that took rows back; the
    // current row (when given) was the row of the failing Write. A lost
    // connection ends the item: raises with how many rows are committed and
    // the first row not imported.
    void SettleLoss(const TWriteLoss& loss, const std::string& message, const TPendingRow* current);
    // The writer rejected an uncommitted row after its Write (rows sent in
    // arrays): reported, counted and written to the bad-rows file as a
    // failing Write is. False once the error limit is passed.
    bool RowRejected(int64_t position, const std::string& message);
    // Takes the rejected rows (and, after a stop, the rows past it) out of
    // the uncommitted ones, then the rows `writer` committed at their front;
    // true when the row of the running Write is among the rejected.
    bool ApplyRejects(TDataWriter* writer);
    // Takes the rows the writer committed at the front of the uncommitted
    // ones (rows behind them still wait) out of them, as committed.
    void DropCommittedFront(TDataWriter* writer);
    // Sends the rows the writer gathered before the current row fails on
    // its own; true when the error limit stopped among them.
    bool SettleGatheredRows();
    // Sends the rows the writer gathered (SettleGatheredRows, the loop's
    // end): first the rows on their way, whose unit's commit gets its line
    // before the rows behind it are written, as it would row by row.
    void FlushWriterRows();
    // The text of a failing Write of a row with these source texts.
    void WriteErrorText(const std::string& position, const std::vector<std::string>& values);

    TConvertItem* Item = nullptr; // not owned
    int FieldCount = 0;
    TDataReader* Reader = nullptr;
    TDataWriter* Writer = nullptr;
    TBadFileCreator* BadFile = nullptr;
    TDataWriter* WorkWriter = nullptr; // BeforeWork done, AfterWork not yet
    // By column: the writer takes the date a cell holds (TakesCellDate).
    std::vector<uint8_t> FDateColumns;
    std::vector<uint8_t> FPastColumns; // ColumnPastSource per column, taken at the start
    TCellDate FCellDate;
    bool FRowsLost = false;
    // Rows the run's items before this one committed: a folder run's lines
    // say how many rows of the run are in the table in all, the figure to
    // compare the table's count with.
    int64_t FRunCommitted = 0;
    bool FEndsRun = false;
    // Before a unit's commit: a line naming the rows in flight (and in a
    // folder run their workbook) with the values that resume before them,
    // the count the table holds once they land and the values that resume
    // after them, so that a run ended inside the commit is taken up by one
    // count of the table.
    void NoteCommitting(const TUnitCommit& unit);
    // The reader's number of the first row after the unit about to be committed.
    int64_t RowAfterUnit(const TUnitCommit& unit);
    // Status->Committed when the last "Committing" line was logged, while
    // no line after that unit's commit (or its loss) followed; else -1.
    int64_t FCommittingAt = -1;
    // An earlier run of this workbook ended with a commit file (refused rows
    // of a unit it was committing, or of one whose line it never logged)
    // that this run would read again from before them: whether the table
    // holds that unit is not known. Raises, naming what to check, unless the
    // run is a resume at a row (LoadRowsType=Part) or empties the table.
    void RefuseUnsettledRerun(int64_t firstRowNo);
    // "; this run has committed N rows in all" for a folder run, else empty.
    std::string RunCommittedText(int64_t committed) const;
    int64_t FNotedCommitted = 0; // Status->Committed as of the last commit line
    // Rows of a unit were lost (they went to the bad-rows file) after the last
    // commit line: the next one is written even when the count is the same,
    // so that the item's last line says whether rows are left.
    bool FLineOwed = false;
    // A progress line wrote refused rows to the bad-rows file after the last
    // commit line: the next commit line is written even when the count is
    // the same, as it would be had it written them itself. Whether a timed
    // line came first must not change the commit lines.
    bool FRefusedSinceLine = false;
    int64_t FLastRowWithValues = -1; // -1: not looked up yet
    bool FConnectionLost = false;
    // The first row not imported of an item a lost connection (or a unit
    // held back) ended; -1 while it goes on.
    int64_t FEndedAtRowNo = -1;
    bool FWriteCountLogged = false;
    // Rows of this item written since the last commit: the first FUnitCount
    // entries (the others are kept for their buffers).
    std::vector<TPendingRow> FUnit;
    size_t FUnitCount = 0;
    std::string FText; // error texts, reused
    bool FInWrite = false;
    std::vector<int64_t> FRejected;
    int64_t FStopAt = -1;
    // A stop at the limit with rows read past it: the stopping row and the
    // first row not imported.
    int64_t FStopRowNo = -1;
    int64_t FStopNextRowNo = -1;
    bool FStopAdvanced = false; // the loop has stepped past the stopping row
    std::string FStopNextPosition;
    // The source as the session names it, before the reader opened it: the
    // key by which a commit file is known as this source's (a workbook's
    // sheet left empty in the session stays empty here, as the files that
    // earlier runs left say it). The log's line names the sheet read.
    std::string FCommitSource;
    // The row ConvertOneRecord took last, and whether it is accounted for:
    // committed, rejected, or among the uncommitted rows (FUnit).
    int64_t FRowNo = 0;
    bool FRowDone = true;
    // Status->Committed when the row began, or when a commit during it got
    // its line: a commit after that gets its line when the row is done.
    int64_t FRowCommitted = 0;
    // SettleGatheredRows runs: the reader stands on a row whose value was
    // refused, not yet counted.
    bool FReadingRow = false;
};
