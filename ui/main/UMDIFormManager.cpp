/*
 * Passes the form manager's page commands to a TMDIPager. The pager is a child of the frame, and
 * deleting it here first detaches it.
 */
#include "ui/main/UMDIFormManager.h"

#include "ui/main/UMDIPager.h"

TMDIFormManager::TMDIFormManager(QWidget* frame, QMdiArea* area, QTabBar* pages)
    : FFrame(frame), FPager(new TMDIPager(frame, area, pages)) {}

TMDIFormManager::~TMDIFormManager() { delete FPager; }

void TMDIFormManager::ActivatePage(int index) { FPager->SetActivePage(index); }
int TMDIFormManager::GetPageCount() { return FPager->PageCount(); }
void TMDIFormManager::CloseAll() { FPager->CloseAll(); }
