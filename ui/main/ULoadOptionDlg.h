// "Options": the default field type of new table columns (config.ini [DBImport]).
#pragma once

#include <QDialog>

#include <string>

class QComboBox;
class QLabel;
class QPushButton;

class TLoadOptionDlg : public QDialog {
    Q_OBJECT
public:
    // kind: the destination database kind, whose table creator offers the types.
    explicit TLoadOptionDlg(const std::string& kind = "DB2", QWidget* parent = nullptr);
    void OKClick();
    QLabel* lblDefaultFieldType;
    QComboBox* cbbDefaultFieldType;
    QPushButton* btnOKBtn;
    QPushButton* btnCancelBtn;
};

// TSheetlane's settings dialog, installed at start-up.
void RegisterOptionsDialog();
