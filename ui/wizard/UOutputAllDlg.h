// The convert step of a several-item run: the one-item convert form with the
// progress over the items above it (UOutputAllDlg.ui: "pbBatch" and the
// labels "lblBatchPercent", "lblBatchMessage", "lblBatchNotify").
#pragma once

#include "ui/wizard/UWizardForms.h"

#include <memory>

namespace Ui {
class OutputAllWork;
}

class TOutputAllDlg : public TOutputDlg {
    Q_OBJECT
public:
    explicit TOutputAllDlg(QWidget* parent = nullptr);
    ~TOutputAllDlg() override;

private:
    std::unique_ptr<Ui::OutputAllWork> FUi;
};

// Makes TOpenFolderDlg (with its filters) and TOutputAllDlg creatable by the
// session object factory.
void RegisterSetWizardForms();
