/*
 * Allocates ODBC handles and turns return codes and diagnostic records into text or exceptions.
 * Handles are built top down, environment, then connection, then statement, and each Create puts
 * the raw handle into its owner. Failures pass through OdbcDiagnostics, which OdbcCheck wraps in
 * an exception; the state predicates then classify a SQLSTATE, two of them with the message text
 * as well.
 */
#include "db/UOdbc.h"

#include <algorithm>
#include <stdexcept>

SQLHENV TOdbcEnv::Shared() {
    // If Create throws, the static stays uninitialized and the next call tries again.
    static SQLHENV env = [] { return static_cast<SQLHENV>(Create().Release()); }();
    return env;
}

TOdbcEnv TOdbcEnv::Create() {
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h);
    if (!OdbcSucceeded(rc) || h == SQL_NULL_HANDLE)
        throw std::runtime_error("Can not allocate the ODBC environment (is unixODBC installed?)");
    // Owned before the version is set, so a throw from OdbcCheck still frees the handle.
    TOdbcEnv env(h);
    rc = SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    OdbcCheck(rc, SQL_HANDLE_ENV, h, "Can not select ODBC version 3");
    return env;
}

TOdbcDbc TOdbcDbc::Create(SQLHENV env) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &h);
    // With no child handle to ask, the diagnostics are read from the parent environment.
    if (!OdbcSucceeded(rc) || h == SQL_NULL_HANDLE)
        throw std::runtime_error("Can not allocate an ODBC connection handle\r\n" +
                                 OdbcDiagnostics(SQL_HANDLE_ENV, env));
    TOdbcDbc dbc(h);
    return dbc;
}

TOdbcStmt TOdbcStmt::Create(SQLHDBC dbc) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h);
    if (!OdbcSucceeded(rc) || h == SQL_NULL_HANDLE)
        throw std::runtime_error("Can not allocate an ODBC statement handle\r\n" +
                                 OdbcDiagnostics(SQL_HANDLE_DBC, dbc));
    TOdbcStmt st(h);
    return st;
}

std::string OdbcDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle, std::string* firstState) {
    std::string out;
    if (handle == SQL_NULL_HANDLE) return out;
    // Bounded: a driver that keeps answering would otherwise loop forever.
    for (SQLSMALLINT i = 1; i <= 64; ++i) {
        SQLCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT len = 0;
        // This first call passes no buffer and only learns the message length; a 40-character
        // message then gets 41 bytes, leaving room for the terminating zero.
        SQLRETURN rc = SQLGetDiagRec(handleType, handle, i, state, &native, nullptr, 0, &len);
        if (rc == SQL_NO_DATA || !OdbcSucceeded(rc)) break;
        std::string msg(static_cast<size_t>(len < 0 ? 0 : len) + 1, '\0');
        SQLSMALLINT len2 = 0;
        rc = SQLGetDiagRec(handleType, handle, i, state, &native, reinterpret_cast<SQLCHAR*>(msg.data()),
                           static_cast<SQLSMALLINT>(msg.size()), &len2);
        if (!OdbcSucceeded(rc)) break;
        msg.resize(static_cast<size_t>(len2 < 0 ? 0 : len2) < msg.size() ? static_cast<size_t>(len2) : msg.size() - 1);
        std::string st(reinterpret_cast<const char*>(state));
        if (i == 1 && firstState) *firstState = st;
        if (!out.empty()) out += "\r\n";
        out += "[" + st + "] " + msg;
    }
    return out;
}

void OdbcCheck(SQLRETURN rc, SQLSMALLINT handleType, SQLHANDLE handle, std::string_view what) {
    if (OdbcSucceeded(rc)) return;
    std::string diag = OdbcDiagnostics(handleType, handle);
    // A handle without records, or a null one, still yields a message that carries the return
    // code.
    if (diag.empty()) diag = "ODBC call failed with return code " + std::to_string(rc);
    throw std::runtime_error(std::string(what) + "\r\n" + diag);
}

bool IsConnectionLostState(std::string_view s) {
    // Class 08 is the connection exception class; 40003 is a statement whose
    // completion is unknown because the link went down.
    return s.substr(0, 2) == "08" || s == "40003";
}

bool IsRetryableState(std::string_view s, std::string_view message) {
    // Deadlock or timeout: the server gave the unit of work up, and the same
    // rows may go through when written again.
    return s == "40001" || s == "40P01" || s == "57033" || s == "HYT00" ||
           message.find("SQL0911N") != std::string_view::npos;
}

// Narrower than IsRetryableState: 57033 and HYT00 are missing here, so after those a caller cannot
// assume that the unit's earlier rows are gone.
bool IsUnitRolledBack(std::string_view s, std::string_view message) {
    return s == "40001" || s == "40P01" || message.find("SQL0911N") != std::string_view::npos;
}



std::string OdbcInfoText(SQLHDBC dbc, SQLUSMALLINT item) {
    if (dbc == SQL_NULL_HANDLE) return {};
    char buf[256] = {0};
    SQLSMALLINT len = 0;
    if (!OdbcSucceeded(SQLGetInfo(dbc, item, buf, sizeof buf, &len))) return {};
    // On truncation the driver reports the full length, not what it stored: 300 is clamped to 255,
    // the most text the buffer holds beside its terminator.
    return std::string(buf, static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, sizeof buf - 1)));
}
