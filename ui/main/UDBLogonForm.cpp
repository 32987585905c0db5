/*
 * Runs the logon dialog from the database kind's fields to an open connection. A caller sets
 * tunnel and option, then the connection, then the use mode, which binds the buttons and status
 * label. Connecting moves the fields into the option, the option into the connection, and
 * remembers the entry once the connection is open. InstallHooks makes this dialog answer logon
 * requests, with one form held for each logon until FreeForms.
 */
#include "ui/main/UDBLogonForm.h"

#include "app/UDBConvertApp.h"
#include "ui/main/UCurrentApp.h"
#include "core/ULog.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBLogonOption.h"
#include "db/USSHConnection.h"
#include "db/UUniConnection.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"
#include "ui/main/UDB2LogonForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <map>
#include <memory>
#include <stdexcept>

TDBLogonForm::TDBLogonForm(QWidget* parent) : QDialog(parent) {}

void TDBLogonForm::SetConnection(TUniConnection* connection) {
    FConnection = connection;
    // The derived form reacts here, so anything it reads from the option or tunnel must be set
    // beforehand.
    ConnectionChanged();
}

void TDBLogonForm::BindControls() {
    FStatus = FindControl<QLabel>(this, "lblConnect");
    auto* connectBtn = FindControl<QPushButton>(this, "btnConnect");
    auto* helpBtn = FindControl<QPushButton>(this, "btnHelp");
    // SetFormUseMode binds on every call. Comparing with the known button keeps a second signal
    // connection from being made, which would run ConnectClick twice for one press.
    if (connectBtn != FConnect) {
        FConnect = connectBtn;
        connect(FConnect, &QPushButton::clicked, this, [this] { RunGuarded([this] { ConnectClick(); }); });
        FConnectWidth = FConnect->minimumWidth();
    }
    if (helpBtn != FHelp) {
        FHelp = helpBtn;
        connect(FHelp, &QPushButton::clicked, this, [this] { RunGuarded([this] { ShowHelp(); }); });
    }
}

void TDBLogonForm::SetFormUseMode(TFormUseMode mode) {
    BindControls();
    FMode = mode;
    // Computed from the width saved at binding, not the current one, so repeated calls don't add
    // up: a saved 80 gives 96 in config mode every time and 80 again in the others.
    FConnect->setMinimumWidth(FConnectWidth + (mode == TFormUseMode::fumConfig ? 16 : 0));
    const bool switchMode = mode == TFormUseMode::fumSwitchLogon;
    FConnect->setVisible(!switchMode);
    FHelp->setVisible(!switchMode);
    FStatus->setVisible(!switchMode);
    if (mode == TFormUseMode::fumSingleLogon) setWindowTitle("Logon - Sheetlane2");
    SetStatus(mode == TFormUseMode::fumConfig ? QString() : "Not Connected.", {});
    FConnect->setText(mode == TFormUseMode::fumConfig ? "Test Connection" : "Connect");
}

void TDBLogonForm::SetStatus(const QString& text, const QString& color) {
    if (!FStatus) return;
    FStatus->setText(text);
    FStatus->setStyleSheet(color.isEmpty() ? QString() : "color: " + color + ";");
    // Painted at once, because a blocking connect keeps the event loop from doing it.
    FStatus->repaint();
}

QString TDBLogonForm::StatusText() const { return FStatus ? FStatus->text() : QString(); }

// Empty unless source and destination have two different factories; only then does a role tell
// them apart. A connection that isn't the source's counts as "Dest".
std::string TDBLogonForm::Role() const {
    TDBConvertApp* app = CurrentAppOrNull();
    if (!app || !app->GetSourceDBObjectFactory() || !app->GetDestDBObjectFactory() ||
        app->GetSourceDBObjectFactory() == app->GetDestDBObjectFactory())
        return {};
    return app->GetSourceDBObjectFactory()->GetConnection() == FConnection ? "Source" : "Dest";
}

void TDBLogonForm::ConnectClick() {
    DoConnect();
    if (FMode == TFormUseMode::fumSingleLogon && FConnection && FConnection->Connected()) accept();
}

void TDBLogonForm::ConnectWithTunnel() {
    if (FOption && FOption->UseSSH && FTunnel) {
        FTunnel->DestPort = FConnection->Port;
        FTunnel->OpenTunnel();
        FConnection->Server = "127.0.0.1";
        FConnection->Port = FTunnel->LocalPort;
    }
    FConnection->Connect();
}

void TDBLogonForm::DoConnect() {
    // Rejected input ends the attempt without an exception and leaves option, connection and
    // status as they were, apart from what ValidateInput itself changes.
    if (!ValidateInput()) return;
    if (!FConnection || !FOption) throw std::runtime_error("The logon form has no connection");
    SetStatus("Connecting ...", {});
    repaint();
    TWaitCursor wait;
    try {
        BeforeConnect();
        // The fields must reach the option first, since the connection is filled from the option,
        // not from the controls.
        SaveToOption(*FOption);
        if (FTunnel) {
            FOption->ApplyToLogon(*FConnection, *FTunnel);
        } else {
            FOption->ApplyToConnection(*FConnection);
        }
        ConnectWithTunnel();
        // Only an open connection is remembered, so a failed attempt adds no entry and doesn't
        // become the last server.
        if (FConnection->Connected()) {
            const std::string entry = FOption->GetConnectionText(*FConnection);
            FOption->SaveToRegistry(entry);
            FOption->SetLastServer(entry, Role());
            TLog::GetLogger("Global")->Debug(FOption->GetLogText());
        }
        SetStatus(FMode == TFormUseMode::fumConfig ? "Successful!" : "Connected.", "green");
    } catch (const std::exception& e) {
        SetStatus("Cannot Connect.", "red");
        // Rethrown after the status turns red, so the caller still learns of the failure; for a
        // button press that is RunGuarded.
        throw std::runtime_error(e.what() + GetErrorHint());
    }
}

void TDBLogonForm::ShowHelp() {
    QString kind = FConnection ? QString::fromStdString(FConnection->ProviderName).toLower() : "db2";
    // The name is already lower case, which this case-sensitive replacement relies on: "SQL
    // Server" leads to help/logon/mssql_logon.html.
    kind.replace("sql server", "mssql");
    const QString topic = QDir(QApplication::applicationDirPath()).filePath("help/logon/" + kind + "_logon.html");
    ShellOpenReported(this, topic);
}

namespace {

std::map<TDBLogon*, std::unique_ptr<TDBLogonForm>>& Forms() {
    // Allocated and never deleted, so no widget is destroyed during static destruction, when
    // QApplication is gone. FreeForms must empty the map while the application still exists.
    static auto* forms = new std::map<TDBLogon*, std::unique_ptr<TDBLogonForm>>();
    return *forms;
}

} // namespace

void TDBLogonForm::FreeForms() { Forms().clear(); }

void TDBLogonForm::RemoveHooks() {
    TDBLogon::SetLogonFormHook(nullptr);
    TDBLogon::SetMessageHook(nullptr);
    TSSHConnection::SetConfirmHostKeyHook(nullptr);
}

void TDBLogonForm::InstallHooks() {
    TDBLogon::SetLogonFormHook([](TDBLogon& logon) {
        // One form per logon, kept between showings like its fields.
        std::unique_ptr<TDBLogonForm>& form = Forms()[&logon];
        if (!form) form = std::make_unique<TDB2LogonForm>();
        form->SetTunnel(logon.GetTunnel());
        form->SetOption(logon.GetLogonOption());
        form->SetConnection(logon.GetConnection());
        form->SetFormUseMode(TFormUseMode::fumSingleLogon);
        // Blocks until the form closes. The dialog's result is dropped; the outcome lies in the
        // connection's state.
        form->exec();
    });
    TDBLogon::SetMessageHook([](const std::string& message) {
        ShowMessage(QApplication::activeWindow(), QString::fromStdString(message));
    });
    TSSHConnection::SetConfirmHostKeyHook([](const std::string& question) {
        return Services().MessageBox(QApplication::activeWindow(), TMsgKind::Confirmation, "Confirm",
                                     QString::fromStdString(question), mbOK | mbCancel,
                                     TMsgResult::OK) == TMsgResult::OK;
    });
}
