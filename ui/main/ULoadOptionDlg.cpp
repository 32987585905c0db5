/*
 * Lets the user choose the default field type for new table columns and stores it in the import
 * settings. The constructor builds the controls and fills the list from the table creator of the
 * given database kind; OK saves the text and closes. RegisterOptionsDialog installs a hook through
 * which the application opens the dialog.
 */
#include "ui/main/ULoadOptionDlg.h"
#include "ui/main/UCurrentApp.h"
#include "app/UDBConvertApp.h"

#include "app/USheetlane.h"
#include "db/UDBImportSettings.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableCreator.h"
#include "ui/framework/UEventGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

TLoadOptionDlg::TLoadOptionDlg(const std::string& kind, QWidget* parent) : QDialog(parent) {
    setObjectName("LoadOptionDlg");
    setWindowTitle("Options");
    auto* grid = new QGridLayout(this);
    lblDefaultFieldType = new QLabel("&Default Field Type", this);
    lblDefaultFieldType->setObjectName("lblDefaultFieldType");
    cbbDefaultFieldType = new QComboBox(this);
    cbbDefaultFieldType->setObjectName("cbbDefaultFieldType");
    cbbDefaultFieldType->setEditable(true);
    lblDefaultFieldType->setBuddy(cbbDefaultFieldType);
    btnOKBtn = new QPushButton("OK", this);
    btnOKBtn->setObjectName("btnOKBtn");
    btnOKBtn->setDefault(true);
    btnCancelBtn = new QPushButton("Cancel", this);
    btnCancelBtn->setObjectName("btnCancelBtn");
    grid->addWidget(lblDefaultFieldType, 0, 0);
    grid->addWidget(cbbDefaultFieldType, 0, 1);
    grid->setRowStretch(1, 1);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(btnOKBtn);
    b->addWidget(btnCancelBtn);
    grid->addLayout(b, 2, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    connect(btnOKBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKClick(); }); });
    connect(btnCancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    resize(330, 110);

    // A kind without a table creator leaves the list empty, but the box is editable, so a type can
    // still be typed.
    if (std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator(kind)) {
        for (const std::string& m : creator->FieldTypeModes()) cbbDefaultFieldType->addItem(QString::fromStdString(m));
        // MatchFixedString ignores case, so "varchar" would find "VARCHAR". When nothing matches,
        // findText gives -1 and the first entry stays selected.
        const int i = cbbDefaultFieldType->findText(QString::fromStdString(creator->DefaultFieldType()), Qt::MatchFixedString);
        if (i >= 0) cbbDefaultFieldType->setCurrentIndex(i);
    }
}

// The current text is taken, not the index, so a typed type that is not in the list is stored too.
void TLoadOptionDlg::OKClick() {
    TDBImportSettings::SetDefaultFieldType(cbbDefaultFieldType->currentText().toStdString());
    TDBImportSettings::Save();
    accept();
}

void RegisterOptionsDialog() {
    TSheetlane::SetCreateOptionsDialogHook([] {
        // The kind is read each time the dialog opens, so it follows the current application; DB2
        // is used without an application or a destination kind.
        TDBConvertApp* app = CurrentAppOrNull();
        TLoadOptionDlg dlg(app && !app->GetDestDBKind().empty() ? app->GetDestDBKind() : "DB2",
                           QApplication::activeWindow());
        dlg.exec();
    });
}
