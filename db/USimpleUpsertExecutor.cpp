/*
 * Writes each row as an UPDATE and, if that touches no row, as an INSERT. BeforeWork builds both
 * templates, SetValue fills a column in both, Write runs them, and AfterWork ends the run;
 * SetValue and Write raise outside it.
 */
#include "db/USimpleUpsertExecutor.h"

#include <stdexcept>

#include "db/USqlCreator.h"
#include "db/UUniQuery.h"

void TSimpleUpsertExecutor::BeforeWork()
{
    if (!DataSet || !SqlCreator)
        throw std::runtime_error("TSimpleUpsertExecutor.BeforeWork: the strategy is not bound to a query");
    SqlCreator->Prepare();
    Update.Reset(SqlCreator->BuildUpdateSql(), SqlCreator->FieldNames().size());
    Insert.Reset(SqlCreator->BuildInsertSql(), SqlCreator->FieldNames().size());
    DataSet->ParamCheck = false; // literals only: a ":" in a text is no parameter
    // Set last, so a failure while preparing leaves the run not started.
    FStarted = true;
}

void TSimpleUpsertExecutor::SetValue(int64_t /*row*/, int column, std::string_view value)
{
    if (!FStarted)
        throw std::runtime_error("TSimpleUpsertExecutor.SetValue: the write has not been started (BeforeWork)");
    try {
        // Which statement will be needed is known only after the UPDATE has run, so both get the
        // value.
        Update.Set(*SqlCreator, column, value);
        Insert.Set(*SqlCreator, column, value);
    } catch (const std::exception& e) {
        throw std::runtime_error("TSimpleUpsertExecutor.SetValue " +
                                 SqlCreator->FieldNames().at(static_cast<size_t>(column)) + "\r\n" + e.what());
    }
}

void TSimpleUpsertExecutor::Write(int64_t /*row*/)
{
    if (!FStarted)
        throw std::runtime_error("TSimpleUpsertExecutor.Write: the write has not been started (BeforeWork)");
    // Both texts start again from their templates whatever happens to this row.
    std::string update = Update.Take(*SqlCreator), insert = Insert.Take(*SqlCreator);
    // Follows the statement being run, so the error shows the text that failed.
    std::string current = update;
    try {
        DataSet->SetSQL(update);
        DataSet->Execute();
        if (DataSet->RowsAffected() == 0) {
            current = insert;
            DataSet->SetSQL(insert);
            DataSet->Execute();
        }
    } catch (const std::exception& e) {
        throw std::runtime_error(StatementError(current, e.what()));
    }
}

void TSimpleUpsertExecutor::AfterWork()
{
    // Parameter checking is switched back on only if BeforeWork had completed.
    if (FStarted && DataSet)
        DataSet->ParamCheck = true;
    FStarted = false;
}
