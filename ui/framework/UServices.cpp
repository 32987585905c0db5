#include "ui/framework/UServices.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QThread>

namespace {

std::unique_ptr<TUiServices>& Current() {
    static std::unique_ptr<TUiServices> current;
    return current;
}

} // namespace

TUiServices::~TUiServices() = default;

TMsgResult TUiServices::MessageBox(QWidget* parent, TMsgKind kind, const QString& title, const QString& text,
                                   unsigned buttons, TMsgResult defaultButton) {
    QMessageBox box(parent);
    box.setObjectName("MessageBox");
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setText(text);
    switch (kind) {
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgKind::Confirmation: box.setIcon(QMessageBox::Question); break;
    }
    QMessageBox::StandardButtons std;
    if (buttons & mbOK) std |= QMessageBox::Ok;
    if (buttons & mbCancel) std |= QMessageBox::Cancel;
    if (buttons & mbYes) std |= QMessageBox::Yes;
    if (buttons & mbNo) std |= QMessageBox::No;
    if (!std) std = QMessageBox::Ok;
    box.setStandardButtons(std);
    switch (defaultButton) {
    case TMsgResult::OK: if (buttons & mbOK) box.setDefaultButton(QMessageBox::Ok); break;
    case TMsgResult::Cancel: if (buttons & mbCancel) box.setDefaultButton(QMessageBox::Cancel); break;
    case TMsgResult::Yes: if (buttons & mbYes) box.setDefaultButton(QMessageBox::Yes); break;
    case TMsgResult::No: if (buttons & mbNo) box.setDefaultButton(QMessageBox::No); break;
    }
    switch (box.exec()) {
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

bool TUiServices::ShellOpen(const QString& pathOrUrl) {
    return QProcess::startDetached("xdg-open", {pathOrUrl});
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
