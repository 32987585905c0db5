// The item map of set sessions. The two convert types of this program map
// one item to one table and use the null item map, which binds nothing.
#pragma once

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UPartUIPackage.h"

class QPushButton;
class QTableWidget;

// Column indexes of an item grid: item name, status, rows, destination.
struct TItemMapColumnConfig {
    int NameColumn = 1;
    int StatusColumn = 4;
    int RowsColumn = 5;
    int DestColumn = 2;
};

class TItemMapUIPackage : public TPartUIPackage {
    SL2_CLASS(TItemMapUIPackage)
    void Bind(QWidget* form) override;
    QTableWidget* grdTables = nullptr;
    QPushButton* btnSelectAll = nullptr;
    QPushButton* btnSelectNone = nullptr;
    TItemMapColumnConfig ColumnConfig;
};

class TNullItemMapUIPackage : public TItemMapUIPackage {
    SL2_CLASS(TNullItemMapUIPackage)
    void Bind(QWidget*) override {}
};

class TItemMapController : public TDataConvertController {
    SL2_CLASS(TItemMapController)
    virtual void SourceChanged() = 0;
    virtual void DestChanged() = 0;
    virtual void AfterRun() = 0;
};

class TNullItemMapController : public TItemMapController {
    SL2_CLASS(TNullItemMapController)
    void SourceChanged() override {}
    void DestChanged() override {}
    void AfterRun() override {}
};
