/*
 * Runs the SQL text in Sql over a connection and hands out the result one row at a time, forward
 * only. SetConnection comes first; Open or OpenFirst then runs the text, collects the field names,
 * counts the rows and leaves the reader on row 1. From there callers loop over HasRow, the value
 * getters and Next until the rows run out, and Close readies the object for another statement.
 * RowNo moves in step with the query's cursor, and the value getters share one text buffer.
 */
#include "db/UUniDBReader.h"

#include "core/UStringUtil.h"

#include <cctype>
#include <fstream>
#include <stdexcept>

#include "core/ULog.h"
#include "db/UBlobUnloadOptions.h"
#include "db/UDBHelper.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBUtil.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "db/UUniScript.h"
#include "platform/UOutputFile.h"

namespace {
void Debug(const std::string& text) {
    TLogger* log = TLog::GetLogger("Global");
    if (log->Accepts(LOG_DEBUG)) log->Debug(text);
}
}  // namespace

TUniDBReader::TUniDBReader() : FQuery(std::make_unique<TUniQuery>()) {
    FQuery->UniDirectional = true;
    FQuery->FetchRows = 50;
    FQuery->QueryRecordCount = true;
    FQuery->ParamCheck = false;
}

TUniDBReader::~TUniDBReader() = default;

void TUniDBReader::SetConnection(TUniConnection* connection) {
    FConnection = connection;
    FQuery->SetConnection(connection);
    FQuery->QueryRecordCount = true;
    // Cleared before the lookup, so a failed lookup leaves no helper rather than the previous
    // connection's dialect; OpenFirst and CountRows both test for null.
    FHelper = nullptr;
    if (!connection)
        return;
    try {
        FHelper = TDBObjectFactory::NewDBHelper(connection->ProviderName);
    } catch (const std::exception&) {
        // A kind without a dialect helper still reads: its statements run as
        // given and its rows are counted with the count query.
    }
}

void TUniDBReader::SetFetchRows(int rows) { FQuery->FetchRows = rows; }
int TUniDBReader::GetFetchRows() const { return FQuery->FetchRows; }

void TUniDBReader::RunSql(const std::string& sql) {
    std::vector<std::string> statements = SplitSqlScript(sql);
    if (statements.empty()) throw std::runtime_error("TUniDBReader: no statement to read: " + sql);
    // Everything before the last statement prepares; the last one is read.
    TUniScript script(FConnection);
    // For "set a; select b" the script receives only "set a" and the query receives "select b"; a
    // single statement leaves the script empty and it is skipped.
    for (size_t i = 0; i + 1 < statements.size(); ++i) script.SQL += statements[i] + ";\n";
    script.OnError = [](const std::string& statement, const std::string& message, TErrorAction& action) {
        Debug("Script Error: " + statement + "\r\n" + message);
        TLog::GetLogger("cmdline")->Error("Run sql error: " + statement + "\r\n" + message);
        action = eaFail;
    };
    if (!script.SQL.empty()) script.Execute();
    FQuery->SetSQL(statements.back());
    FQuery->Execute();
}

void TUniDBReader::FillFieldNames() {
    // Names already present are kept. Close is what empties the list here, so it must run before
    // the reader is opened on a statement with other columns.
    if (!FieldNames.empty()) return;
    for (int i = 0; i < FQuery->FieldCount(); ++i) FieldNames.push_back(FQuery->Fields(i).FieldName);
}

void TUniDBReader::Open() {
    Debug("TUniDBReader.Open");
    Debug(Sql);
    FQuery->Close();
    // Only this lowercase copy is searched; Sql runs with its own case, which quoted names and
    // literals need.
    const std::string l = LowerCase(Sql);
    // Results are always read forward; a "declare" block keeps the option off
    // for the callers that look at it.
    FQuery->UniDirectional = l.find("declare ") == std::string::npos;
    FQuery->QueryRecordCount = !(l.find(" pivot") != std::string::npos || l.find(" unpivot") != std::string::npos);
    RunSql(Sql);
    FillFieldNames();
    CountRows();
    RowNo = 1;
}

void TUniDBReader::OpenFirst(int64_t maxRows) {
    if (SourceKind == "Query") {
        Open();
        return;
    }
    // The limited text replaces Sql itself, so CountQueryRows counts the limited rows and a later
    // Open reads the same limited set. Without a helper the text stays whole.
    Sql = FHelper ? FHelper->LimitRows(Sql, static_cast<int>(maxRows)) : Sql;
    Debug("TUniDBReader.OpenFirst");
    Debug(Sql);
    FQuery->Close();
    FQuery->UniDirectional = true;
    try {
        RunSql(Sql);
    } catch (const std::exception& e) {
        if (TrimSpace(e.what()) == "Invalid expression") RunSql(Sql);
    }
    if (FQuery->Active()) FillFieldNames();
    CountRows();
    RowNo = 1;
}

void TUniDBReader::Close() {
    FieldNames.clear();
    FQuery->Close();
    RowCount = 0;
}

void TUniDBReader::GotoIndex(int64_t row) {
    Debug("TUniDBReader.GotoIndex, param index: " + std::to_string(row) + ", self index: " + std::to_string(RowNo) +
          ", RecNo: " + std::to_string(FQuery->RowsRead()));
    // Row 1 cannot be reached again once the reader has moved on, so this raises with the reason.
    // Otherwise, going from row 3 to row 5 calls Next twice, stopping early if the rows end.
    if (row == 1 && RowNo != 1) {
        if (!FQuery) throw std::runtime_error("Query is nil");
        if (!FQuery->Active()) throw std::runtime_error("Query is not active");
        throw std::runtime_error("Query is end");
    }
    while (RowNo < row && HasRow()) Next();
}

bool TUniDBReader::HasRow() { return FQuery->Active() && !FQuery->Eof(); }

void TUniDBReader::Next() {
    ++RowNo;
    FQuery->Next();
}

std::string TUniDBReader::GetFieldName(int column) { return FQuery->Fields(column).FieldName; }

// The returned view points into FValue, so the next call of this method or FilteredValue
// overwrites it; copy the text to keep it.
std::string_view TUniDBReader::GetFieldValue(int column) {
    const TUniField& f = FQuery->Fields(column);
    if (f.DataType == ftBytes || f.DataType == ftVarBytes) {
        static const char* hex = "0123456789ABCDEF";
        FValue.clear();
        // The unsigned type keeps the table index within 0 to 15: byte 0x3A gives 3 and 10, hence
        // "3A".
        for (unsigned char c : f.AsString()) {
            FValue += hex[c >> 4];
            FValue += hex[c & 15];
        }
        return FValue;
    }
    FValue = f.AsString();
    return FValue;
}

std::string_view TUniDBReader::FilteredValue(int column) {
    const TUniField& f = FQuery->Fields(column);
    // The cast yields null when LobOptions is null or of another type, and the value is then
    // returned inline.
    auto* unload = dynamic_cast<TBlobUnloadOptions*>(LobOptions);
    if (unload && unload->ToSeparateFile && IsLobFieldType(f.DataType)) {
        unload->EnsureBlobFolder(RowNo);
        // The column name comes from the database: a path separator in it must
        // not lead the file out of the export folder.
        std::string field = f.FieldName;
        for (char& c : field)
            if (c == '/' || c == '\\' || c == '\0') c = '_';
        // With a base path of "out/7", column "A/B" is written to "out/7.A_B.blob".
        const std::string path = unload->GetBlobFilePath(RowNo) + "." + field + ".blob";
        try {
            WriteOutputFile(path, f.AsString());
        } catch (const std::exception& e) {
            throw std::runtime_error("Can not write the large object of " + f.FieldName + " to " + path + ": " +
                                     e.what());
        }
        FValue = path;
        return FValue;
    }
    return GetFieldValue(column);
}

int64_t TUniDBReader::CountQueryRows() {
    const std::string sql = "select count(1) from (" + Sql + ") a";
    try {
        // A separate query does the counting, so the open result in FQuery keeps its place on the
        // first row.
        TUniQuery q(FConnection);
        q.ParamCheck = false;
        q.SetSQL(sql);
        q.Open();
        return q.Eof() ? 0 : q.Fields(0).AsLargeInt();
    } catch (const std::exception& e) {
        Debug("count query error: " + sql + "\r\n" + e.what());
        return -1;
    }
}

void TUniDBReader::CountRows() {
    if (FHelper && FHelper->CanUseQueryRecordCount(FConnection, Sql)) {
        try {
            RowCount = FQuery->RecordCount();
            return;
        } catch (const std::exception&) {
        }
    }
    // Reached when the helper is absent or declines, or when RecordCount raises; RowCount may then
    // be -1, meaning unknown.
    RowCount = CountQueryRows();
}
