/*
 * Shows the about box in two layers. TAboutBox creates and arranges the widgets, while
 * TAboutBoxDialog holds plain texts that MakeForm copies into a new form and Execute shows. The
 * HyperType text steers both the default link and what a click does, so it must match "Homepage:"
 * or "Support:" exactly, colon included.
 */
#include "ui/main/UAboutBoxDialog.h"

#include "ui/main/UHyperLink.h"
#include "ui/main/UVersionLabel.h"
#include "ui/notify/UWebSite.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName("AboutBox");
    setWindowTitle("About");
    auto* outer = new QVBoxLayout(this);
    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::StyledPanel);
    outer->addWidget(panel);
    auto* grid = new QGridLayout(panel);
    ProgramIcon = new QLabel(panel);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setFixedSize(48, 48);
    // The icon spans the rows of name, version and notice, held to the top.
    grid->addWidget(ProgramIcon, 0, 0, 3, 1, Qt::AlignTop);
    ProductName = new QLabel(panel);
    ProductName->setObjectName("ProductName");
    QFont bold = ProductName->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    ProductName->setFont(bold);
    grid->addWidget(ProductName, 0, 1, 1, 2);
    VersionLabel1 = new TVersionLabel(panel);
    VersionLabel1->setObjectName("VersionLabel1");
    grid->addWidget(VersionLabel1, 1, 1, 1, 2);
    Notice = new QLabel(panel);
    Notice->setObjectName("Copyright");
    grid->addWidget(Notice, 2, 1, 1, 2);
    HyperType = new QLabel(panel);
    HyperType->setObjectName("HyperType");
    grid->addWidget(HyperType, 3, 1);
    HyperLink1 = new THyperLink(panel);
    HyperLink1->setObjectName("HyperLink1");
    grid->addWidget(HyperLink1, 3, 2);
    Comments = new QLabel(panel);
    Comments->setObjectName("Comments");
    Comments->setWordWrap(true);
    grid->addWidget(Comments, 4, 1, 1, 2);
    // The link's column takes the spare width, which keeps the link close beside its HyperType
    // label.
    grid->setColumnStretch(2, 1);
    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addStretch();
    outer->addLayout(buttons);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(HyperLink1, &THyperLink::Clicked, this, &TAboutBox::HyperLink1Click);
    resize(380, 230);
}

// Works from the labels' shown texts, not from the TAboutBoxDialog fields. For "Support:" the
// "mailto:" that MakeForm strips for display is put back.
void TAboutBox::HyperLink1Click() {
    if (HyperType->text() == "Homepage:")
        HyperLink1->Open(HyperLink1->text());
    else if (HyperType->text() == "Support:")
        HyperLink1->Open("mailto:" + HyperLink1->text());
}

std::string TAboutBoxDialog::NameWithBitness(const std::string& name) {
    // The pointer size is that of this build, not of the system: a 32-bit program on 64-bit
    // Windows still shows " (x86)".
    return name + (sizeof(void*) == 8 ? " (x64)" : " (x86)");
}

// The caller owns the form even when a parent is given, and must let it go before the parent is
// destroyed, or both would delete it.
std::unique_ptr<TAboutBox> TAboutBoxDialog::MakeForm(QWidget* parent) const {
    auto form = std::make_unique<TAboutBox>(parent);
    form->ProductName->setText(QString::fromStdString(NameWithBitness(ProductName)));
    form->Notice->setText(QString::fromStdString(Notice));
    form->Comments->setText(QString::fromStdString(Comments));
    form->HyperType->setText(QString::fromStdString(HyperType));
    std::string link = HyperLinkText;
    // The site settings are loaded only when no link text was given. Any HyperType other than
    // "Support:" falls back to the home page.
    if (link.empty()) link = HyperType == "Support:" ? TWebSite::Load().Support : TWebSite::Load().HomePage;
    // Searching back from position 0 tests the prefix alone, and 7 is its length: "mailto:desk" is
    // shown as "desk".
    if (HyperType == "Support:" && link.rfind("mailto:", 0) == 0) link = link.substr(7);
    form->HyperLink1->setText(QString::fromStdString(link));
    form->VersionLabel1->SetFileName(QApplication::applicationFilePath());
    // Without an application window icon the style's computer icon stands in, so the label is not
    // left to a null icon.
    form->ProgramIcon->setPixmap(QApplication::windowIcon().isNull()
                                     ? form->style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48)
                                     : QApplication::windowIcon().pixmap(48, 48));
    return form;
}

// The result does not tell how the box was closed. The form is destroyed on return.
bool TAboutBoxDialog::Execute(QWidget* parent) {
    std::unique_ptr<TAboutBox> form = MakeForm(parent);
    form->exec();
    return true;
}
