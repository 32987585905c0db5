// The logon dialog over one connection: its recent-database list, status
// line, connect and help buttons, in four use modes. The database kind's form
// (TDB2LogonForm) supplies the fields.
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;
class TDBLogonOption;
class TSSHConnection;
class TUniConnection;
class TDBLogon;

enum class TFormUseMode { fumConfig, fumSingleLogon, fumMultiLogon, fumSwitchLogon };

class TDBLogonForm : public QDialog {
    Q_OBJECT
public:
    explicit TDBLogonForm(QWidget* parent = nullptr);

    void SetConnection(TUniConnection* connection);
    void SetTunnel(TSSHConnection* tunnel) { FTunnel = tunnel; }
    void SetOption(TDBLogonOption* option) { FOption = option; }
    void SetFormUseMode(TFormUseMode mode);
    TFormUseMode FormUseMode() const { return FMode; }
    TUniConnection* Connection() const { return FConnection; }
    TDBLogonOption* Option() const { return FOption; }

    // Connect pressed: connects, and closes the form in single-logon mode once connected.
    void ConnectClick();
    // Validates, then connects; a failure shows "Cannot Connect." and raises
    // with the driver's message.
    void DoConnect();
    void ShowHelp();
    // The status line's text.
    QString StatusText() const;

    virtual void ConnectionChanged() = 0;
    virtual void ConnectWithTunnel();
    virtual bool ValidateInput() = 0;
    virtual void BeforeConnect() {}
    virtual std::string GetErrorHint() { return {}; }
    virtual void LoadFromOption(TDBLogonOption& option) = 0;
    virtual void SaveToOption(TDBLogonOption& option) = 0;

    // The logon form of the window run: TDBLogon's form hook, the SSH host-key
    // question and the logon's messages as boxes.
    static void InstallHooks();
    static void RemoveHooks();
    // Frees the forms made for logons (end of the window run).
    static void FreeForms();

protected:
    void BindControls();
    void SetStatus(const QString& text, const QString& color);
    std::string Role() const;

    TUniConnection* FConnection = nullptr;
    TSSHConnection* FTunnel = nullptr;
    TDBLogonOption* FOption = nullptr;
    QLabel* FStatus = nullptr;
    QPushButton* FConnect = nullptr;
    QPushButton* FHelp = nullptr;
    QComboBox* FRecent = nullptr;
    TFormUseMode FMode = TFormUseMode::fumMultiLogon;
    int FConnectWidth = 0;
};
