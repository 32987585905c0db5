/*
 * Asks for the DB2 CLI driver folder and stores it. Execute fills the edit box with the saved
 * folder, runs the dialog modally and returns Saved, which only a completed SaveClick sets to
 * true. SaveClick adds the driver's bin directory to the user's path, then saves the folder and
 * closes the dialog.
 */
#include "ui/main/UConfigCliDlg.h"

#include "core/USystemUtil.h"
#include "db/UDB2Util.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/main/UHyperLink.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

TConfigCliDlg::TConfigCliDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("ConfigCliDlg");
    setWindowTitle("Configure DB2 CLI Driver");
    auto* grid = new QGridLayout(this);
    lblFolder = new QLabel("DB2 CLI Driver &Folder", this);
    lblFolder->setObjectName("lblFolder");
    edtFolder = new QLineEdit(this);
    edtFolder->setObjectName("edtFolder");
    // The buddy makes the label's "&F" shortcut move the focus to the edit box.
    lblFolder->setBuddy(edtFolder);
    btnBrowse = new QToolButton(this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setText("...");
    lblConfigCLI = new THyperLink(this);
    lblConfigCLI->setObjectName("lblConfigCLI");
    lblConfigCLI->setText("Download DB2 CLI Driver");
    lblConfigCLI->URL = "https://www.ibm.com/support/pages/db2-odbc-cli-driver-download-and-installation-information";
    btnSave = new QPushButton("OK", this);
    btnSave->setObjectName("btnSave");
    btnSave->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    grid->addWidget(lblFolder, 0, 0, 1, 2);
    grid->addWidget(edtFolder, 1, 0);
    grid->addWidget(btnBrowse, 1, 1);
    grid->addWidget(lblConfigCLI, 2, 0, 1, 2);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(btnSave);
    b->addWidget(btnCancel);
    grid->addLayout(b, 3, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    connect(btnBrowse, &QToolButton::clicked, this, [this] {
        const QString f = Services().FolderName(this, "DB2 CLI Driver Folder", edtFolder->text());
        // An empty answer means the folder dialog was cancelled, so the text already typed is
        // kept.
        if (!f.isEmpty()) edtFolder->setText(f);
    });
    connect(btnSave, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        Saved = false;
        reject();
    });
    resize(420, 130);
}

bool TConfigCliDlg::Execute() {
    edtFolder->setText(QString::fromStdString(LoadCLIDriverFolder()));
    // Esc and the window's close button do not run the Cancel handler above. Without this reset, a
    // second Execute on the same dialog closed that way would return the true of an earlier save.
    Saved = false;
    exec();
    return Saved;
}

void TConfigCliDlg::SaveClick() {
    const QString folder = edtFolder->text();
    // Blanks alone count as no folder; the dialog stays open with nothing stored.
    if (folder.trimmed().isEmpty()) {
        ShowMessage(this, "Please enter DB2 CLI driver folder.");
        edtFolder->setFocus();
        return;
    }
    // The path gets the bin subfolder and the setting the folder itself: "/opt/clidriver" puts
    // "/opt/clidriver/bin" on the path.
    AddToUserPath(folder.toStdString() + "/bin");
    SaveCLIDriverFolder(folder.toStdString());
    // Reached only when both calls above return; if one throws, Saved stays false and the dialog
    // is not accepted.
    Saved = true;
    accept();
}
