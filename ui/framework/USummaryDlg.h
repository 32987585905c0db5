// The base of the summary step forms.
#pragma once

#include "ui/framework/UWizardDlg.h"

class TConvertSession;

class TSummaryDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSummaryDlg(QWidget* parent = nullptr);
    // Shows the session's description; implemented by the concrete summary forms.
    virtual void ShowSession(TConvertSession* session) {}
};
