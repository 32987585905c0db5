// The database reader over the access layer's query and script runner.
#pragma once

#include <memory>
#include <string>

#include "db/UDBReader.h"

class TUniQuery;
class TDBHelper;

class TUniDBReader : public TDBReader {
    SL2_CLASS(TUniDBReader)
    TUniDBReader();
    ~TUniDBReader() override;

    // Runs Sql (statements before the last one as a script, the last one as
    // the query that is read), fills the field names and counts the rows.
    void Open() override;
    void Close() override;
    // A table read limited to maxRows rows; a query opens whole.
    void OpenFirst(int64_t maxRows) override;
    // Forward only: raises "Query is nil", "Query is not active" or "Query is end".
    void GotoIndex(int64_t row) override;
    bool HasRow() override;
    void Next() override;
    std::string GetFieldName(int column) override;
    // Binary columns as hexadecimal text, others as their text.
    std::string_view GetFieldValue(int column) override;
    // As GetFieldValue, but large objects go to their own files when the
    // large-object options say so; the value is then the file's path.
    std::string_view FilteredValue(int column) override;
    void SetFetchRows(int rows) override;
    int GetFetchRows() const override;
    void CountRows() override;
    void SetConnection(TUniConnection* connection) override;
    TUniQuery& Query() { return *FQuery; }
    // "select count(1) from (" + Sql + ") a"; -1 on failure.
    int64_t CountQueryRows();

protected:
    std::unique_ptr<TUniQuery> FQuery;
    std::unique_ptr<TDBHelper> FHelper;
    TUniConnection* FConnection = nullptr;
    std::string FValue;  // the text GetFieldValue hands out
    void FillFieldNames();
    void RunSql(const std::string& sql);
};
