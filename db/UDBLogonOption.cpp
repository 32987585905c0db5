/*
 * Moves the settings of a database logon between this object and three places: a registry entry,
 * an INI section, and a live connection with its tunnel. Each load and save from storage runs the
 * base class's part first, then handles the Unicode and SSH switches, and touches the tunnel
 * settings in FSSH only when UseSSH is on. What depends on the database kind comes from the
 * virtual GetDBType, LoadFromConnection and ApplyToConnection.
 */
#include "db/UDBLogonOption.h"

#include "core/UMyIniFile.h"
#include "db/UDBUtil.h"
#include "db/USSHConnection.h"
#include "db/UUniConnection.h"
#include "platform/URegistry.h"

TDBLogonOption::TDBLogonOption() : FSSH(std::make_unique<TSSHConnectionOption>()) {}

TDBLogonOption::~TDBLogonOption() = default;

std::string TDBLogonOption::GetRegistryKey() const
{
    // Two kinds have a key name that differs from their type text: "SQL Server" gives a key ending
    // in "SqlServerList", while "MySQL" would be used as it is and end in "MySQLList".
    std::string kind = GetDBType();
    if (kind == "PostgreSQL")
        kind = "Postgres";
    else if (kind == "SQL Server")
        kind = "SqlServer";
    return "Software\\Tarnwick\\" + kind + "List";
}

void TDBLogonOption::LoadFromRegistry(const std::string& entry)
{
    TLogonOption::LoadFromRegistry(entry);
    TRegistry reg;
    reg.OpenKeyToRead("\\" + GetEntryKey(entry));
    UseUnicode = reg.ValueExists("UseUnicode") ? (reg.ReadBool("UseUnicode") ? "True" : "False") : "0";
    UseSSH = reg.ValueExists("UseSSH") && reg.ReadBool("UseSSH");
    // With the switch off, FSSH keeps what it held before; UseSSH decides whether those settings
    // count.
    if (UseSSH)
        FSSH->LoadFromRegistry(GetEntryKey(entry));
}

void TDBLogonOption::SaveToRegistry(const std::string& entry)
{
    TLogonOption::SaveToRegistry(entry);
    TRegistry reg;
    reg.OpenKey("\\" + GetEntryKey(entry), true);
    reg.WriteBool("UseUnicode", TextToBool(UseUnicode));
    reg.WriteBool("UseSSH", UseSSH);
    if (UseSSH)
        FSSH->SaveToRegistry(GetEntryKey(entry));
}

void TDBLogonOption::LoadFromIni(const std::string& fileName, const std::string& section)
{
    TLogonOption::LoadFromIni(fileName, section);
    TMyIniFile ini(fileName);
    // "UseSSH=yes" read as 0 would log on straight to the server, not through
    // the tunnel: a value that is no integer refuses the logon section.
    UseUnicode = ini.ReadCheckedBool(section, "UseUnicode", false) ? "True" : "False";
    UseSSH = ini.ReadCheckedBool(section, "UseSSH", false);
    if (UseSSH)
        FSSH->LoadFromIni(fileName, section);
}

void TDBLogonOption::SaveToIni(const std::string& fileName, const std::string& section)
{
    TLogonOption::SaveToIni(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteBool(section, "UseUnicode", TextToBool(UseUnicode));
    ini.WriteBool(section, "UseSSH", UseSSH);
    // The LoadFromIni above does not read DBType back, since the class itself fixes the kind
    // through GetDBType.
    ini.WriteString(section, "DBType", GetDBType());
    if (UseSSH)
        FSSH->SaveToIni(fileName, section);
}

std::string TDBLogonOption::GetLogText() const
{
    return "DBType: " + GetDBType() + ", UseSSH: " + (UseSSH ? "-1" : "0") + ", UseUnicode: " + UseUnicode;
}

void TDBLogonOption::LoadFromLogon(const TUniConnection& connection, const TSSHConnection& tunnel)
{
    UseSSH = tunnel.IsTunnelOpen();
    FSSH->CopyFromTunnel(tunnel);
    LoadFromConnection(connection);
}

void TDBLogonOption::ApplyToLogon(TUniConnection& connection, TSSHConnection& tunnel)
{
    // The settings are copied whatever UseSSH says, so the caller has to look at UseSSH itself.
    FSSH->CopyToTunnel(tunnel);
    ApplyToConnection(connection);
}

std::string TDBLogonOption::GetConnectionText(const TUniConnection& connection) const
{
    return ConnectionDisplayText(connection);
}
