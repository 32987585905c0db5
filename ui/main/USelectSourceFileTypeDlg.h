// "Select Convert Type", asked before a 1-to-1 import: the source format and
// whether it comes from a file or a URL.
#pragma once

#include "ui/framework/UWizardDlg.h"

class TRadioGroup;
class QLabel;

class TSelectSourceFileTypeDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TSelectSourceFileTypeDlg(QWidget* parent = nullptr);
    void HideFormat();
    // "File" or "Url".
    QString GetSourceFrom() const;
    void btnNextClick();
    bool Accepted = false;
    QLabel* lblSourceType;
    TRadioGroup* rgSourceFormat;
    TRadioGroup* rgSourceFrom;
};
