/*
 * Shows the current tab name beside an edit box and closes through OKBtnClick or CancelBtnClick,
 * which record the choice in Accepted; filling lblCurrentName and reading edtNewName is left to
 * the user of the dialog.
 */
#include "ui/main/UTabRenameDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TTabRenameDlg::TTabRenameDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("TabRenameDlg");
    setWindowTitle("Rename Tab Name");
    auto* grid = new QGridLayout(this);
    auto* l1 = new QLabel("Current Tab name: ", this);
    l1->setObjectName("Label1");
    lblCurrentName = new QLabel(this);
    lblCurrentName->setObjectName("lblCurrentName");
    auto* l2 = new QLabel("New Tab name: ", this);
    l2->setObjectName("Label2");
    edtNewName = new QLineEdit(this);
    edtNewName->setObjectName("edtNewName");
    l2->setBuddy(edtNewName);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(lblCurrentName, 0, 1);
    grid->addWidget(l2, 1, 0);
    grid->addWidget(edtNewName, 1, 1);
    OKBtn = new QPushButton("OK", this);
    OKBtn->setObjectName("OKBtn");
    // Enter in the edit box presses this default button, so it confirms the rename.
    OKBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setObjectName("CancelBtn");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addWidget(CancelBtn);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(OKBtn, &QPushButton::clicked, this, &TTabRenameDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TTabRenameDlg::CancelBtnClick);
    resize(340, 110);
}

// The text is not checked, so an empty or unchanged name also closes the dialog as accepted.
void TTabRenameDlg::OKBtnClick() {
    Accepted = true;
    accept();
}

void TTabRenameDlg::CancelBtnClick() {
    // Escape calls reject() without passing here, so Accepted then keeps its earlier value.
    Accepted = false;
    reject();
}
