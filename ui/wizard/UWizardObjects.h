// A step form made by the session object factory: the factory builds objects
// by name as TObject, so a form travels in this holder until the wizard takes it.
#pragma once

#include "engine/URttiUtil.h"
#include "ui/framework/UWizardDlg.h"

#include <memory>

class TDialogHolder : public TObject {
    SL2_CLASS(TDialogHolder)
    explicit TDialogHolder(std::unique_ptr<TWizardDlg> dialog) : Dialog(std::move(dialog)) {}
    std::unique_ptr<TWizardDlg> Dialog;
};
