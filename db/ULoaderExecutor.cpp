/*
 * Prepares a buffered insert whose date values are parsed here, column by column. BeforeWork needs
 * the SQL creator and field names bound first; it builds the statement and passes it to Start, and
 * DateValue later converts each date text it is given.
 */
#include "db/ULoaderExecutor.h"

#include "db/UDBHelper.h"
#include "db/USqlCreator.h"
#include "engine/UDateFormatParser.h"

void TLoaderExecutor::BeforeWork()
{
    RowsPerBatch = 2000;
    if (!SqlCreator || !FieldNames)
        throw std::runtime_error("TLoaderExecutor.BeforeWork: the strategy is not bound to a query");
    // Dates are parsed here rather than by the statement: the masks are
    // detected from the values.
    SqlCreator->Prepare();
    SqlCreator->ClearDateMasks();
    const size_t n = FieldNames->size();
    // Names, parameters and types share one index, so field i, its parameter and its type must
    // stay in step.
    ColumnTypes.assign(n, ftUnknown);
    std::string params;
    for (size_t i = 0; i < n; ++i) {
        ColumnTypes[i] = SqlCreator->GetFieldType(static_cast<int>(i));
        params += std::string(i ? "," : "") + ":" + SqlCreator->ParamNames[i];
    }
    const std::string sql = "insert into " + SqlCreator->GetQualifiedTableName() + " (" +
                            SqlCreator->Helper().QuoteNameList(*FieldNames) + ") \r\n  values (" + params + ") ";
    Start(sql, SqlCreator->ParamNames, ColumnTypes);
}

// Parsing goes by column because the SQL creator keeps the date masks that BeforeWork cleared.
std::string TLoaderExecutor::DateValue(int column, std::string_view trimmed)
{
    return SqlCreator->ParseDate(column, trimmed).ToString();
}
