/*
 * Puts a plain text editor into a margin-free layout on the dialog. The dialog owns both, so
 * callers must not delete the result, and it should have no layout beforehand.
 */
#include "ui/framework/UTextView.h"

#include <QDialog>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

QPlainTextEdit* AddReadOnlyTextView(QDialog* dialog, const char* objectName) {
    auto* l = new QVBoxLayout(dialog);
    l->setContentsMargins(0, 0, 0, 0);
    auto* view = new QPlainTextEdit(dialog);
    view->setObjectName(objectName);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    l->addWidget(view);
    return view;
}
