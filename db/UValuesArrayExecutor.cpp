/*
 * Writes rows as INSERT statements with many literal value lists. BeforeWork splits the generated
 * statement into Head and a template for one row; SetValue fills that row, Write appends it to
 * Pending, and Flush sends the batch. BeforeWork must come first, and AfterWork must follow the
 * last row to send an incomplete batch.
 */
#include "db/UValuesArrayExecutor.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "db/USqlCreator.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"

void TValuesArrayExecutor::BeforeWork()
{
    if (!DataSet || !DataSet->Connection() || !SqlCreator)
        throw std::runtime_error("TValuesArrayExecutor.BeforeWork: the strategy is not bound to a query");
    RowsPerBatch = 500;
    std::string sql = SqlCreator->BuildWriteSql();
    const std::string provider = LowerCase(DataSet->Connection()->ProviderName);
    // With "ignore", MySQL skips rows that violate a unique key instead of failing the whole
    // statement.
    if (provider == "mysql") {
        size_t at = sql.find("insert into");
        if (at != std::string::npos)
            sql.replace(at, 11, "insert ignore into");
    }
    size_t values = sql.find("values");
    if (values == std::string::npos)
        throw std::runtime_error("TValuesArrayExecutor.BeforeWork: the statement has no values list\r\n" + sql);
    Head = sql.substr(0, values) + "values";
    Pending.clear();
    // The template is what follows the 6 letters of "values", plus a comma that separates it from
    // the next row; Flush cuts off the last one.
    Row.Reset("\r\n" + sql.substr(values + 6) + ",", SqlCreator->FieldNames().size());
    FStarted = true;
}

void TValuesArrayExecutor::SetValue(int64_t /*row*/, int column, std::string_view value)
{
    if (!FStarted)
        throw std::runtime_error("TValuesArrayExecutor.SetValue: the write has not been started (BeforeWork)");
    try {
        Row.Set(*SqlCreator, column, value);
    } catch (const std::exception& e) {
        throw std::runtime_error("TValuesArrayExecutor.SetValue " + SqlCreator->FieldNames().at(static_cast<size_t>(column)) +
                                 "\r\n" + e.what());
    }
}

void TValuesArrayExecutor::Write(int64_t row)
{
    if (!FStarted)
        throw std::runtime_error("TValuesArrayExecutor.Write: the write has not been started (BeforeWork)");
    Pending += Row.Take(*SqlCreator);
    // Row numbers start at 0, so with 500 rows per batch, rows 499 and 999 trigger a flush.
    if ((row + 1) % RowsPerBatch == 0)
        Flush();
}

void TValuesArrayExecutor::AfterWork()
{
    if (!FStarted)
        return;
    FStarted = false;
    if (!Pending.empty())
        Flush();
    DataSet->ParamCheck = true;
}

void TValuesArrayExecutor::Flush()
{
    std::string sql = Head + Pending.substr(0, Pending.empty() ? 0 : Pending.size() - 1);
    // Cleared before the statement runs, so a batch that fails is not sent again by a later flush.
    Pending.clear();
    try {
        DataSet->ParamCheck = false; // literals only: a ":" in a text is no parameter
        DataSet->SetSQL(sql);
        DataSet->Execute();
    } catch (const std::exception& e) {
        throw std::runtime_error(StatementError(sql, e.what()));
    }
}
