// A logon option of a database kind: Unicode and SSH switches and the tunnel settings.
#pragma once

#include "db/ULogonOption.h"
#include "db/USSHConnectionOption.h"

#include <memory>

class TUniConnection;
class TSSHConnection;

class TDBLogonOption : public TLogonOption {
    SL2_CLASS(TDBLogonOption)
    TDBLogonOption();
    ~TDBLogonOption() override;

    // A Boolean as text, passed unchanged into the connection's "UseUnicode" option.
    std::string UseUnicode = "False";
    bool UseSSH = false;
    TSSHConnectionOption* SSHOption() const { return FSSH.get(); }

    std::string GetRegistryKey() const override;
    void LoadFromRegistry(const std::string& entry) override;
    void SaveToRegistry(const std::string& entry) override;
    void LoadFromIni(const std::string& fileName, const std::string& section) override;
    void SaveToIni(const std::string& fileName, const std::string& section) override;
    std::string GetKindName() const override { return GetDBType(); }
    std::string GetLogText() const override;

    virtual void LoadFromConnection(const TUniConnection& connection) = 0;
    virtual void ApplyToConnection(TUniConnection& connection) = 0;
    virtual std::string GetDBType() const = 0;
    // UseSSH from the tunnel's state, the SSH settings from the tunnel, then the connection.
    virtual void LoadFromLogon(const TUniConnection& connection, const TSSHConnection& tunnel);
    // The SSH settings to the tunnel, then the connection.
    virtual void ApplyToLogon(TUniConnection& connection, TSSHConnection& tunnel);
    virtual void AttachConnection(TUniConnection& connection) {}
    virtual void AfterLogon(TUniConnection& connection) {}
    virtual std::string GetConnectionText(const TUniConnection& connection) const;

private:
    std::unique_ptr<TSSHConnectionOption> FSSH;
};
