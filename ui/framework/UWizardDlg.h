// The base form of every wizard step: the step list on the left, the work area
// "pnlWork" above the button bar "pnlBottom" with "btnBack", "btnNext" and
// "btnCancel". Enter is Next, Esc is Cancel.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

namespace Ui {
class WizardDlg;
}
class QGridLayout;
class QWidget;
class TWizardImage;

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TWizardDlg : public QDialog {
    Q_OBJECT
public:
    using TDlgEvent = std::function<void(TWizardDlg* dlg)>;
    using TCloseEvent = std::function<void(TWizardDlg* dlg, TCloseAction& action)>;

    explicit TWizardDlg(QWidget* parent = nullptr);
    ~TWizardDlg() override;

    TDlgEvent OnBack;
    TDlgEvent OnNext;
    // Fired whatever closed the form; caNone keeps it open.
    TCloseEvent OnWizardClose;

    void DoBack();
    void DoNext();
    void DoWizardClose(TCloseAction& action);

    // steps: one "name=description" line each; makes the step at index current
    // and the window caption its name.
    void SetSteps(const std::string& steps, int index);
    void HideBackButton();

    TWizardImage* WizardImage() const { return FWizardImage; }
    // The grid of labelled rows that the step forms fill.
    QWidget* WorkArea() const;
    QGridLayout* WorkLayout() const;

    // Cancel and Esc close the form through its close handler.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::WizardDlg> FUi;
    TWizardImage* FWizardImage = nullptr; // "wimg1"
    bool FInClose = false;
};
