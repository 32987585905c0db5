// Statements with ":name" parameters, typed binding that is set up once and
// refilled per row, large-object parameters sent at execution time, and
// forward-only result sets read row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/UFieldType.h"
#include "db/UOdbc.h"

class TUniConnection;

// The SQL text with every ":name" parameter replaced by "?", and the names in
// order of appearance (a name used twice appears twice). String literals,
// quoted identifiers, comments, "::" casts and a ":" between digits (a time
// literal such as 10:30) are left alone.
struct TParsedSql {
    std::string Sql;
    std::vector<std::string> Names;
};
TParsedSql ParseNamedParams(std::string_view sql);

// The TFieldType of an ODBC / DB2 CLI SQL type code. Character types become
// wide types when useUnicode is set; graphic types are always wide.
TFieldType FieldTypeOfSqlType(int sqlType, bool useUnicode);

// DB2 CLI type codes beyond the ODBC standard.
enum : int {
    SQL_DB2_GRAPHIC = -95, SQL_DB2_VARGRAPHIC = -96, SQL_DB2_LONGVARGRAPHIC = -97,
    SQL_DB2_BLOB = -98, SQL_DB2_CLOB = -99, SQL_DB2_DBCLOB = -350,
    SQL_DB2_XML = -370, SQL_DB2_DECFLOAT = -360
};

enum TParamDirection { pdUnknown, pdInput, pdOutput, pdInputOutput };

// One statement parameter. Its value stays until the next Clear or set; the
// buffer is reused, so a row costs a copy, not an allocation, once the
// largest value has been seen.
class TUniParam {
public:
    explicit TUniParam(std::string name) : Name(std::move(name)) {}

    std::string Name;
    TFieldType DataType = ftUnknown;  // the type a NULL is sent as
    TParamDirection ParamType = pdUnknown;

    void Clear();  // NULL (of DataType)
    bool IsNull() const { return FKind == kNull; }

    void SetAsString(std::string_view text);      // UTF-8 text
    void SetAsWideString(std::string_view text);  // UTF-8 text sent as UTF-16
    void SetAsInteger(int32_t v);
    void SetAsLargeInt(int64_t v);
    void SetAsFloat(double v);
    void SetAsBoolean(bool v);
    // An exact decimal number in plain text ("-123.45"); no exponent.
    void SetAsBCD(std::string_view text);
    void SetAsBytes(std::string_view bytes);
    // A large object sent piecewise at execution time. lobType picks the
    // kind: binary LOB types send bytes, ftWideMemo sends UTF-16, other text
    // LOB types send the text as it is.
    void LoadFromText(std::string_view data, TFieldType lobType);

    // The value as text (for messages and the SQL-file writer).
    std::string AsString() const;

    // --- binding, used by TUniQuery ---
    enum TKind : uint8_t { kNull, kString, kWideString, kInt32, kInt64, kDouble, kBool, kDecimal, kBytes,
                           kLobText, kLobWide, kLobBinary };
    TKind Kind() const { return FKind; }
    struct TBindSig {
        SQLSMALLINT CType = 0, SqlType = 0, Digits = 0;
        SQLULEN ColumnSize = 0;
        SQLPOINTER Buffer = nullptr;
        SQLLEN BufferLen = 0;
        bool operator==(const TBindSig&) const = default;
    };
    // Fills the signature of the current value and the length/indicator word.
    TBindSig Prepare(bool useUnicode, SQLLEN* indicator, SQLPOINTER dataAtExecToken);
    // The bytes sent for a data-at-execution value.
    std::string_view LobBytes() const;

private:
    friend class TUniQuery;
    void SetText(std::string_view text, TKind kind);

    TKind FKind = kNull;
    union { int32_t I32; int64_t I64; double Dbl; unsigned char Bool; } FScalar{};
    std::string FText;         // string, decimal, bytes and LOB payloads (UTF-8 / raw)
    std::u16string FWide;      // wide strings and wide LOBs
};

// One column of a result set with the value of the current row.
class TUniField {
public:
    std::string FieldName;
    TFieldType DataType = ftUnknown;
    int SqlType = 0;
    int Size = 0;       // column size from the driver
    int Scale = 0;
    bool Required = false;

    bool IsNull() const { return FNull; }
    // The value as text: numbers as the driver writes them, dates
    // "yyyy-mm-dd", times "hh:mm:ss", timestamps "yyyy-mm-dd hh:mm:ss[.fraction]".
    const std::string& AsString() const { return FValue; }
    int32_t AsInteger() const;   // 0 for NULL; raises for a non-number
    int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;      // "1"/"t"/"true"/"y"/"yes" (any case) and non-zero numbers
    // Parts of a date, time or timestamp value (zero when absent).
    struct TStamp { int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0; uint32_t Fraction = 0; };
    const TStamp& AsStamp() const { return FStamp; }

    // --- filled by TUniQuery ---
    void SetNull() { FNull = true; FValue.clear(); FStamp = {}; }
    void SetValue(std::string v) { FNull = false; FValue = std::move(v); }
    std::string& Buffer() { FNull = false; return FValue; }
    void SetStamp(const TStamp& s);

private:
    bool FNull = true;
    std::string FValue;
    TStamp FStamp;
};

class TUniQuery {
public:
    TUniQuery();
    explicit TUniQuery(TUniConnection* connection);
    ~TUniQuery();
    TUniQuery(const TUniQuery&) = delete;
    TUniQuery& operator=(const TUniQuery&) = delete;

    void SetConnection(TUniConnection* connection);
    TUniConnection* Connection() const { return FConnection; }

    // Setting the text closes the result, unprepares, and rebuilds the
    // parameter list (values of parameters that keep their name survive).
    void SetSQL(std::string_view sql);
    const std::string& SQL() const { return FSql; }
    const std::string& NativeSQL() const { return FParsed.Sql; }

    // Options kept for the callers that set them.
    bool ParamCheck = true;         // false: ":name" is sent as it stands (scripts)
    bool AutoPrepare = false;
    bool QueryRecordCount = false;  // RecordCount runs a count query
    bool UniDirectional = true;     // results are always forward-only
    int FetchRows = 25;

    // Parameters, in order of first appearance of their name.
    int ParamCount() const { return static_cast<int>(FParams.size()); }
    TUniParam& Params(int i) { return *FParams.at(static_cast<size_t>(i)); }
    TUniParam* FindParam(std::string_view name);         // case-insensitive
    TUniParam& ParamByName(std::string_view name);       // raises when missing

    void Prepare();
    void Unprepare();
    bool Prepared() const { return FPrepared; }

    // Runs the statement. A result set, if any, is opened on its first row.
    void Execute();
    void ExecSQL() { Execute(); }
    // Runs a statement that returns rows; raises if it returns none.
    void Open();
    void Close();  // closes the cursor, keeps the prepared statement
    bool Active() const { return FActive; }
    // Rows changed by the last Execute (-1 when the driver does not know).
    int64_t RowsAffected() const { return FRowsAffected; }
    // True when the last Execute produced a result set (even an empty one or
    // one read to its end); false after a statement without rows, a failure
    // or a new text.
    bool ReturnedRows() const { return FReturnedRows; }

    // Result navigation (forward only).
    bool Eof() const { return FEof; }
    void Next();
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TUniField& Fields(int i) { return FFields.at(static_cast<size_t>(i)); }
    TUniField* FindField(std::string_view name);    // case-insensitive
    TUniField& FieldByName(std::string_view name);  // raises when missing
    // With QueryRecordCount: "select count(*)" over the statement; otherwise
    // the rows read so far.
    int64_t RecordCount();
    int64_t RowsRead() const { return FRowsRead; }

    // Called by the connection when it disconnects or dies.
    void ConnectionClosing();

    // --- parameter arrays ---
    // Rows are gathered from the parameters' current values (AddArrayRow)
    // and sent as one column-wise array per ExecuteArray. Large-object
    // values cannot travel in an array: their rows go one by one.
    //
    // True when the driver takes an array size above 1 on this statement
    // (probed once per prepared statement). The process environment
    // SL2_PARAM_ARRAYS=0 turns arrays off, for tests and diagnosis.
    bool ArraysSupported();
    // SQLGetInfo SQL_PARAM_ARRAY_ROW_COUNTS (SQL_PARC_BATCH: a row count per
    // parameter set), 0 when the driver does not say.
    SQLUINTEGER ParamArrayRowCounts();
    // Turns off atomic execution of arrays where the driver knows the
    // attribute (DB2 CLI's SQL_ATTR_PARAMOPT_ATOMIC), so a failing row
    // does not undo the others. False when the driver refused it.
    bool SetArraysNonAtomic();
    // Keeps the parameters' current values as the next array row, with a
    // text of the caller's own that travels with the row (ArrayRowTag).
    void AddArrayRow(std::string_view tag = {});
    const std::string& ArrayRowTag(size_t index) const { return FArrayTags.at(index); }
    // With `on`, an array's execution reads the row count of each of its
    // parameter sets (TArrayResult::Counts), and StartArray's commit is
    // sent only when every set changed a row.
    void SetArrayRowCounts(bool on) { FWantCounts = on; }
    size_t ArrayRowCount() const { return FArrayCount; }
    // Drops the array rows from index `first` on (all rows by default).
    void TruncateArray(size_t first = 0) { FArrayCount = std::min(FArrayCount, first); }
    // Drops the first `count` array rows (the later rows move up).
    void EraseArrayFront(size_t count);
    // Removes one array row (the later rows move up).
    void EraseArrayRow(size_t index);
    // Puts array row `index` back into the parameters (to run it on its own).
    void LoadArrayRow(size_t index);
    // True when every parameter of rows [first, first + count) holds values
    // of one kind (NULLs aside) and no large object, so they can travel as one array.
    bool ArrayColumnsUniform(size_t first, size_t count) const;
    // What an array execution did to each of its rows.
    struct TArrayResult {
        SQLULEN Processed = 0;                 // parameter sets the driver processed
        std::vector<SQLUSMALLINT> Status;      // SQL_PARAM_SUCCESS, _ERROR, _UNUSED, ...
        std::vector<std::string> Messages;     // "[state] message" lines of each row ("" for none)
        std::string Message;                   // every diagnostic record of the call
        std::string FirstState;
        SQLRETURN Rc = SQL_SUCCESS;
        bool Failed() const { return !OdbcSucceeded(Rc) && Rc != SQL_NO_DATA; }
        int64_t RowsAffected = -1;
        // With SetArrayRowCounts: the rows each parameter set changed; empty
        // when the driver did not give one count per set.
        std::vector<int64_t> Counts;
        // StartArray with `commit`: whether the commit was sent (every row
        // ran), its return code and, when it failed, its diagnostics.
        bool CommitSent = false;
        SQLRETURN CommitRc = SQL_SUCCESS;
        std::string CommitState;
        std::string CommitMessage;
    };
    // Sends array rows [first, first + count) as one array. Row failures
    // are returned, not raised; a failure before any row ran (the handle,
    // the binding) raises.
    void ExecuteArray(size_t first, size_t count, TArrayResult& result);
    // ExecuteArray in two steps: StartArray binds the rows and executes
    // them, with `background` on a thread of its own, returning at once;
    // FinishArray waits for the execution and gives its result. In between
    // the caller may gather further rows (AddArrayRow) and set parameters,
    // but must not take back array rows or use the connection. Closing,
    // preparing or freeing the statement waits for the execution.
    // With `commit` the connection's transaction is committed right after
    // the array when every row of it ran, in the same thread; the caller
    // settles the connection's state (TUniConnection::SettleCommit) with
    // the result.
    void StartArray(size_t first, size_t count, bool background, bool commit = false);
    void FinishArray(TArrayResult& result);
    bool ArrayStarted() const { return FArrayStarted; }
    // Waits for a started array and drops its result.
    void AbandonArray();

private:
    void EnsureStmt();
    void BindParams();
    SQLRETURN RunDataAtExec(SQLRETURN rc);
    void AfterExecute(SQLRETURN rc);
    void DescribeResult();
    void FetchRow();
    [[noreturn]] void Fail(std::string_view what);

    TUniConnection* FConnection = nullptr;
    std::string FSql;
    TParsedSql FParsed;
    std::vector<std::unique_ptr<TUniParam>> FParams;
    std::vector<TUniParam*> FPositions;  // parameter of each "?"
    std::vector<TUniParam::TBindSig> FBound;
    std::vector<SQLLEN> FIndicators;
    bool FBoundUnicode = false;
    TOdbcStmt FStmt;
    bool FPrepared = false;
    bool FActive = false;
    bool FEof = true;
    bool FReturnedRows = false;
    int64_t FRowsAffected = -1;
    int64_t FRowsRead = 0;
    std::vector<TUniField> FFields;
    std::vector<char16_t> FWideBuf;

    // One kept parameter value of an array row.
    struct TCell {
        TUniParam::TKind Kind = TUniParam::kNull;
        TFieldType DataType = ftUnknown;
        int64_t I64 = 0;
        double Dbl = 0;
        std::string Text;
        std::u16string Wide;
    };
    void ResetArrayBinding();
    std::vector<std::vector<TCell>> FArrayRows;  // the first FArrayCount rows are live
    size_t FArrayCount = 0;
    std::vector<std::string> FArrayTags;  // moves with FArrayRows
    bool FWantCounts = false;
    std::vector<int64_t> FCounts;
    int FArrayProbe = -1;  // -1 unknown, 0 refused, 1 taken
    // Column buffers of the array being sent.
    std::vector<std::vector<unsigned char>> FColBufs;
    std::vector<std::vector<SQLLEN>> FColInds;
    std::vector<SQLUSMALLINT> FStatus;
    SQLULEN FProcessed = 0;
    // The started array: its count, execution thread and return code. The
    // thread is made with the first array run in the background and kept
    // for the next ones: one started per array took about as long to start
    // as the rows it let be read meanwhile.
    void WaitArray();
    bool FArrayStarted = false;
    size_t FArrayStartCount = 0;
    struct TArrayWorker;
    std::unique_ptr<TArrayWorker> FWorker;
    SQLRETURN FArrayRc = SQL_SUCCESS;
    bool FCommitSent = false;
    SQLRETURN FCommitRc = SQL_SUCCESS;
    std::string FCommitState;
    std::string FCommitMessage;
};
