#include "db/UOdbc.h"

#include <algorithm>
#include <stdexcept>

SQLHENV TOdbcEnv::Shared() {
    static SQLHENV env = [] { return static_cast<SQLHENV>(Create().Release()); }();
    return env;
}

TOdbcEnv TOdbcEnv::Create() {
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h);
    if (!OdbcSucceeded(rc) || h == SQL_NULL_HANDLE)
        throw std::runtime_error("Can not allocate the ODBC environment (is unixODBC installed?)");
    TOdbcEnv env(h);
    rc = SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    OdbcCheck(rc, SQL_HANDLE_ENV, h, "Can not select ODBC version 3");
    return env;
}

TOdbcDbc TOdbcDbc::Create(SQLHENV env) {
    SQLHANDLE h = SQL_NULL_HANDLE;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env, &h);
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

bool IsUnitRolledBack(std::string_view s, std::string_view message) {
    return s == "40001" || s == "40P01" || message.find("SQL0911N") != std::string_view::npos;
}

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out.push_back(0xFFFD); ++i; continue; }
        if (i + len > n) { out.push_back(0xFFFD); ++i; continue; }
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok || (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) ||
            cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* s, size_t n) {
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

std::string OdbcInfoText(SQLHDBC dbc, SQLUSMALLINT item) {
    if (dbc == SQL_NULL_HANDLE) return {};
    char buf[256] = {0};
    SQLSMALLINT len = 0;
    if (!OdbcSucceeded(SQLGetInfo(dbc, item, buf, sizeof buf, &len))) return {};
    return std::string(buf, static_cast<size_t>(std::clamp<SQLSMALLINT>(len, 0, sizeof buf - 1)));
}
