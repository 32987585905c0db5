/*
 * Carries the DB2 logon settings between the registry, ini files, named parameters and a live
 * connection. The registry and ini methods run the base class's part first and then handle the DB2
 * fields; they do not themselves read or write Password or UseUnicode. The protocol "Standard"
 * stands for a data source, which relaxes what Validate demands and shortens the display text.
 */
#include "db/UDB2DBLogonOption.h"

#include "core/UMyIniFile.h"
#include "core/UStringUtil.h"
#include "db/UDBUtil.h"
#include "db/UNamedValues.h"
#include "db/UUniConnection.h"
#include "platform/UIniFile.h"
#include "platform/URegistry.h"

#include <stdexcept>

namespace {

std::string Param(const TNamedValues& params, const char* name, const char* fallback)
{
    // The DB2-specific name wins over the general one, and a value of blanks counts as missing:
    // db2_server="  " with server="SALES" gives SALES.
    std::string v = Trim(params.Value(name));
    if (v.empty())
        v = Trim(params.Value(fallback));
    return v;
}

} // namespace

bool TDB2DBLogonOption::Validate()
{
    // A data source ("Standard") may carry its own user and password, as the
    // logon form allows: only a host and port need them here.
    const bool dataSource = Protocol == "Standard";
    // The checks run in order and the first that fails decides the message; on success ErrorText
    // keeps whatever it held before. The database is required for either kind of logon.
    if (Username.empty() && !dataSource)
        ErrorText = "Please enter Username.";
    else if (Password.empty() && !dataSource)
        ErrorText = "Please enter Password.";
    else if (Database.empty())
        ErrorText = "Please choose/enter Server.";
    else
        return true;
    return false;
}

void TDB2DBLogonOption::LoadFromRegistry(const std::string& entry)
{
    TDBLogonOption::LoadFromRegistry(entry);
    TRegistry reg;
    reg.OpenKeyToRead("\\" + GetEntryKey(entry));
    Hostname = reg.ReadString("Hostname");
    Port = reg.ReadString("Port");
    Username = reg.ReadString("Username");
    Database = reg.ReadString("Database");
    // An entry that holds its database under "Server" still loads; SaveToRegistry writes the value
    // under "Database", which then takes precedence.
    if (Database.empty())
        Database = reg.ReadString("Server");
    Protocol = reg.ReadString("Protocol");
}

void TDB2DBLogonOption::SaveToRegistry(const std::string& entry)
{
    TDBLogonOption::SaveToRegistry(entry);
    TRegistry reg;
    reg.OpenKey("\\" + GetEntryKey(entry), true);
    reg.WriteString("Hostname", Hostname);
    reg.WriteString("Port", Port);
    reg.WriteString("Username", Username);
    reg.WriteString("Database", Database);
    reg.WriteString("Protocol", Protocol);
}

void TDB2DBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section)
{
    TDBLogonOption::LoadFromIni(fileName, section);
    TMyIniFile ini(fileName);
    Hostname = ini.ReadString(section, "Hostname", "");
    // A missing entry loads as port 50000, whereas LoadFromParams leaves a missing port empty.
    Port = ini.ReadString(section, "Port", "50000");
    Username = ini.ReadString(section, "Username", "");
    Database = ini.ReadString(section, "Database", "");
    Protocol = ini.ReadString(section, "Protocol", "");
}

void TDB2DBLogonOption::SaveToIni(const std::string& fileName, const std::string& section)
{
    TDBLogonOption::SaveToIni(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Hostname", Hostname);
    ini.WriteString(section, "Port", Port);
    ini.WriteString(section, "Username", Username);
    ini.WriteString(section, "Database", Database);
    ini.WriteString(section, "Protocol", Protocol);
}

void TDB2DBLogonOption::LoadFromParams(const TNamedValues& params)
{
    Username = Param(params, "db2_username", "username");
    Password = Param(params, "db2_password", "password");
    Database = Param(params, "db2_server", "server");
    Protocol = Param(params, "db2_protocol", "protocol");
    // Without a protocol the logon is taken as a data source, so Validate then asks only for the
    // database. The registry and ini loads make no such substitution.
    if (Protocol.empty())
        Protocol = "Standard";
    Hostname = Param(params, "db2_hostname", "hostname");
    Port = Param(params, "db2_port", "port");
    // This setting has no general name to fall back on. A given value is lower-cased, so "TRUE"
    // becomes "true", but the default is "False" with a capital; the field can hold either style.
    UseUnicode = LowerCase(Trim(params.Value("db2_unicode")));
    if (UseUnicode.empty())
        UseUnicode = "False";
}

std::string TDB2DBLogonOption::GetParamsText() const
{
    // The pairs point at the members, so nothing is copied until the text is built. The names are
    // the ones LoadFromParams looks up first, and the two lists must stay in step for a setting to
    // survive the round trip.
    const std::pair<const char*, const std::string*> args[] = {
        {"db2_username", &Username}, {"db2_password", &Password}, {"db2_server", &Database},
        {"db2_protocol", &Protocol}, {"db2_hostname", &Hostname}, {"db2_port", &Port},
        {"db2_unicode", &UseUnicode}};
    std::string out;
    for (const auto& [name, value] : args)
        out += std::string(" ") + name + "=\"" + *value + "\"";
    return out;
}

void TDB2DBLogonOption::LoadFromConnection(const TUniConnection& connection)
{
    Username = connection.Username;
    Password = connection.Password;
    UseUnicode = connection.GetSpecificOption("UseUnicode");
    Database = connection.Database;
    Protocol = connection.Protocol;
    Hostname = connection.Server;
    // Port 0 means none was given and becomes an empty text, which ApplyToConnection turns back
    // into 0.
    Port = connection.Port > 0 ? std::to_string(connection.Port) : std::string();
}

void TDB2DBLogonOption::ApplyToConnection(TUniConnection& connection)
{
    // The port is parsed before the connection is touched, so a bad one leaves all its settings as
    // they were. An empty text gives 0 and "50000" gives 50000, while "abc" and "-1" throw.
    int32_t port = 0;
    std::string p = Trim(Port);
    // A catalogued alias needs no port: only a port that is given must be a number.
    if (!p.empty() && (!ParseIniInteger(p, port) || port < 0))
        throw std::runtime_error("Port '" + Port + "' is not a valid integer value");
    connection.Server = Hostname;
    connection.Port = port;
    connection.Database = Database;
    connection.Username = Username;
    connection.Password = Password;
    connection.Protocol = Protocol;
    connection.SetSpecificOption("UseUnicode", UseUnicode);
}

std::string TDB2DBLogonOption::GetConnectionText() const
{
    // A data source reads as user@database; otherwise host and port come in between, as in
    // user@host:50000:database.
    if (Protocol == "Standard")
        return Username + "@" + Database;
    return Username + "@" + Hostname + ":" + Port + ":" + Database;
}

// One filled field, Username or Database, is enough for the option's own text to be used; the
// connection is consulted only when both are empty.
std::string TDB2DBLogonOption::GetConnectionText(const TUniConnection& connection) const
{
    // An option never filled (a connection opened without it) names nothing;
    // the connection itself says where it goes.
    if (Username.empty() && Database.empty())
        return ConnectionDisplayText(connection);
    return GetConnectionText();
}

void RegisterDB2LogonOption()
{
    TRttiUtil::RegisterRttiClass<TDB2DBLogonOption>();
}
