/*
 * Runs one wizard step form: button clicks pass through RunGuarded and reach the handlers assigned
 * to OnNext, OnBack and OnWizardClose. Cancel, Esc and the window's close button all end in
 * closeEvent, which asks the handler before the form is hidden. SetSteps refills the step list and
 * names the window after the current step.
 */
#include "ui/framework/UWizardDlg.h"

#include "ui/framework/UEventGuard.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UWizardImage.h"
#include "ui_UWizardDlg.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QPushButton>
#include <QScreen>

#include <sstream>

TWizardDlg::TWizardDlg(QWidget* parent) : QDialog(parent), FUi(std::make_unique<Ui::WizardDlg>()) {
    FUi->setupUi(this);
    setFixedSize(624, 442);
    // Must follow setupUi, which creates the controls; SetSteps uses this pointer without a check.
    FWizardImage = FindControl<TWizardImage>(this, "wimg1");
    FUi->Splitter1->setStretchFactor(0, 0);
    FUi->Splitter1->setStretchFactor(1, 1);
    connect(FUi->btnNext, &QPushButton::clicked, this, [this] { RunGuarded([this] { DoNext(); }); });
    connect(FUi->btnBack, &QPushButton::clicked, this, [this] { RunGuarded([this] { DoBack(); }); });
    connect(FUi->btnCancel, &QPushButton::clicked, this, [this] { RunGuarded([this] { close(); }); });
    // Needs the fixed size set above, because rect().center() is half the form: (311, 220) is
    // taken off the screen's centre.
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TWizardDlg::~TWizardDlg() = default;

void TWizardDlg::DoBack() {
    if (OnBack) OnBack(this);
}

void TWizardDlg::DoNext() {
    if (OnNext) OnNext(this);
}

void TWizardDlg::DoWizardClose(TCloseAction& action) {
    if (OnWizardClose) OnWizardClose(this, action);
}

// Each line is split at its first "=", so "Source=Pick a=b" gives "Source" and "Pick a=b"; without
// one the whole line is the name. Blank lines add no step and do not count towards index.
void TWizardDlg::SetSteps(const std::string& steps, int index) {
    FWizardImage->Clear();
    std::istringstream in(steps);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        const std::string name = eq == std::string::npos ? line : line.substr(0, eq);
        const std::string comment = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        FWizardImage->AddItem(QString::fromStdString(name), QString::fromStdString(comment));
    }
    // Comes after the items are added, since an index beyond the current count is turned into -1.
    FWizardImage->SetItemIndex(index);
    setWindowTitle(FWizardImage->Caption(index));
}

void TWizardDlg::HideBackButton() { FindControl<QPushButton>(this, "btnBack")->setVisible(false); }

QWidget* TWizardDlg::WorkArea() const { return FUi->pnlWork; }
QGridLayout* TWizardDlg::WorkLayout() const { return FUi->layWork; }

// Outside a close, this goes through close() so that Esc also asks OnWizardClose. Without the flag
// the inner call would start another close instead of hiding the form.
void TWizardDlg::reject() {
    // QDialog::closeEvent calls reject(); only that inner call hides the form.
    if (FInClose)
        QDialog::reject();
    else
        close();
}

void TWizardDlg::closeEvent(QCloseEvent* event) {
    // The preset answer lets the form close when no handler is assigned. Only caNone is told apart
    // here; the other actions all hide the form.
    TCloseAction action = TCloseAction::caHide;
    RunGuarded([&] { DoWizardClose(action); });
    if (action == TCloseAction::caNone) {
        event->ignore();
        return;
    }
    FInClose = true;
    QDialog::closeEvent(event);
    FInClose = false;
}
