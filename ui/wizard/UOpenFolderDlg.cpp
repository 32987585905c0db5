/*
 * Sets up the source-folder step of the wizard: the generated controls go into the dialog's work
 * area, the two browse buttons open the folder dialog for their edits, and the filter combo is
 * filled from a single text that SplitFilterList takes apart.
 */
#include "ui/wizard/UOpenFolderDlg.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui_UOpenFolderDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

std::vector<std::string> SplitFilterList(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    // A quote toggles this flag and is not copied. "*.xls;*.xlsx";*.csv thus gives two entries,
    // *.xls;*.xlsx and *.csv; after an unclosed quote the rest is one entry.
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last piece has no ";" after it and is added here, even when empty: "a;" gives "a" and
    // "", while an empty text gives no entries.
    if (!cur.empty() || !text.empty()) out.push_back(cur);
    return out;
}

TOpenFolderDlg::TOpenFolderDlg(QWidget* parent) : TWizardDlg(parent), FUi(std::make_unique<Ui::OpenFolderWork>()) {
    setObjectName("OpenFolderDlg");
    auto* work = new QWidget(WorkArea());
    FUi->setupUi(work);
    WorkLayout()->addWidget(work, 0, 0);
    HideBackButton(); // the first step of its wizard
    connect(FUi->btnBrowseDataFolder, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { BrowseFolder(FUi->edtDataFolder); }); });
    connect(FUi->btnBrowseMoveToFolder, &QPushButton::clicked, this,
            [this] { RunGuarded([this] { BrowseFolder(FUi->edtMoveToFolder); }); });
    // The move-to folder's button follows its edit.
    FUi->btnBrowseMoveToFolder->setEnabled(FUi->edtMoveToFolder->isEnabled());
    // The signal comes only when the box changes, which is why the starting state is set
    // separately above.
    connect(FUi->chkMoveFiles, &QCheckBox::toggled, FUi->btnBrowseMoveToFolder, &QWidget::setEnabled);
    // After the work area, the bar: Next, then Cancel.
    setTabOrder(FUi->chkWithoutExt, findChild<QPushButton*>("btnNext"));
    // setTabOrder links two widgets at a time, so this continues the chain from btnNext.
    setTabOrder(findChild<QPushButton*>("btnNext"), findChild<QPushButton*>("btnCancel"));
}

TOpenFolderDlg::~TOpenFolderDlg() = default;

void TOpenFolderDlg::SetFileFilters(const std::string& filters) {
    FUi->cbbFilter->clear();
    for (const std::string& f : SplitFilterList(filters)) FUi->cbbFilter->addItem(QString::fromStdString(f));
    if (FUi->cbbFilter->count() > 0) FUi->cbbFilter->setCurrentIndex(0);
}

void TOpenFolderDlg::BrowseFolder(QLineEdit* edit) {
    const QString folder = Services().FolderName(this, "Select Folder", edit->text());
    // An empty result leaves the edit as it was.
    if (!folder.isEmpty()) edit->setText(folder);
}
