/*
 * Shows a text in a read-only dialog whose scroll bars stay visible, and holds the caller until
 * the dialog is closed.
 */
#include "ui/sql/UTextViewerForm.h"

#include "ui/framework/UTextView.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>

TTextViewerForm::TTextViewerForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TextViewerForm");
    setWindowTitle("Text");
    memLog = AddReadOnlyTextView(this, "memLog");
    memLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    resize(560, 380);
}

void TTextViewerForm::ShowText(const QString& text) {
    memLog->setPlainText(text);
    // Centred on the main window (the application's active window), else the screen.
    if (QWidget* main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow()) {
        // rect().center() is half the dialog's own size: at 560 by 380 it is (279, 189), so both
        // middles meet.
        move(main->geometry().center() - rect().center());
    }
    exec();
}
