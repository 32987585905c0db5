// "Text": a modal read-only viewer of a long cell value (memo texts, bytes as hex).
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TTextViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TTextViewerForm(QWidget* parent = nullptr);
    // Sets the memo's text and shows the form modally.
    void ShowText(const QString& text);
    QPlainTextEdit* memLog;
};
