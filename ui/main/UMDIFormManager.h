// Form manager of MDI children mirrored in a tab strip.
#pragma once

#include "ui/main/UFormManager.h"

#include <memory>

class QMdiArea;
class QTabBar;
class QWidget;
class TMDIPager;

class TMDIFormManager : public TFormManager {
public:
    TMDIFormManager(QWidget* frame, QMdiArea* area, QTabBar* pages);
    ~TMDIFormManager() override;
    void ActivatePage(int index) override;
    int GetPageCount() override;
    void CloseAll() override;
    TMDIPager* Pager() const { return FPager; }

protected:
    QWidget* FFrame;
    TMDIPager* FPager; // owned through the frame
};
