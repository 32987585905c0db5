#include "db/UUniDBWriter.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <vector>

#include "core/ULog.h"
#include "db/UBatchOperateExecutor.h"
#include "db/ULoaderExecutor.h"
#include "db/UOneByOneExecutor.h"
#include "db/USimpleUpsertExecutor.h"
#include "db/UValuesArrayExecutor.h"
#include "db/USqlCreator.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

std::string StatementError(const std::string& sql, const std::string& cause)
{
    std::string text;
    size_t start = 0;
    while (start < sql.size()) {
        size_t end = sql.find('\n', start);
        if (end == std::string::npos)
            end = sql.size();
        size_t stop = end > start && sql[end - 1] == '\r' ? end - 1 : end;
        text.append(sql, start, stop - start);
        text += "\r\n";
        start = end + 1;
    }
    return text + "\r\n" + cause;
}

TUniDBWriter::TUniDBWriter() : Query(std::make_unique<TUniQuery>()) {}

TUniDBWriter::~TUniDBWriter()
{
    if (Executor) {
        try {
            // Safe after the connection is gone too: the strategy then has
            // nothing left to commit.
            Executor->AfterWork();
        } catch (const std::exception& e) {
            TLog::GetGlobalLogger()->Error(std::string("In TUniDBWriter.Destroy, ") + e.what());
        }
    }
}

void TUniDBWriter::SetConnection(TUniConnection* connection) { Query->SetConnection(connection); }

std::string TUniDBWriter::GetDestDesc() { return "To Table: " + SqlCreator->GetQualifiedTableName(); }

void TUniDBWriter::PrepareTable()
{
    if (!EmptiesDestFirst())
        return;
    // BeforeWork ended any open transaction: the truncation runs in autocommit,
    // the first statement of its own unit of work, as DB2 requires.
    std::vector<std::string> truncations{SqlCreator->GetTruncateSql()};
    if (truncations.front() != SqlCreator->GetPlainTruncateSql())
        truncations.push_back(SqlCreator->GetPlainTruncateSql()); // a server without IMMEDIATE
    for (const std::string& sql : truncations) {
        try {
            Query->SetSQL(sql);
            Query->Execute();
            return;
        } catch (const std::exception& e) {
            // A table that others reference refuses TRUNCATE; DELETE still empties it.
            TLog::GetGlobalLogger()->Debug("TUniDBWriter truncate refused (" + sql + "): " + e.what());
        }
    }
    Query->SetSQL(SqlCreator->GetDeleteSql());
    try {
        Query->Execute();
    } catch (const std::exception& e) {
        throw std::runtime_error(StatementError(Query->SQL(), e.what()));
    }
}

void TUniDBWriter::CountStartRows()
{
    // Rows written by key change the count by no rule a run can tell ahead:
    // such a run resumes at a unit's first row whatever the table holds.
    FStartRows = -1;
    if (WritesByKey())
        return;
    try {
        TUniQuery q(Query->Connection());
        q.SetSQL("select count(*) from " + SqlCreator->GetQualifiedTableName());
        q.Open();
        if (!q.Eof())
            FStartRows = q.Fields(0).AsLargeInt();
        q.Close();
    } catch (const std::exception& e) {
        // The lines then count the run's rows alone.
        FStartRows = -1;
        TLog::GetGlobalLogger()->Debug(std::string("TUniDBWriter count of the table's rows refused: ") + e.what());
    }
}

int64_t TUniDBWriter::DestRowsHeld() const
{
    if (FStartRows < 0 || !Executor || !Executor->TracksRows())
        return -1;
    return FStartRows + Executor->CommittedRows;
}

void TUniDBWriter::BeforeWork()
{
    // A strategy still open from an earlier run ends first.
    if (Executor) {
        std::unique_ptr<TDBWriteExecutor> old = std::move(Executor);
        old->AfterWork();
    }
    RowIndex = 0;
    SkipTablePrepare = false;
    if (GetFieldNames().empty())
        throw std::runtime_error("FieldNames is not init.");
    if (!Query->Connection())
        throw std::runtime_error("TUniDBWriter.BeforeWork: the writer has no connection");
    BeforeTablePrepare();
    if (SkipTablePrepare)
        return;
    // A transaction left open on the connection is ended before the table is
    // emptied, so its rollback cannot take the emptying with it.
    if (Query->Connection()->InTransaction())
        Query->Connection()->Rollback();
    PrepareTable();
    AfterTablePrepare();
    CountStartRows();
    SelectWriteStrategy();
    // By exact name; any other name takes one-by-one.
    std::unique_ptr<TDBWriteExecutor> executor;
    if (WriteStrategy == "loader")
        executor = std::make_unique<TLoaderExecutor>();
    else if (WriteStrategy == "batch_operate")
        executor = std::make_unique<TBatchOperateExecutor>();
    else if (WriteStrategy == "values_array")
        executor = std::make_unique<TValuesArrayExecutor>();
    else if (WriteStrategy == "simple_upsert")
        executor = std::make_unique<TSimpleUpsertExecutor>();
    else
        executor = std::make_unique<TOneByOneExecutor>();
    executor->SqlCreator = SqlCreator.get();
    executor->FieldNames = &GetFieldNames();
    FRejected.clear();
    FStopAt = -1;
    if (RowRejected) {
        // The caller accounts for rows rejected after their Write, so the
        // strategy may gather rows and send them later.
        executor->RowRejected = [this](int64_t position, const std::string& message) {
            FRejected.push_back(position);
            if (!RowRejected) {
                // Nobody accounts for the row any more (the writer ends after its run).
                TLog::GetGlobalLogger()->Error("In TUniDBWriter, a row was rejected after its run: " + message);
                return true;
            }
            const bool go = RowRejected(position + FPosShift, message);
            if (!go) {
                FStopAt = position;
                FStopSeen = true;
            }
            return go;
        };
    }
    executor->BeforeCommit = [this](const TUnitCommit& unit) {
        if (BeforeCommit)
            BeforeCommit(unit);
    };
    executor->SetDataSet(Query.get());
    executor->BeforeWork();
    Executor = std::move(executor);
    FLoss = TWriteLoss();
    FUnitCount = 0;
    FCommittedFront = 0;
    FUnsent = 0;
    FPosShift = 0;
    FRowValues.assign(GetFieldNames().size(), std::string());
    FKeepRows = dynamic_cast<TOneByOneExecutor*>(Executor.get()) != nullptr;
}

void TUniDBWriter::SyncRowIndex()
{
    if (Executor && Executor->TracksRows())
        RowIndex = Executor->CommittedRows + Executor->PendingRows;
}

void TUniDBWriter::KeepRow(const std::vector<std::string>& values)
{
    // The entries are reused from unit to unit: their texts keep their buffers.
    if (FUnitCount == FUnitValues.size())
        FUnitValues.emplace_back();
    std::vector<std::string>& row = FUnitValues[FUnitCount++];
    row.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        row[i].assign(values[i]);
}

int64_t TUniDBWriter::TakeCommittedFront()
{
    const int64_t n = Executor ? Executor->TakeCommittedRows() : 0;
    if (n <= 0)
        return 0;
    FCommittedFront += n;
    const size_t k = std::min(static_cast<size_t>(n), FUnitCount);
    std::rotate(FUnitValues.begin(), FUnitValues.begin() + static_cast<std::ptrdiff_t>(k),
                FUnitValues.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
    FUnitCount -= k;
    return n;
}

int64_t TUniDBWriter::TakeCommittedRows()
{
    TakeCommittedFront();
    const int64_t n = FCommittedFront;
    FCommittedFront = 0;
    return n;
}

bool TUniDBWriter::ApplyRejects(int64_t* left)
{
    int64_t removed = 0;
    bool currentGone = false;
    const int64_t unit = static_cast<int64_t>(FUnitCount);
    std::vector<int64_t> rejected;
    rejected.swap(FRejected);
    std::sort(rejected.begin(), rejected.end());
    if (FStopAt >= 0) {
        if (FStopAt < unit)
            currentGone = true; // the running Write's row comes after the stop
        FUnitCount = static_cast<size_t>(std::min<int64_t>(unit, FStopAt + 1));
        FStopAt = -1;
    }
    for (auto it = rejected.rbegin(); it != rejected.rend(); ++it) {
        if (*it == unit)
            currentGone = true;
        else if (*it >= 0 && *it < static_cast<int64_t>(FUnitCount)) {
            // Rotated to the end of the live entries, so the buffers stay.
            std::rotate(FUnitValues.begin() + *it, FUnitValues.begin() + *it + 1,
                        FUnitValues.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
            --FUnitCount;
            ++removed;
        }
    }
    // Then the rows the strategy committed at the front of the kept ones.
    removed += TakeCommittedFront();
    if (left)
        *left = removed;
    return currentGone;
}

void TUniDBWriter::TakeLoss()
{
    if (!Executor)
        return;
    TakeCommittedFront();
    if (Executor->Loss.Any())
        FLoss = Executor->Loss;
    Executor->Loss = TWriteLoss();
    Executor->LossRetryable = false;
    // After a partial loss the kept rows are the ones still written.
    if (!(FLoss.Lost && FLoss.LostRows >= 0))
        FUnitCount = 0;
    SyncRowIndex();
}

void TUniDBWriter::RecoverUnit(const std::exception& failure, bool withCurrent, int64_t shift, bool deferBehind)
{
    const TWriteLoss lost = Executor->Loss;
    const bool retry = lost.Lost && Executor->LossRetryable && FKeepRows;
    // A unit whose commit failed after the rows behind it were gathered:
    // those rows never ran; they are held for the caller, who settles the
    // unit first (its error limit may end the run at the unit's end).
    const bool partial = lost.Lost && lost.LostRows >= 0 && !lost.ConnectionLost && FKeepRows && deferBehind;
    if (lost.LostRows >= 0 && !partial)
        Executor->Loss.LostRows = -1; // lost with the unit
    if (!retry && !partial) {
        TakeLoss();
        throw std::runtime_error(failure.what());
    }
    std::vector<std::vector<std::string>> rows(FUnitValues.begin(),
                                               FUnitValues.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
    FUnitCount = 0;
    if (withCurrent)
        rows.push_back(FRowValues);
    Executor->Loss = TWriteLoss();
    Executor->LossRetryable = false;
    SyncRowIndex();
    // The unit is written once more row by row: a row failing on its own
    // now makes the unit incomplete, which the arrays could not tell apart.
    auto* oneByOne = dynamic_cast<TOneByOneExecutor*>(Executor.get());
    struct TSuspend {
        TOneByOneExecutor* E;
        ~TSuspend() { if (E) E->SuspendArrays = false; }
    } suspend{oneByOne};
    if (oneByOne) {
        oneByOne->DropUnit();
        oneByOne->SuspendArrays = true;
    }
    // The unit: the rows the loss names, else as many as a unit holds.
    const int64_t perUnit = std::max(1, Executor->RowsPerBatch);
    const size_t room = static_cast<size_t>(perUnit - (Executor->CommittedRows - Executor->UnitBase) % perUnit);
    const size_t unit = lost.LostRows >= 0 ? std::min(static_cast<size_t>(lost.LostRows), rows.size())
                                           : std::min(room, rows.size());
    auto writeRow = [&](const std::vector<std::string>& row) {
        for (size_t c = 0; c < row.size(); ++c)
            Executor->SetValue(RowIndex, static_cast<int>(c), row[c]);
        Executor->Write(RowIndex);
        SyncRowIndex();
    };
    // Rows that went in (committed or pending), in order.
    std::vector<size_t> written;
    bool unitLost = !retry;
    std::string unitFailure = failure.what();
    if (retry) {
        const std::string note = "The database gave up a unit of " + std::to_string(unit) +
                                 " rows (deadlock or timeout); writing it once more. " + failure.what();
        LogRunNote(LOG_INFO, note);
        try {
            for (size_t i = 0; i < unit; ++i) {
                writeRow(rows[i]);
                written.push_back(i);
            }
        } catch (const std::exception& e) {
            if (!Executor->Loss.Lost) {
                // A row of the unit failed on its own this time: the unit is not
                // whole, so none of it stays.
                TUniConnection* connection = Query->Connection();
                try {
                    if (connection && connection->InTransaction())
                        connection->Rollback();
                } catch (const std::exception&) {
                }
                Executor->PendingRows = 0;
                if (oneByOne)
                    oneByOne->DropUnit();
                Executor->Loss = TWriteLoss();
                Executor->Loss.Lost = true;
                Executor->Loss.ConnectionLost = !connection || !connection->Connected();
            }
            if (unit == rows.size() || Executor->Loss.ConnectionLost || !partial) {
                Executor->Loss.LostRows = -1;
                TakeLoss();
                throw std::runtime_error(e.what());
            }
            // The unit is gone; the rows behind it are written below.
            unitLost = true;
            unitFailure = e.what();
            written.clear();
            Executor->Loss = TWriteLoss();
            Executor->LossRetryable = false;
            Executor->PendingRows = 0;
            if (oneByOne)
                oneByOne->DropUnit();
            SyncRowIndex();
        }
    }
    if (unitLost) {
        // The rows behind the lost unit wait for the caller (ResendRows).
        TakeCommittedFront();
        FRejected.clear();
        FStopAt = -1;
        for (size_t i = unit; i < rows.size(); ++i)
            KeepRow(rows[i]);
        FUnsent = rows.size() - unit;
        FLoss = TWriteLoss();
        FLoss.Lost = true;
        FLoss.LostRows = static_cast<int64_t>(unit);
        throw std::runtime_error(unitFailure);
    }
    // The rows behind the unit, each on its own: a row the server rejects
    // is reported as the array would have reported it, and a stop drops the
    // rows after it.
    for (size_t i = unit; i < rows.size(); ++i) {
        try {
            writeRow(rows[i]);
            written.push_back(i);
        } catch (const std::exception& e) {
            if (Executor->Loss.Any()) {
                TakeLoss();
                throw std::runtime_error(e.what());
            }
            SyncRowIndex();
            if (Executor->RowRejected &&
                !Executor->RowRejected(shift + static_cast<int64_t>(i), e.what()))
                break;
        }
    }
    // The writer's own account of those rejects is the list kept below.
    FRejected.clear();
    FStopAt = -1;
    // Rows past the last commit wait for the caller's commit: keep them
    // for the account of a failure there.
    const size_t pending = std::min(written.size(), static_cast<size_t>(std::max<int64_t>(0, Executor->PendingRows)));
    // The rows the recovery committed are the caller's to count from the front.
    TakeCommittedFront();
    for (size_t k = written.size() - pending; k < written.size(); ++k)
        KeepRow(rows[written[k]]);
}

void TUniDBWriter::ResendRows(bool send)
{
    if (FUnsent == 0)
        return;
    const size_t first = FUnitCount - std::min(FUnsent, FUnitCount);
    std::vector<std::vector<std::string>> rows(FUnitValues.begin() + static_cast<std::ptrdiff_t>(first),
                                               FUnitValues.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
    FUnitCount = first;
    FUnsent = 0;
    if (!send || !Executor)
        return;
    // Row i is at position i among the resent rows; the rows before it that
    // left the kept ones (rejected, committed) shift the strategy's positions.
    FStopSeen = false;
    struct TShift {
        int64_t& S;
        ~TShift() { S = 0; }
    } reset{FPosShift};
    const size_t base = FUnitCount;
    for (size_t i = 0; i < rows.size() && !FStopSeen; ++i) {
        FPosShift = static_cast<int64_t>(i) - static_cast<int64_t>(FUnitCount - base);
        for (size_t c = 0; c < rows[i].size(); ++c)
            SetValue(static_cast<int>(c), rows[i][c]);
        // The log's notes counted the row when it was first written.
        SqlCreator->DropRowDates();
        Write();
    }
}

void TUniDBWriter::AfterWork()
{
    if (SqlCreator->GetTableStruct())
        SqlCreator->NoteHeldDates();
    if (!Executor)
        return;
    try {
        try {
            Executor->AfterWork();
        } catch (const std::exception& e) {
            int64_t shift = 0;
            ApplyRejects(&shift);
            RecoverUnit(e, false, shift, false);
            Executor->AfterWork();
        }
        ApplyRejects();
    } catch (...) {
        TakeLoss();
        Executor.reset();
        FUnitCount = 0;
        throw;
    }
    Executor.reset();
    FUnitCount = 0;
    AfterWorkDone();
}

void TUniDBWriter::CommitWork()
{
    if (!Executor)
        return;
    try {
        try {
            Executor->CommitPending();
        } catch (const std::exception& e) {
            int64_t shift = 0;
            ApplyRejects(&shift);
            RecoverUnit(e, false, shift, false);
            Executor->CommitPending();
        }
        ApplyRejects();
    } catch (...) {
        TakeLoss();
        throw;
    }
    // The next item's units count from here.
    if (Executor->PendingRows == 0)
        Executor->UnitBase = Executor->CommittedRows;
    FUnitCount = 0;
    SyncRowIndex();
}

int64_t TUniDBWriter::GetUncommittedRows()
{
    return (Executor ? Executor->PendingRows + Executor->BufferedRows() : 0) + static_cast<int64_t>(FUnsent);
}

void TUniDBWriter::FlushRows()
{
    SendGathered(false);
}

void TUniDBWriter::SettleSentRows()
{
    SendGathered(true);
}

void TUniDBWriter::SendGathered(bool sentOnly)
{
    if (!Executor)
        return;
    try {
        try {
            if (sentOnly)
                Executor->SettleSent();
            else
                Executor->Flush();
        } catch (const std::exception& e) {
            int64_t shift = 0;
            ApplyRejects(&shift);
            RecoverUnit(e, false, shift, true);
        }
    } catch (...) {
        TakeLoss();
        throw;
    }
    ApplyRejects();
    if (GetUncommittedRows() == 0)
        FUnitCount = 0;
    SyncRowIndex();
}

TWriteLoss TUniDBWriter::TakeWriteLoss()
{
    if (Executor && Executor->Loss.Any())
        TakeLoss();
    TWriteLoss loss = std::move(FLoss);
    FLoss = TWriteLoss();
    return loss;
}

void TUniDBWriter::SetValue(int column, std::string_view value)
{
    if (!Executor)
        throw std::runtime_error("TUniDBWriter.SetValue: no write in progress (BeforeWork was not called or failed)");
    // Refused before any strategy binds it: a driver would cut the text at the NUL.
    SqlCreator->CheckStorableText(column, value);
    if (FKeepRows && column >= 0) {
        if (static_cast<size_t>(column) >= FRowValues.size())
            FRowValues.resize(static_cast<size_t>(column) + 1);
        FRowValues[static_cast<size_t>(column)].assign(value);
    }
    Executor->SetValue(RowIndex, column, value);
    NoteGiven(column);
}

void TUniDBWriter::Write()
{
    if (!Executor)
        throw std::runtime_error("TUniDBWriter.Write: no write in progress (BeforeWork was not called or failed)");
    CheckRowGiven();
    try {
        Executor->Write(RowIndex);
    } catch (const std::exception& e) {
        int64_t shift = 0;
        const bool currentGone = ApplyRejects(&shift);
        if (!Executor->Loss.Any()) {
            SyncRowIndex();
            throw; // the row's own failure
        }
        RecoverUnit(e, !currentGone, shift, true);
        SyncRowIndex();
        return;
    }
    const bool currentGone = ApplyRejects();
    if (!currentGone)
        SqlCreator->KeepRowDates();
    if (FKeepRows) {
        if (GetUncommittedRows() == 0)
            FUnitCount = 0;
        else if (!currentGone)
            KeepRow(FRowValues);
    }
    if (Executor->TracksRows())
        SyncRowIndex();
    else
        ++RowIndex;
}
