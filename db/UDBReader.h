// A database table or query as the row source of a conversion.
#pragma once

#include <string>
#include <vector>

#include "engine/UDataReader.h"

class TLobConvertOptions;
class TUniConnection;

class TDBReader : public TDataReader {
    SL2_CLASS(TDBReader)
    std::string SourceKind = "Table";  // "Table" or "Query"
    TLobConvertOptions* LobOptions = nullptr;  // not owned
    std::string Sql;
    std::string Schema;
    std::string TableName;

    int64_t GetRowCount() override { return RowCount; }
    int GetFieldCount() override { return static_cast<int>(FieldNames.size()); }
    // "From Query: " + Sql, or "From Table: " + [Schema + "."] + TableName.
    std::string GetSourceDesc() override;
    // <Documents>/Sheetlane2/<table lower-cased>_bad.csv (the folder is created).
    std::string GetBadFileName() override;

    virtual void SetFetchRows(int rows) = 0;
    virtual int GetFetchRows() const = 0;
    virtual void CountRows() = 0;
    virtual void SetConnection(TUniConnection* connection) = 0;

protected:
    int64_t RowCount = 0;
    std::vector<std::string> FieldNames;
};
