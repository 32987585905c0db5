#include "ui/main/ULogViewerForm.h"

#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TLogViewerForm::TLogViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("LogViewerForm");
    setWindowTitle("Log");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->addWidget(memLog);
    resize(640, 420);
}
