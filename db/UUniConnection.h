// A database connection over ODBC with the properties a logon fills in
// (provider, user, password, server, port, database, protocol, provider options)
// and the transaction calls the writers use.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "db/UOdbc.h"

class TUniQuery;

// Case-insensitive ordering for option names ("UseUnicode" == "useunicode").
struct TCaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};

class TUniConnection {
public:
    TUniConnection();
    // Rolls back an open transaction and disconnects; queries still bound to
    // the connection lose their statements and report "not connected".
    ~TUniConnection();
    TUniConnection(const TUniConnection&) = delete;
    TUniConnection& operator=(const TUniConnection&) = delete;

    // Connection properties, read when Connect builds the connection string.
    std::string ProviderName;  // "DB2" for this product
    std::string Username;
    std::string Password;
    std::string Server;        // host name for TCPIP
    int Port = 0;
    std::string Database;      // database name (TCPIP) or catalogued alias / DSN (Standard)
    std::string Protocol;      // "TCPIP", "Standard" or empty (decided by Server)
    bool LoginPrompt = false;  // never shown: kept for the logon code that sets it

    // Provider-specific options. Known names:
    //   "UseUnicode"    "True"/"False": texts bind and read as wide characters
    //   "ConnectString" a complete ODBC connection string used instead of the
    //                   built one (tests point the DB2 classes at another server)
    //   "Driver"        the ODBC driver name or library path for DB2 connections
    std::string GetSpecificOption(std::string_view name) const;
    void SetSpecificOption(std::string_view name, std::string value);
    bool UseUnicode() const;

    // The ODBC connection string Connect uses. Values are wrapped in braces
    // with "}" doubled, so a password holding ";" cannot add keywords.
    std::string BuildConnectionString() const;
    // The same with the password written as "***", for messages and logs.
    std::string MaskedConnectionString() const;

    // The process-wide DB2 CLI driver (a registered driver name or a library
    // path). Unless set, the first use takes it from the "CLIDriverFolder"
    // setting (UDB2Util): the library in that folder, or "IBM DB2 ODBC DRIVER"
    // when no folder is saved. Setting "" reads the setting again.
    static void SetDefaultDB2Driver(std::string driver);
    static std::string DefaultDB2Driver();

    void Connect();  // no-op when connected; raises with the driver's message
    // Takes over the open connection of `from` (opened with the same
    // properties) instead of opening a second one: a logon's connection then
    // serves the objects that work on this one without a second log-on to the
    // server. `from` is left disconnected, with its queries released. When this
    // connection is open already, or `from` is closed or inside a transaction,
    // it connects as Connect does and `from` is disconnected.
    void TakeOver(TUniConnection& from);
    void Open() { Connect(); }
    // Rolls back an open transaction first (ODBC refuses to disconnect inside
    // one). Never raises.
    void Disconnect();
    void Close() { Disconnect(); }
    bool Connected() const { return FConnected; }

    // The DBMS version text reported by the driver (empty when not connected).
    std::string ServerVersion();
    std::string DBMSName();

    // Manual transactions: StartTransaction switches autocommit off until
    // Commit or Rollback, which switch it on again.
    void StartTransaction();
    // A failed commit leaves no transaction behind: whatever the server kept
    // of it is rolled back and autocommit is on again, so the rows of that
    // unit of work are in no doubt (they are not in the table).
    void Commit();
    // A commit sent elsewhere (SQLEndTran on the connection handle, from a
    // statement's array thread): settles the transaction's state as Commit
    // does and raises as Commit raises. `message` holds the diagnostics of
    // a failure.
    void SettleCommit(SQLRETURN rc, const std::string& state, const std::string& message);
    void Rollback();
    bool InTransaction() const { return FInTransaction; }
    // The number of transaction objects (always one: the default transaction).
    int TransactionCount() const { return 1; }

    // Driver capabilities the metadata code needs.
    bool SupportsCatalogs();
    std::string SearchPatternEscape();

    // --- for TUniQuery, TUniScript and TUniMetaData ---
    SQLHDBC Handle() const { return static_cast<SQLHDBC>(FDbc.Get()); }
    // Raises "not connected" unless connected.
    void CheckConnected(std::string_view what) const;
    // Looks at a failure: a lost connection (08S01, 08003, a server shutdown
    // or the driver's dead-connection flag) marks us closed.
    void NoteFailure(std::string_view sqlState);
    // The SQLSTATE of the last failure noted (empty before any).
    const std::string& LastFailureState() const { return FLastState; }
    void Attach(TUniQuery* q) { FQueries.insert(q); }
    void Detach(TUniQuery* q) { FQueries.erase(q); }

private:
    void ReleaseQueries();
    void EndTransaction(SQLSMALLINT completion);
    void SettleEndTransaction(SQLSMALLINT completion, SQLRETURN rc, const std::string& state, std::string diag);

    std::map<std::string, std::string, TCaseInsensitiveLess> FOptions;
    TOdbcDbc FDbc;
    bool FConnected = false;
    bool FInTransaction = false;
    std::string FLastState;
    std::set<TUniQuery*> FQueries;
};
