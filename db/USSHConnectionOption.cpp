/*
 * Carries the SSH settings between a tunnel object, the registry and an ini file. In memory the
 * password is clear text; the save methods encrypt it and the load methods decrypt it when the
 * stored flag says so. Both stores use the same value names.
 */
#include "db/USSHConnectionOption.h"

#include "core/UMyIniFile.h"
#include "db/UCryptUtil.h"
#include "db/ULogonOption.h"
#include "db/USSHConnection.h"
#include "platform/URegistry.h"

void TSSHConnectionOption::CopyFromTunnel(const TSSHConnection& tunnel)
{
    SSHHost = tunnel.Host;
    SSHPort = tunnel.Port;
    SSHUserName = tunnel.UserName;
    SSHPassword = tunnel.Password;
}

// Sets only the server and login fields; the destination port, local port and known_hosts path of
// the tunnel stay as they were.
void TSSHConnectionOption::CopyToTunnel(TSSHConnection& tunnel) const
{
    tunnel.Host = SSHHost;
    tunnel.Port = SSHPort;
    tunnel.UserName = SSHUserName;
    tunnel.Password = SSHPassword;
}

void TSSHConnectionOption::LoadFromRegistry(const std::string& key)
{
    TRegistry reg;
    reg.OpenKeyToRead("\\" + key);
    SSHHost = reg.ReadString("SSHHost");
    SSHPort = reg.ReadInteger("SSHPort");
    SSHUserName = reg.ReadString("SSHUserName");
    SSHSavePassword = reg.ReadBool("SSHSavePassword");
    // A key without this value is read as holding a plain password, so the flag is tested for
    // existence before it is read.
    SSHPasswordEncrypted = reg.ValueExists("SSHPasswordEncrypted") && reg.ReadBool("SSHPasswordEncrypted");
    std::string stored = reg.ReadString("SSHPassword");
    // An empty text is not handed to DecryptPassword; it simply means that no password is stored.
    SSHPassword = (SSHPasswordEncrypted && !stored.empty()) ? DecryptPassword(stored) : stored;
}

void TSSHConnectionOption::SaveToRegistry(const std::string& key) const
{
    // Without SSHSavePassword an empty text is written, which also overwrites a password saved
    // earlier.
    std::string stored = (SSHSavePassword && !SSHPassword.empty()) ? EncryptPassword(SSHPassword) : std::string();
    TRegistry reg;
    reg.OpenKey("\\" + key, true);
    reg.WriteString("SSHHost", SSHHost);
    reg.WriteInteger("SSHPort", SSHPort);
    reg.WriteString("SSHUserName", SSHUserName);
    reg.WriteBool("SSHSavePassword", SSHSavePassword);
    // Written as true even for an empty password, which the load accepts. The member
    // SSHPasswordEncrypted is not consulted, as it describes what was last loaded.
    reg.WriteBool("SSHPasswordEncrypted", true);
    reg.WriteString("SSHPassword", stored);
}

void TSSHConnectionOption::LoadFromIni(const std::string& fileName, const std::string& section)
{
    TMyIniFile ini(fileName);
    SSHHost = ini.ReadString(section, "SSHHost", "");
    // A port the socket cannot take (0, 65536 and up) would reach another one.
    SSHPort = ini.ReadCheckedInteger(section, "SSHPort", 22, 1, 65535, "a port number from 1 to 65535");
    SSHUserName = ini.ReadString(section, "SSHUserName", "");
    SSHSavePassword = ini.ReadCheckedBool(section, "SSHSavePassword", false);
    SSHPasswordEncrypted = ini.ReadCheckedBool(section, "SSHPasswordEncrypted", false);
    std::string stored = ini.ReadString(section, "SSHPassword", "");
    // Same rule as for the registry: a password entered by hand with the flag off is taken as it
    // stands.
    SSHPassword = (SSHPasswordEncrypted && !stored.empty()) ? DecryptPassword(stored) : stored;
}

void TSSHConnectionOption::SaveToIni(const std::string& fileName, const std::string& section) const
{
    std::string stored = SSHPassword.empty() ? std::string() : EncryptPassword(SSHPassword);
    PrepareSecretFile(fileName);
    TMyIniFile ini(fileName);
    ini.SetPrivate(true);
    ini.WriteString(section, "SSHHost", SSHHost);
    ini.WriteInteger(section, "SSHPort", SSHPort);
    ini.WriteString(section, "SSHUserName", SSHUserName);
    ini.WriteBool(section, "SSHSavePassword", SSHSavePassword);
    // Goes together with the encrypted text below; a flag of 0 would make the load return the
    // cipher text as the password.
    ini.WriteString(section, "SSHPasswordEncrypted", "1");
    ini.WriteString(section, "SSHPassword", stored);
}
