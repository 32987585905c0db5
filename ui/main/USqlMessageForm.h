// "Sql Message": the outcome of a table creation with its statements.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TSqlMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TSqlMessageForm(QWidget* parent = nullptr);
    // The message in red when isError, else in black.
    void SetMessage(const QString& text, bool isError);
    void SetSql(const QString& text);
    QLabel* lblMessage;
    QPlainTextEdit* memSql;
    QPushButton* btnClose;
};
