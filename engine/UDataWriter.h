// The row destination of every conversion: per row NewRecord, SetValue for
// columns 0, 1, 2 ... in order, then Write; an exception rejects the row.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UDateFormatParser.h"
#include "engine/URttiUtil.h"

class TTableStruct;

using TSampleRows = std::vector<std::vector<std::string>>;

// What a failing Write, CommitWork or AfterWork did to the rows the writer
// had written but not yet committed.
struct TWriteLoss {
    // Every row written since the last commit is gone (a failed commit, a
    // lost connection), the row of a failing Write included.
    bool Lost = false;
    // The connection is gone: nothing more can be written.
    bool ConnectionLost = false;
    // Writers that send rows in batches: the rows of the batch that failed,
    // as positions among the rows written since the last commit (the row of
    // the failing Write last). The other rows of the batch are committed.
    std::vector<int64_t> FailedRows;
    // With Lost: only the first LostRows rows written since the last commit
    // are gone (a unit whose commit failed after the rows behind it were
    // gathered); the rows after them, the failing Write's row included,
    // stay written. -1: every row is gone.
    int64_t LostRows = -1;
    // With Lost: the run's own BeforeCommit stopped the commit (the rows
    // the unit refused could be kept nowhere a resumed run finds them):
    // every row since the last commit is rolled back, as with a lost
    // connection, and the run ends.
    bool HeldBack = false;
    bool Any() const { return Lost || !FailedRows.empty(); }
};

// A unit of rows about to be committed (see TDataWriter::BeforeCommit).
struct TUnitCommit {
    // The unit's rows: those the commit puts in the destination.
    int64_t Rows = 0;
    // Rows written after the unit's last row that it does not hold (rows
    // gathered behind it, still to be sent): the last of the uncommitted rows.
    int64_t RowsBehind = 0;
};

class TDataWriter : public TObject {
    SL2_CLASS(TDataWriter)
    virtual ~TDataWriter();

    // The destination's column names, in the order of SetValue's column indexes.
    virtual const std::vector<std::string>& GetFieldNames() = 0;
    // Once before the first row of a run (shared destination: once for the run's items).
    virtual void BeforeWork();
    // Once after the last row of a run; ends the writer's transaction.
    virtual void AfterWork();
    virtual void NewRecord();
    // The view is only valid during the call; a writer keeps a copy if it needs one.
    virtual void SetValue(int column, std::string_view value);
    // True when the column's field takes the date a cell holds beside its
    // text (asked once a run, after BeforeWork); false here.
    virtual bool TakesCellDate(int column);
    // In place of SetValue for such a column whose cell holds a date, a time
    // or a duration: `text` is the cell's shown text. Here: SetValue(text).
    virtual void SetDateValue(int column, std::string_view text, const TCellDate& cell);
    virtual void Write();
    virtual std::string GetDestDesc();
    // True when BeforeWork empties the destination first (a replace): a run
    // resumed at a later row must then append instead.
    virtual bool EmptiesDestFirst() const;
    // True when every row is written by its key (an update or an upsert): a
    // row written twice leaves the destination as written once, so a run
    // resumes at a unit's first row whether or not the destination holds it.
    virtual bool WritesByKey() const;
    // Where the rows of a lost unit are not: "the table", or the file a
    // file writer writes.
    virtual std::string LossPlace() const;
    // The rows the destination holds as of the writer's last commit (the
    // table's count, or the rows of the SQL file's whole units), so that a
    // user can tell from one count whether the unit in flight landed; -1
    // when it is not known.
    virtual int64_t DestRowsHeld() const;
    virtual bool UsesSourceTableStruct();
    virtual void InitBySourceTableStruct(TTableStruct* tableStruct);
    virtual bool NeedsDateDetection();
    // The rows are the source's first rows as the reader gives them (column i
    // is the column of SetValue(i)).
    virtual void ReadSourceSample(const TSampleRows& sampleRows);
    // True when ReadSourceSample only settles what the field map left open:
    // it runs each time the writer is prepared, in a session of one item too,
    // and not again for the later items of a shared destination, whose
    // statement is already made. False for a writer whose scan replaces the
    // field map's masks: it runs for every item of a session of several.
    virtual bool SettlesDatesPerWriter();

    // Rows written but not yet committed; 0 for a writer whose rows are
    // final once written.
    virtual int64_t GetUncommittedRows();
    // Commits the rows written so far, as AfterWork does, but keeps the work
    // open (a shared destination between two items). Raises like AfterWork.
    virtual void CommitWork();
    // After Write, CommitWork or AfterWork raised: what became of the
    // uncommitted rows. Cleared by the call.
    virtual TWriteLoss TakeWriteLoss();

    // Writers that gather rows and send them later: sends the rows gathered
    // so far (without committing). Rows the server rejects are reported
    // through RowRejected. Raises like Write.
    virtual void FlushRows();
    // Writers that gather rows: settles the rows on their way (a unit's
    // commit sent with its last rows too) and sends the gathered rows up to
    // the open unit's commit, none behind it, so that the caller accounts
    // for the commit before the rows read behind its unit, in the order a
    // writer that sends every row at its Write gives. Rows the server
    // rejects are reported through RowRejected. Raises like Write.
    virtual void SettleSentRows();
    // Writers whose commits may come after the rows behind the committed
    // unit were written: the rows committed at the front of the uncommitted
    // ones since the last call (after the rows rejected meanwhile left
    // them). Cleared by the call.
    virtual int64_t TakeCommittedRows();
    // After a loss whose LostRows are the front of the uncommitted rows:
    // the rows behind them the writer holds unsent (gathered while the lost
    // unit's commit ran). ResendRows(true) writes them as Write would, in
    // their order, reporting rejected ones through RowRejected at their
    // positions among them; ResendRows(false) drops them unwritten.
    virtual int64_t UnsentRows();
    virtual void ResendRows(bool send);

    // Set by the caller that accounts for rows: a writer that gathers rows
    // reports each row the server rejected later than its Write, by its
    // position among the uncommitted rows as they stood when the rows were
    // sent (the row of a running Write is the position after them), with
    // the server's message. Returns false to stop: the writer then drops
    // the rows after that one, unwritten. Without it a writer sends every
    // row at its Write.
    std::function<bool(int64_t position, const std::string& message)> RowRejected;
    // Set by the run loop: the position of the row being written (" Sheet
    // Data Row 7"), for the notes a writer logs about one of its values.
    std::function<std::string()> PositionText;
    // Set by the run loop: a failure of the run that rejects no row and ends
    // nothing (an earlier run's file left as it is), which the writer has
    // logged; the run's outcome is then a failure.
    std::function<void(const std::string& reason)> RunFailed;
    // Set by the run loop: called before the writer asks the database to
    // commit a unit (the rows refused in it are put where a run killed
    // during the commit leaves them findable). Raises when they cannot be
    // put there: the writer then commits nothing of the unit (it rolls it
    // back, or cuts it out of its file), reports the loss with HeldBack and
    // raises in turn.
    std::function<void(const TUnitCommit& unit)> BeforeCommit;

    // "DataWriter class <class>" CR LF " Desc: " + GetDestDesc().
    std::string GetDescription();
    int GetFieldCount();
};
