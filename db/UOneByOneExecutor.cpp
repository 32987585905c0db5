#include "db/UOneByOneExecutor.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/ULog.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/USqlCreator.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

namespace {

const char* const kNoArrayCounts =
    "The driver reports no affected-row count per array element: the update's rows go to the server one at a "
    "time, so that each row's count tells whether its key was found";

} // namespace

TOneByOneExecutor::TOneByOneExecutor() = default;

TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetDataSet(TUniQuery* dataSet)
{
    TDBWriteExecutor::SetDataSet(dataSet);
    TUniConnection* connection = dataSet ? dataSet->Connection() : nullptr;
    Helper = TDBObjectFactory::NewDBHelper(NormalizeProviderName(connection ? connection->ProviderName : ""));
}

void TOneByOneExecutor::BeforeWork()
{
    if (!DataSet || !DataSet->Connection() || !SqlCreator || !FieldNames || !Helper)
        throw std::runtime_error("TOneByOneExecutor.BeforeWork: the strategy is not bound to a query");
    TUniConnection* connection = DataSet->Connection();
    ProviderName = LowerCase(connection->ProviderName);
    RowsPerBatch = Helper->GetCommitCount();
    if (RowsPerBatch <= 0)
        RowsPerBatch = 1000;
    UseUnicode = connection->UseUnicode();
    FUseTransaction = Helper->UseTransaction();
    if (FUseTransaction && connection->InTransaction())
        connection->Rollback();
    if (DataSet->Prepared())
        DataSet->Unprepare();
    DataSet->AutoPrepare = false;
    DataSet->ParamCheck = true;
    DataSet->SetSQL(SqlCreator->BuildWriteSql());
    try {
        // Statements with large-object columns are prepared too: the access
        // layer sends large objects at execution time.
        DataSet->Prepare();
        if (FUseTransaction)
            connection->StartTransaction();
        size_t n = FieldNames->size();
        Params.assign(n, nullptr);
        ColumnTypes.assign(n, ftUnknown);
        for (size_t i = 0; i < n; ++i) {
            Params[i] = &DataSet->ParamByName(SqlCreator->GetParamName(static_cast<int>(i)));
            ColumnTypes[i] = SqlCreator->GetFieldType(static_cast<int>(i));
        }
        FDates.assign(n, std::string());
        FHasDate.assign(n, false);
        // Parameter arrays where the caller accounts for rows rejected
        // after their Write and a unit can be taken back (a transaction).
        // Large objects travel one row at a time. An update or upsert needs
        // a row count per parameter set to keep its per-row account.
        FArrays = false;
        FAtomic = false;
        FPipeline = false;
        FFlight = 0;
        FCommitFlight = false;
        FCommittedFront = 0;
        FRemoved = 0;
        FTrustStatus = false;
        FExecuted = 0;
        DataSet->TruncateArray();
        bool lob = false;
        for (TFieldType t : ColumnTypes)
            lob = lob || IsLobFieldType(t) || t == ftVarBytes;
        const std::string lead = LowerCase(TrimSpaceView(DataSet->SQL()).substr(0, 6));
        // An update checks each row's affected-row count (a key that matches
        // no row rejects the row): arrays only where the driver gives a count
        // per parameter set, else its rows go one at a time.
        FUpdate = lead == "update";
        FKeyColumn = -1;
        FKeyText.clear();
        FCountNoted = false;
        FNoArrayCounts = false;
        FUnitNotes.clear();
        DataSet->SetArrayRowCounts(FUpdate);
        if (FUpdate) {
            const std::string key = UpperCase(TrimSpaceView(SqlCreator->KeyField()));
            for (size_t i = 0; i < n && FKeyColumn < 0; ++i)
                if (UpperCase((*FieldNames)[i]) == key)
                    FKeyColumn = static_cast<int>(i);
            if (RowRejected && FUseTransaction && !lob && DataSet->ArraysSupported() &&
                DataSet->ParamArrayRowCounts() != SQL_PARC_BATCH)
                LogNote(kNoArrayCounts);
        }
        FProbeUnit = FUseTransaction &&
                     UpperCase(OdbcInfoText(connection->Handle(), SQL_DBMS_NAME)).rfind("POSTGRESQL", 0) == 0;
        if (RowRejected && FUseTransaction && !lob &&
            (lead == "insert" || DataSet->ParamArrayRowCounts() == SQL_PARC_BATCH) && DataSet->ArraysSupported()) {
            FArrays = true;
            // DB2 CLI runs arrays non-atomic on request and names each failing
            // row; other drivers (psqlODBC among them: the server aborts the
            // transaction at the first failing row, so the later rows' status
            // says nothing of their own) take the unit back and run it row by row.
            const std::string dbms = UpperCase(OdbcInfoText(connection->Handle(), SQL_DBMS_NAME));
            // An update's rows beside a failing one have no count to check:
            // its arrays run atomic and a failing one settles row by row.
            FTrustStatus = !FUpdate && dbms.rfind("DB2", 0) == 0 && DataSet->SetArraysNonAtomic();
            FAtomic = false;
            FRecentRows = 0;
            FRecentFailed = 0;
            const char* search = std::getenv("SL2_ARRAY_SEARCH");
            if (!FTrustStatus && dbms.rfind("POSTGRESQL", 0) == 0 && !(search && std::string_view(search) == "0")) {
                // The unit's transaction holds nothing yet: the probe runs in
                // a transaction of its own, which it rolls back.
                if (connection->InTransaction())
                    connection->Rollback();
                FAtomic = ProbeAtomicArrays();
                const char* pipeline = std::getenv("SL2_ARRAY_PIPELINE");
                FPipeline = FAtomic && !(pipeline && std::string_view(pipeline) == "0");
                if (connection->InTransaction())
                    connection->Rollback();
                connection->StartTransaction();
            }
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(StatementError(DataSet->SQL(), e.what()));
    }
    CurrentRow = -1;
    PendingRows = 0;
    CommittedRows = 0;
    UnitBase = 0;
    Loss = TWriteLoss();
    LossRetryable = false;
    FStarted = true;
}

bool TOneByOneExecutor::ProbeAtomicArrays()
{
    TUniConnection* connection = DataSet->Connection();
    bool atomic = false;
    try {
        connection->StartTransaction();
        TUniQuery q(connection);
        q.SetSQL("CREATE TEMPORARY TABLE sl2_array_probe (k INTEGER NOT NULL)");
        q.Execute();
        q.SetSQL("INSERT INTO sl2_array_probe (k) VALUES (1)");
        q.Execute();
        q.SetSQL("INSERT INTO sl2_array_probe (k) VALUES (:k)");
        q.Prepare();
        if (q.ArraysSupported()) {
            // Rows 2, NULL, 3: the second fails. Atomic when neither 2 nor 3
            // stays and the earlier row does.
            TUniParam& k = q.ParamByName("k");
            k.DataType = ftInteger;
            k.SetAsInteger(2);
            q.AddArrayRow();
            k.Clear();
            q.AddArrayRow();
            k.SetAsInteger(3);
            q.AddArrayRow();
            TUniQuery::TArrayResult res;
            q.ExecuteArray(0, 3, res);
            if (res.Failed()) {
                q.SetSQL("SELECT COUNT(*), SUM(k) FROM sl2_array_probe");
                q.Open();
                atomic = !q.Eof() && q.Fields(0).AsLargeInt() == 1 && q.Fields(1).AsLargeInt() == 1;
                q.Close();
            }
        }
    } catch (const std::exception&) {
        atomic = false;
    }
    try {
        if (connection->InTransaction())
            connection->Rollback();
    } catch (const std::exception&) {
        atomic = false;
    }
    return atomic;
}

void TOneByOneExecutor::AfterWork()
{
    if (!FStarted)
        return;
    std::fill(FHasDate.begin(), FHasDate.end(), false);
    // The statement may outlive its connection (a writer freed after it):
    // then there is nothing left to commit or unprepare.
    TUniConnection* connection = DataSet->Connection();
    FRemoved = 0;
    if (FArrays)
        FlushGathered(); // a failure keeps the work open, as a failed commit does
    if (FUseTransaction && connection && connection->InTransaction())
        CommitUnit(); // a failure keeps the work open, so the unit can be written again
    FStarted = false;
    DataSet->SetArrayRowCounts(false);
    if (connection && DataSet->Prepared())
        DataSet->Unprepare();
}

void TOneByOneExecutor::CommitPending()
{
    if (!FStarted)
        return;
    TUniConnection* connection = DataSet->Connection();
    FRemoved = 0;
    if (FArrays)
        FlushGathered();
    if (FUseTransaction && connection && connection->InTransaction())
        CommitUnit();
}

void TOneByOneExecutor::CommitUnit()
{
    TUniConnection* connection = DataSet->Connection();
    CallBeforeCommit(connection);
    try {
        connection->Commit();
    } catch (const std::exception& e) {
        CommitFailed(connection, e.what());
        throw;
    }
    UnitCommitted();
}

void TOneByOneExecutor::CommitFailed(TUniConnection* connection, const std::string& what)
{
    // The connection has rolled back what the server kept: every row of
    // the unit is out of the table. Rows gathered behind the unit never
    // ran: they stay written, to be written once more by the writer.
    const size_t count = DataSet->ArrayRowCount();
    const size_t behind = FArrays && FExecuted < count ? count - FExecuted : 0;
    const int64_t unit = PendingRows;
    FUnitNotes.clear();
    DataSet->TruncateArray();
    FExecuted = 0;
    Loss = TWriteLoss();
    Loss.Lost = true;
    Loss.ConnectionLost = !connection->Connected();
    if (behind > 0 && !Loss.ConnectionLost)
        Loss.LostRows = unit;
    PendingRows = 0;
    LossRetryable = !Loss.ConnectionLost && IsRetryableState(connection->LastFailureState(), what);
}

void TOneByOneExecutor::CallBeforeCommit(TUniConnection* connection, size_t sending)
{
    if (!BeforeCommit)
        return;
    try {
        // The unit: the rows run since the last commit and those going with
        // it; the gathered rows after them are the next unit's.
        TUnitCommit unit;
        unit.Rows = PendingRows + static_cast<int64_t>(sending);
        unit.RowsBehind = std::max<int64_t>(0, BufferedRows() - static_cast<int64_t>(sending));
        BeforeCommit(unit);
    } catch (const std::exception& e) {
        // The unit must not land: rolled back as a failed commit leaves it,
        // and nothing gathered behind it runs, for the run ends here.
        try {
            if (connection && connection->InTransaction())
                connection->Rollback();
        } catch (const std::exception&) {
        }
        FUnitNotes.clear();
        DataSet->TruncateArray();
        FExecuted = 0;
        Loss = TWriteLoss();
        Loss.Lost = true;
        Loss.HeldBack = true;
        PendingRows = 0;
        LossRetryable = false;
        throw;
    }
}

void TOneByOneExecutor::UnitCommitted()
{
    for (const std::string& note : FUnitNotes)
        LogNote(note);
    FUnitNotes.clear();
    CommittedRows += PendingRows;
    FCommittedFront += PendingRows;
    PendingRows = 0;
    // The unit's rows leave the array; rows gathered behind it move up.
    const size_t n = std::min(FExecuted, DataSet->ArrayRowCount());
    DataSet->EraseArrayFront(n);
    FRemoved += n;
    FExecuted = 0;
}

int64_t TOneByOneExecutor::TakeCommittedRows()
{
    const int64_t n = FCommittedFront;
    FCommittedFront = 0;
    return n;
}

bool TOneByOneExecutor::Reject(size_t index, const std::string& message)
{
    return RowRejected(static_cast<int64_t>(index + FRemoved), message);
}
void TOneByOneExecutor::SetValue(int64_t /*row*/, int column, std::string_view value)
{
    if (!FStarted)
        throw std::runtime_error("TOneByOneExecutor.SetValue: the write has not been started (BeforeWork)");
    if (column < 0 || static_cast<size_t>(column) >= Params.size())
        throw std::runtime_error("TOneByOneExecutor.SetValue: column " + std::to_string(column) + " beyond the " +
                                 std::to_string(Params.size()) + " fields");
    if (column == FKeyColumn)
        FKeyText.assign(value);
    try {
        BindValue(column, value);
    } catch (const std::exception& e) {
        throw std::runtime_error("TOneByOneExecutor.SetValue " + (*FieldNames)[static_cast<size_t>(column)] + "\r\n" +
                                 e.what());
    }
}

void TOneByOneExecutor::LogNote(const std::string& note)
{
    LogRunNote(LOG_INFO, note);
}

void TOneByOneExecutor::CheckUpdatedRows()
{
    const int64_t n = DataSet->RowsAffected();
    if (n == 1 || (n < 0 && FCountNoted))
        return;
    const std::string key = (FKeyColumn >= 0 ? (*FieldNames)[static_cast<size_t>(FKeyColumn)] : std::string("key")) +
                            " = '" + FKeyText + "'";
    if (n == 0)
        throw std::runtime_error("No row of the table has the key " + key + ": the update changed no row");
    if (n > 1 || (n < 0 && !FCountNoted)) {
        // Several rows share the key (no unique key on the table), or the
        // driver tells no count: the run's log says so.
        const std::string note =
            n > 1 ? "The update of the key " + key + " changed " + std::to_string(n) + " rows"
                  : std::string("The driver reports no affected-row count: an update whose key matches no row "
                                "cannot be told from one that changed a row");
        FCountNoted = FCountNoted || n < 0;
        if (n > 1)
            NoteUnitRow(note);
        else
            LogNote(note);
    }
}

void TOneByOneExecutor::NoteUnitRow(const std::string& note)
{
    if (FUseTransaction)
        FUnitNotes.push_back(note);
    else
        LogNote(note);
}

bool TOneByOneExecutor::ArrayCountsSettled(const TUniQuery::TArrayResult& res, size_t first, size_t n)
{
    const std::vector<int64_t>& counts = res.Counts;
    if (counts.size() != n) {
        // Counts are read after a plain success only (a warning's
        // diagnostics are kept instead): such an array alone is settled row
        // by row.
        if (res.Rc != SQL_SUCCESS)
            return false;
        if (!FNoArrayCounts)
            LogNote(kNoArrayCounts);
        FNoArrayCounts = true;
        return false;
    }
    if (std::find(counts.begin(), counts.end(), 0) != counts.end())
        return false;
    const std::string name = FKeyColumn >= 0 ? (*FieldNames)[static_cast<size_t>(FKeyColumn)] : std::string("key");
    for (size_t k = 0; k < n; ++k)
        if (counts[k] > 1)
            NoteUnitRow("The update of the key " + name + " = '" + DataSet->ArrayRowTag(first + k) + "' changed " +
                        std::to_string(counts[k]) + " rows");
    return true;
}

void TOneByOneExecutor::BindValue(int column, std::string_view text)
{
    const size_t i = static_cast<size_t>(column);
    TFieldType t = ColumnTypes[i];
    TUniParam& p = *Params[i];
    p.DataType = t;
    p.Clear();
    FHasDate[i] = false;
    const TValueClass kind = SqlCreator->ValueClassOf(column);
    if (kind == TValueClass::Date) {
        // Kept for the "All Date" line of a failing row.
        FDates[i].assign(TrimSpaceView(text));
        FHasDate[i] = true;
    }
    // The value as the tool converts it for both roads: the SQL file writes
    // the literal of this same value.
    const TFieldValue v = SqlCreator->ConvertValue(column, text);
    switch (v.Kind) {
    case TFieldValue::Null:
        if (IsLobFieldType(t))
            p.ParamType = pdInput;
        return;
    case TFieldValue::Boolean:
        // A driver may report a Boolean column as text: it gets the word.
        if (t == ftBoolean)
            p.SetAsBoolean(v.Bool);
        else
            p.SetAsString(v.Bool ? "true" : "false");
        return;
    case TFieldValue::Integer:
        if (v.Int >= INT32_MIN && v.Int <= INT32_MAX && t != ftLargeint)
            p.SetAsInteger(static_cast<int32_t>(v.Int));
        else
            p.SetAsLargeInt(v.Int);
        return;
    case TFieldValue::Decimal:
        // Decimals travel as their exact plain text.
        p.SetAsBCD(v.Str);
        return;
    case TFieldValue::Float:
        p.SetAsFloat(v.Dbl);
        return;
    case TFieldValue::Date:
    case TFieldValue::DateExpr:
        p.SetAsString(v.Str);
        return;
    case TFieldValue::Text:
        break;
    }
    if (IsTextLobFieldType(t) && text.empty() && ProviderName != "sql server") {
        p.SetAsString("");
        return;
    }
    if (IsLobFieldType(t)) {
        p.ParamType = pdInput;
        if (IsTextLobFieldType(t) && UseUnicode) {
            if (t == ftOraClob)
                p.DataType = ftWideMemo;
            p.LoadFromText(text, ftWideMemo);
        } else if (t == ftVarBytes) {
            p.SetAsString(text);
        } else {
            p.LoadFromText(text, (ProviderName == "sql server" && t == ftWideMemo) ? ftWideMemo : t);
        }
        return;
    }
    std::string_view value = text;
    if (ProviderName == "sql server" && value.size() > 4000)
        value = value.substr(0, 4000);
    if (UseUnicode) {
        p.DataType = ftWideString;
        p.ParamType = pdInput;
        p.SetAsWideString(value);
    } else {
        p.SetAsString(value);
    }
}

std::string TOneByOneExecutor::AllDatesText() const
{
    std::string text;
    for (size_t i = 0; i < FDates.size(); ++i)
        if (FHasDate[i])
            text += (*FieldNames)[i] + "=>\"" + FDates[i] + "\"    ";
    return text;
}

void TOneByOneExecutor::Write(int64_t row)
{
    if (!FStarted)
        throw std::runtime_error("TOneByOneExecutor.Write: the write has not been started (BeforeWork)");
    CurrentRow = row;
    FRemoved = 0;
    // Without a count per array row an update's rows go one at a time, once
    // the rows gathered before that was known have gone.
    if (FArrays && !SuspendArrays && !(FNoArrayCounts && BufferedRows() == 0 && FFlight == 0)) {
        // Gathered until the unit can be filled: the array holds as many
        // rows as the unit still needs up to its commit.
        DataSet->AddArrayRow(FKeyText);
        std::fill(FHasDate.begin(), FHasDate.end(), false);
        // A part of a unit gathered: it runs while the next rows are read,
        // unless rows failed lately (their arrays are searched). psqlODBC
        // sends an array in messages of 100 rows and waits for each: parts
        // of whole hundreds (a fifth of a 1000-row unit) cost no message more
        // than the unit sent at once.
        const size_t chunk = RowsPerBatch >= 500 ? static_cast<size_t>(RowsPerBatch / 5 / 100 * 100)
                                                 : static_cast<size_t>(std::max(1, RowsPerBatch / 4));
        if (FCommitFlight) {
            // The unit's last part runs with its commit; the rows gathered
            // meanwhile are the next unit's. It is settled when a part of
            // them is ready to go.
            if (DataSet->ArrayRowCount() - FExecuted - FFlight < chunk)
                return;
            SettleFlight();
        }
        const int64_t room = RowsPerBatch - UnitRowsDone() % RowsPerBatch;
        if (BufferedRows() >= room) {
            SettleFlight();
            // The unit's last part goes with its commit while the next rows
            // are read, unless rows failed lately. The commit is sent only
            // when every row of the part ran; the outcome is settled as a
            // flushed unit's would be (SettleFlight).
            const size_t n = DataSet->ArrayRowCount() - FExecuted;
            const int64_t left = RowsPerBatch - UnitRowsDone() % RowsPerBatch;
            TUniConnection* connection = DataSet->Connection();
            if (FPipeline && FRecentFailed < 0.5 && n > 0 && static_cast<int64_t>(n) == left && connection &&
                connection->Connected() && DataSet->ArrayColumnsUniform(FExecuted, n)) {
                if (!connection->InTransaction())
                    connection->StartTransaction();
                CallBeforeCommit(connection, n);
                DataSet->StartArray(FExecuted, n, true, true);
                FFlight = n;
                FCommitFlight = true;
                FRecentRows = FRecentRows / 2 + static_cast<double>(n);
                FRecentFailed = FRecentFailed / 2;
                return;
            }
            FlushGathered();
            return;
        }
        if (FPipeline && FRecentFailed < 0.5 && DataSet->ArrayRowCount() - FExecuted - FFlight >= chunk) {
            SettleFlight();
            const size_t n = DataSet->ArrayRowCount() - FExecuted;
            TUniConnection* connection = DataSet->Connection();
            if (n > 0 && FRecentFailed < 0.5 && connection && connection->Connected() &&
                DataSet->ArrayColumnsUniform(FExecuted, n)) {
                if (FUseTransaction && !connection->InTransaction())
                    connection->StartTransaction();
                DataSet->StartArray(FExecuted, n, true);
                FFlight = n;
            }
        }
        return;
    }
    SettleFlight();
    if (FArrays)
        DataSet->AddArrayRow(FKeyText); // kept, so a later failing array can run the unit again
    try {
        ExecuteRow();
        if (FUpdate)
            CheckUpdatedRows(); // a row the update did not find is rejected like a failing one
    } catch (...) {
        // The failure took the unit's rows with it: they are lost as with
        // a failed commit (the writer accounts for them), not counted in.
        if (!Loss.Lost && PendingRows > 0 && UnitTakenBack(LastState())) {
            FUnitNotes.clear();
            Loss = TWriteLoss();
            Loss.Lost = true;
            PendingRows = 0;
            LossRetryable = false;
        }
        if (FArrays)
            DataSet->TruncateArray(Loss.Lost ? 0 : FExecuted);
        if (Loss.Lost)
            FExecuted = 0;
        throw;
    }
    if (FArrays)
        ++FExecuted;
    if (!FUseTransaction) {
        ++CommittedRows;
        return;
    }
    ++PendingRows;
    if ((row + 1 - UnitBase) % RowsPerBatch == 0)
        CommitUnit();
}

void TOneByOneExecutor::ExecuteRow()
{
    TUniConnection* connection = DataSet->Connection();
    try {
        // After a commit the next unit's transaction starts with its first row.
        if (FUseTransaction && connection && connection->Connected() && !connection->InTransaction())
            connection->StartTransaction();
        DataSet->Execute();
    } catch (const std::exception& e) {
        if (CurrentRow <= 20) {
            std::string dates = AllDatesText();
            if (!dates.empty())
                TLog::GetGlobalLogger()->Error("In TUniDBWriter.Write, All Date: " + dates);
        }
        std::fill(FHasDate.begin(), FHasDate.end(), false);
        NoteUnitLoss(connection ? connection->LastFailureState() : std::string(), e.what());
        throw std::runtime_error(StatementError(DataSet->SQL(), e.what()));
    }
    std::fill(FHasDate.begin(), FHasDate.end(), false);
}

bool TOneByOneExecutor::NoteUnitLoss(const std::string& state, const std::string& message)
{
    TUniConnection* connection = DataSet->Connection();
    if (!connection || !connection->Connected()) {
        // The uncommitted rows went with the connection.
        FUnitNotes.clear();
        Loss = TWriteLoss();
        Loss.Lost = true;
        Loss.ConnectionLost = true;
        PendingRows = 0;
        LossRetryable = false;
        return true;
    }
    if (FUseTransaction && IsUnitRolledBack(state, message)) {
        // A deadlock or timeout that the server answers by rolling back
        // the whole unit of work (DB2's SQL0911N): the earlier rows of the
        // unit are gone too. The rollback makes sure of it on every server.
        try {
            if (connection->InTransaction())
                connection->Rollback();
        } catch (const std::exception&) {
        }
        FUnitNotes.clear();
        Loss = TWriteLoss();
        Loss.Lost = true;
        Loss.ConnectionLost = !connection->Connected();
        PendingRows = 0;
        LossRetryable = !Loss.ConnectionLost;
        return true;
    }
    return false;
}

void TOneByOneExecutor::DropUnit()
{
    if (DataSet) {
        if (FCommitFlight && DataSet->ArrayStarted()) {
            // A commit sent meanwhile leaves no transaction behind.
            TUniQuery::TArrayResult res;
            DataSet->FinishArray(res);
            TUniConnection* connection = DataSet->Connection();
            if (res.CommitSent && connection) {
                try {
                    connection->SettleCommit(res.CommitRc, res.CommitState, res.CommitMessage);
                } catch (const std::exception&) {
                }
            }
        }
        DataSet->AbandonArray();
        DataSet->TruncateArray();
    }
    FFlight = 0;
    FCommitFlight = false;
    FExecuted = 0;
    FUnitNotes.clear();
}

void TOneByOneExecutor::SettleFlight()
{
    if (FFlight == 0)
        return;
    const size_t n = FFlight;
    const bool commit = FCommitFlight;
    FFlight = 0;
    FCommitFlight = false;
    TUniQuery::TArrayResult res;
    DataSet->FinishArray(res);
    bool failed = res.Failed();
    for (size_t k = 0; k < res.Status.size() && k < n && !failed; ++k)
        failed = res.Status[k] == SQL_PARAM_ERROR;
    // An update's part where a row changed nothing ran, uncommitted: its
    // rows run again with the unit's rest (an update setting the same
    // values once more changes nothing), where the row is found.
    const bool unsettled = !failed && FUpdate && !ArrayCountsSettled(res, FExecuted, n);
    if (!failed && !unsettled) {
        FExecuted += n;
        PendingRows += static_cast<int64_t>(n);
        if (commit) {
            // The unit is full: its commit went with its last part.
            TUniConnection* connection = DataSet->Connection();
            if (!res.CommitSent) {
                CommitUnit();
                return;
            }
            try {
                connection->SettleCommit(res.CommitRc, res.CommitState, res.CommitMessage);
            } catch (const std::exception& e) {
                CommitFailed(connection, e.what());
                throw;
            }
            UnitCommitted();
        }
        return;
    }
    // No commit was sent: the unit stays open.
    if (unsettled) {
        FRecentFailed += 1; // the unit's rest goes as one array, settled there
        return;
    }
    if (NoteUnitLoss(res.FirstState, res.Message)) {
        DataSet->TruncateArray();
        FExecuted = 0;
        throw std::runtime_error(StatementError(DataSet->SQL(), res.Message));
    }
    // Nothing of the array is in: its rows run again with the unit's rest,
    // in turn (the failure counts toward the recent rate). Had it taken the
    // unit's earlier rows with it, the whole unit runs again.
    if (PendingRows > 0 && UnitTakenBack(res.FirstState)) {
        FUnitNotes.clear();
        TUniConnection* connection = DataSet->Connection();
        try {
            if (connection->InTransaction())
                connection->Rollback();
            connection->StartTransaction();
        } catch (const std::exception&) {
        }
        LogNote("A row the database refused took the " + std::to_string(PendingRows) +
                " rows written before it in their unit back with it: they are written once more");
        PendingRows = 0;
        FExecuted = 0;
    }
    FRecentFailed += 1;
}

int64_t TOneByOneExecutor::BufferedRows() const
{
    return FArrays ? static_cast<int64_t>(DataSet->ArrayRowCount() - std::min(FExecuted, DataSet->ArrayRowCount())) : 0;
}

void TOneByOneExecutor::ReplayUnit(size_t upTo, const std::vector<size_t>& known, std::vector<size_t>& rejected,
                                   bool& stopped)
{
    // Runs kept rows [from, upTo) one by one, where `from` is the first row
    // not run yet when nothing was rolled back (PendingRows > 0), else 0.
    const size_t from = static_cast<size_t>(PendingRows) == FExecuted ? FExecuted : 0;
    for (size_t i = from; i < upTo; ++i) {
        if (std::find(known.begin(), known.end(), i) != known.end())
            continue;
        RunSingle(i, rejected, stopped);
        if (stopped)
            return;
    }
}

void TOneByOneExecutor::RunSingle(size_t index, std::vector<size_t>& rejected, bool& stopped)
{
    DataSet->LoadArrayRow(index);
    try {
        ExecuteRow();
        if (FUpdate) {
            FKeyText = DataSet->ArrayRowTag(index);
            CheckUpdatedRows();
        }
    } catch (const std::exception& e) {
        if (Loss.Lost) {
            DataSet->TruncateArray();
            FExecuted = 0;
            throw;
        }
        rejected.push_back(index);
        const bool go = Reject(index, e.what());
        // The rows before it are in the unit as it is committed, also when
        // the failure took them back: they run again.
        if (PendingRows > 0 && UnitTakenBack(LastState())) {
            bool again = false;
            RerunTakenBack(index, rejected, again);
        }
        if (!go)
            stopped = true;
        return;
    }
    ++PendingRows;
}

std::string TOneByOneExecutor::LastState() const
{
    const TUniConnection* connection = DataSet ? DataSet->Connection() : nullptr;
    return connection ? connection->LastFailureState() : std::string("HY000");
}

bool TOneByOneExecutor::UnitTakenBack(const std::string& state)
{
    // psqlODBC runs each statement behind a savepoint sent with it; a text
    // the server cannot convert to its encoding fails the whole message
    // before the savepoint stands, and the driver rolls the transaction
    // back. Only such failures (or one without a state) are asked about: a
    // round trip per refused row would slow runs that refuse many.
    if (!FProbeUnit)
        return false;
    if (!state.empty() && state != "22P05" && state != "22021")
        return false;
    TUniConnection* connection = DataSet->Connection();
    if (!connection || !connection->Connected())
        return false;
    try {
        // A transaction that wrote has its id; one begun anew since has none.
        TUniQuery q(connection);
        q.SetSQL("select case when txid_current_if_assigned() is null then 1 else 0 end");
        q.Open();
        const bool gone = !q.Eof() && q.Fields(0).AsLargeInt() == 1;
        q.Close();
        return gone;
    } catch (const std::exception& e) {
        TLog::GetGlobalLogger()->Debug(std::string("TOneByOneExecutor: the unit's transaction cannot be asked: ") +
                                       e.what());
        return false;
    }
}

void TOneByOneExecutor::RestartUnit(bool startTransaction)
{
    TUniConnection* connection = DataSet->Connection();
    FUnitNotes.clear();
    try {
        if (connection->InTransaction())
            connection->Rollback();
        if (startTransaction)
            connection->StartTransaction();
    } catch (const std::exception& e) {
        DataSet->TruncateArray();
        FExecuted = 0;
        NoteUnitLoss(connection->LastFailureState(), e.what());
        Loss.Lost = true;
        PendingRows = 0;
        throw std::runtime_error(StatementError(DataSet->SQL(), e.what()));
    }
    PendingRows = 0;
}

void TOneByOneExecutor::RerunTakenBack(size_t upTo, std::vector<size_t>& rejected, bool& stopped)
{
    RestartUnit(true);
    LogNote("A row the database refused took the " + std::to_string(upTo) + " rows written before it in their unit "
            "back with it: they are written once more");
    for (size_t k = 0; k < upTo && !stopped; ++k)
        if (std::find(rejected.begin(), rejected.end(), k) == rejected.end())
            RunSingle(k, rejected, stopped);
}

size_t TOneByOneExecutor::ChunkFor(double rate)
{
    // An array costs a round trip plus a little per row; a failing one costs
    // its rows once more, one by one. The sum per row is least near
    // 1 / sqrt(rate) rows.
    if (!(rate > 0))
        return 1000;
    const double n = 1.0 / std::sqrt(std::min(1.0, rate));
    return static_cast<size_t>(std::clamp(n, 1.0, 1000.0));
}

void TOneByOneExecutor::SearchRows(size_t from, size_t upTo, size_t chunk, std::vector<size_t>& rejected,
                                   bool& stopped)
{
    chunk = std::max<size_t>(1, chunk);
    for (size_t i = from; i < upTo && !stopped;) {
        const size_t n = std::min(chunk, upTo - i);
        if (n == 1 || !DataSet->ArrayColumnsUniform(i, n)) {
            for (size_t k = i; k < i + n && !stopped; ++k)
                RunSingle(k, rejected, stopped);
            i += n;
            continue;
        }
        TUniConnection* connection = DataSet->Connection();
        if (FUseTransaction && connection && connection->Connected() && !connection->InTransaction())
            connection->StartTransaction();
        TUniQuery::TArrayResult res;
        DataSet->ExecuteArray(i, n, res);
        bool failed = res.Failed();
        for (size_t k = 0; k < res.Status.size() && k < n && !failed; ++k)
            failed = res.Status[k] == SQL_PARAM_ERROR;
        if (!failed) {
            PendingRows += static_cast<int64_t>(n);
            i += n;
            continue;
        }
        if (NoteUnitLoss(res.FirstState, res.Message)) {
            DataSet->TruncateArray();
            FExecuted = 0;
            throw std::runtime_error(StatementError(DataSet->SQL(), res.Message));
        }
        // The rows before it went with it: they run again first.
        if (PendingRows > 0 && UnitTakenBack(res.FirstState)) {
            RerunTakenBack(i, rejected, stopped);
            if (stopped)
                return;
        }
        // None of the array's rows is in: a quarter of its size next, and
        // small arrays row by row.
        SearchRows(i, i + n, n <= 8 ? 1 : (n + 3) / 4, rejected, stopped);
        i += n;
    }
}

void TOneByOneExecutor::DropRows(const std::vector<size_t>& rejected, bool stopped, size_t stopAt)
{
    if (stopped)
        DataSet->TruncateArray(stopAt + 1);
    std::vector<size_t> sorted(rejected);
    std::sort(sorted.begin(), sorted.end());
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        DataSet->EraseArrayRow(*it);
    FRemoved += sorted.size();
}

void TOneByOneExecutor::Flush()
{
    if (!FStarted || !FArrays)
        return;
    FRemoved = 0;
    FlushGathered();
}

void TOneByOneExecutor::SettleSent()
{
    if (!FStarted || !FArrays)
        return;
    FRemoved = 0;
    // The rows on their way, then the gathered rows part by part until the
    // open unit commits (a row refused in it takes one from behind it).
    const int64_t committed = CommittedRows;
    SettleFlight();
    for (int64_t left = BufferedRows(); left > 0 && CommittedRows == committed;) {
        FlushUnit();
        const int64_t now = BufferedRows();
        if (now >= left)
            break;
        left = now;
    }
}

void TOneByOneExecutor::FlushGathered()
{
    SettleFlight();
    // Unit by unit: rows gathered behind a unit (while its commit ran) go
    // after its commit.
    for (int64_t left = BufferedRows(); left > 0;) {
        FlushUnit();
        const int64_t now = BufferedRows();
        if (now >= left)
            break;
        left = now;
    }
}

void TOneByOneExecutor::FlushUnit()
{
    const size_t count = DataSet->ArrayRowCount();
    if (FExecuted >= count)
        return;
    TUniConnection* connection = DataSet->Connection();
    if (!connection || !connection->Connected()) {
        // The gathered rows cannot be sent, and the unit went with the connection.
        DataSet->TruncateArray();
        FExecuted = 0;
        Loss = TWriteLoss();
        Loss.Lost = true;
        Loss.ConnectionLost = true;
        PendingRows = 0;
        LossRetryable = false;
        throw std::runtime_error(StatementError(DataSet->SQL(), "The connection to the database is closed"));
    }
    if (FUseTransaction && !connection->InTransaction())
        connection->StartTransaction();
    // Rows up to the unit's end.
    const int64_t room = RowsPerBatch - UnitRowsDone() % RowsPerBatch;
    const size_t n = FUseTransaction ? std::min(count - FExecuted, static_cast<size_t>(room)) : count - FExecuted;
    const size_t total = FExecuted + n;
    std::vector<size_t> rejected;
    bool stopped = false;
    auto rollbackUnit = [&] { RestartUnit(FUseTransaction); };
    const double rate = FRecentRows > 0 ? FRecentFailed / FRecentRows : 0;
    if (!DataSet->ArrayColumnsUniform(FExecuted, n)) {
        // Values of mixed kinds in a column (a whole number too long for an
        // INTEGER parameter beside short ones): these rows go one by one.
        ReplayUnit(total, {}, rejected, stopped);
    } else if (FAtomic && rate > 0 && !FUpdate) {
        // Rows have failed lately: arrays sized for that rate.
        SearchRows(FExecuted, total, std::min(n, ChunkFor(rate)), rejected, stopped);
    } else {
        TUniQuery::TArrayResult res;
        DataSet->ExecuteArray(FExecuted, n, res);
        std::vector<size_t> failed;
        for (size_t k = 0; k < res.Status.size() && k < n; ++k)
            if (res.Status[k] == SQL_PARAM_ERROR)
                failed.push_back(k);
        if (!res.Failed() && failed.empty() && FUpdate && !ArrayCountsSettled(res, FExecuted, n)) {
            // A row the update did not find (or no count per row): the unit
            // goes back and runs row by row, so each row's count is checked
            // and no row past a stop stays in.
            rollbackUnit();
            ReplayUnit(total, {}, rejected, stopped);
        } else if (!res.Failed() && failed.empty()) {
            PendingRows += static_cast<int64_t>(n);
        } else if (NoteUnitLoss(res.FirstState, res.Message)) {
            DataSet->TruncateArray();
            FExecuted = 0;
            throw std::runtime_error(StatementError(DataSet->SQL(), res.Message));
        } else if (FTrustStatus && !failed.empty() && res.Processed == n) {
            const size_t base = FExecuted;
            for (size_t k : failed) {
                const std::string& m = res.Messages[k].empty() ? res.Message : res.Messages[k];
                rejected.push_back(base + k);
                if (!Reject(base + k, StatementError(DataSet->SQL(), m))) {
                    stopped = true;
                    break;
                }
            }
            if (!stopped) {
                PendingRows += static_cast<int64_t>(n - failed.size());
            } else {
                // The rows after the stop are in the table: the unit goes
                // back, and the rows before the stop run again on their own.
                const size_t stopAt = rejected.back();
                rollbackUnit();
                bool again = false;
                std::vector<size_t> more;
                ReplayUnit(stopAt, rejected, more, again);
                rejected.insert(rejected.end(), more.begin(), more.end());
            }
        } else if (FAtomic && !FUpdate) {
            // The failing array took none of its rows in and left the rest
            // of the unit: its rows are searched in smaller arrays. Had it
            // taken the unit with it, the unit's earlier rows run again first.
            if (PendingRows > 0 && UnitTakenBack(res.FirstState))
                RerunTakenBack(FExecuted, rejected, stopped);
            if (!stopped)
                SearchRows(FExecuted, total, ChunkFor(std::max(rate, 1.0 / static_cast<double>(n))), rejected,
                           stopped);
        } else {
            // The status array cannot be trusted after an error: the unit
            // goes back to its start and runs row by row, so each failing
            // row is known with its own message.
            rollbackUnit();
            ReplayUnit(total, {}, rejected, stopped);
        }
    }
    FRecentRows = FRecentRows / 2 + static_cast<double>(n);
    FRecentFailed = FRecentFailed / 2 + static_cast<double>(rejected.size());
    DropRows(rejected, stopped, stopped && !rejected.empty() ? *std::max_element(rejected.begin(), rejected.end()) : 0);
    // Rows behind the unit's end stay gathered (none after a stop).
    FExecuted = stopped ? DataSet->ArrayRowCount() : std::min(DataSet->ArrayRowCount(), total - rejected.size());
    PendingRows = static_cast<int64_t>(FExecuted);
    if (FUseTransaction && PendingRows > 0 && UnitRowsDone() % RowsPerBatch == 0)
        CommitUnit();
}
