/*
 * Assembles the wizard page from two radio groups and turns the wizard's next step into the
 * closing OK, after which a caller reads Accepted and the chosen source.
 */
#include "ui/main/USelectSourceFileTypeDlg.h"

#include "ui/main/URadioGroup.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

TSelectSourceFileTypeDlg::TSelectSourceFileTypeDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SelectSourceFileTypeDlg");
    setWindowTitle("Select Convert Type");
    HideBackButton();
    QGridLayout* grid = WorkLayout();
    lblSourceType = new QLabel("Source Type", WorkArea());
    lblSourceType->setObjectName("lblSourceType");
    QFont f = lblSourceType->font();
    f.setBold(true);
    lblSourceType->setFont(f);
    rgSourceFormat = new TRadioGroup("Format", {"TXT", "CSV", "TSV", "Excel", "XML", "JSON"}, 6, WorkArea());
    rgSourceFormat->setObjectName("rgSourceFormat");
    // Preselecting the first item here and in rgSourceFrom below gives both groups a choice from
    // the start, so GetSourceFrom returns "File" until the user picks otherwise.
    rgSourceFormat->SetItemIndex(0);
    rgSourceFrom = new TRadioGroup("From", {"File", "Url"}, 2, WorkArea());
    rgSourceFrom->setObjectName("rgSourceFrom");
    rgSourceFrom->SetItemIndex(0);
    grid->addWidget(lblSourceType, 0, 0, 1, 2);
    grid->addWidget(rgSourceFormat, 1, 0, 1, 2);
    grid->addWidget(rgSourceFrom, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    if (auto* next = findChild<QPushButton*>("btnNext")) next->setText("OK");
    OnNext = [this](TWizardDlg*) { btnNextClick(); };
}

void TSelectSourceFileTypeDlg::HideFormat() { rgSourceFormat->hide(); }

QString TSelectSourceFileTypeDlg::GetSourceFrom() const { return rgSourceFrom->ItemText(); }

void TSelectSourceFileTypeDlg::btnNextClick() {
    // Set before accept(), whose signals run directly connected slots at once, so those already
    // see true.
    Accepted = true;
    accept();
}
