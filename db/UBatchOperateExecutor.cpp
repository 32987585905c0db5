/*
 * Prepares a parameterised insert and hands its text, parameter names and types to Start.
 * SqlCreator and FieldNames must be set before BeforeWork, which raises otherwise.
 */
#include "db/UBatchOperateExecutor.h"

#include "db/USqlCreator.h"

void TBatchOperateExecutor::BeforeWork()
{
    RowsPerBatch = 1000;
    if (!SqlCreator || !FieldNames)
        throw std::runtime_error("TBatchOperateExecutor.BeforeWork: the strategy is not bound to a query");
    const std::string sql = SqlCreator->BuildInsertParamSql();
    const size_t n = FieldNames->size();
    // Keeps each column's real type, while paramTypes holds the wider type used for binding: a
    // ftSmallint column is bound as ftInteger. Dates are bound as strings, in line with DateValue,
    // which returns formatted text.
    ColumnTypes.assign(n, ftUnknown);
    std::vector<TFieldType> paramTypes(n, ftUnknown);
    for (size_t i = 0; i < n; ++i) {
        const TFieldType t = SqlCreator->GetFieldType(static_cast<int>(i));
        ColumnTypes[i] = t;
        if (t == ftSmallint || t == ftInteger || t == ftWord || t == ftAutoInc)
            paramTypes[i] = ftInteger;
        else if (t == ftFloat || t == ftCurrency || t == ftBCD || t == ftLargeint)
            paramTypes[i] = ftFloat;
        else if (IsDateTimeFieldType(t))
            paramTypes[i] = ftString;
        else
            paramTypes[i] = t;
    }
    Start(sql, SqlCreator->GetParamNames(), paramTypes);
}

std::string TBatchOperateExecutor::DateValue(int column, std::string_view trimmed)
{
    return SqlCreator->FormatDateValue(column, trimmed);
}
