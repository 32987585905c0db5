/*
 * Stacks a selectable message label above a read-only, highlighted statement box; SetMessage and
 * SetSql each replace their own part, in either order, before or while the dialog is shown.
 */
#include "ui/main/USqlMessageForm.h"

#include "ui/framework/USqlHighlighter.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TSqlMessageForm::TSqlMessageForm(QWidget* parent) : QDialog(parent) {
    setObjectName("SqlMessageForm");
    setWindowTitle("Sql Message");
    auto* l = new QVBoxLayout(this);
    lblMessage = new QLabel(this);
    lblMessage->setObjectName("lblMessage");
    lblMessage->setWordWrap(true);
    lblMessage->setMinimumHeight(60);
    lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblMessage->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(lblMessage);
    memSql = new QPlainTextEdit(this);
    memSql->setObjectName("memSql");
    memSql->setReadOnly(true);
    memSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    TSqlHighlighter::Attach(memSql);
    // Stretch 1 against the label's 0 hands the editor the height gained when the dialog grows.
    l->addWidget(memSql, 1);
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(btnClose);
    l->addLayout(b);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(511, 331);
}

void TSqlMessageForm::SetMessage(const QString& text, bool isError) {
    lblMessage->setText(text);
    // Both colours are set explicitly, so a success shown after an error does not stay red.
    lblMessage->setStyleSheet(isError ? "color: red;" : "color: black;");
}

void TSqlMessageForm::SetSql(const QString& text) { memSql->setPlainText(text); }
