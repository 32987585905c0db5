// "Task Account Details": the account a task runs under. An empty name is the
// SYSTEM account, which only root may choose.
#pragma once

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class frmTaskAccount;
}

class TfrmTaskAccount : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTaskAccount(QWidget* parent = nullptr);
    ~TfrmTaskAccount() override;
    Ui::frmTaskAccount& Form() { return *FUi; }
    void ckbUseSystemClick();
    void ckbShowPasswordClick();

private:
    std::unique_ptr<Ui::frmTaskAccount> FUi;
};

// The account dialog: true on OK with the answer in name and password (both empty
// for the SYSTEM account); false on Cancel, leaving them as they were.
// administrator: whether "Use SYSTEM account" may be chosen.
bool AskTaskAccount(std::string& name, std::string& password, bool administrator, QWidget* parent = nullptr);
