#include "db/UUniConnection.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "db/UDB2Util.h"
#include "db/UUniQuery.h"

bool TCaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

namespace {

std::mutex gDriverLock;
std::string gDB2Driver;  // empty: taken from the "CLIDriverFolder" setting on first use

// One "KEY={value}" pair; braces keep ";" and "=" inside the value.
// A value is braced (with "}" doubled) only when it holds a character that
// would end or extend the keyword list; plain values stay bare because some
// drivers look a braced DSN up literally.
std::string Pair(std::string_view key, std::string_view value) {
    std::string out(key);
    const bool plain = value.find_first_of(";{}=") == std::string_view::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain) {
        out += '=';
        out += value;
        out += ';';
        return out;
    }
    out += "={";
    for (char c : value) {
        out += c;
        if (c == '}') out += '}';
    }
    out += "};";
    return out;
}

bool IsTrueText(std::string_view v) {
    return SameText(v, "true") || v == "1" || v == "-1" || SameText(v, "yes");
}

}  // namespace

TUniConnection::TUniConnection() = default;

TUniConnection::~TUniConnection() {
    Disconnect();
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries.begin(), FQueries.end())) q->SetConnection(nullptr);
}

std::string TUniConnection::GetSpecificOption(std::string_view name) const {
    auto it = FOptions.find(name);
    return it == FOptions.end() ? std::string() : it->second;
}

void TUniConnection::SetSpecificOption(std::string_view name, std::string value) {
    auto it = FOptions.find(name);
    if (it == FOptions.end()) FOptions.emplace(std::string(name), std::move(value));
    else it->second = std::move(value);
}

bool TUniConnection::UseUnicode() const { return IsTrueText(GetSpecificOption("UseUnicode")); }

void TUniConnection::SetDefaultDB2Driver(std::string driver) {
    std::lock_guard<std::mutex> g(gDriverLock);
    gDB2Driver = std::move(driver);
}

std::string TUniConnection::DefaultDB2Driver() {
    std::lock_guard<std::mutex> g(gDriverLock);
    if (gDB2Driver.empty()) {
        std::string folder;
        try {
            folder = LoadCLIDriverFolder();
        } catch (const std::exception&) {
            // No settings store (no home folder): the registered driver name still works.
        }
        gDB2Driver = DB2DriverOfFolder(folder);
    }
    return gDB2Driver;
}

std::string TUniConnection::BuildConnectionString() const {
    std::string override = GetSpecificOption("ConnectString");
    std::string out;
    if (!override.empty()) {
        out = override;
        if (out.back() != ';') out += ';';
        if (!Username.empty()) out += Pair("UID", Username) + Pair("PWD", Password);
        return out;
    }
    bool alias;
    if (SameText(Protocol, "Standard")) alias = true;
    else if (SameText(Protocol, "TCPIP")) alias = false;
    else alias = Server.empty();
    std::string driver = GetSpecificOption("Driver");
    if (driver.empty()) driver = DefaultDB2Driver();
    if (alias && driver.find('/') == std::string::npos) {
        // A catalogued alias through a driver registered with unixODBC: a DSN of
        // odbc.ini names the driver.
        out = Pair("DSN", Database);
    } else if (alias) {
        // The driver library itself (the CLI driver folder): it finds the alias
        // in the DB2 client's own catalog.
        out = Pair("DRIVER", driver) + Pair("DATABASE", Database);
    } else {
        out = Pair("DRIVER", driver) + Pair("DATABASE", Database) + Pair("HOSTNAME", Server) +
              Pair("PORT", std::to_string(Port)) + "PROTOCOL=TCPIP;";
    }
    // A data source may hold its own user and password (or need none): an
    // empty one given here would take the place of the data source's.
    if (!alias || !Username.empty()) out += Pair("UID", Username);
    if (!alias || !Password.empty()) out += Pair("PWD", Password);
    return out;
}

std::string TUniConnection::MaskedConnectionString() const {
    std::string s = BuildConnectionString();
    if (!Password.empty()) {
        std::string pwd = Pair("PWD", Password);
        size_t p = s.find(pwd);
        if (p != std::string::npos) s.replace(p, pwd.size(), "PWD=***;");
    }
    return s;
}

void TUniConnection::Connect() {
    if (FConnected) return;
    // The IBM CLI driver reads the application's code page once, when it loads:
    // texts travel as UTF-8, so ask for code page 1208 unless the user chose one.
    static std::once_flag codePage;
    std::call_once(codePage, [] { ::setenv("DB2CODEPAGE", "1208", 0); });
    FDbc.Reset();
    FDbc = TOdbcDbc::Create(TOdbcEnv::Shared());
    SQLSetConnectAttr(Handle(), SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(30), 0);
    std::string cs = BuildConnectionString();
    SQLSMALLINT outLen = 0;
    SQLRETURN rc = SQLDriverConnect(Handle(), nullptr, reinterpret_cast<SQLCHAR*>(cs.data()),
                                    static_cast<SQLSMALLINT>(cs.size()), nullptr, 0, &outLen, SQL_DRIVER_NOPROMPT);
    if (!OdbcSucceeded(rc)) {
        std::string diag = OdbcDiagnostics(SQL_HANDLE_DBC, Handle());
        FDbc.Reset();
        if (diag.empty()) diag = "the driver gave no reason";
        std::string where = Database.empty() ? std::string() : " " + Database;
        throw std::runtime_error("Can not connect to database" + where + "\r\n" + diag);
    }
    FConnected = true;
    FInTransaction = false;
}

void TUniConnection::TakeOver(TUniConnection& from) {
    if (&from == this) return;
    if (FConnected || !from.FConnected || from.FInTransaction || !from.FDbc) {
        Connect();
        from.Disconnect();
        return;
    }
    from.ReleaseQueries();
    FDbc.Reset();
    FDbc = std::move(from.FDbc);
    FConnected = true;
    FInTransaction = false;
    from.FConnected = false;
    from.FInTransaction = false;
}

void TUniConnection::ReleaseQueries() {
    for (TUniQuery* q : std::vector<TUniQuery*>(FQueries.begin(), FQueries.end())) q->ConnectionClosing();
}

void TUniConnection::Disconnect() {
    ReleaseQueries();
    if (FDbc) {
        if (FConnected && FInTransaction) {
            SQLEndTran(SQL_HANDLE_DBC, Handle(), SQL_ROLLBACK);
            SQLSetConnectAttr(Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        }
        if (FConnected) SQLDisconnect(Handle());
        FDbc.Reset();
    }
    FConnected = false;
    FInTransaction = false;
}

void TUniConnection::CheckConnected(std::string_view what) const {
    if (!FConnected) throw std::runtime_error(std::string(what) + "\r\nThe connection is not open");
}

void TUniConnection::NoteFailure(std::string_view sqlState) {
    FLastState.assign(sqlState.data(), sqlState.size());
    bool lost = IsConnectionLostState(sqlState) || sqlState.substr(0, 3) == "57P";
    if (!lost && FConnected && FDbc) {
        // Not every driver reports a lost server with 08S01; ask it directly.
        SQLUINTEGER dead = SQL_CD_FALSE;
        if (OdbcSucceeded(SQLGetConnectAttr(Handle(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)))
            lost = dead == SQL_CD_TRUE;
    }
    if (lost) {
        // The server is gone: forget the transaction and the handle, so that
        // Connected() tells the truth and a reconnect starts clean.
        ReleaseQueries();
        if (FDbc) {
            SQLDisconnect(Handle());
            FDbc.Reset();
        }
        FConnected = false;
        FInTransaction = false;
    }
}

namespace {
std::string GetInfoText(SQLHDBC dbc, SQLUSMALLINT info) {
    char buf[512] = {0};
    SQLSMALLINT len = 0;
    if (!OdbcSucceeded(SQLGetInfo(dbc, info, buf, sizeof buf, &len))) return {};
    return std::string(buf, std::min<size_t>(static_cast<size_t>(len < 0 ? 0 : len), sizeof buf - 1));
}
}  // namespace

std::string TUniConnection::ServerVersion() {
    if (!FConnected) return {};
    return GetInfoText(Handle(), SQL_DBMS_VER);
}

std::string TUniConnection::DBMSName() {
    if (!FConnected) return {};
    return GetInfoText(Handle(), SQL_DBMS_NAME);
}

bool TUniConnection::SupportsCatalogs() {
    if (!FConnected) return false;
    return GetInfoText(Handle(), SQL_CATALOG_NAME) == "Y";
}

std::string TUniConnection::SearchPatternEscape() {
    if (!FConnected) return {};
    return GetInfoText(Handle(), SQL_SEARCH_PATTERN_ESCAPE);
}

void TUniConnection::StartTransaction() {
    CheckConnected("Can not start a transaction");
    if (FInTransaction) return;
    SQLRETURN rc =
        SQLSetConnectAttr(Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    if (!OdbcSucceeded(rc)) {
        std::string state;
        std::string diag = OdbcDiagnostics(SQL_HANDLE_DBC, Handle(), &state);
        NoteFailure(state);
        throw std::runtime_error("Can not start a transaction\r\n" + diag);
    }
    FInTransaction = true;
}

void TUniConnection::EndTransaction(SQLSMALLINT completion) {
    const char* what = completion == SQL_COMMIT ? "Can not commit" : "Can not roll back";
    CheckConnected(what);
    SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, Handle(), completion);
    std::string state, diag;
    if (!OdbcSucceeded(rc))
        diag = OdbcDiagnostics(SQL_HANDLE_DBC, Handle(), &state);
    SettleEndTransaction(completion, rc, state, std::move(diag));
}

void TUniConnection::SettleCommit(SQLRETURN rc, const std::string& state, const std::string& message) {
    SettleEndTransaction(SQL_COMMIT, rc, state, message);
}

void TUniConnection::SettleEndTransaction(SQLSMALLINT completion, SQLRETURN rc, const std::string& state,
                                          std::string diag) {
    const char* what = completion == SQL_COMMIT ? "Can not commit" : "Can not roll back";
    if (!OdbcSucceeded(rc)) {
        NoteFailure(state);
        if (FConnected && FDbc) {
            // Whatever the server kept of the unit goes: its rows are counted
            // as not written, and the next rows start a transaction of their own.
            SQLEndTran(SQL_HANDLE_DBC, Handle(), SQL_ROLLBACK);
            SQLSetConnectAttr(Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        }
        FInTransaction = false;
        if (diag.empty()) diag = "the driver gave no reason";
        throw std::runtime_error(std::string(what) + "\r\n" + diag);
    }
    if (FInTransaction) {
        SQLSetConnectAttr(Handle(), SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
        FInTransaction = false;
    }
}

void TUniConnection::Commit() { EndTransaction(SQL_COMMIT); }
void TUniConnection::Rollback() { EndTransaction(SQL_ROLLBACK); }
