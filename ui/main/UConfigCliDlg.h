// "Configure DB2 CLI Driver": the driver's folder, whose "bin" folder is put
// on the user's PATH.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class THyperLink;

class TConfigCliDlg : public QDialog {
    Q_OBJECT
public:
    explicit TConfigCliDlg(QWidget* parent = nullptr);
    // Shows the saved folder; true when OK saved one.
    bool Execute();
    void SaveClick();
    QLabel* lblFolder;
    QLineEdit* edtFolder;
    QToolButton* btnBrowse;
    THyperLink* lblConfigCLI;
    QPushButton* btnSave;
    QPushButton* btnCancel;
    bool Saved = false;
};
