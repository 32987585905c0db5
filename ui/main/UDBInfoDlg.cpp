/*
 * Shows database details as read-only text and copies them to the clipboard. Each show event runs
 * FormShow, which reads the details afresh, so reopening the dialog reflects the present
 * connections. The copy button works from the displayed text and queries nothing.
 */
#include "ui/main/UDBInfoDlg.h"

#include "app/UDBConvertApp.h"
#include "ui/main/UCurrentApp.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniConnection.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

TDBInfoDlg::TDBInfoDlg(QWidget* parent, TDBObjectFactory* dest) : QDialog(parent), FDest(dest) {
    setObjectName("DBInfoDlg");
    setWindowTitle("Database Information");
    auto* l = new QVBoxLayout(this);
    pgcInfo = new QTabWidget(this);
    pgcInfo->setObjectName("pgcInfo");
    auto* page = new QWidget;
    page->setObjectName("tsInfo");
    auto* pl = new QVBoxLayout(page);
    memInfo = new QPlainTextEdit(page);
    memInfo->setObjectName("memInfo");
    memInfo->setReadOnly(true);
    memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memHide = new QPlainTextEdit(page);
    memHide->setObjectName("memHide");
    memHide->hide();
    pl->addWidget(memInfo);
    pl->addWidget(memHide);
    // The page is made without a parent; addTab takes ownership of it.
    pgcInfo->addTab(page, " Info");
    l->addWidget(pgcInfo, 1);
    auto* b = new QHBoxLayout;
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setToolTip("Close");
    btnCopy = new QPushButton("Copy", this);
    btnCopy->setObjectName("btnCopy");
    btnCopy->setToolTip("Copy");
    b->addStretch();
    b->addWidget(btnCopy);
    b->addWidget(btnClose);
    l->addLayout(b);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCopy, &QPushButton::clicked, this, &TDBInfoDlg::btnCopyClick);
    resize(420, 300);
}

void TDBInfoDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TDBInfoDlg::FormShow() {
    memInfo->clear();
    std::string source, dest;
    // An application object takes precedence over FDest, which is consulted only without one and
    // only while connected.
    if (TDBConvertApp* app = CurrentAppOrNull()) {
        source = app->GetSourceDBInfoText();
        dest = app->GetDestDBInfoText();
    } else if (FDest && FDest->GetConnection() && FDest->GetConnection()->Connected()) {
        dest = "DB Type: " + FDest->GetProviderName() + "\r\nVersion: " + FDest->GetConnection()->ServerVersion();
    }
    auto add = [this](const char* head, const std::string& text) {
        // An empty side gets no heading either, so with nothing to tell the memo stays blank.
        if (text.empty()) return;
        memInfo->appendPlainText(head);
        memInfo->appendPlainText(QString::fromStdString(text).replace("\r\n", "\n"));
        memInfo->appendPlainText(QString());
    };
    add("[Source DB]", source);
    add("[Target DB]", dest);
}

void TDBInfoDlg::btnCopyClick() {
    memHide->clear();
    memHide->appendPlainText(memInfo->toPlainText());
    memHide->selectAll();
    // selectedText separates lines with U+2029 instead of a newline. Two lines A and B come back
    // as A, U+2029, B, and would paste as one line in many programs without the replacement.
    QApplication::clipboard()->setText(memHide->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n'));
}
