// "Log": the debug memory log, read-only.
#pragma once

#include <QDialog>

class QPlainTextEdit;

class TLogViewerForm : public QDialog {
    Q_OBJECT
public:
    explicit TLogViewerForm(QWidget* parent = nullptr);
    QPlainTextEdit* memLog;
};
