// The SSH tunnel settings of a logon option.
#pragma once

#include <cstdint>
#include <string>

class TSSHConnection;

class TSSHConnectionOption {
public:
    std::string SSHHost;
    int32_t SSHPort = 22;
    std::string SSHUserName;
    bool SSHSavePassword = false;
    std::string SSHPassword; // clear text while in memory
    bool SSHPasswordEncrypted = false;

    void CopyFromTunnel(const TSSHConnection& tunnel);
    void CopyToTunnel(TSSHConnection& tunnel) const;
    // The values live in the logon's own key; "SSHPort" and "SSHSavePassword" must exist.
    void LoadFromRegistry(const std::string& key);
    void SaveToRegistry(const std::string& key) const;
    void LoadFromIni(const std::string& fileName, const std::string& section);
    void SaveToIni(const std::string& fileName, const std::string& section) const;
};
