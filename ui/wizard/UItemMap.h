// The item map of set sessions. The two convert types of this program map
// one item to one table and use the null item map, which binds nothing.
#pragma once

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UPartUIPackage.h"

#include <memory>
#include <string>
#include <vector>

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

class TNToNItemMapOptions;

// The item map of a set-to-set session: one grid row per source item, each
// mapped to its own destination. Its three sub-controllers (source items,
// destination items, item details) come from the session object factory,
// and no factory of this program provides them: constructing one raises the
// factory's error.
class TNToNItemMapController : public TItemMapController {
    SL2_CLASS(TNToNItemMapController)
    TNToNItemMapController(std::string convertType, std::string sourceType, std::string destType);
    ~TNToNItemMapController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SourceChanged() override;
    void DestChanged() override;
    void AfterRun() override;
    std::string ConvertType, SourceType, DestType;
    TNToNItemMapOptions* ItemMapOptions = nullptr;

private:
    std::unique_ptr<TItemMapController> FSourceItems, FDestItems, FItemDetails;
};

// Empties the grid, then one row per name: the name in column 1, column 0 ticked.
void FillSourceItems(QTableWidget* grid, const std::vector<std::string>& names);
