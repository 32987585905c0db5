/*
 * Builds the item map of a set-to-set session from three sub-controllers made by the session
 * object factory, one for the source type and two for the destination type. They share one model
 * and one UI package, and so the same grid. A source change first rebuilds the grid's rows from
 * the source set's item names and then tells the two destination parts.
 */
#include "ui/wizard/UItemMap.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UNItemSourceSetOptions.h"
#include "engine/UNToNItemMapOptions.h"
#include "ui/framework/UFindComponent.h"

#include <stdexcept>

#include <QPushButton>
#include <QTableWidget>

void TItemMapUIPackage::Bind(QWidget* form) {
    grdTables = FindControl<QTableWidget>(form, "grdTables");
    btnSelectAll = FindControl<QPushButton>(form, "btnSelectAll");
    btnSelectNone = FindControl<QPushButton>(form, "btnSelectNone");
}

namespace {
// Turns a missing current factory into an exception, so that callers get a reference they needn't
// test.
TConvertSessionObjectFactory& Factory() {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    return *f;
}
std::unique_ptr<TItemMapController> ItemMapPart(std::unique_ptr<TObject> obj) {
    return CheckedCast<TItemMapController>(std::move(obj), "TObject");
}
} // namespace

TNToNItemMapController::TNToNItemMapController(std::string convertType, std::string sourceType, std::string destType)
    : ConvertType(std::move(convertType)), SourceType(std::move(sourceType)), DestType(std::move(destType)) {
    TConvertSessionObjectFactory& f = Factory();
    FSourceItems = ItemMapPart(f.NewItemMapSourceController(SourceType));
    FDestItems = ItemMapPart(f.NewItemMapDestController(DestType));
    FItemDetails = ItemMapPart(f.NewItemMapDestDetailController(DestType));
    // Plain pointers are passed on; the unique_ptr members keep the ownership.
    for (TItemMapController* c : {FSourceItems.get(), FDestItems.get(), FItemDetails.get()}) AddSubController(c);
}

TNToNItemMapController::~TNToNItemMapController() = default;

void TNToNItemMapController::SetModel(TDataConvertModel* model) {
    TItemMapController::SetModel(model);
    ItemMapOptions = CheckedCast<TNToNItemMapOptions>(model, "TDataConvertModel");
    for (TItemMapController* c : {FSourceItems.get(), FDestItems.get(), FItemDetails.get()}) c->SetModel(model);
}

void TNToNItemMapController::InitUIForSubControllers() {
    auto* p = CastUIPackage<TItemMapUIPackage>();
    for (TItemMapController* c : {FSourceItems.get(), FDestItems.get(), FItemDetails.get()}) c->SetUIPackage(p);
    // Name, status, rows and destination columns, in the field order of TItemMapColumnConfig. Name
    // column 1 must stay the one that FillSourceItems writes.
    p->ColumnConfig = {1, 4, 5, 2};
}

void TNToNItemMapController::SourceChanged() {
    auto* p = CastUIPackage<TItemMapUIPackage>();
    // Without a source set, or with one of another class, the grid keeps its rows, yet the
    // destination parts are still told.
    if (ItemMapOptions && ItemMapOptions->SourceSet)
        if (auto* set = dynamic_cast<TNItemSourceSetOptions*>(ItemMapOptions->SourceSet))
            FillSourceItems(p->grdTables, set->GetItemNames());
    // The new rows are in the grid before the destination parts hear of the change.
    FDestItems->SourceChanged();
    FItemDetails->SourceChanged();
}

void TNToNItemMapController::DestChanged() {
    FDestItems->DestChanged();
    FItemDetails->SourceChanged();
}

void TNToNItemMapController::AfterRun() { FDestItems->AfterRun(); }

void FillSourceItems(QTableWidget* grid, const std::vector<std::string>& names) {
    if (!grid) return;
    // Keeps the headers but drops the cells of rows that remain, so no tick or status of an
    // earlier list shows up beside a new name.
    grid->clearContents();
    grid->setRowCount(static_cast<int>(names.size()));
    // Only widens: a grid laid out with more columns keeps them, while a narrower one gets the two
    // columns written below.
    if (grid->columnCount() < 2) grid->setColumnCount(2);
    for (int r = 0; r < static_cast<int>(names.size()); ++r) {
        auto* tick = new QTableWidgetItem;
        // Qt::ItemIsEditable is left out, so the cell can be ticked but not typed into.
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        tick->setCheckState(Qt::Checked);
        grid->setItem(r, 0, tick);
        grid->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(names[static_cast<size_t>(r)])));
    }
}
