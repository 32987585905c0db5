// The DB2 logon option: user, database or catalogued alias, protocol, host and port.
#pragma once

#include "db/UDBLogonOption.h"

class TDB2DBLogonOption : public TDBLogonOption {
    SL2_CLASS(TDB2DBLogonOption)
    std::string Username;
    std::string Database; // database name or catalogued alias ("server" in messages)
    std::string Protocol; // "TCPIP", "Standard" or empty
    std::string Hostname;
    std::string Port;     // decimal text

    std::string GetDBType() const override { return "DB2"; }
    bool Validate() override;
    void LoadFromRegistry(const std::string& entry) override;
    void SaveToRegistry(const std::string& entry) override;
    void LoadFromIni(const std::string& fileName, const std::string& section) override;
    void SaveToIni(const std::string& fileName, const std::string& section) override;
    // db2_username/username, db2_password/password, db2_server/server,
    // db2_protocol/protocol ("Standard" when empty), db2_hostname/hostname,
    // db2_port/port, db2_unicode (lower-cased, "False" when empty).
    void LoadFromParams(const TNamedValues& params) override;
    // ' db2_username="..." db2_password="..." ...' (the password in clear text).
    std::string GetParamsText() const override;
    void LoadFromConnection(const TUniConnection& connection) override;
    // Raises "'x' is not a valid integer value" for a port that is no integer.
    void ApplyToConnection(TUniConnection& connection) override;
    // user@database (Standard) or user@host:port:database; names the settings entry.
    // An option with neither user nor database names the connection instead.
    std::string GetConnectionText(const TUniConnection& connection) const override;
    std::string GetConnectionText() const;
};

// Makes the DB2 logon option creatable by name ("UDB2DBLogonOption.TDB2DBLogonOption").
void RegisterDB2LogonOption();
