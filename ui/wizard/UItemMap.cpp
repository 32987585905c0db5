#include "ui/wizard/UItemMap.h"

#include "ui/framework/UFindComponent.h"

#include <QPushButton>
#include <QTableWidget>

void TItemMapUIPackage::Bind(QWidget* form) {
    grdTables = FindControl<QTableWidget>(form, "grdTables");
    btnSelectAll = FindControl<QPushButton>(form, "btnSelectAll");
    btnSelectNone = FindControl<QPushButton>(form, "btnSelectNone");
}
