// The database writer over a query of the access layer: prepares the table
// for the load type, then hands each row to the write strategy.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/UDBWriter.h"

class TUniConnection;
class TUniQuery;
class TDBWriteExecutor;

class TUniDBWriter : public TDBWriter {
    SL2_CLASS(TUniDBWriter)
    TUniDBWriter();
    // A writer freed with its work still open ends it (commits), so no
    // written row is rolled back silently by a disconnect.
    ~TUniDBWriter() override;

    void BeforeWork() override;
    void AfterWork() override;
    void SetValue(int column, std::string_view value) override;
    void Write() override;
    std::string GetDestDesc() override;
    int64_t GetUncommittedRows() override;
    void CommitWork() override;
    TWriteLoss TakeWriteLoss() override;
    void FlushRows() override;
    void SettleSentRows() override;
    int64_t TakeCommittedRows() override;
    // The table's count at the start of the work (after a replace emptied
    // it) and the rows committed since.
    int64_t DestRowsHeld() const override;
    int64_t UnsentRows() override { return static_cast<int64_t>(FUnsent); }
    void ResendRows(bool send) override;

    virtual void SelectWriteStrategy() { WriteStrategy = "one_by_one"; }
    virtual void BeforeTablePrepare() {}
    virtual void AfterTablePrepare() {}
    virtual void AfterWorkDone() {}

    void SetConnection(TUniConnection* connection);
    TUniQuery& GetQuery() { return *Query; }
    int64_t GetRowIndex() const { return RowIndex; }
    const std::string& GetWriteStrategy() const { return WriteStrategy; }

protected:
    std::unique_ptr<TDBWriteExecutor> Executor;
    std::unique_ptr<TUniQuery> Query;
    int64_t RowIndex = 0;
    bool SkipTablePrepare = false;
    std::string WriteStrategy;

private:
    // FlushRows (every gathered row) and SettleSentRows (`sentOnly`: the
    // rows on their way only), with one recovery of a lost unit.
    void SendGathered(bool sentOnly);
    void PrepareTable();
    // The table's rows before the first unit: FStartRows (-1: not known).
    void CountStartRows();
    int64_t FStartRows = -1;
    void SyncRowIndex();
    // Moves the strategy's loss into FLoss; the kept texts of the unit go.
    void TakeLoss();
    void KeepRow(const std::vector<std::string>& values);
    // A failed commit or write that took the unit back: writes it once more
    // when the server gave it up for a deadlock or a timeout (the current
    // row too when withCurrent), else raises the failure as it is.
    // `shift`: the kept rows that left in front of the others during the
    // failing call (rows rejected, rows committed), so that rows rejected
    // now are reported at their positions as of the call's start.
    // Rows behind the unit (gathered while its commit ran) are written
    // after it, each failing on its own as in an array.
    // With `deferBehind` the rows behind a unit whose commit failed are held
    // unsent (ResendRows) for the caller to settle the unit first; else such
    // a unit and the rows behind it are lost together.
    void RecoverUnit(const std::exception& failure, bool withCurrent, int64_t shift, bool deferBehind);
    // Takes the rows the strategy rejected after their Write out of the
    // kept unit (and, after a stop, every row past it). True when the row
    // of a running Write is among them. Then takes the rows the strategy
    // committed at the front of the kept ones out too (TakeCommittedFront).
    // `left` (optional) receives the number of kept rows taken out, the
    // positions of the rows behind them moved up by that much.
    bool ApplyRejects(int64_t* left = nullptr);
    // Takes the rows the strategy committed at the front of the kept ones
    // (rows behind them stayed uncommitted) out of the kept unit; returns
    // their number and keeps it for TakeCommittedRows.
    int64_t TakeCommittedFront();

    // Positions the strategy reported through RowRejected since the last
    // ApplyRejects, and the position where the caller stopped (-1: none).
    std::vector<int64_t> FRejected;
    int64_t FStopAt = -1;

    // Texts of the current row and of the rows written since the last
    // commit, kept while the strategy holds rows in a transaction, so that a
    // unit the server gave up can be written again.
    bool FKeepRows = false;
    std::vector<std::string> FRowValues;
    std::vector<std::vector<std::string>> FUnitValues; // the first FUnitCount entries
    size_t FUnitCount = 0;
    int64_t FCommittedFront = 0; // for TakeCommittedRows
    size_t FUnsent = 0;          // the last kept rows, not with the strategy (ResendRows)
    int64_t FPosShift = 0;       // added to the positions reported while resending
    bool FStopSeen = false;      // the caller stopped while resending
    TWriteLoss FLoss;
};
