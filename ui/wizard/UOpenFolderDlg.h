// The source-folder step of the N-to-1 wizard: its work area comes from
// UOpenFolderDlg.ui; the folder page (UFolderChoicePage) binds its controls.
// The two folder edits browse with the services' folder dialog.
#pragma once

#include "ui/framework/UWizardDlg.h"

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class OpenFolderWork;
}
class QLineEdit;

class TOpenFolderDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOpenFolderDlg(QWidget* parent = nullptr);
    ~TOpenFolderDlg() override;
    // The filter combo's items from "a;b;..." (double quotes quote a ";"); the
    // first becomes the current one.
    void SetFileFilters(const std::string& filters);

private:
    void BrowseFolder(QLineEdit* edit);
    std::unique_ptr<Ui::OpenFolderWork> FUi;
};

// "a;\"b;c\";d" split at ";" outside double quotes, quotes removed.
std::vector<std::string> SplitFilterList(const std::string& text);
