// "Database Information": the DB type and server version of each connected side.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TDBObjectFactory;

class TDBInfoDlg : public QDialog {
    Q_OBJECT
public:
    // dest: the destination side when there is no application object (tests).
    explicit TDBInfoDlg(QWidget* parent = nullptr, TDBObjectFactory* dest = nullptr);
    void FormShow();
    void btnCopyClick();
    QTabWidget* pgcInfo;
    QPlainTextEdit* memInfo;
    QPlainTextEdit* memHide;
    QPushButton* btnClose;
    QPushButton* btnCopy;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TDBObjectFactory* FDest;
};
