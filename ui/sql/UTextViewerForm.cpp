#include "ui/sql/UTextViewerForm.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TextViewerForm");
    setWindowTitle("Text");
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    memLog = new QPlainTextEdit(this);
    memLog->setObjectName("memLog");
    memLog->setReadOnly(true);
    memLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->addWidget(memLog);
    resize(560, 380);
}

void TTextViewerForm::ShowText(const QString& text) {
    memLog->setPlainText(text);
    // Centred on the main window (the application's active window), else the screen.
    if (QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow()) {
        move(main->geometry().center() - rect().center());
    }
    exec();
}
