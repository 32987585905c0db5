#include "ui/framework/UServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QUrl>

namespace {

std::unique_ptr<TUiServices>& Current() {
    static std::unique_ptr<TUiServices> current;
    return current;
}

} // namespace

TUiServices::~TUiServices() = default;

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text,
                                            unsigned buttons, TMsgResult defaultButton) {
    auto box = std::make_unique<QMessageBox>(parent);
    box->setObjectName("MessageBox");
    box->setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box->setText(text);
    switch (kind) {
    case TMsgKind::Information: box->setIcon(QMessageBox::Information); break;
    case TMsgKind::Warning: box->setIcon(QMessageBox::Warning); break;
    case TMsgKind::Error: box->setIcon(QMessageBox::Critical); break;
    case TMsgKind::Confirmation: box->setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons std;
    if (buttons & mbOK) std |= QMessageBox::Ok;
    if (buttons & mbCancel) std |= QMessageBox::Cancel;
    if (buttons & mbYes) std |= QMessageBox::Yes;
    if (buttons & mbNo) std |= QMessageBox::No;
    if (!std) std = QMessageBox::Ok;
    box->setStandardButtons(std);
    switch (defaultButton) {
    case TMsgResult::OK: if (buttons & mbOK) box->setDefaultButton(QMessageBox::Ok); break;
    case TMsgResult::Cancel: if (buttons & mbCancel) box->setDefaultButton(QMessageBox::Cancel); break;
    case TMsgResult::Yes: if (buttons & mbYes) box->setDefaultButton(QMessageBox::Yes); break;
    case TMsgResult::No: if (buttons & mbNo) box->setDefaultButton(QMessageBox::No); break;
    }
    return box;
}

TMsgResult TUiServices::MessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text,
                                   unsigned buttons, TMsgResult defaultButton) {
    std::unique_ptr<QMessageBox> box = MakeMessageBox(parent, kind, title, text, buttons, defaultButton);
    switch (box->exec()) {
    case QMessageBox::Ok: return TMsgResult::OK;
    case QMessageBox::Yes: return TMsgResult::Yes;
    case QMessageBox::No: return TMsgResult::No;
    default: return (buttons & mbCancel) || !(buttons & mbNo) ? TMsgResult::Cancel : TMsgResult::No;
    }
}

bool TUiServices::InputBox(QWidget* parent, const QString& title, const QString& prompt, QString& value) {
    QInputDialog box(parent);
    box.setObjectName("InputBox");
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(value);
    if (box.exec() != QDialog::Accepted) return false;
    value = box.textValue();
    return true;
}

QString TUiServices::OpenFileName(QWidget* parent, const QString& title, const QString& folder, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, title, folder, filter);
}

QString TUiServices::SaveFileName(QWidget* parent, const QString& title, const QString& fileName, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, title, fileName, filter);
}

QString TUiServices::FolderName(QWidget* parent, const QString& title, const QString& folder) {
    return QFileDialog::getExistingDirectory(parent, title, folder);
}

bool TUiServices::ChooseFont(QWidget* parent, QFont& font) {
    bool ok = false;
    QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (ok) font = chosen;
    return ok;
}

void TUiServices::ShellOpen(const QString& pathOrUrl, std::function<void(int)> answered) {
    // The opener may wait for the program it starts (a browser in a plain X
    // session), so its answer comes through the event loop, never by a wait
    // here. The process belongs to the application: closing the window that
    // asked does not kill it.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram("xdg-open");
    opener->setArguments({pathOrUrl});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    auto answer = [opener, answered = std::move(answered), told = false](int status) mutable {
        if (told) return;
        told = true;
        opener->deleteLater();
        if (answered) answered(status);
    };
    auto shared = std::make_shared<decltype(answer)>(std::move(answer));
    QObject::connect(opener, &QProcess::finished, opener, [shared](int code, QProcess::ExitStatus how) {
        (*shared)(how == QProcess::NormalExit ? code : -1);
    });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [shared](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) (*shared)(-1);
    });
    opener->start();
}

QDateTime TUiServices::Now() { return QDateTime::currentDateTime(); }

void TUiServices::Sleep(int milliseconds) {
    if (milliseconds > 0) QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void TUiServices::BeginWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
void TUiServices::EndWaitCursor() { QApplication::restoreOverrideCursor(); }

TUiServices& Services() {
    auto& current = Current();
    if (!current) current = std::make_unique<TUiServices>();
    return *current;
}

std::unique_ptr<TUiServices> SetServices(std::unique_ptr<TUiServices> services) {
    std::unique_ptr<TUiServices> previous = std::move(Current());
    Current() = std::move(services);
    return previous;
}

QString ShellErrorText(int code) {
    switch (code) {
    case 0: return "The operating system is out of memory or resources.";
    case 2: return "The specified file was not found.";
    case 3: return "The specified path was not found.";
    case 5: return "The operating system denied access to the specified file.";
    case 8: return "There was not enough memory to complete the operation.";
    case 11: return "The .EXE file is invalid (non-Win32 .EXE or error in .EXE image";
    case 26: return "A sharing violation occurred.";
    case 27: return "The filename association is incomplete or invalid.";
    case 28: return "The DDE transaction could not be completed because the request timed out.";
    case 29: return "The DDE transaction failed.";
    case 30: return "The DDE transaction could not be completed because other DDE transactions were being processed.";
    case 31: return "There is no application associated with the given filename extension.";
    case 32: return "The specified dynamic-link library was not found.";
    default: return code > 32 ? QString() : "Unknownrror in ShellExecte.";
    }
}

int ShellOpenReported(QWidget* parent, const QString& target) {
    const QPointer<QWidget> over(parent);
    auto tell = [over, target](int code) { ShowError(over.data(), ShellErrorText(code) + "\n" + target); };
    // A target without a scheme (or a file: URL) is a local file: a missing one
    // is reported as such instead of handing the desktop a name it cannot find.
    const QUrl url(target);
    const bool local = url.scheme().isEmpty() || url.scheme().size() == 1 || url.isLocalFile();
    if (local && !QFileInfo::exists(url.isLocalFile() ? url.toLocalFile() : target)) {
        tell(2);
        return 2;
    }
    Services().ShellOpen(target, [tell](int status) {
        // xdg-open: 2 a file that does not exist, 3 nothing to open it with,
        // 1 and 4 a failed attempt; -1 no opener at all.
        if (status == 2) tell(2);
        else if (status != 0) tell(31);
    });
    return 33;
}

void ShowMessage(QWidget* parent, const QString& text) {
    Services().MessageBox(parent, TMsgKind::Information, QString(), text);
}

void ShowError(QWidget* parent, const QString& text) {
    Services().MessageBox(parent, TMsgKind::Error, QString(), text);
}

bool Confirm(QWidget* parent, const QString& text) {
    return Services().MessageBox(parent, TMsgKind::Confirmation, QString(), text, mbYes | mbNo, TMsgResult::Yes) ==
           TMsgResult::Yes;
}
