/*
 * Asks for the account of a task in a modal dialog. AskTaskAccount fills the form, runs it and
 * copies the answer into the caller's strings only after OK. The system account box decides
 * whether the name and password fields can be edited, and a ticked box is answered with two empty
 * strings.
 */
#include "ui/tasks/UAccountDetails.h"

#include "ui/tasks/UTaskUi.h"
#include "ui_UAccountDetails.h"

TfrmTaskAccount::TfrmTaskAccount(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::frmTaskAccount>()) {
    FUi->setupUi(this);
    setFixedSize(sizeHint().expandedTo(QSize(340, 170)));
    connect(FUi->ckbUseSystem, &QCheckBox::toggled, this, [this] { ckbUseSystemClick(); });
    connect(FUi->ckbShowPassword, &QCheckBox::toggled, this, [this] { ckbShowPasswordClick(); });
    connect(FUi->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTaskAccount::~TfrmTaskAccount() = default;

// The fields are only disabled, not cleared, so unticking the box brings the typed name and
// password back.
void TfrmTaskAccount::ckbUseSystemClick() {
    const bool own = !FUi->ckbUseSystem->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(FUi->lblUserName), static_cast<QWidget*>(FUi->edUserName),
                       static_cast<QWidget*>(FUi->lblPassword), static_cast<QWidget*>(FUi->edPassword),
                       static_cast<QWidget*>(FUi->ckbShowPassword)})
        w->setEnabled(own);
}

void TfrmTaskAccount::ckbShowPasswordClick() {
    FUi->edPassword->setEchoMode(FUi->ckbShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}

bool AskTaskAccount(std::string& name, std::string& password, bool administrator, QWidget* parent) {
    TfrmTaskAccount dlg(parent);
    Ui::frmTaskAccount& f = dlg.Form();
    f.ckbUseSystem->setEnabled(administrator);
    f.edUserName->setText(Q(name));
    f.edPassword->setText(Q(password));
    // Ticked only where it can be unticked again: the box is disabled for everyone but root.
    f.ckbUseSystem->setChecked(administrator && ((name.empty() && password.empty()) || Q(name).toLower() == "system"));
    // toggled fires only when the state changes, so this direct call sets the fields even when
    // setChecked left the box as it was.
    dlg.ckbUseSystemClick();
    if (dlg.exec() != QDialog::Accepted) return false;
    if (f.ckbUseSystem->isChecked()) {
        // Text still standing in the disabled fields is ignored here.
        name.clear();
        password.clear();
    } else {
        name = S(f.edUserName->text());
        password = S(f.edPassword->text());
    }
    return true;
}
