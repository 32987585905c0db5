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
    const std::string mode = LowerCase(GetWriteMode());
    if (mode != "replace")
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
    executor->SetDataSet(Query.get());
    executor->BeforeWork();
    Executor = std::move(executor);
}

void TUniDBWriter::AfterWork()
{
    if (!Executor)
        return;
    std::unique_ptr<TDBWriteExecutor> executor = std::move(Executor);
    executor->AfterWork();
    AfterWorkDone();
}

void TUniDBWriter::SetValue(int column, std::string_view value)
{
    if (!Executor)
        throw std::runtime_error("TUniDBWriter.SetValue: no write in progress (BeforeWork was not called or failed)");
    Executor->SetValue(RowIndex, column, value);
}

void TUniDBWriter::Write()
{
    if (!Executor)
        throw std::runtime_error("TUniDBWriter.Write: no write in progress (BeforeWork was not called or failed)");
    Executor->Write(RowIndex);
    ++RowIndex;
}
