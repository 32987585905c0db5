// The database connection of one side with everything needed to open it: the provider
// component, the SSH tunnel and the logon option. Logs on from a logon section, from
// command-line arguments or through the logon form, and checks the connection before
// each run.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TComponent;
class TDBLogonOption;
class TNamedValues;
class TSSHConnection;
class TUniConnection;

class TDBLogon {
public:
    // Creates the provider component, connection, tunnel and logon option of the kind
    // by name; the kind's classes must be registered.
    explicit TDBLogon(const std::string& kind);
    // The same, taking over a connection made elsewhere (the database side's factory).
    TDBLogon(const std::string& kind, std::unique_ptr<TUniConnection> connection);
    // Disconnects the database (rolling back an open transaction) before the tunnel closes.
    ~TDBLogon();
    TDBLogon(const TDBLogon&) = delete;
    TDBLogon& operator=(const TDBLogon&) = delete;

    TDBLogonOption* GetLogonOption() const { return FOption.get(); }
    TUniConnection* GetConnection() const { return FConnection.get(); }
    TSSHConnection* GetTunnel() const { return FTunnel.get(); }
    const std::string& GetProviderName() const { return FKind; }
    std::string GetConnectionText() const;

    // The section's logon, through the SSH tunnel when it asks for one. Failures raise
    // "Can not via ini login database <db>. [At SSH connect: ]<reason>".
    bool LoginFromIni(const std::string& fileName, const std::string& section);
    // Never opens a tunnel. Failures raise "Can not via cmd login database <db>. <reason>".
    bool LoginFromCommandLine(const TNamedValues& params);
    // Shows the logon form (window runs only; raises without one).
    bool LoginFromForm();
    void Logoff();
    bool IsConnected() const;
    // Runs the dialect's test statement; when it fails, reconnects (disconnecting first
    // a connection that still claims to be open) and returns the real state. A failed
    // reconnection is shown to the user (logged in a command-line run).
    bool EnsureConnected();

    // The statement EnsureConnected runs instead of the dialect's (tests against
    // servers that do not speak the dialect).
    void SetTestSqlOverride(std::string sql) { FTestSqlOverride = std::move(sql); }

    // The window run's logon form: shows it modally for this logon.
    using TLogonFormHook = std::function<void(TDBLogon& logon)>;
    static void SetLogonFormHook(TLogonFormHook hook);
    // The window run's message box; without it messages go to the log.
    using TMessageHook = std::function<void(const std::string& message)>;
    static void SetMessageHook(TMessageHook hook);

private:
    void CloseAll();

    std::string FKind;
    std::unique_ptr<TComponent> FProvider;
    std::unique_ptr<TSSHConnection> FTunnel;
    std::unique_ptr<TDBLogonOption> FOption;
    std::unique_ptr<TUniConnection> FConnection;
    std::string FTestSqlOverride;
};
