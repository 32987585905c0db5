/*
 * Gathers converted rows in memory and sends them through one prepared insert, a batch at a time.
 * Start prepares the statement and resets the buffers; SetValue then converts each cell into the
 * current row, Write moves that row into the batch and flushes at batch boundaries, and AfterWork
 * sends the remainder. A flush first tries the batch as one array inside a transaction and falls
 * back to one execution per row when that is not possible or fails. SetValue and Write throw
 * unless Start has succeeded.
 */
#include "db/UBufferedInsertExecutor.h"

#include "core/UStringUtil.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "db/UDBUtil.h"
#include "db/USqlCreator.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

void TBufferedInsertExecutor::Start(const std::string& sql, const std::vector<std::string>& paramNames,
                                    const std::vector<TFieldType>& paramTypes)
{
    if (!DataSet || !DataSet->Connection() || !SqlCreator || !FieldNames)
        throw std::runtime_error(std::string("T") + StrategyName() + ".BeforeWork: the strategy is not bound to a query");
    // Each insert commits on its own: no transaction is left open.
    TUniConnection* connection = DataSet->Connection();
    // An open transaction would enclose the inserts and hold them back, so it is ended first;
    // uncommitted work on this connection is discarded, not kept.
    if (connection->InTransaction())
        connection->Rollback();
    if (DataSet->Prepared())
        DataSet->Unprepare();
    DataSet->AutoPrepare = false;
    DataSet->ParamCheck = true;
    DataSet->SetSQL(sql);
    try {
        DataSet->Prepare();
        // FParams[i] becomes the parameter of column i, whatever order the statement names them
        // in; LoadRow relies on that index.
        FParams.clear();
        for (const std::string& name : paramNames)
            FParams.push_back(&DataSet->ParamByName(name));
    } catch (const std::exception& e) {
        throw std::runtime_error(StatementError(DataSet->SQL(), e.what()));
    }
    // Needs an entry for each name in paramNames, because LoadRow reads both lists with the same
    // index.
    FParamTypes = paramTypes;
    // Arrays where the driver takes them; large objects go one by one.
    FArrays = false;
    bool lob = false;
    // A single large object or ftVarBytes column turns arrays off for the whole statement, not
    // just for that column.
    for (TFieldType t : paramTypes)
        lob = lob || IsLobFieldType(t) || t == ftVarBytes;
    if (!lob && DataSet->ArraysSupported()) {
        FArrays = true;
        DataSet->SetArraysNonAtomic();
    }
    FRows.clear();
    FCurrent.assign(FParams.size(), TSlot());
    CurrentRow = -1;
    PendingRows = 0;
    CommittedRows = 0;
    Loss = TWriteLoss();
    // Set last, so a first Start that throws while preparing leaves SetValue and Write refusing to
    // run.
    FStarted = true;
}

namespace {

// Number texts lose blanks, tabs and line breaks at either end.
constexpr std::string_view kNumberBlanks = " \t\r\n";

std::string_view Trimmed(std::string_view v)
{
    return TrimCharsView(v, kNumberBlanks);
}

} // namespace

void TBufferedInsertExecutor::Convert(int column, std::string_view text, TSlot& slot)
{
    const TFieldType t = ColumnTypes[static_cast<size_t>(column)];
    // A large object keeps its text exactly as given, neither trimmed nor passed through
    // ConvertValue; a null text falls through to the steps below.
    if (IsLobFieldType(t) && !SqlCreator->IsNullText(column, text, t)) {
        slot.Kind = TSlot::Text;
        slot.Str.assign(text);
        return;
    }
    if (SqlCreator->ValueClassOf(column) == TValueClass::Date) {
        // The strategy's own date text (the loader's reads the date itself).
        if (SqlCreator->IsNullText(column, text, t))
            return;
        slot.Str = DateValue(column, Trimmed(text));
        slot.Kind = TSlot::Text;
        return;
    }
    // Every other value as the tool converts it for every road.
    const TFieldValue v = SqlCreator->ConvertValue(column, text);
    switch (v.Kind) {
    case TFieldValue::Null:
        return;
    case TFieldValue::Boolean:
        slot.Boolean = v.Bool;
        slot.Kind = TSlot::Bool;
        return;
    case TFieldValue::Integer:
        // The kind is chosen per value: 2147483647 is sent as Int32, while 2147483648 leaves the
        // switch and goes as text. In an ftLargeint column even 5 goes as text.
        if (v.Int >= INT32_MIN && v.Int <= INT32_MAX && t != ftLargeint) {
            slot.Int = static_cast<int32_t>(v.Int);
            slot.Kind = TSlot::Int32;
            return;
        }
        break;
    case TFieldValue::Float:
        slot.Dbl = v.Dbl;
        slot.Kind = TSlot::Double;
        return;
    default:
        break;
    }
    // Large whole numbers and decimals as their exact text, which the server reads.
    slot.Kind = TSlot::Text;
    slot.Str.assign(v.Str);
}

void TBufferedInsertExecutor::SetValue(int64_t /*row*/, int column, std::string_view value)
{
    if (!FStarted)
        throw std::runtime_error(std::string("T") + StrategyName() +
                                 ".SetValue: the write has not been started (BeforeWork)");
    if (column < 0 || static_cast<size_t>(column) >= FCurrent.size())
        throw std::runtime_error(std::string("T") + StrategyName() + ".SetValue: column " + std::to_string(column) +
                                 " beyond the " + std::to_string(FCurrent.size()) + " fields");
    TSlot& slot = FCurrent[static_cast<size_t>(column)];
    // Convert returns without touching the slot for a null, so a value set earlier for the same
    // cell would survive without this reset.
    slot = TSlot();
    try {
        Convert(column, value, slot);
    } catch (const std::exception& e) {
        // Convert may have filled part of the slot before throwing; a caller that still writes the
        // row sends null for this cell.
        slot = TSlot();
        throw std::runtime_error(std::string("T") + StrategyName() + ".SetValue " +
                                 (*FieldNames)[static_cast<size_t>(column)] + "\r\n" + e.what());
    }
}

void TBufferedInsertExecutor::Write(int64_t row)
{
    if (!FStarted)
        throw std::runtime_error(std::string("T") + StrategyName() +
                                 ".Write: the write has not been started (BeforeWork)");
    CurrentRow = row;
    FRows.push_back(FCurrent);
    // Keeps the width but empties each slot, so a column not set in the next row goes as null
    // instead of repeating this row's value.
    FCurrent.assign(FCurrent.size(), TSlot());
    ++PendingRows;
    // The boundary follows the row number, not the count of buffered rows: with RowsPerBatch 100,
    // rows 99 and 199 flush. RowsPerBatch must not be zero.
    if ((row + 1) % RowsPerBatch == 0)
        Flush();
}

void TBufferedInsertExecutor::AfterWork()
{
    if (!FStarted)
        return;
    // Cleared before the flush, which may throw, so a repeated AfterWork returns at once.
    FStarted = false;
    if (!FRows.empty())
        Flush();
    if (DataSet->Connection() && DataSet->Prepared())
        DataSet->Unprepare();
}

void TBufferedInsertExecutor::LoadRow(const std::vector<TSlot>& row)
{
    // The parameters are reused from row to row, so each is cleared first; for a Null slot that
    // clearing is all that happens.
    for (size_t i = 0; i < row.size(); ++i) {
        TUniParam& p = *FParams[i];
        p.DataType = FParamTypes[i];
        p.Clear();
        const TSlot& s = row[i];
        switch (s.Kind) {
        case TSlot::Null: break;
        case TSlot::Int32: p.SetAsInteger(s.Int); break;
        case TSlot::Double: p.SetAsFloat(s.Dbl); break;
        case TSlot::Bool: p.SetAsBoolean(s.Boolean); break;
        case TSlot::Text: p.SetAsString(s.Str); break;
        }
    }
}

bool TBufferedInsertExecutor::FlushAsArray(const std::vector<std::vector<TSlot>>& rows)
{
    // The batch goes as one array in a transaction of its own: all of it
    // lands, or none of it and the rows go one by one as below, each
    // committing on its own, so a failing row is known with its message.
    TUniConnection* connection = DataSet->Connection();
    // A batch of one row gains nothing from an array and goes the plain way.
    if (!FArrays || rows.size() < 2 || !connection || !connection->Connected())
        return false;
    DataSet->TruncateArray();
    for (const auto& row : rows) {
        LoadRow(row);
        DataSet->AddArrayRow();
    }
    // Since Convert picks a kind per value, one column can hold an Int32 in one row and Text in
    // another; a batch that does not pass this check goes row by row.
    if (!DataSet->ArrayColumnsUniform(0, rows.size()))
        return false;
    try {
        connection->StartTransaction();
        TUniQuery::TArrayResult res;
        DataSet->ExecuteArray(0, rows.size(), res);
        bool ok = !res.Failed();
        // The call as a whole can succeed although single rows were refused, so each row's status
        // is checked before committing.
        for (SQLUSMALLINT st : res.Status)
            ok = ok && st != SQL_PARAM_ERROR;
        if (ok) {
            connection->Commit();
            DataSet->TruncateArray();
            CommittedRows += static_cast<int64_t>(rows.size());
            return true;
        }
        connection->Rollback();
    } catch (const std::exception&) {
        // The rollback can fail too, for instance when the connection has dropped. That error is
        // swallowed because the row-by-row path checks the connection itself and reports the loss.
        try {
            if (connection->Connected() && connection->InTransaction())
                connection->Rollback();
        } catch (const std::exception&) {
        }
    }
    DataSet->TruncateArray();
    return false;
}

void TBufferedInsertExecutor::Flush()
{
    std::vector<std::vector<TSlot>> rows;
    // The buffer is emptied before anything is sent, so a flush that throws does not leave its
    // rows to be sent again with the next batch.
    rows.swap(FRows);
    PendingRows = 0;
    Loss = TWriteLoss();
    if (FlushAsArray(rows))
        return;
    size_t failed = 0;
    std::string first;
    for (size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        TUniConnection* connection = DataSet->Connection();
        if (!connection || !connection->Connected()) {
            // Nothing more reaches the table: the rest of the batch is not written.
            Loss.ConnectionLost = true;
            for (size_t k = r; k < rows.size(); ++k)
                Loss.FailedRows.push_back(static_cast<int64_t>(k));
            if (failed++ == 0)
                first = "The connection is not open";
            // Adds the rows after this one. With 10 rows and the connection gone at r = 4, rows 4
            // to 9 enter FailedRows and failed grows by 1 + 5 = 6.
            failed += rows.size() - r - 1;
            break;
        }
        try {
            LoadRow(row);
            DataSet->Execute();
            ++CommittedRows;
        } catch (const std::exception& e) {
            Loss.FailedRows.push_back(static_cast<int64_t>(r));
            if (failed++ == 0)
                first = e.what();
        }
    }
    // Raised only after the loop, when CommittedRows already counts the rows that landed; the
    // message carries the first error, Loss the places of all failed rows.
    if (failed)
        throw std::runtime_error(StatementError(DataSet->SQL(), std::to_string(failed) + " of " +
                                                                    std::to_string(rows.size()) +
                                                                    " rows of the batch failed; the first: " + first));
}
