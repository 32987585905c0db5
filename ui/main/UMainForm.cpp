#include "ui/main/UMainForm.h"

#include "ui/framework/UEventGuard.h"
#include "ui_UMainForm.h"

#include <QAction>
#include <QCloseEvent>
#include <QScreen>

namespace {
TMainForm* gMainForm = nullptr;
}

TMainForm* MainForm() { return gMainForm; }

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent), FUi(std::make_unique<Ui::MainForm>()) {
    FUi->setupUi(this);
    if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
    connect(FUi->actExit, &QAction::triggered, this, [this] { RunGuarded([this] { close(); }); });
    gMainForm = this;
}

TMainForm::~TMainForm() {
    if (gMainForm == this) gMainForm = nullptr;
}

void TMainForm::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit Closed();
}
