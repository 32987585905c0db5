/*
 * Moves DB2 connection settings between the widgets and a TDB2DBLogonOption. ConnectionChanged
 * lists the saved entries, picks the last used one and loads it through FOption into the fields;
 * choosing another entry takes the same path. ValidateInput checks what the chosen protocol needs,
 * and SaveToOption writes the fields back. The protocol steers the form: TCP shows and requires
 * host and port, while Standard hides them and asks only for the database. FLoadedProtocol carries
 * an unrecognised protocol text from load to save.
 */
#include "ui/main/UDB2LogonForm.h"

#include "db/UDB2DBLogonOption.h"
#include "db/ULogonOption.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/main/UConfigCliDlg.h"
#include "ui/main/UHyperLink.h"
#include "ui/main/URadioGroup.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

QLabel* NewLabel(QWidget* parent, const char* name, const char* text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Options arrive by their general type, so both copying methods come through here. An option of
// another class throws before a field is touched.
TDB2DBLogonOption& DB2(TDBLogonOption& option) {
    auto* o = dynamic_cast<TDB2DBLogonOption*>(&option);
    if (!o) throw std::runtime_error("Invalid class typecast");
    return *o;
}

} // namespace

// The config dialog has no parent, so the unique_ptr alone owns it and it lives as long as this
// form.
TDB2LogonForm::TDB2LogonForm(QWidget* parent) : TDBLogonForm(parent), FConfigCli(std::make_unique<TConfigCliDlg>()) {
    setObjectName("DB2LogonForm");
    setWindowTitle("DB2 Logon");
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(10);
    lbUsername = NewLabel(this, "lbUsername", "&Username");
    edtUsername = new QLineEdit(this);
    edtUsername->setObjectName("edtUsername");
    lbPassword = NewLabel(this, "lbPassword", "&Password");
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    lbServer = NewLabel(this, "lbServer", "&Database");
    edtServer = new QComboBox(this);
    edtServer->setObjectName("edtServer");
    edtServer->setEditable(true);
    edtServer->setEditText("sample");
    lblProtocol = NewLabel(this, "lblProtocol", "Protocol");
    rgProtocol = new TRadioGroup(QString(), {"TCPIP", "Standard"}, 2, this);
    rgProtocol->setObjectName("rgProtocol");
    rgProtocol->setFlat(true);
    rgProtocol->SetItemIndex(0);
    lblHostname = NewLabel(this, "lblHostname", "&Hostname");
    edtHostname = new QLineEdit("127.0.0.1", this);
    edtHostname->setObjectName("edtHostname");
    lblPort = NewLabel(this, "lblPort", "P&ort");
    edtPort = new QLineEdit("50000", this);
    edtPort->setObjectName("edtPort");
    // The validator keeps typed ports within 0 to 65535 but lets the field be empty, which
    // ValidateInput catches for TCP.
    edtPort->setValidator(new QIntValidator(0, 65535, edtPort));
    chkSavePassword = new QCheckBox("&Save Password", this);
    chkSavePassword->setObjectName("chkSavePassword");
    chkUseUnicode = new QCheckBox("Use U&nicode", this);
    chkUseUnicode->setObjectName("chkUseUnicode");
    chkUseUnicode->setChecked(true);
    Label1 = NewLabel(this, "Label1", "&Recent Databases");
    cbbRecentDatabases = new QComboBox(this);
    cbbRecentDatabases->setObjectName("cbbRecentDatabases");
    lblConnect = NewLabel(this, "lblConnect", "Not Connected");
    btnConnect = new QPushButton("Connect", this);
    btnConnect->setObjectName("btnConnect");
    btnConnect->setDefault(true);
    btnConnect->setAutoDefault(true);
    btnConnect->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnHelp = new QPushButton("Help", this);
    btnHelp->setObjectName("btnHelp");
    btnHelp->setAutoDefault(false);
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    JvLinkLabel1 = new THyperLink(this);
    JvLinkLabel1->setObjectName("JvLinkLabel1");
    JvLinkLabel1->setText("Configure DB2 CLI Driver");
    lbUsername->setBuddy(edtUsername);
    lbPassword->setBuddy(edtPassword);
    lbServer->setBuddy(edtServer);
    lblHostname->setBuddy(edtHostname);
    lblPort->setBuddy(edtPort);
    Label1->setBuddy(cbbRecentDatabases);

    int r = 0;
    // The label uses r and its field r++, so the pair shares a row and the next pair starts one
    // lower: here both land in row 0 and r becomes 1.
    grid->addWidget(Label1, r, 0);
    grid->addWidget(cbbRecentDatabases, r++, 1);
    grid->addWidget(lbUsername, r, 0);
    grid->addWidget(edtUsername, r++, 1);
    grid->addWidget(lbPassword, r, 0);
    grid->addWidget(edtPassword, r++, 1);
    grid->addWidget(lbServer, r, 0);
    grid->addWidget(edtServer, r++, 1);
    grid->addWidget(lblProtocol, r, 0);
    grid->addWidget(rgProtocol, r++, 1);
    grid->addWidget(lblHostname, r, 0);
    grid->addWidget(edtHostname, r++, 1);
    grid->addWidget(lblPort, r, 0);
    grid->addWidget(edtPort, r++, 1);
    auto* checks = new QHBoxLayout;
    checks->addWidget(chkSavePassword);
    checks->addWidget(chkUseUnicode);
    checks->addStretch();
    grid->addLayout(checks, r++, 1);
    grid->addWidget(JvLinkLabel1, r++, 1);
    grid->setRowStretch(r++, 1);
    grid->addWidget(lblConnect, r, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnConnect);
    buttons->addWidget(btnHelp);
    grid->addLayout(buttons, ++r, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // Tab order follows the layout, top to bottom.
    QWidget* order[] = {cbbRecentDatabases, edtUsername, edtPassword, edtServer, rgProtocol, edtHostname,
                        edtPort, chkSavePassword, chkUseUnicode, btnConnect, btnHelp};
    // Eleven widgets make ten pairs: i runs from 0 to 9, and i + 1 < 11 keeps order[i + 1] inside
    // the array.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);

    connect(rgProtocol, &TRadioGroup::Clicked, this, [this] { ProtocolClick(); });
    // Loading an entry throws on a port that is not a number, hence the guard.
    connect(cbbRecentDatabases, &QComboBox::activated, this, [this] { RunGuarded([this] { LoadRecentEntry(); }); });
    connect(JvLinkLabel1, &THyperLink::Clicked, this, [this] { FConfigCli->Execute(); });
    resize(394, 340);
    SetFormUseMode(TFormUseMode::fumMultiLogon);
    lblConnect->setText("Not Connected");
}

TDB2LogonForm::~TDB2LogonForm() = default;

// Without an option the list just stays empty and the fields keep their text.
void TDB2LogonForm::ConnectionChanged() {
    cbbRecentDatabases->clear();
    if (!FOption) return;
    std::vector<std::string> entries;
    FOption->ListEntries(entries);
    for (const std::string& e : entries) cbbRecentDatabases->addItem(QString::fromStdString(e));
    if (cbbRecentDatabases->count() > 0) {
        const int last =
            cbbRecentDatabases->findText(QString::fromStdString(FOption->GetLastServer(Role())), Qt::MatchFixedString);
        // The last used server is looked up ignoring case; if it is gone from the list, the first
        // entry is taken. Selecting in code does not emit activated, so the entry is loaded by an
        // explicit call.
        cbbRecentDatabases->setCurrentIndex(last >= 0 ? last : 0);
        LoadRecentEntry();
    }
    repaint();
}

// Two steps: the saved entry is read into FOption, then FOption into the fields, replacing what
// was typed there. No selection or no option leaves both as they are.
void TDB2LogonForm::LoadRecentEntry() {
    if (!FOption || cbbRecentDatabases->currentIndex() < 0) return;
    FOption->LoadFromRegistry(cbbRecentDatabases->currentText().toStdString());
    LoadFromOption(*FOption);
}

bool TDB2LogonForm::IsTcp() const { return rgProtocol->ItemText().contains("TCP"); }

// Hiding keeps the text, so switching to Standard and back brings the host and port back, and
// SaveToOption stores them in either mode.
void TDB2LogonForm::ProtocolClick() {
    const bool tcp = IsTcp();
    for (QWidget* w : {static_cast<QWidget*>(lblHostname), static_cast<QWidget*>(edtHostname),
                       static_cast<QWidget*>(lblPort), static_cast<QWidget*>(edtPort)})
        w->setVisible(tcp);
}

bool TDB2LogonForm::Fail(const QString& message, QWidget* control) {
    ShowMessage(this, message);
    control->setFocus();
    return false;
}

// Reports the first missing field only and leaves the focus on it.
bool TDB2LogonForm::ValidateInput() {
    if (IsTcp()) {
        if (edtHostname->text().isEmpty()) return Fail("Please input Hostname.", edtHostname);
        if (edtPort->text().isEmpty()) return Fail("Please input Port.", edtPort);
    }
    if (edtServer->currentText().isEmpty()) return Fail("Please input Database.", edtServer);
    // A data source ("Standard") may carry its own user and password, or need
    // none: an empty user name and password are left to it.
    if (IsTcp() && edtUsername->text().isEmpty()) return Fail("Please input Username.", edtUsername);
    if (IsTcp() && edtPassword->text().isEmpty()) return Fail("Please input Password.", edtPassword);
    return true;
}

void TDB2LogonForm::LoadFromOption(TDBLogonOption& option) {
    TDB2DBLogonOption& o = DB2(option);
    edtUsername->setText(QString::fromStdString(o.Username));
    edtPassword->setText(QString::fromStdString(o.Password));
    chkSavePassword->setChecked(o.SavePassword);
    edtServer->setEditText(QString::fromStdString(o.Database));
    FLoadedProtocol = o.Protocol;
    // A protocol that is none of the items loads with no item chosen; the
    // entry keeps its text (see SaveToOption).
    rgProtocol->SetItemIndex(rgProtocol->Items().indexOf(QString::fromStdString(o.Protocol)));
    edtHostname->setText(QString::fromStdString(o.Hostname));
    bool ok = false;
    // Spaces around the number are accepted and leading zeros drop out: 050000 becomes 50000.
    // Empty or non-numeric text sets ok to false and throws.
    const int port = QString::fromStdString(o.Port).trimmed().toInt(&ok);
    if (!ok) throw std::runtime_error("Port '" + o.Port + "' is not a valid integer value");
    edtPort->setText(QString::number(port));
    chkUseUnicode->setChecked(TextToBool(o.UseUnicode));
    // Called directly so that the host and port fields match the loaded protocol without a click.
    ProtocolClick();
}

// Writes the fields without checking them, so ValidateInput belongs before it.
void TDB2LogonForm::SaveToOption(TDBLogonOption& option) {
    TDB2DBLogonOption& o = DB2(option);
    o.Username = edtUsername->text().toStdString();
    o.Password = edtPassword->text().toStdString();
    o.SavePassword = chkSavePassword->isChecked();
    o.Database = edtServer->currentText().toStdString();
    o.Protocol = rgProtocol->ItemIndex() >= 0 ? rgProtocol->ItemText().toStdString() : FLoadedProtocol;
    o.Hostname = edtHostname->text().toStdString();
    // toInt gives 0 for empty text, which Standard lets through, so the port is stored as 0, a
    // number LoadFromOption can read back.
    o.Port = QString::number(edtPort->text().toInt()).toStdString();
    // Stored as text, not as a flag; LoadFromOption reads it back through TextToBool.
    o.UseUnicode = chkUseUnicode->isChecked() ? "True" : "False";
}
