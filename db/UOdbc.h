// Our own thin layer over the ODBC C API: one move-only owner per handle kind
// and the translation of diagnostic records into exceptions.
//
// Everything above this file talks to the database through TUniConnection,
// TUniQuery, TUniScript and TUniMetaData; only they touch raw handles.
#pragma once

// The wide-character ODBC types (SQLWCHAR is 16 bits with unixODBC) go through
// Utf8ToUtf16/Utf16ToUtf8; invalid UTF-8 bytes become U+FFFD instead of failing.
#include "platform/UEncoding.h"

#include <sql.h>
#include <sqlext.h>

#include <string>
#include <string_view>

// Owner of one ODBC handle of kind Kind (SQL_HANDLE_ENV, _DBC or _STMT).
template <SQLSMALLINT Kind>
class TOdbcHandle {
public:
    TOdbcHandle() = default;
    explicit TOdbcHandle(SQLHANDLE handle) : FHandle(handle) {}
    ~TOdbcHandle() { Reset(); }
    TOdbcHandle(const TOdbcHandle&) = delete;
    TOdbcHandle& operator=(const TOdbcHandle&) = delete;
    TOdbcHandle(TOdbcHandle&& other) noexcept : FHandle(other.FHandle) { other.FHandle = SQL_NULL_HANDLE; }
    TOdbcHandle& operator=(TOdbcHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            FHandle = other.FHandle;
            other.FHandle = SQL_NULL_HANDLE;
        }
        return *this;
    }
    SQLHANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != SQL_NULL_HANDLE; }
    void Reset() {
        if (FHandle != SQL_NULL_HANDLE) SQLFreeHandle(Kind, FHandle);
        FHandle = SQL_NULL_HANDLE;
    }
    SQLHANDLE Release() {
        SQLHANDLE h = FHandle;
        FHandle = SQL_NULL_HANDLE;
        return h;
    }

private:
    SQLHANDLE FHandle = SQL_NULL_HANDLE;
};

// The environment handle, set to ODBC 3 behaviour.
class TOdbcEnv : public TOdbcHandle<SQL_HANDLE_ENV> {
public:
    using TOdbcHandle::TOdbcHandle;
    // The process-wide environment (created on first use, never freed: drivers
    // may still hold it while static objects are destroyed).
    static SQLHENV Shared();
    static TOdbcEnv Create();
};

// A connection handle (not connected by itself).
class TOdbcDbc : public TOdbcHandle<SQL_HANDLE_DBC> {
public:
    using TOdbcHandle::TOdbcHandle;
    static TOdbcDbc Create(SQLHENV env);
};

// A statement handle. Freeing it also closes an open cursor.
class TOdbcStmt : public TOdbcHandle<SQL_HANDLE_STMT> {
public:
    using TOdbcHandle::TOdbcHandle;
    static TOdbcStmt Create(SQLHDBC dbc);
};

// Every diagnostic record of a handle as "[SQLSTATE] message", joined by CR LF.
// The SQLSTATE of the first record goes to *firstState when given.
std::string OdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string* firstState = nullptr);

// True for the return codes that mean the call worked.
inline bool OdbcSucceeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Throws std::runtime_error "<what>\r\n<diagnostics>" unless rc is a success.
void OdbcCheck(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what);

// True when a SQLSTATE says that the connection itself is gone.
bool IsConnectionLostState(std::string_view sqlState);
// True when a failure (SQLSTATE and message) is the server giving up a unit
// of work for a deadlock or a lock timeout (40001, 40P01, 57033, HYT00, DB2's
// SQL0911N), which is worth writing once more.
bool IsRetryableState(std::string_view sqlState, std::string_view message);
// True when a failing statement's SQLSTATE and message say that the server
// rolled back the whole unit of work (40001, 40P01, DB2's SQL0911N).
bool IsUnitRolledBack(std::string_view sqlState, std::string_view message);


// A text item of SQLGetInfo (SQL_DBMS_NAME, SQL_DRIVER_NAME, ...); "" when the driver does not say.
std::string OdbcInfoText(SQLHDBC dbc, SQLUSMALLINT item);
