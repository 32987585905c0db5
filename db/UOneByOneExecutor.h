// The write strategy of DB2: one prepared statement executed once per row,
// with a commit after every RowsPerBatch rows written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/UFieldType.h"
#include "db/UDBWriteExecutor.h"
#include "db/UUniQuery.h"

class TDBHelper;
class TUniConnection;
class TUniParam;

class TOneByOneExecutor : public TDBWriteExecutor {
    SL2_CLASS(TOneByOneExecutor)
    TOneByOneExecutor();
    ~TOneByOneExecutor() override;

    void SetDataSet(TUniQuery* dataSet) override;
    void BeforeWork() override;
    void AfterWork() override;
    void Write(int64_t row) override;
    void SetValue(int64_t row, int column, std::string_view value) override;
    void CommitPending() override;
    bool TracksRows() const override { return true; }
    void Flush() override;
    void SettleSent() override;
    int64_t BufferedRows() const override;
    int64_t TakeCommittedRows() override;

    // Rows go to the server in parameter arrays (decided at BeforeWork).
    bool UsesArrays() const { return FArrays; }
    // The driver's status array names the failing rows of an array and the
    // others stay in (DB2's non-atomic arrays); otherwise a failing array
    // takes its unit back and the unit runs row by row.
    bool TrustsArrayStatus() const { return FTrustStatus; }
    // A failing array is known to leave the unit as it stood before the
    // array (the driver takes back the whole statement and nothing else:
    // probed at BeforeWork). Its rows are then searched in smaller arrays
    // instead of the unit being written once more row by row.
    bool ArraysAtomic() const { return FAtomic; }
    // Forgets the kept rows of the unit (the writer took the unit back).
    void DropUnit();
    // While set, Write runs each row on its own (writing a unit once more).
    bool SuspendArrays = false;

    int64_t CurrentRow = -1;
    std::string ProviderName;
    bool UseUnicode = false;

private:
    void BindValue(int column, std::string_view value);
    std::string AllDatesText() const;
    // Commits the unit (the kept rows run so far); rows gathered behind it
    // stay for the next unit. A failure sets Loss and raises the commit's
    // message.
    void CommitUnit();
    // After a commit: the unit's kept rows leave the array.
    void UnitCommitted();
    // A failed commit (its message `what`): the unit's rows are out of the
    // table; sets Loss.
    void CommitFailed(TUniConnection* connection, const std::string& what);
    // Calls BeforeCommit; when it raises, the unit is rolled back (none of
    // it, nor the rows gathered behind it, reaches the table), Loss says
    // so (HeldBack) and its message is raised.
    // `sending`: rows of the unit about to go with its commit (not yet
    // among the pending rows).
    void CallBeforeCommit(TUniConnection* connection, size_t sending = 0);
    // Reports kept row `index` as rejected, by its position among the rows
    // as they stood when the running call began.
    bool Reject(size_t index, const std::string& message);
    // Sends the gathered rows up to the unit's end at most; commits a full unit.
    void FlushUnit();
    // Settles the running array, then sends every gathered row, unit by unit.
    void FlushGathered();
    // Runs the current parameter values as one row (the single-row path).
    void ExecuteRow();
    // After an update ran: no row changed rejects the row (raises, naming
    // the key's value); several rows changed are logged with the count.
    void CheckUpdatedRows();
    // After an update's array ran: true when every row of it changed a row
    // (the rows that changed several are logged); false when one changed
    // none or the driver gave no count per row, and the unit must be
    // settled row by row.
    bool ArrayCountsSettled(const TUniQuery::TArrayResult& res, size_t first, size_t n);
    // Logs `note` in the run's logs.
    static void LogNote(const std::string& note);
    // A note on a row of the open unit (an update that changed several
    // rows): logged when the unit commits, dropped when it goes back (its
    // rows run again and note afresh).
    void NoteUnitRow(const std::string& note);
    // Classifies a failure of the running statement: a lost connection or a
    // unit the server rolled back sets Loss; true when it did.
    bool NoteUnitLoss(const std::string& state, const std::string& message);
    // A failing array: the unit back to its start and each of its rows on
    // its own. Rows in `known` failed already and are not run again.
    void ReplayUnit(size_t upTo, const std::vector<size_t>& known, std::vector<size_t>& rejected, bool& stopped);
    // Kept row `index` run on its own; a failure is reported (RowRejected)
    // and noted in `rejected`, a refusal to go on sets `stopped`.
    void RunSingle(size_t index, std::vector<size_t>& rejected, bool& stopped);
    // After a failing statement, with rows of the unit in: true when the
    // failure took the unit's transaction with it (psqlODBC, for a text the
    // server's encoding refuses, loses its statement savepoint and rolls
    // the whole transaction back), so that the rows counted in are not.
    // Known only where the server tells whether its transaction wrote
    // (PostgreSQL); elsewhere false. `state`: the failure's SQLSTATE.
    bool UnitTakenBack(const std::string& state);
    // The SQLSTATE of the connection's last failure.
    std::string LastState() const;
    // The unit's work so far rolled back (a new transaction started when
    // `startTransaction`); a failure of that is the unit's loss, raised.
    void RestartUnit(bool startTransaction);
    // The unit went with a failing row: its kept rows before `upTo` (none
    // of `rejected`) run again, one by one, in a new transaction.
    void RerunTakenBack(size_t upTo, std::vector<size_t>& rejected, bool& stopped);
    // A server whose failing statement may take the unit with it (PostgreSQL).
    bool FProbeUnit = false;
    // Kept rows [from, upTo), none run yet, in arrays of `chunk` rows in
    // order (atomic arrays only). A failing array took none of its rows in:
    // its rows are searched again in smaller arrays, down to single rows,
    // so every row runs on the table as the rows before it left it.
    void SearchRows(size_t from, size_t upTo, size_t chunk, std::vector<size_t>& rejected, bool& stopped);
    // The array size that costs least at the failure rate `rate` (0 < rate
    // <= 1): a round trip per array against single rows for a failing one.
    static size_t ChunkFor(double rate);
    // True when a failing array on this connection takes back exactly its
    // own rows: tried on a temporary table in a transaction rolled back.
    bool ProbeAtomicArrays();
    // Waits for the array running while rows are gathered and takes its
    // rows as run. A failing one took none of its rows in (atomic arrays
    // only): its rows stay gathered and run again with the unit's rest. A
    // lost unit raises as Flush does.
    void SettleFlight();
    // Drops the rejected rows (original positions) and, after a stop, every
    // row past the stop from the kept array rows.
    void DropRows(const std::vector<size_t>& rejected, bool stopped, size_t stopAt);

    // An update: each row's affected-row count is checked (CheckUpdatedRows).
    bool FUpdate = false;
    int FKeyColumn = -1;   // the key field's column, -1 when not mapped
    std::string FKeyText;  // the current row's key text
    bool FCountNoted = false;
    // The driver gave no count per array row: the update's rows go one at a time.
    bool FNoArrayCounts = false;
    std::vector<std::string> FUnitNotes;
    bool FArrays = false;
    bool FTrustStatus = false;
    bool FAtomic = false;
    // Rows [FExecuted, FExecuted + FFlight) run on the statement's thread
    // while the next rows are gathered: atomic arrays only, and never past
    // the unit's commit (every row of a unit has run when it commits).
    // On by default (SL2_ARRAY_PIPELINE=0 turns it off): the rows' reading
    // then no longer waits for the server; on a quiet test server that saves
    // a few percent of an import's time.
    bool FPipeline = false;
    size_t FFlight = 0;
    // The flight is the unit's last part with its commit (sent when every
    // row of the part ran): the rows gathered meanwhile are the next unit's.
    bool FCommitFlight = false;
    // Rows committed while rows behind them stayed (TakeCommittedRows).
    int64_t FCommittedFront = 0;
    // Kept rows removed during the running call in front of the rows still
    // to be reported: rows are reported at their positions as of the call's start.
    size_t FRemoved = 0;
    // Rows sent and rows rejected lately (halved at each flush): after
    // failures the next rows go in arrays sized for that rate.
    double FRecentRows = 0;
    double FRecentFailed = 0;
    // Kept array rows: [0, FExecuted) are the unit's rows already run,
    // the rest are gathered and wait for the next array.
    size_t FExecuted = 0;

    std::unique_ptr<TDBHelper> Helper;
    std::vector<TUniParam*> Params;
    std::vector<TFieldType> ColumnTypes;
    // The current row's date texts by column, formatted into the "All Date"
    // line only when the row fails.
    std::vector<std::string> FDates;
    std::vector<bool> FHasDate;
    bool FStarted = false;
    bool FUseTransaction = false;
};
