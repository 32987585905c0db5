// The DB2 logon dialog: user, password, database (or catalogued alias / ODBC
// data source for "Standard"), protocol, host and port.
#pragma once

#include "ui/main/UDBLogonForm.h"

class QCheckBox;
class QLineEdit;
class TRadioGroup;
class TConfigCliDlg;
class THyperLink;

class TDB2LogonForm : public TDBLogonForm {
    Q_OBJECT
public:
    explicit TDB2LogonForm(QWidget* parent = nullptr);
    ~TDB2LogonForm() override;

    void ConnectionChanged() override;
    bool ValidateInput() override;
    void LoadFromOption(TDBLogonOption& option) override;
    void SaveToOption(TDBLogonOption& option) override;
    // Host and port are shown only for a TCP protocol.
    void ProtocolClick();
    void LoadRecentEntry();

    QLabel* lbUsername;
    QLineEdit* edtUsername;
    QLabel* lbPassword;
    QLineEdit* edtPassword;
    QLabel* lbServer;
    QComboBox* edtServer;
    QLabel* lblProtocol;
    TRadioGroup* rgProtocol;
    QLabel* lblHostname;
    QLineEdit* edtHostname;
    QLabel* lblPort;
    QLineEdit* edtPort;
    QCheckBox* chkSavePassword;
    QCheckBox* chkUseUnicode;
    QLabel* Label1;
    QComboBox* cbbRecentDatabases;
    QLabel* lblConnect;
    QPushButton* btnConnect;
    QPushButton* btnHelp;
    THyperLink* JvLinkLabel1;
    TConfigCliDlg* ConfigCliDlg() const { return FConfigCli.get(); }

private:
    bool Fail(const QString& message, QWidget* control);
    bool IsTcp() const;
    std::unique_ptr<TConfigCliDlg> FConfigCli;
    // The protocol text of the loaded entry, kept when it is none of the items.
    std::string FLoadedProtocol;
};
