// A write strategy: how a database writer turns rows into statements.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/UDataWriter.h"
#include "engine/URttiUtil.h"

class TUniQuery;
class TSqlCreator;

class TDBWriteExecutor : public TObject {
    SL2_CLASS(TDBWriteExecutor)
    virtual void BeforeWork() = 0;
    virtual void AfterWork() = 0;
    virtual void Write(int64_t row) = 0;
    virtual void SetValue(int64_t row, int column, std::string_view value) = 0;
    virtual void SetDataSet(TUniQuery* dataSet) { DataSet = dataSet; }
    // Commits the rows written so far and goes on (a shared destination
    // between two items). Strategies without a transaction have nothing to do.
    virtual void CommitPending() {}
    // Strategies that gather rows: sends them (see TDataWriter::FlushRows).
    virtual void Flush() {}
    // Strategies that gather rows: settles the rows on their way and sends
    // the gathered ones up to the open unit's commit, none behind it (see
    // TDataWriter::SettleSentRows).
    virtual void SettleSent() {}
    // Rows gathered but not yet sent.
    virtual int64_t BufferedRows() const { return 0; }
    // True for strategies that keep PendingRows and CommittedRows.
    virtual bool TracksRows() const { return false; }
    // Rows committed at the front of the uncommitted ones since the last
    // call, while rows behind them stayed uncommitted (see
    // TDataWriter::TakeCommittedRows). Cleared by the call.
    virtual int64_t TakeCommittedRows() { return 0; }

    // Rows written since the last commit (or batch), which a failure can
    // still take back, and rows known to be in the table.
    int64_t PendingRows = 0;
    int64_t CommittedRows = 0;
    // CommittedRows when the writer last committed everything between two
    // items: a unit counts its rows from there, so that each workbook of a
    // folder run has units of its own (its first one whole, not the rest of
    // the workbook before's last).
    int64_t UnitBase = 0;
    int64_t UnitRowsDone() const { return CommittedRows - UnitBase + PendingRows; }
    // Set by a failure that took rows back; read and cleared by the writer.
    TWriteLoss Loss;
    // The lost unit was given up by the server for a deadlock or a timeout:
    // the same rows may be written once more.
    bool LossRetryable = false;

    // Set before BeforeWork by a writer whose caller accounts for rows
    // rejected after their Write (see TDataWriter::RowRejected).
    std::function<bool(int64_t position, const std::string& message)> RowRejected;
    // Called before a unit's commit is sent (see TDataWriter::BeforeCommit).
    std::function<void(const TUnitCommit& unit)> BeforeCommit;

    TUniQuery* DataSet = nullptr;                         // the writer's query; not owned
    int RowsPerBatch = 1000;
    const std::vector<std::string>* FieldNames = nullptr; // the writer's; not owned
    TSqlCreator* SqlCreator = nullptr;                    // the writer's; not owned
};

// The statement text as the query holds it (each line followed by CR LF),
// CR LF, then the cause: the text of a failed statement.
std::string StatementError(const std::string& sql, const std::string& cause);
