/*
 * Runs SQL with named parameters on one ODBC statement handle and gives the rows back field by
 * field. SetSQL turns the :name markers into question marks, Execute binds what has changed, sends
 * character large objects in pieces and, if the result has columns, reads its first row at once.
 * Many parameter rows can also go out in one execution: AddArrayRow copies the current values,
 * StartArray binds the copies by column and runs them here or on a worker thread, and FinishArray
 * collects the outcome. Both ways share the handle and its bindings, so a started array must be
 * finished before the statement is used for anything else.
 */
#include "db/UUniQuery.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <stdexcept>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "db/UUniConnection.h"

// ---------------------------------------------------------------------------
// Named parameters

namespace {

// The cast is needed because the character tests are undefined for negative values, which a plain
// char can have for bytes above 127. Digits, $, # and @ may follow in a name but not begin it.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '#' || c == '@';
}

}  // namespace

// Gives the text with a ? for each marker, and the marker names in the same order. "a = :id and b
// = ':x'" becomes "a = ? and b = ':x'" with the one name id. A name used twice is listed twice, so
// Names has one entry for each marker replaced. Quoted text and comments are copied unchanged.
TParsedSql ParseNamedParams(std::string_view sql) {
    TParsedSql out;
    out.Sql.reserve(sql.size());
    const size_t n = sql.size();
    size_t i = 0;
    while (i < n) {
        char c = sql[i];
        if (c == '\'' || c == '"') {
            // A literal or quoted identifier; a doubled quote stays inside it.
            size_t j = i + 1;
            while (j < n) {
                if (sql[j] == c) {
                    if (j + 1 < n && sql[j + 1] == c) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            // A quote that is not closed takes the rest of the text with it.
            size_t end = j < n ? j + 1 : n;
            out.Sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            size_t j = sql.find('\n', i);
            // The line break itself is left for the next pass, which copies it as an ordinary
            // character.
            size_t end = j == std::string_view::npos ? n : j;
            out.Sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            size_t j = sql.find("*/", i + 2);
            size_t end = j == std::string_view::npos ? n : j + 2;
            out.Sql.append(sql.substr(i, end - i));
            i = end;
        } else if (c == ':') {
            if (i + 1 < n && sql[i + 1] == ':') {  // a "::" cast
                out.Sql.append("::");
                i += 2;
                continue;
            }
            // A colon behind a digit is not a marker: 1:x is copied as it stands. The same goes
            // for a colon with no letter or underscore after it.
            bool afterDigit = i > 0 && std::isdigit(static_cast<unsigned char>(sql[i - 1]));
            if (!afterDigit && i + 1 < n && IsNameStart(sql[i + 1])) {
                size_t j = i + 1;
                while (j < n && IsNameChar(sql[j])) ++j;
                out.Names.emplace_back(sql.substr(i + 1, j - i - 1));
                out.Sql += '?';
                i = j;
            } else {
                out.Sql += c;
                ++i;
            }
        } else {
            out.Sql += c;
            ++i;
        }
    }
    return out;
}

// The field type also decides how FetchRow reads the column: dates and times through structures,
// binary types as raw bytes and the rest, ftUnknown included, as text. With useUnicode set, narrow
// character columns are reported as wide ones.
TFieldType FieldTypeOfSqlType(int t, bool useUnicode) {
    switch (t) {
    case SQL_SMALLINT: case SQL_TINYINT: return ftSmallint;
    case SQL_INTEGER: return ftInteger;
    case SQL_BIGINT: return ftLargeint;
    case SQL_DECIMAL: case SQL_NUMERIC: case SQL_DB2_DECFLOAT: return ftBCD;
    case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: return ftFloat;
    case SQL_CHAR: case SQL_VARCHAR: return useUnicode ? ftWideString : ftString;
    case SQL_WCHAR: case SQL_WVARCHAR: case SQL_DB2_GRAPHIC: case SQL_DB2_VARGRAPHIC: return ftWideString;
    case SQL_LONGVARCHAR: case SQL_DB2_CLOB: return useUnicode ? ftWideMemo : ftMemo;
    case SQL_WLONGVARCHAR: case SQL_DB2_DBCLOB: case SQL_DB2_XML: case SQL_DB2_LONGVARGRAPHIC: return ftWideMemo;
    case SQL_BINARY: return ftBytes;
    case SQL_VARBINARY: return ftVarBytes;
    case SQL_LONGVARBINARY: case SQL_DB2_BLOB: return ftBlob;
    case SQL_TYPE_DATE: case SQL_DATE: return ftDate;
    case SQL_TYPE_TIME: case SQL_TIME: return ftTime;
    case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return ftDateTime;
    case SQL_BIT: case 16 /* SQL_BOOLEAN */: return ftBoolean;
    case SQL_GUID: return ftGuid;
    default: return ftUnknown;
    }
}

// ---------------------------------------------------------------------------
// Parameters

void TUniParam::Clear() { FKind = kNull; }

// Copies by length, so zero bytes within the data survive. DataType is left alone; it matters
// again when the value is NULL.
void TUniParam::SetText(std::string_view text, TKind kind) {
    FKind = kind;
    FText.assign(text.data(), text.size());
}

void TUniParam::SetAsString(std::string_view text) { SetText(text, kString); }

// Converted at once and kept in FWide. FText may still hold an earlier value, so FKind must be
// asked before either is read.
void TUniParam::SetAsWideString(std::string_view text) {
    FKind = kWideString;
    FWide = Utf8ToUtf16(text);
}

void TUniParam::SetAsInteger(int32_t v) { FKind = kInt32; FScalar.I32 = v; }
void TUniParam::SetAsLargeInt(int64_t v) { FKind = kInt64; FScalar.I64 = v; }
void TUniParam::SetAsFloat(double v) { FKind = kDouble; FScalar.Dbl = v; }
void TUniParam::SetAsBoolean(bool v) { FKind = kBool; FScalar.Bool = v ? 1 : 0; }
// Decimals stay text all the way to the driver, since a double could not hold each digit of a long
// one.
void TUniParam::SetAsBCD(std::string_view text) { SetText(text, kDecimal); }
void TUniParam::SetAsBytes(std::string_view bytes) { SetText(bytes, kBytes); }

// Keeps the data as one of the large-object kinds, which Prepare binds in two ways: binary as a
// whole buffer, text and wide text at execution time. DataType follows, so a later Clear still
// sends a NULL of this type.
void TUniParam::LoadFromText(std::string_view data, TFieldType lobType) {
    if (IsBinaryLobFieldType(lobType) || lobType == ftBlob) {
        SetText(data, kLobBinary);
    } else if (lobType == ftWideMemo) {
        FKind = kLobWide;
        FWide = Utf8ToUtf16(data);
    } else {
        SetText(data, kLobText);
    }
    DataType = lobType;
}

std::string TUniParam::AsString() const {
    switch (FKind) {
    case kNull: return {};
    case kString: case kDecimal: case kBytes: case kLobText: case kLobBinary: return FText;
    case kWideString: case kLobWide: return Utf16ToUtf8(FWide.data(), FWide.size());
    case kInt32: return std::to_string(FScalar.I32);
    case kInt64: return std::to_string(FScalar.I64);
    case kDouble: {
        char buf[32];
        // 17 significant digits are enough to read the same double back; the price is that 0.1
        // shows as 0.10000000000000001.
        std::snprintf(buf, sizeof buf, "%.17g", FScalar.Dbl);
        return buf;
    }
    case kBool: return FScalar.Bool ? "True" : "False";
    }
    return {};
}

// A view into the parameter's own storage, so it holds until the value is next changed. The length
// is in bytes: three UTF-16 units give 6.
std::string_view TUniParam::LobBytes() const {
    if (FKind == kLobWide)
        return {reinterpret_cast<const char*>(FWide.data()), FWide.size() * sizeof(char16_t)};
    return FText;
}

namespace {

// Column sizes grow in steps so that a slightly longer text does not force a
// new binding on every row.
SQLULEN SizeBucket(size_t len) {
    // Up to 64 gives 64, 65 gives 128 and 200 gives 256.
    SQLULEN b = 64;
    while (b < len) b *= 2;
    return b;
}

constexpr SQLULEN kMaxVarchar = 32672;  // the longest VARCHAR parameter DB2 takes

// Used where a value cannot tell its type, that is for NULL: the declared field type then names
// the SQL type, and VARCHAR serves for types not listed.
SQLSMALLINT SqlTypeOfFieldType(TFieldType t) {
    switch (t) {
    case ftSmallint: case ftShortint: case ftByte: return SQL_SMALLINT;
    case ftInteger: case ftWord: case ftAutoInc: return SQL_INTEGER;
    case ftLargeint: case ftLongWord: return SQL_BIGINT;
    case ftBCD: case ftFMTBcd: case ftCurrency: return SQL_DECIMAL;
    case ftFloat: case ftExtended: case ftSingle: return SQL_DOUBLE;
    case ftBoolean: return SQL_BIT;
    case ftDate: return SQL_TYPE_DATE;
    case ftTime: return SQL_TYPE_TIME;
    case ftDateTime: case ftTimeStamp: return SQL_TYPE_TIMESTAMP;
    case ftBytes: return SQL_BINARY;
    case ftVarBytes: return SQL_VARBINARY;
    case ftBlob: case ftGraphic: case ftOraBlob: case ftTypedBinary: return SQL_LONGVARBINARY;
    case ftMemo: case ftFmtMemo: case ftOraClob: return SQL_LONGVARCHAR;
    case ftWideMemo: return SQL_WLONGVARCHAR;
    case ftWideString: case ftFixedWideChar: return SQL_WVARCHAR;
    default: return SQL_VARCHAR;
    }
}

}  // namespace

// Describes how the current value is to be bound and sets *ind, which the driver reads at
// execution. Apart from the token, the buffers are the parameter's own, so it must stay alive and
// unchanged until the statement has run. An equal signature on the next run lets BindParams skip
// the bind call.
TUniParam::TBindSig TUniParam::Prepare(bool useUnicode, SQLLEN* ind, SQLPOINTER token) {
    TBindSig s;
    switch (FKind) {
    case kNull:
        s.CType = SQL_C_CHAR;
        s.SqlType = SqlTypeOfFieldType(DataType);
        s.ColumnSize = 1;
        // A decimal NULL is declared with 31 digits, the least that a decimal value gets below.
        if (s.SqlType == SQL_DECIMAL) { s.ColumnSize = 31; s.Digits = 0; }
        s.Buffer = &FScalar;
        s.BufferLen = 0;
        *ind = SQL_NULL_DATA;
        break;
    case kString: {
        s.CType = SQL_C_CHAR;
        s.SqlType = FText.size() > kMaxVarchar ? SQL_LONGVARCHAR : SQL_VARCHAR;
        // A text of 100 bytes is declared as 128. One of 20000 would reach 32768 and is cut to the
        // limit of 32672; beyond that limit the long type is used with the exact length.
        s.ColumnSize = s.SqlType == SQL_VARCHAR ? std::min(SizeBucket(FText.size()), kMaxVarchar)
                                                : static_cast<SQLULEN>(FText.size());
        s.Buffer = FText.data();
        s.BufferLen = static_cast<SQLLEN>(FText.capacity());
        *ind = static_cast<SQLLEN>(FText.size());
        break;
    }
    case kWideString: {
        s.CType = SQL_C_WCHAR;
        // The limit is halved to 16336 because it counts bytes and a UTF-16 unit takes two. Column
        // sizes here are in units, buffer length and indicator in bytes.
        s.SqlType = FWide.size() > kMaxVarchar / 2 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
        s.ColumnSize = s.SqlType == SQL_WVARCHAR ? std::min(SizeBucket(FWide.size()), kMaxVarchar / 2)
                                                 : static_cast<SQLULEN>(FWide.size());
        s.Buffer = FWide.data();
        s.BufferLen = static_cast<SQLLEN>(FWide.capacity() * sizeof(char16_t));
        *ind = static_cast<SQLLEN>(FWide.size() * sizeof(char16_t));
        break;
    }
    case kInt32:
        s.CType = SQL_C_SLONG; s.SqlType = SQL_INTEGER; s.ColumnSize = 10;
        // The driver knows the length of a fixed-size type; the 0 is there to replace an
        // SQL_NULL_DATA left by an earlier NULL at this position.
        s.Buffer = &FScalar.I32; *ind = 0;
        break;
    case kInt64:
        s.CType = SQL_C_SBIGINT; s.SqlType = SQL_BIGINT; s.ColumnSize = 19;
        s.Buffer = &FScalar.I64; *ind = 0;
        break;
    case kDouble:
        s.CType = SQL_C_DOUBLE; s.SqlType = SQL_DOUBLE; s.ColumnSize = 15;
        s.Buffer = &FScalar.Dbl; *ind = 0;
        break;
    case kBool:
        s.CType = SQL_C_BIT; s.SqlType = SQL_BIT; s.ColumnSize = 1;
        s.Buffer = &FScalar.Bool; *ind = 0;
        break;
    case kDecimal: {
        // Precision and scale from the text, so the driver keeps every digit.
        size_t digits = 0, scale = 0;
        // "-12.345" has 5 digits and a scale of 3; sign and point are not counted. The declared
        // precision stays at 31 until a value has more digits, which keeps the signature steady
        // from row to row.
        bool afterPoint = false;
        for (char c : FText) {
            if (c == '.') afterPoint = true;
            else if (std::isdigit(static_cast<unsigned char>(c))) {
                ++digits;
                if (afterPoint) ++scale;
            }
        }
        s.CType = SQL_C_CHAR;
        s.SqlType = SQL_DECIMAL;
        s.ColumnSize = std::max<SQLULEN>(31, digits);
        s.Digits = static_cast<SQLSMALLINT>(scale);
        s.Buffer = FText.data();
        s.BufferLen = static_cast<SQLLEN>(FText.capacity());
        *ind = static_cast<SQLLEN>(FText.size());
        break;
    }
    case kBytes:
        s.CType = SQL_C_BINARY;
        s.SqlType = SQL_VARBINARY;
        s.ColumnSize = std::min(SizeBucket(FText.size()), kMaxVarchar);
        s.Buffer = FText.data();
        s.BufferLen = static_cast<SQLLEN>(FText.capacity());
        *ind = static_cast<SQLLEN>(FText.size());
        break;
    case kLobBinary:
        // Bound whole: not every driver takes binary data piecewise into a
        // non-LOB column (PostgreSQL's bytea), while every one takes a buffer.
        s.CType = SQL_C_BINARY;
        s.SqlType = SQL_LONGVARBINARY;
        // An empty value still declares a size of 1, as a column size of 0 is not a usable one.
        s.ColumnSize = std::max<SQLULEN>(1, FText.size());
        s.Buffer = FText.data();
        s.BufferLen = static_cast<SQLLEN>(FText.capacity());
        *ind = static_cast<SQLLEN>(FText.size());
        break;
    case kLobText: case kLobWide: {
        std::string_view bytes = LobBytes();
        s.CType = FKind == kLobText ? SQL_C_CHAR : SQL_C_WCHAR;
        s.SqlType = FKind == kLobText ? SQL_LONGVARCHAR : SQL_WLONGVARCHAR;
        s.ColumnSize = std::max<SQLULEN>(1, FKind == kLobWide ? bytes.size() / 2 : bytes.size());
        // What is bound is the token, not the data. The indicator announces the byte count,
        // execution then stops with SQL_NEED_DATA, and RunDataAtExec gets the token back and sends
        // the bytes.
        s.Buffer = token;
        s.BufferLen = 0;
        *ind = SQL_LEN_DATA_AT_EXEC(static_cast<SQLLEN>(bytes.size()));
        break;
    }
    }
    (void)useUnicode;
    return s;
}

// ---------------------------------------------------------------------------
// Fields

namespace {
[[noreturn]] void NotANumber(const TUniField& f, const char* kind) {
    throw std::runtime_error("Field " + f.FieldName + ": '" + f.AsString() + "' is not " + kind);
}

}  // namespace

// Works on the trimmed text and gives 0 for NULL. Text that is not a whole number raises, and so
// does empty text, by way of AsFloat.
int64_t TUniField::AsLargeInt() const {
    if (FNull) return 0;
    std::string_view s = TrimSpaceView(FValue);
    int64_t v = 0;
    // The parse counts only if it used up the text: for "12.0" it stops at the point, and the
    // detour through double gives 12, while "12.5" is refused.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec == std::errc() && p == s.data() + s.size()) return v;
    // "12.0" from a decimal column still counts when it is whole.
    double d = AsFloat();
    // The bound lies just under 2^63, about 9.223e18, so the cast cannot overflow.
    if (std::floor(d) == d && std::fabs(d) < 9.2e18) return static_cast<int64_t>(d);
    NotANumber(*this, "an integer");
}

// A value outside the 32-bit range raises instead of being cut off.
int32_t TUniField::AsInteger() const {
    int64_t v = AsLargeInt();
    if (v < INT32_MIN || v > INT32_MAX) NotANumber(*this, "a 32-bit integer");
    return static_cast<int32_t>(v);
}

double TUniField::AsFloat() const {
    if (FNull) return 0;
    std::string s(TrimSpaceView(FValue));
    // Needed because strtod reads nothing from empty text and leaves its end pointer at the start,
    // which the test below would accept as a complete number 0.
    if (s.empty()) NotANumber(*this, "a number");
    char* end = nullptr;
    double d = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) NotANumber(*this, "a number");
    return d;
}

// The known words are tried first, without regard to case. Other text must be a number, so "2" is
// true and "abc" raises; NULL and empty text are false.
bool TUniField::AsBoolean() const {
    if (FNull) return false;
    std::string_view s = TrimSpaceView(FValue);
    if (SameText(s, "1") || SameText(s, "t") || SameText(s, "true") || SameText(s, "y") || SameText(s, "yes") ||
        SameText(s, "-1"))
        return true;
    if (SameText(s, "0") || SameText(s, "f") || SameText(s, "false") || SameText(s, "n") || SameText(s, "no") ||
        s.empty())
        return false;
    return AsFloat() != 0;
}

// Keeps the parts and also writes the text form that the other readers use. DataType must be set
// beforehand, since it chooses between date, time and both.
void TUniField::SetStamp(const TStamp& st) {
    FNull = false;
    FStamp = st;
    char buf[64];
    if (DataType == ftDate) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", st.Year, st.Month, st.Day);
    } else if (DataType == ftTime) {
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", st.Hour, st.Minute, st.Second);
    } else {
        int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", st.Year, st.Month, st.Day, st.Hour,
                              st.Minute, st.Second);
        if (st.Fraction != 0 && n > 0) {
            char frac[16];
            // The fraction counts billionths of a second, so it is padded to nine digits before
            // trailing zeros go: 120000000 becomes .12 and 5000000 becomes .005.
            std::snprintf(frac, sizeof frac, "%09u", st.Fraction);
            size_t len = 9;
            while (len > 1 && frac[len - 1] == '0') --len;
            std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%.*s", static_cast<int>(len), frac);
        }
    }
    FValue = buf;
}

// ---------------------------------------------------------------------------
// Query

TUniQuery::TUniQuery() = default;

TUniQuery::TUniQuery(TUniConnection* connection) { SetConnection(connection); }

TUniQuery::~TUniQuery() {
    // The worker may still be using this object's handle and buffers, so it has to finish first;
    // the statement goes before the query leaves its connection.
    WaitArray();
    FStmt.Reset();
    if (FConnection) FConnection->Detach(this);
}

// A statement handle belongs to the connection it was made on, so handle, prepared state and
// bindings are dropped before the change. The result of an array still running is lost. Setting
// the same connection again does nothing.
void TUniQuery::SetConnection(TUniConnection* connection) {
    if (connection == FConnection) return;
    WaitArray();
    FArrayStarted = false;
    Close();
    FStmt.Reset();
    FPrepared = false;
    FBound.clear();
    if (FConnection) FConnection->Detach(this);
    FConnection = connection;
    if (FConnection) FConnection->Attach(this);
}

// Drops what depends on the connection and keeps the SQL text, the parameters and the saved array
// rows. A later run gets a new handle from EnsureStmt.
void TUniQuery::ConnectionClosing() {
    WaitArray();
    FArrayStarted = false;
    FStmt.Reset();
    FPrepared = false;
    FActive = false;
    FEof = true;
    FBound.clear();
}

// A parameter whose name occurs in the new text keeps its object and its value; the others are
// destroyed, and references to them end here.
void TUniQuery::SetSQL(std::string_view sql) {
    Close();
    Unprepare();
    FSql.assign(sql.data(), sql.size());
    FReturnedRows = false;
    if (ParamCheck) {
        FParsed = ParseNamedParams(FSql);
    } else {
        FParsed.Sql = FSql;
        FParsed.Names.clear();
    }
    std::vector<std::unique_ptr<TUniParam>> old = std::move(FParams);
    FParams.clear();
    FPositions.clear();
    for (const std::string& name : FParsed.Names) {
        // Looks among the parameters of the new text, so a repeated name shares one object. For
        // ":a, :b, :a" there are two parameters and three positions, the first and third of them
        // the same.
        TUniParam* p = FindParam(name);
        if (!p) {
            // Entries already moved out of the old list are null, hence the test on q.
            auto it = std::find_if(old.begin(), old.end(), [&](const auto& q) { return q && SameText(q->Name, name); });
            if (it != old.end()) FParams.push_back(std::move(*it));
            else FParams.push_back(std::make_unique<TUniParam>(name));
            p = FParams.back().get();
        }
        FPositions.push_back(p);
    }
    // One indicator for each question mark. The driver is given their addresses, so the vector
    // must not be resized while they are bound.
    FIndicators.assign(FPositions.size(), 0);
    FBound.clear();
    // The handle may be reused for the new text: forget the old bindings.
    if (FStmt) SQLFreeStmt(FStmt.Get(), SQL_RESET_PARAMS);
}

TUniParam* TUniQuery::FindParam(std::string_view name) {
    for (auto& p : FParams)
        if (SameText(p->Name, name)) return p.get();
    return nullptr;
}

TUniParam& TUniQuery::ParamByName(std::string_view name) {
    if (TUniParam* p = FindParam(name)) return *p;
    throw std::runtime_error("Parameter '" + std::string(name) + "' not found in: " + FSql);
}

// Ignores case and takes the first column of that name when several share it. The pointer leads
// into FFields, which the next execution replaces.
TUniField* TUniQuery::FindField(std::string_view name) {
    for (auto& f : FFields)
        if (SameText(f.FieldName, name)) return &f;
    return nullptr;
}

TUniField& TUniQuery::FieldByName(std::string_view name) {
    if (TUniField* f = FindField(name)) return *f;
    throw std::runtime_error("Field '" + std::string(name) + "' not found");
}

// To be called before the handle is used. A new handle has no bindings and may belong to another
// connection, so both the remembered signatures and the array probe are reset.
void TUniQuery::EnsureStmt() {
    if (!FConnection) throw std::runtime_error("The query has no connection\r\n" + FSql);
    FConnection->CheckConnected("Can not run the statement");
    if (!FStmt) {
        FStmt = TOdbcStmt::Create(FConnection->Handle());
        FBound.clear();
        FArrayProbe = -1;
    }
}

// Raises the driver's own message if there is one, first from the statement, then from the
// connection, and otherwise the given text. The diagnostics are read before NoteFailure, because a
// connection found lost is closed there together with its statements.
void TUniQuery::Fail(std::string_view what) {
    std::string state;
    std::string diag = FStmt ? OdbcDiagnostics(SQL_HANDLE_STMT, FStmt.Get(), &state) : std::string();
    if (diag.empty() && FConnection && FConnection->Handle())
        diag = OdbcDiagnostics(SQL_HANDLE_DBC, FConnection->Handle(), &state);
    if (diag.empty()) diag = std::string(what);
    if (FConnection) FConnection->NoteFailure(state);
    FActive = false;
    FEof = true;
    throw std::runtime_error(diag);
}

// Does nothing if the statement is already prepared. The driver gets the parsed text with question
// marks, not FSql.
void TUniQuery::Prepare() {
    WaitArray();
    if (FPrepared) return;
    EnsureStmt();
    SQLRETURN rc = SQLPrepare(FStmt.Get(), reinterpret_cast<SQLCHAR*>(FParsed.Sql.data()),
                              static_cast<SQLINTEGER>(FParsed.Sql.size()));
    if (!OdbcSucceeded(rc)) Fail("Can not prepare the statement");
    FPrepared = true;
}

void TUniQuery::Unprepare() {
    Close();
    FArrayStarted = false;
    // A prepared statement is given up by dropping the whole handle, and its bindings go with it.
    // A handle that was not prepared is kept for the next text.
    if (FPrepared) {
        FStmt.Reset();
        FBound.clear();
    }
    FPrepared = false;
}

void TUniQuery::BindParams() {
    const bool unicode = FConnection && FConnection->UseUnicode();
    // After a new text or a new handle nothing counts as bound, so each position is bound afresh.
    if (FBound.size() != FPositions.size()) {
        FBound.assign(FPositions.size(), TUniParam::TBindSig{});
        FIndicators.assign(FPositions.size(), 0);
    }
    for (size_t i = 0; i < FPositions.size(); ++i) {
        TUniParam* p = FPositions[i];
        // Prepare runs for each position on each execution because it refreshes the indicator; the
        // bind call is needed just when the signature differs. Changing an integer from 1 to 2
        // leaves the address as it was and needs none, while a text that moved to a larger buffer
        // does.
        TUniParam::TBindSig sig = p->Prepare(unicode, &FIndicators[i], p);
        if (sig == FBound[i] && sig.CType != 0) continue;
        SQLRETURN rc = SQLBindParameter(FStmt.Get(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, sig.CType,
                                        sig.SqlType, sig.ColumnSize, sig.Digits, sig.Buffer, sig.BufferLen,
                                        &FIndicators[i]);
        if (!OdbcSucceeded(rc)) Fail("Can not bind parameter " + p->Name);
        FBound[i] = sig;
    }
}

// Carries an execution that stopped for data to its end and returns the final code. An error while
// sending is returned at once, and Execute then cancels the sequence.
SQLRETURN TUniQuery::RunDataAtExec(SQLRETURN rc) {
    // Bounded by the number of parameters: each asks for its data once.
    for (size_t guard = 0; rc == SQL_NEED_DATA && guard <= FPositions.size(); ++guard) {
        SQLPOINTER token = nullptr;
        // Each call either hands back the token of the next parameter that needs data or, once
        // they are served, the result of the execution itself. Two such parameters therefore take
        // three calls, which is why the loop allows one more than there are positions.
        rc = SQLParamData(FStmt.Get(), &token);
        if (rc != SQL_NEED_DATA) break;
        auto* p = static_cast<TUniParam*>(token);
        std::string_view bytes = p ? p->LobBytes() : std::string_view();
        const size_t chunk = 256 * 1024;
        // Empty data still needs one call of length 0, otherwise the driver would have received
        // nothing for this parameter.
        if (bytes.empty()) {
            SQLRETURN r2 = SQLPutData(FStmt.Get(), const_cast<char*>(""), 0);
            if (!OdbcSucceeded(r2)) return r2;
        }
        // 600000 bytes go out as 262144, 262144 and 75712.
        for (size_t off = 0; off < bytes.size(); off += chunk) {
            size_t len = std::min(chunk, bytes.size() - off);
            SQLRETURN r2 = SQLPutData(FStmt.Get(), const_cast<char*>(bytes.data() + off), static_cast<SQLLEN>(len));
            if (!OdbcSucceeded(r2)) return r2;
        }
    }
    return rc;
}

// Preparing, closing the old cursor, making sure of a handle and binding must come in this order.
// Close precedes the execution because a statement with an open cursor cannot be executed again.
void TUniQuery::Execute() {
    FReturnedRows = false;
    if (AutoPrepare && !FPrepared) Prepare();
    Close();
    EnsureStmt();
    BindParams();
    SQLRETURN rc;
    if (FPrepared) rc = SQLExecute(FStmt.Get());
    else rc = SQLExecDirect(FStmt.Get(), reinterpret_cast<SQLCHAR*>(FParsed.Sql.data()),
                            static_cast<SQLINTEGER>(FParsed.Sql.size()));
    if (rc == SQL_NEED_DATA) rc = RunDataAtExec(rc);
    // SQL_NO_DATA is no failure: an UPDATE or DELETE that touched no row may return it.
    if (!OdbcSucceeded(rc) && rc != SQL_NO_DATA) {
        // An unfinished data-at-execution sequence must be cancelled before
        // the handle is usable again.
        std::string state;
        // Read before the cancel and close below, as each further call on the handle replaces its
        // diagnostics.
        std::string diag = OdbcDiagnostics(SQL_HANDLE_STMT, FStmt.Get(), &state);
        SQLCancel(FStmt.Get());
        SQLFreeStmt(FStmt.Get(), SQL_CLOSE);
        if (diag.empty()) diag = "The statement failed (return code " + std::to_string(rc) + ")";
        if (FConnection) FConnection->NoteFailure(state);
        FActive = false;
        FEof = true;
        throw std::runtime_error(diag);
    }
    AfterExecute(rc);
}

// The number of result columns, not the SQL text, decides whether this was a query. FRowsAffected
// is -1 when the driver gives no count.
void TUniQuery::AfterExecute(SQLRETURN) {
    SQLLEN count = -1;
    if (!OdbcSucceeded(SQLRowCount(FStmt.Get(), &count))) count = -1;
    FRowsAffected = count;
    FRowsRead = 0;
    SQLSMALLINT cols = 0;
    if (!OdbcSucceeded(SQLNumResultCols(FStmt.Get(), &cols))) cols = 0;
    if (cols > 0) {
        DescribeResult();
        FReturnedRows = true;
        FActive = true;
        FEof = false;
        // The first row is read here, so Eof is already right after Open and a loop must use the
        // row before it calls Next.
        FetchRow();
    } else {
        FFields.clear();
        FActive = false;
        FEof = true;
    }
}

// The check comes after the execution: a statement without a result set has done its work by the
// time this raises.
void TUniQuery::Open() {
    Execute();
    if (!FActive) throw std::runtime_error("The statement returned no result set\r\n" + FSql);
}

void TUniQuery::Close() {
    WaitArray();
    // Ends the cursor but keeps the prepared statement and its bindings, so the next Execute can
    // use them again.
    if (FActive && FStmt) SQLFreeStmt(FStmt.Get(), SQL_CLOSE);
    FActive = false;
    FEof = true;
}

void TUniQuery::DescribeResult() {
    SQLSMALLINT cols = 0;
    SQLNumResultCols(FStmt.Get(), &cols);
    const bool unicode = FConnection && FConnection->UseUnicode();
    // The fields are rebuilt on each execution that returns columns, so a field reference must not
    // be kept beyond it.
    FFields.assign(static_cast<size_t>(cols), TUniField{});
    for (SQLSMALLINT c = 1; c <= cols; ++c) {
        SQLCHAR name[256] = {0};
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = SQLDescribeCol(FStmt.Get(), static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLen, &type,
                                      &size, &digits, &nullable);
        if (!OdbcSucceeded(rc)) Fail("Can not describe the result");
        TUniField& f = FFields[static_cast<size_t>(c - 1)];
        // The driver reports the full length of the name even when it had to cut it, so the length
        // is limited to the 255 characters that fit.
        f.FieldName.assign(reinterpret_cast<const char*>(name),
                           std::min<size_t>(static_cast<size_t>(std::max<SQLSMALLINT>(nameLen, 0)), sizeof name - 1));
        f.SqlType = type;
        f.DataType = FieldTypeOfSqlType(type, unicode);
        // Large-object columns can report sizes beyond an int, so the value is capped.
        f.Size = static_cast<int>(std::min<SQLULEN>(size, INT32_MAX));
        f.Scale = digits;
        f.Required = nullable == SQL_NO_NULLS;
    }
}

// Overwrites the fields in place with the next row. At the end only FEof changes, and the fields
// keep the values of the last row. Columns are read from left to right, the order that SQLGetData
// can rely on with any driver.
void TUniQuery::FetchRow() {
    SQLRETURN rc = SQLFetch(FStmt.Get());
    if (rc == SQL_NO_DATA) {
        FEof = true;
        return;
    }
    if (!OdbcSucceeded(rc)) Fail("Can not fetch the next row");
    ++FRowsRead;
    for (size_t i = 0; i < FFields.size(); ++i) {
        TUniField& f = FFields[i];
        const SQLUSMALLINT col = static_cast<SQLUSMALLINT>(i + 1);
        SQLLEN ind = 0;
        // Read as structures, so that the text form is made by SetStamp and does not depend on the
        // driver's date format.
        if (f.DataType == ftDate || f.DataType == ftTime || f.DataType == ftDateTime) {
            TUniField::TStamp st;
            if (f.DataType == ftDate) {
                SQL_DATE_STRUCT d{};
                rc = SQLGetData(FStmt.Get(), col, SQL_C_TYPE_DATE, &d, sizeof d, &ind);
                st.Year = d.year; st.Month = d.month; st.Day = d.day;
            } else if (f.DataType == ftTime) {
                SQL_TIME_STRUCT t{};
                rc = SQLGetData(FStmt.Get(), col, SQL_C_TYPE_TIME, &t, sizeof t, &ind);
                st.Hour = t.hour; st.Minute = t.minute; st.Second = t.second;
            } else {
                SQL_TIMESTAMP_STRUCT t{};
                rc = SQLGetData(FStmt.Get(), col, SQL_C_TYPE_TIMESTAMP, &t, sizeof t, &ind);
                st.Year = t.year; st.Month = t.month; st.Day = t.day;
                st.Hour = t.hour; st.Minute = t.minute; st.Second = t.second; st.Fraction = t.fraction;
            }
            if (!OdbcSucceeded(rc)) Fail("Can not read column " + f.FieldName);
            if (ind == SQL_NULL_DATA) f.SetNull();
            else f.SetStamp(st);
            continue;
        }
        const bool binary = f.DataType == ftBytes || f.DataType == ftVarBytes || f.DataType == ftBlob;
        if (binary) {
            std::string& out = f.Buffer();
            out.clear();
            char buf[8192];
            for (;;) {
                rc = SQLGetData(FStmt.Get(), col, SQL_C_BINARY, buf, sizeof buf, &ind);
                if (rc == SQL_NO_DATA) break;
                if (!OdbcSucceeded(rc)) Fail("Can not read column " + f.FieldName);
                if (ind == SQL_NULL_DATA) { f.SetNull(); break; }
                // For binary data there is no terminator and a piece can fill the buffer: 10000
                // bytes arrive as 8192 and 1808. The indicator of the first piece gives the whole
                // length, so it must be limited to the buffer.
                size_t got = (ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(sizeof buf)) ? sizeof buf
                                                                                            : static_cast<size_t>(ind);
                out.append(buf, got);
                if (rc == SQL_SUCCESS) break;
            }
            continue;
        }
        // Text and numbers: read as UTF-16 so no driver code page can lose a
        // character, then keep UTF-8.
        FWideBuf.clear();
        bool isNull = false;
        char16_t buf[4096];
        // Long text comes in pieces of 4095 units: 5000 units arrive as 4095 and 905. The pieces
        // are joined before the conversion, so a surrogate pair split between two of them is still
        // converted as one character.
        for (;;) {
            rc = SQLGetData(FStmt.Get(), col, SQL_C_WCHAR, buf, sizeof buf, &ind);
            if (rc == SQL_NO_DATA) break;
            if (!OdbcSucceeded(rc)) Fail("Can not read column " + f.FieldName);
            if (ind == SQL_NULL_DATA) { isNull = true; break; }
            size_t cap = sizeof buf / sizeof(char16_t) - 1;  // one slot for the terminator
            size_t got = (ind == SQL_NO_TOTAL || static_cast<size_t>(ind) / 2 > cap) ? cap : static_cast<size_t>(ind) / 2;
            FWideBuf.insert(FWideBuf.end(), buf, buf + got);
            if (rc == SQL_SUCCESS) break;
        }
        if (isNull) f.SetNull();
        else f.SetValue(Utf16ToUtf8(FWideBuf.data(), FWideBuf.size()));
    }
}

void TUniQuery::Next() {
    if (!FActive || FEof) return;
    FetchRow();
}

// Without QueryRecordCount this is the number of rows read so far, not the size of the result.
// With it a second query counts the rows on its own statement, so the open cursor keeps its place;
// the SQL text must then be usable as a subquery.
int64_t TUniQuery::RecordCount() {
    if (!QueryRecordCount) return FRowsRead;
    TUniQuery counter(FConnection);
    counter.SetSQL("select count(*) from (" + FSql + ") sl2_count");
    for (auto& p : FParams)
        if (TUniParam* q = counter.FindParam(p->Name)) *q = *p;
    counter.Open();
    return counter.Eof() ? 0 : counter.Fields(0).AsLargeInt();
}

// ---------------------------------------------------------------------------
// Parameter arrays

namespace {
// DB2 CLI's attribute for non-atomic array execution (not in the ODBC headers).
constexpr SQLINTEGER kAttrParamoptAtomic = 10;
constexpr SQLUINTEGER kAtomicNo = 0;
}  // namespace

// The answer is kept for each statement handle, while the environment setting is looked at on
// every call and overrides it.
bool TUniQuery::ArraysSupported() {
    if (const char* env = std::getenv("SL2_PARAM_ARRAYS"); env && std::string_view(env) == "0") return false;
    if (FArrayProbe >= 0) return FArrayProbe == 1;
    EnsureStmt();
    SQLRETURN rc = SQLSetStmtAttr(FStmt.Get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{2}), 0);
    bool ok = OdbcSucceeded(rc);
    if (ok) {
        SQLULEN back = 0;
        // Read back because a driver may accept the call and yet put another size in its place.
        ok = OdbcSucceeded(SQLGetStmtAttr(FStmt.Get(), SQL_ATTR_PARAMSET_SIZE, &back, 0, nullptr)) && back == 2;
        ok = ok && OdbcSucceeded(SQLSetStmtAttr(FStmt.Get(), SQL_ATTR_PARAM_BIND_TYPE,
                                                reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_PARAM_BIND_BY_COLUMN}), 0));
    }
    // Put back to one whatever the outcome, or the next ordinary execution would expect two
    // parameter rows.
    SQLSetStmtAttr(FStmt.Get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    FArrayProbe = ok ? 1 : 0;
    return ok;
}

// 0 means that the driver could not be asked; its own answers, SQL_PARC_BATCH and
// SQL_PARC_NO_BATCH, are 1 and 2.
SQLUINTEGER TUniQuery::ParamArrayRowCounts() {
    if (!FConnection || !FConnection->Handle()) return 0;
    SQLUINTEGER v = 0;
    if (!OdbcSucceeded(SQLGetInfo(FConnection->Handle(), SQL_PARAM_ARRAY_ROW_COUNTS, &v, sizeof v, nullptr))) return 0;
    return v;
}

// Asks that a failing row should not undo the other rows of its array. False means the driver
// refused the attribute.
bool TUniQuery::SetArraysNonAtomic() {
    EnsureStmt();
    return OdbcSucceeded(SQLSetStmtAttr(FStmt.Get(), kAttrParamoptAtomic,
                                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(kAtomicNo)), 0));
}

// Copies the current parameter values, so the caller can set the next row at once. FArrayCount is
// the number of live rows; FArrayRows may be longer, and its spare rows are filled again with the
// buffers they already have.
void TUniQuery::AddArrayRow(std::string_view tag) {
    if (FArrayCount == FArrayRows.size()) FArrayRows.emplace_back();
    if (FArrayTags.size() < FArrayRows.size()) FArrayTags.resize(FArrayRows.size());
    FArrayTags[FArrayCount].assign(tag);
    std::vector<TCell>& row = FArrayRows[FArrayCount];
    row.resize(FPositions.size());
    for (size_t i = 0; i < FPositions.size(); ++i) {
        const TUniParam& p = *FPositions[i];
        TCell& c = row[i];
        c.Kind = p.FKind;
        c.DataType = p.DataType;
        switch (p.FKind) {
        // Integers and booleans share the 64-bit cell; LoadArrayRow narrows them again by their
        // kind.
        case TUniParam::kInt32: c.I64 = p.FScalar.I32; break;
        case TUniParam::kInt64: c.I64 = p.FScalar.I64; break;
        case TUniParam::kBool: c.I64 = p.FScalar.Bool; break;
        case TUniParam::kDouble: c.Dbl = p.FScalar.Dbl; break;
        case TUniParam::kWideString: case TUniParam::kLobWide: c.Wide.assign(p.FWide); break;
        case TUniParam::kNull: break;
        default: c.Text.assign(p.FText); break;
        }
    }
    ++FArrayCount;
}

void TUniQuery::EraseArrayRow(size_t index) {
    if (index >= FArrayCount) return;
    // Rotated to the end, so the row's buffers are reused.
    std::rotate(FArrayRows.begin() + static_cast<std::ptrdiff_t>(index),
                FArrayRows.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                FArrayRows.begin() + static_cast<std::ptrdiff_t>(FArrayCount));
    // The tags must turn in exactly the same way, as a tag belongs to its row by index alone.
    // Erasing index 1 of A B C D leaves A C D live, with B as the spare.
    std::rotate(FArrayTags.begin() + static_cast<std::ptrdiff_t>(index),
                FArrayTags.begin() + static_cast<std::ptrdiff_t>(index) + 1,
                FArrayTags.begin() + static_cast<std::ptrdiff_t>(FArrayCount));
    --FArrayCount;
}

// Takes off the first rows, for example those already sent. A count beyond the live rows is cut
// down to them; taking 2 of A B C leaves C live, with A and B as spares.
void TUniQuery::EraseArrayFront(size_t count) {
    count = std::min(count, FArrayCount);
    if (count == 0) return;
    // Rotated to the end, so the rows' buffers are reused.
    std::rotate(FArrayRows.begin(), FArrayRows.begin() + static_cast<std::ptrdiff_t>(count),
                FArrayRows.begin() + static_cast<std::ptrdiff_t>(FArrayCount));
    std::rotate(FArrayTags.begin(), FArrayTags.begin() + static_cast<std::ptrdiff_t>(count),
                FArrayTags.begin() + static_cast<std::ptrdiff_t>(FArrayCount));
    FArrayCount -= count;
}

// The reverse of AddArrayRow: puts a saved row back into the parameters, overwriting their values,
// so that Execute can send it singly.
void TUniQuery::LoadArrayRow(size_t index) {
    if (index >= FArrayCount) throw std::out_of_range("TUniQuery.LoadArrayRow: no array row " + std::to_string(index));
    const std::vector<TCell>& row = FArrayRows[index];
    for (size_t i = 0; i < FPositions.size() && i < row.size(); ++i) {
        TUniParam& p = *FPositions[i];
        const TCell& c = row[i];
        p.FKind = c.Kind;
        p.DataType = c.DataType;
        switch (c.Kind) {
        case TUniParam::kInt32: p.FScalar.I32 = static_cast<int32_t>(c.I64); break;
        case TUniParam::kInt64: p.FScalar.I64 = c.I64; break;
        case TUniParam::kBool: p.FScalar.Bool = static_cast<unsigned char>(c.I64); break;
        case TUniParam::kDouble: p.FScalar.Dbl = c.Dbl; break;
        case TUniParam::kWideString: case TUniParam::kLobWide: p.FWide.assign(c.Wide); break;
        case TUniParam::kNull: break;
        default: p.FText.assign(c.Text); break;
        }
    }
}

// Returns the handle to single-row use. The status and count pointers lead into this object's
// members and must not stay with the driver, and a set size above one would make the next Execute
// read beyond its single values.
void TUniQuery::ResetArrayBinding() {
    if (!FStmt) return;
    SQLFreeStmt(FStmt.Get(), SQL_RESET_PARAMS);
    SQLSetStmtAttr(FStmt.Get(), SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    SQLSetStmtAttr(FStmt.Get(), SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
    SQLSetStmtAttr(FStmt.Get(), SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
    FBound.clear();  // the next single-row Execute binds afresh
}

// Runs the rows on the calling thread and waits for the outcome. Row indexes in the result count
// from first, not from the start of the saved rows.
void TUniQuery::ExecuteArray(size_t first, size_t count, TArrayResult& result) {
    result = TArrayResult();
    if (count == 0) return;
    StartArray(first, count, false);
    FinishArray(result);
}

// One thread that runs the statements of background arrays, one at a time.
struct TUniQuery::TArrayWorker {
    // Guards Job, Busy and Quit; the condition variable announces a change to any of them.
    std::mutex M;
    std::condition_variable Cv;
    std::function<void()> Job;
    // Set when a job is handed over, not when it begins, so that Wait cannot slip through in
    // between.
    bool Busy = false;
    bool Quit = false;
    // Declared last, because the thread starts in the constructor and uses the members above at
    // once.
    std::thread Thread;

    TArrayWorker() : Thread([this] { Run(); }) {}
    // A job already handed over is still run, since Run looks for a job before it gives up; the
    // join waits for that.
    ~TArrayWorker() {
        {
            std::lock_guard<std::mutex> lock(M);
            Quit = true;
        }
        Cv.notify_all();
        Thread.join();
    }
    void Run() {
        std::unique_lock<std::mutex> lock(M);
        for (;;) {
            Cv.wait(lock, [this] { return Quit || Job; });
            if (!Job) return;
            std::function<void()> job = std::move(Job);
            Job = nullptr;
            // The job runs without the lock, so a long statement does not hold up other threads at
            // the mutex.
            lock.unlock();
            job();
            lock.lock();
            Busy = false;
            Cv.notify_all();
        }
    }
    // There is room for one job, so the worker must be idle; StartArray waits for it beforehand.
    void Start(std::function<void()> job) {
        {
            std::lock_guard<std::mutex> lock(M);
            Job = std::move(job);
            Busy = true;
        }
        Cv.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> lock(M);
        Cv.wait(lock, [this] { return !Busy; });
    }
};

// Waits for the execution alone. The outcome stays uncollected and FArrayStarted stays set until
// FinishArray.
void TUniQuery::WaitArray() {
    if (FWorker) FWorker->Wait();
}

// Copies the saved rows first to first + count - 1 into one buffer per parameter and executes them
// as one array. An array whose result was not collected is refused, and so are an empty range and
// one beyond the saved rows. With commit set, the transaction is ended as well if the rows
// succeeded.
void TUniQuery::StartArray(size_t first, size_t count, bool background, bool commit) {
    WaitArray();
    if (FArrayStarted) throw std::logic_error("TUniQuery.StartArray: an array is running");
    if (count == 0) throw std::logic_error("TUniQuery.StartArray: an empty array");
    if (first + count > FArrayCount) throw std::out_of_range("TUniQuery.ExecuteArray: rows beyond the array");
    Close();
    EnsureStmt();
    if (!FPrepared) Prepare();
    const bool unicode = FConnection && FConnection->UseUnicode();
    (void)unicode;
    const size_t nCols = FPositions.size();
    // Column buffers, indicators, status and processed count are members because the driver uses
    // them during the execution, which can outlast this call.
    FColBufs.resize(nCols);
    FColInds.resize(nCols);
    FStatus.assign(count, SQL_PARAM_UNUSED);
    FProcessed = 0;
    SQLHSTMT h = FStmt.Get();
    SQLFreeStmt(h, SQL_RESET_PARAMS);
    FBound.clear();
    auto attr = [&](SQLINTEGER a, SQLPOINTER v) {
        if (!OdbcSucceeded(SQLSetStmtAttr(h, a, v, 0))) {
            ResetArrayBinding();
            Fail("Can not set up the parameter array");
        }
    };
    attr(SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN{SQL_PARAM_BIND_BY_COLUMN}));
    attr(SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(count)));
    attr(SQL_ATTR_PARAM_STATUS_PTR, FStatus.data());
    attr(SQL_ATTR_PARAMS_PROCESSED_PTR, &FProcessed);
    for (size_t c = 0; c < nCols; ++c) {
        // One C type per column: the kind of its non-NULL values (callers
        // send rows of mixed kinds one by one, see ArrayColumnsUniform).
        TUniParam::TKind kind = TUniParam::kNull;
        // The widest value sets the element size. Digits and scale are taken apart from each
        // other: "1.25" and "100.5" give 4 digits and a scale of 2.
        size_t width = 0, digits = 0, scale = 0;
        for (size_t r = first; r < first + count; ++r) {
            const TCell& cell = FArrayRows[r][c];
            if (cell.Kind == TUniParam::kNull) continue;
            if (kind != TUniParam::kNull && kind != cell.Kind) {
                ResetArrayBinding();
                throw std::logic_error("TUniQuery.ExecuteArray: parameter " + FPositions[c]->Name +
                                       " has values of different kinds");
            }
            kind = cell.Kind;
            if (cell.Kind == TUniParam::kWideString) width = std::max(width, cell.Wide.size());
            else width = std::max(width, cell.Text.size());
            if (cell.Kind == TUniParam::kDecimal) {
                size_t d = 0, s = 0;
                bool after = false;
                for (char ch : cell.Text) {
                    if (ch == '.') after = true;
                    else if (std::isdigit(static_cast<unsigned char>(ch))) { ++d; if (after) ++s; }
                }
                digits = std::max(digits, d);
                scale = std::max(scale, s);
            }
        }
        std::vector<unsigned char>& buf = FColBufs[c];
        std::vector<SQLLEN>& ind = FColInds[c];
        // Each row begins as NULL, and the copy loop below sets a length where there is a value.
        ind.assign(count, SQL_NULL_DATA);
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR, dec = 0;
        SQLULEN colSize = 1;
        SQLLEN elem = 1;
        switch (kind) {
        case TUniParam::kNull:
            cType = SQL_C_CHAR;
            // With nothing but NULLs in the column, the declared type of the first row chooses the
            // SQL type.
            sqlType = SqlTypeOfFieldType(FArrayRows[first][c].DataType);
            if (sqlType == SQL_DECIMAL) colSize = 31;
            elem = 1;
            break;
        case TUniParam::kInt32: cType = SQL_C_SLONG; sqlType = SQL_INTEGER; colSize = 10; elem = sizeof(int32_t); break;
        case TUniParam::kInt64: cType = SQL_C_SBIGINT; sqlType = SQL_BIGINT; colSize = 19; elem = sizeof(int64_t); break;
        case TUniParam::kDouble: cType = SQL_C_DOUBLE; sqlType = SQL_DOUBLE; colSize = 15; elem = sizeof(double); break;
        case TUniParam::kBool: cType = SQL_C_BIT; sqlType = SQL_BIT; colSize = 1; elem = 1; break;
        case TUniParam::kString:
            sqlType = width > kMaxVarchar ? SQL_LONGVARCHAR : SQL_VARCHAR;
            colSize = sqlType == SQL_VARCHAR ? std::min(SizeBucket(width), kMaxVarchar) : std::max<SQLULEN>(1, width);
            // The elements have equal size, and row k begins at k times that size. For "ab" and
            // "abcd" the width is 4 and the element 5, so the second text begins at byte 5; the
            // indicators 2 and 4 give the true lengths.
            elem = static_cast<SQLLEN>(width + 1);
            break;
        case TUniParam::kWideString:
            cType = SQL_C_WCHAR;
            sqlType = width > kMaxVarchar / 2 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            colSize = sqlType == SQL_WVARCHAR ? std::min(SizeBucket(width), kMaxVarchar / 2) : std::max<SQLULEN>(1, width);
            elem = static_cast<SQLLEN>((width + 1) * sizeof(char16_t));
            break;
        case TUniParam::kDecimal:
            sqlType = SQL_DECIMAL;
            colSize = std::max<SQLULEN>(31, digits);
            dec = static_cast<SQLSMALLINT>(scale);
            elem = static_cast<SQLLEN>(width + 1);
            break;
        case TUniParam::kBytes:
            cType = SQL_C_BINARY;
            sqlType = SQL_VARBINARY;
            colSize = std::min(SizeBucket(width), kMaxVarchar);
            // At least one byte, so that a column of empty values still has an element size and a
            // buffer.
            elem = static_cast<SQLLEN>(std::max<size_t>(1, width));
            break;
        default:
            ResetArrayBinding();
            throw std::logic_error("TUniQuery.ExecuteArray: large objects travel one row at a time");
        }
        buf.assign(static_cast<size_t>(elem) * count, 0);
        for (size_t k = 0; k < count; ++k) {
            const TCell& cell = FArrayRows[first + k][c];
            unsigned char* at = buf.data() + k * static_cast<size_t>(elem);
            switch (cell.Kind) {
            case TUniParam::kNull: break;
            case TUniParam::kInt32: { int32_t v = static_cast<int32_t>(cell.I64); std::memcpy(at, &v, sizeof v); ind[k] = 0; break; }
            case TUniParam::kInt64: std::memcpy(at, &cell.I64, sizeof cell.I64); ind[k] = 0; break;
            case TUniParam::kDouble: std::memcpy(at, &cell.Dbl, sizeof cell.Dbl); ind[k] = 0; break;
            case TUniParam::kBool: *at = static_cast<unsigned char>(cell.I64); ind[k] = 0; break;
            case TUniParam::kWideString:
                std::memcpy(at, cell.Wide.data(), cell.Wide.size() * sizeof(char16_t));
                ind[k] = static_cast<SQLLEN>(cell.Wide.size() * sizeof(char16_t));
                break;
            default:
                std::memcpy(at, cell.Text.data(), cell.Text.size());
                ind[k] = static_cast<SQLLEN>(cell.Text.size());
                break;
            }
        }
        SQLRETURN rc = SQLBindParameter(h, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, cType, sqlType, colSize,
                                        dec, buf.data(), elem, ind.data());
        if (!OdbcSucceeded(rc)) {
            std::string name = FPositions[c]->Name;
            ResetArrayBinding();
            Fail("Can not bind parameter array " + name);
        }
    }
    // Set after the last bind, so an error above leaves no array marked as running.
    FArrayStarted = true;
    FArrayStartCount = count;
    // Stands as an error until the execution has reported its own code.
    FArrayRc = SQL_ERROR;
    FCommitSent = false;
    FCommitRc = SQL_SUCCESS;
    FCommitState.clear();
    FCommitMessage.clear();
    if (background && !FWorker) {
        try {
            FWorker = std::make_unique<TArrayWorker>();
        } catch (const std::system_error&) {
            // No thread to be had: the array runs here, before the next rows are read.
        }
    }
    SQLHDBC dbc = commit && FConnection ? FConnection->Handle() : SQL_NULL_HDBC;
    // Only the statement handle, the bound buffers and (with `commit`) the
    // connection handle are used there; the caller keeps off the statement
    // and its connection until FinishArray.
    FCounts.clear();
    // Copied here, so that a later change of the setting does not reach an execution already under
    // way.
    const bool counts = FWantCounts;
    auto run = [this, h, dbc, count, counts] {
        FArrayRc = SQLExecute(h);
        if (counts && FArrayRc == SQL_SUCCESS) {
            // One result per parameter set, each with its row count. Read
            // only after a plain success: the walk would drop the
            // execution's diagnostics.
            SQLLEN n = -1;
            SQLRETURN r = SQLRowCount(h, &n);
            // Stops at the first set without a count and takes no more than there are rows.
            while (OdbcSucceeded(r) && n >= 0 && FCounts.size() < count) {
                FCounts.push_back(static_cast<int64_t>(n));
                r = SQLMoreResults(h);
                if (!OdbcSucceeded(r)) break;
                n = -1;
                r = SQLRowCount(h, &n);
            }
            // An incomplete list could not be matched to rows, so it is dropped, and FinishArray
            // then falls back on the total.
            if (FCounts.size() != count) FCounts.clear();
        }
        if (dbc == SQL_NULL_HDBC) return;
        // Committed only when every row ran: a failing row leaves the
        // transaction open, so the caller can take the unit back or top it up.
        bool ok = OdbcSucceeded(FArrayRc) || FArrayRc == SQL_NO_DATA;
        // The return code is not enough: an execution that reports success with information can
        // still contain rows that failed.
        for (size_t k = 0; k < count && ok; ++k) ok = FStatus[k] != SQL_PARAM_ERROR;
        // Counts asked for: a set that changed no row (or no count at all)
        // leaves the transaction open too.
        if (counts) ok = ok && FCounts.size() == count && std::find(FCounts.begin(), FCounts.end(), 0) == FCounts.end();
        if (!ok) return;
        // Set before the attempt, so the caller can tell a commit that failed from one that was
        // not tried.
        FCommitSent = true;
        FCommitRc = SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
        if (!OdbcSucceeded(FCommitRc)) FCommitMessage = OdbcDiagnostics(SQL_HANDLE_DBC, dbc, &FCommitState);
    };
    if (background && FWorker) {
        FWorker->Start(run);
    } else {
        run();
    }
}

// Waits for a started array and discards its outcome, leaving the statement free for other use. It
// does not roll anything back, and a commit already sent stands.
void TUniQuery::AbandonArray() {
    if (!FArrayStarted) return;
    TArrayResult ignored;
    FinishArray(ignored);
}

// To be called once for each started array. It waits for the execution, copies the outcome into
// result and returns the handle to single-row use.
void TUniQuery::FinishArray(TArrayResult& result) {
    result = TArrayResult();
    WaitArray();
    if (!FArrayStarted) throw std::logic_error("TUniQuery.FinishArray: no array is running");
    FArrayStarted = false;
    const size_t count = FArrayStartCount;
    SQLHSTMT h = FStmt.Get();
    const SQLRETURN rc = FArrayRc;
    result.Rc = rc;
    result.CommitSent = FCommitSent;
    result.CommitRc = FCommitRc;
    result.CommitState = FCommitState;
    result.CommitMessage = FCommitMessage;
    FCommitSent = false;
    result.Processed = FProcessed;
    result.Status.assign(FStatus.begin(), FStatus.end());
    result.Messages.assign(count, std::string());
    if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
        // Each diagnostic record names its parameter set where the driver knows it.
        for (SQLSMALLINT i = 1; i <= 2048; ++i) {
            SQLCHAR state[6] = {0};
            SQLINTEGER native = 0;
            SQLSMALLINT len = 0;
            // The first call has no buffer and learns just the length; the second reads the text
            // into a string with room for the terminator.
            SQLRETURN r2 = SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, &native, nullptr, 0, &len);
            if (r2 == SQL_NO_DATA || !OdbcSucceeded(r2)) break;
            std::string msg(static_cast<size_t>(len < 0 ? 0 : len) + 1, '\0');
            SQLSMALLINT len2 = 0;
            r2 = SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, &native, reinterpret_cast<SQLCHAR*>(msg.data()),
                               static_cast<SQLSMALLINT>(msg.size()), &len2);
            if (!OdbcSucceeded(r2)) break;
            msg.resize(std::min(static_cast<size_t>(len2 < 0 ? 0 : len2), msg.size() - 1));
            std::string line = "[" + std::string(reinterpret_cast<const char*>(state)) + "] " + msg;
            if (result.FirstState.empty()) result.FirstState = reinterpret_cast<const char*>(state);
            if (!result.Message.empty()) result.Message += "\r\n";
            result.Message += line;
            SQLLEN rowNumber = 0;
            // Row numbers count from 1, message slots from 0. A record without a usable row number
            // appears in the joint message alone.
            if (OdbcSucceeded(SQLGetDiagField(SQL_HANDLE_STMT, h, i, SQL_DIAG_ROW_NUMBER, &rowNumber, SQL_IS_INTEGER,
                                              nullptr)) &&
                rowNumber >= 1 && static_cast<size_t>(rowNumber) <= count) {
                std::string& m = result.Messages[static_cast<size_t>(rowNumber) - 1];
                if (!m.empty()) m += "\r\n";
                m += line;
            }
        }
    }
    SQLLEN affected = -1;
    // With a count for each row the total is their sum; otherwise the driver is asked for one, and
    // RowsAffected stays at its default if it has none.
    if (!FCounts.empty()) {
        result.Counts = FCounts;
        affected = 0;
        for (int64_t n : FCounts) affected += static_cast<SQLLEN>(n);
        result.RowsAffected = affected;
    } else if (OdbcSucceeded(rc) && OdbcSucceeded(SQLRowCount(h, &affected))) {
        result.RowsAffected = affected;
    }
    FCounts.clear();
    // Closing and unbinding come after the diagnostics and the row count have been read, because
    // these calls replace them.
    SQLFreeStmt(h, SQL_CLOSE);
    ResetArrayBinding();
    // Last: a lost connection is closed there, and its statements with it,
    // this one among them; the handle is no longer touched after that.
    if (result.Failed() && FConnection) FConnection->NoteFailure(result.FirstState);
}

// Tells beforehand whether StartArray would take these rows. Within a column NULL goes with any
// kind, so 1, NULL, 2 fits, while a number and a text together do not. Large objects and a range
// beyond the saved rows give false.
bool TUniQuery::ArrayColumnsUniform(size_t first, size_t count) const {
    if (first + count > FArrayCount) return false;
    for (size_t c = 0; c < FPositions.size(); ++c) {
        TUniParam::TKind kind = TUniParam::kNull;
        for (size_t r = first; r < first + count; ++r) {
            const TUniParam::TKind k = FArrayRows[r][c].Kind;
            if (k == TUniParam::kNull) continue;
            if (k == TUniParam::kLobText || k == TUniParam::kLobWide || k == TUniParam::kLobBinary) return false;
            if (kind != TUniParam::kNull && kind != k) return false;
            kind = k;
        }
    }
    return true;
}
