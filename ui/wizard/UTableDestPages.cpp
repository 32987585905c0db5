/*
 * Lets the user pick schema, table, load type and update key of a database destination, and opens
 * a window on the table's rows. The views fill their lists from the dictionary of the destination
 * factory, which must therefore be set before a view is made. Two small controllers move the
 * choices between views and options, and a third joins them: a new schema is copied to the table
 * options and reloads the table list, while a change on the table page goes on to the outer
 * listener. The lists depend on each other in the order schema, table, key.
 */
#include "ui/wizard/UTableDestPages.h"

#include "ui/sql/USqlForm.h"

#include "core/UStringUtil.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UDestSchemaOptions.h"
#include "db/UDestTableCreator.h"
#include "db/UDestTableOptions.h"
#include "db/UTableDestOptions.h"
#include "engine/USourceOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include <stdexcept>

// Throws instead of returning null, so callers need no test. The views keep the address they get
// in their constructors, so the dictionary has to outlive them.
TDBDictionary& DestDictionary() {
    TDBObjectFactory* f = TTableDestOptions::GetDestinationFactory();
    if (!f || !f->GetDictionary()) throw std::runtime_error("No destination database");
    return *f->GetDictionary();
}

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
// Ignores case and gives -1 when no entry matches, which as a current index means no selection.
int FindText(QComboBox* c, const std::string& text) { return c->findText(Q(text), Qt::MatchFixedString); }
} // namespace

void TDestSchemaUIPackage::Bind(QWidget* form) {
    lblDestSchema = FindControl<QLabel>(form, "lblDestSchema");
    cbbDestSchema = FindControl<QComboBox>(form, "cbbDestSchema");
    // Optional: the pointer stays null when the form has no such control or has one of another
    // type.
    grdTableList = qobject_cast<QTableWidget*>(FindComponentOrNil(form, "grdTableList"));
}

void TDestTableUIPackage::Bind(QWidget* form) {
    cbbDestTable = FindControl<QComboBox>(form, "cbbDestTable");
    btnNewTable = FindControl<QAbstractButton>(form, "btnNewTable");
    btnRefreshTables = FindControl<QAbstractButton>(form, "btnRefreshTables");
    cbbLoadType = FindControl<QComboBox>(form, "cbbLoadType");
    lblUpdateKey = FindControl<QLabel>(form, "lblUpdateKey");
    cbbUpdateKey = FindControl<QComboBox>(form, "cbbUpdateKey");
    btnShowTableData = qobject_cast<QAbstractButton*>(FindComponentOrNil(form, "btnShowTableData"));
    btnShowTableCount = qobject_cast<QAbstractButton*>(FindComponentOrNil(form, "btnShowTableCount"));
}

void TTableDestUIPackage::Bind(QWidget* form) {
    Schema.Bind(form);
    Table.Bind(form);
}

// ---------------------------------------------------------------------------

TDestSchemaView::TDestSchemaView(TDestSchemaUIPackage* package) : P(package), Dictionary(&DestDictionary()) {
    AddControlEvent(P->cbbDestSchema, "OnChange", [this](QObject* s) { SchemaChanged(s); });
    LoadSchemas();
}

void TDestSchemaView::LoadSchemas() {
    P->cbbDestSchema->clear();
    for (const std::string& s : Dictionary->GetSchemas()) P->cbbDestSchema->addItem(Q(s));
    SelectSchema(Dictionary->GetCurrentSchema());
}

// A schema that is not in the list falls back to the first entry, while an empty name gets no such
// fallback. The search ignores case, so "sales" selects "SALES".
void TDestSchemaView::SelectSchema(const std::string& name) {
    P->cbbDestSchema->setCurrentIndex(FindText(P->cbbDestSchema, name));
    if (!name.empty() && P->cbbDestSchema->currentIndex() < 0 && P->cbbDestSchema->count() > 0)
        P->cbbDestSchema->setCurrentIndex(0);
}

void TDestSchemaView::SchemaChanged(QObject* sender) { DoChange(sender); }

std::string TDestSchemaView::GetSchemaText() const { return P->cbbDestSchema->currentText().toStdString(); }

void TDestSchemaController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = CheckedCast<TDestSchemaOptions>(model, "TDataConvertModel");
}

void TDestSchemaController::InitUI() {
    SetView(std::make_unique<TDestSchemaView>(CastUIPackage<TDestSchemaUIPackage>()));
}

void TDestSchemaController::LoadFromModel() {
    auto* v = static_cast<TDestSchemaView*>(GetView());
    // Muted, so that showing the stored schema is not taken for a choice by the user, which would
    // reload the tables.
    v->DisableEvents();
    v->SelectSchema(Options->Schema);
    v->EnableEvents();
}

void TDestSchemaController::SaveToModel() { Options->Schema = static_cast<TDestSchemaView*>(GetView())->GetSchemaText(); }

// ---------------------------------------------------------------------------

TDestTableView::TDestTableView(TDestTableUIPackage* package) : P(package), Dictionary(&DestDictionary()) {
    AddControlEvent(P->btnNewTable, "OnClick", [this](QObject* s) { NewTable(s); });
    AddControlEvent(P->btnRefreshTables, "OnClick", [this](QObject*) { RefreshTables(); });
    AddControlEvent(P->cbbDestTable, "OnChange", [this](QObject* s) {
        // The keys belong to the table, so they are replaced before the change is reported; a
        // listener that saves the page then cannot store a key of the previous table.
        LoadUpdateKeys();
        DoChange(s);
    });
    AddControlEvent(P->cbbLoadType, "OnChange", [this](QObject* s) {
        UpdateKeyVisibility();
        DoChange(s);
    });
    AddControlEvent(P->cbbUpdateKey, "OnChange", [this](QObject* s) { DoChange(s); });
    // Tables are listed from the dictionary's current schema until SetSchema names another.
    Schema = Dictionary->GetCurrentSchema();
    LoadTables();
}

TDestTableView::~TDestTableView() = default;

void TDestTableView::SetSourceOptions(TSourceOptions* source) { FSource = source; }

void TDestTableView::LoadTables() {
    P->cbbDestTable->clear();
    for (const std::string& t : Dictionary->GetTables(Schema)) P->cbbDestTable->addItem(Q(t));
    // Qt selects the first entry added to an empty list; this undoes it, so no table counts as
    // chosen until someone picks it.
    P->cbbDestTable->setCurrentIndex(-1);
}

// A name that is not listed leaves no table selected and the key list empty. The keys are loaded
// by a direct call because the list's own event may be muted, as it is in LoadFromModel.
void TDestTableView::SelectTable(const std::string& name) {
    P->cbbDestTable->setCurrentIndex(FindText(P->cbbDestTable, name));
    LoadUpdateKeys();
}

// An unchanged schema returns early and keeps list and selection. Otherwise the table name is read
// before the list is cleared and chosen again if the new schema has a table of that name.
void TDestTableView::SetSchema(const std::string& name) {
    if (name == Schema) return;
    Schema = name;
    const std::string kept = GetTableName();
    LoadTables();
    SelectTable(kept);
}

// Unlike SelectTable this reports the change, but only when the name was found in the list.
void TDestTableView::SetTableName(const std::string& name) {
    SelectTable(name);
    if (!GetTableName().empty()) DoChange(P->cbbDestTable);
}

void TDestTableView::RefreshTables() {
    const std::string kept = GetTableName();
    LoadTables();
    SelectTable(kept);
}

void TDestTableView::NewTable(QObject* sender) {
    TDBObjectFactory* f = TTableDestOptions::GetDestinationFactory();
    if (!f) throw std::runtime_error("No destination database");
    TDestTableCreator creator(*f);
    creator.SetDestSchema(Schema);
    creator.SetSourceOptions(FSource);
    // On false the view stays as it was, with no change reported.
    if (!creator.CreateTable()) return;
    // The list must be read again first, since SelectTable can only find a table that is in it.
    LoadTables();
    SelectTable(creator.GetTableName());
    DoChange(sender);
}

void TDestTableView::LoadUpdateKeys() {
    P->cbbUpdateKey->clear();
    const std::string table = GetTableName();
    if (table.empty()) return;
    QStringList items;
    for (const std::string& k : Dictionary->GetUniqueKeys(Schema, table)) items << Q(k);
    // Unique keys stand first, followed by the fields that do not repeat one of them in any case:
    // keys "ID" and fields "id", "Name" give "ID", "Name".
    for (const std::string& f : Dictionary->GetFieldNames(Schema, table))
        if (!items.contains(Q(f), Qt::CaseInsensitive)) items << Q(f);
    P->cbbUpdateKey->addItems(items);
    // As with the tables, the first entry must not count as chosen, or Validate would accept a key
    // nobody picked.
    P->cbbUpdateKey->setCurrentIndex(-1);
}

void TDestTableView::UpdateKeyVisibility() {
    const QString t = P->cbbLoadType->currentText();
    // Validate asks for a key for the same two load types; the two tests have to change together,
    // or a key could be demanded while its list is hidden.
    const bool key = t == "Update" || t == "Upsert";
    P->lblUpdateKey->setVisible(key);
    P->cbbUpdateKey->setVisible(key);
}

void TDestTableView::SelectLoadType(const std::string& text) {
    P->cbbLoadType->setCurrentIndex(FindText(P->cbbLoadType, text));
    UpdateKeyVisibility();
}

// Matches case exactly, unlike the other lists, and searches the keys of the current table, so the
// table has to be selected before.
void TDestTableView::SelectUpdateKey(const std::string& text) {
    P->cbbUpdateKey->setCurrentIndex(P->cbbUpdateKey->findText(Q(text), Qt::MatchExactly));
}

std::string TDestTableView::GetTableName() const { return P->cbbDestTable->currentText().toStdString(); }
std::string TDestTableView::GetLoadType() const { return P->cbbLoadType->currentText().toStdString(); }
std::string TDestTableView::GetUpdateKey() const { return P->cbbUpdateKey->currentText().toStdString(); }

// Goes through table, load type and key in that order and stops at the first one missing, with a
// message and the focus on its list. The key counts only for "Update" and "Upsert".
bool TDestTableView::Validate() {
    QWidget* parent = P->cbbDestTable->window();
    if (P->cbbDestTable->currentText().trimmed().isEmpty()) {
        ShowMessage(parent, "select table name");
        P->cbbDestTable->setFocus();
        return false;
    }
    if (P->cbbLoadType->currentText().trimmed().isEmpty()) {
        ShowMessage(parent, "select load type");
        P->cbbLoadType->setFocus();
        return false;
    }
    const std::string lt = GetLoadType();
    if ((lt == "Update" || lt == "Upsert") && GetUpdateKey().empty()) {
        ShowMessage(parent, "select update key");
        P->cbbUpdateKey->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

void TDestTableController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    Options = CheckedCast<TDestTableOptions>(model, "TDataConvertModel");
}

void TDestTableController::InitUI() {
    SetView(std::make_unique<TDestTableView>(CastUIPackage<TDestTableUIPackage>()));
}

void TDestTableController::LoadFromModel() {
    TDestTableView* v = TableView();
    v->DisableEvents();
    // Turns events on again on every way out, also when a dictionary call throws while the lists
    // are being filled.
    struct TOn {
        TDestTableView* V;
        ~TOn() { V->EnableEvents(); }
    } on{v};
    // Each list must be ready for the next step: the schema fills the tables, the table fills the
    // keys, and the key is then looked up among them.
    v->SetSchema(Options->Schema);
    v->SelectTable(Options->DestTable);
    v->SelectLoadType(Options->LoadType);
    v->SelectUpdateKey(Options->UpdateKey);
}

// The schema is not saved here; TTableDestController copies it into the table options when it
// changes.
void TDestTableController::SaveToModel() {
    Options->DestTable = TableView()->GetTableName();
    Options->LoadType = TableView()->GetLoadType();
    Options->UpdateKey = TableView()->GetUpdateKey();
}

void TDestTableController::SetSourceOptions(TSourceOptions* options) {
    TDestController::SetSourceOptions(options);
    // The view may not exist yet; TTableDestController passes the options again once the package
    // is set.
    if (TableView()) TableView()->SetSourceOptions(options);
}

void TDestTableController::SchemaChanged(const std::string& schema) { TableView()->SetSchema(schema); }

// Selects the table named like the source item. If the schema has none, the selection ends up
// empty and no change is reported.
void TDestTableController::ProposeTableName() {
    if (SourceOptions) TableView()->SetTableName(SourceOptions->GetItemName());
}

// ---------------------------------------------------------------------------

TTableDestController::TTableDestController() {
    // Reads the schema from the options and not from the view, so the schema page must have been
    // saved before this runs. The copy keeps both option objects on one schema, as the table page
    // loads from its own.
    Schema.OnChange = [this](QObject*) {
        Options->GetTableOptions().Schema = Options->GetSchemaOptions().Schema;
        Table.SchemaChanged(Options->GetSchemaOptions().Schema);
    };
    Table.OnChange = [this](QObject* sender) { ViewChanged(sender); };
    AddSubController(&Schema);
    AddSubController(&Table);
}

TTableDestController::~TTableDestController() = default;

void TTableDestController::SetModel(TDataConvertModel* model) {
    TDestController::SetModel(model);
    Options = CheckedCast<TTableDestOptions>(model, "TDataConvertModel");
    // Both pages edit parts of the one destination object, so there is nothing to merge back after
    // they save.
    Schema.SetModel(&Options->GetSchemaOptions());
    Table.SetModel(&Options->GetTableOptions());
}

void TTableDestController::InitUIForSubControllers() {
    auto* package = CastUIPackage<TTableDestUIPackage>();
    Schema.SetUIPackage(&package->Schema);
    Table.SetUIPackage(&package->Table);
    // Passed on again because options set before the table view existed did not reach it, and
    // NewTable needs them there.
    Table.SetSourceOptions(SourceOptions);
}

void TTableDestController::SetSourceOptions(TSourceOptions* options) {
    TDestController::SetSourceOptions(options);
    Table.SetSourceOptions(options);
}

void TTableDestController::SourceChanged() { Table.ProposeTableName(); }

void TTableDestController::View() {
    TDBObjectFactory* factory = TTableDestOptions::GetDestinationFactory();
    if (!factory || !factory->GetDictionary()) throw std::runtime_error("No destination database");
    // A window of its own, shown modally, freed when its loop ends.
    auto form = std::make_unique<TSqlForm>();
    // The unique_ptr frees the form; deletion on close would free it a second time.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->SetDBObjectFactory(factory);
    // Schema and table come from the options, not the controls, so the page has to be saved for
    // the chosen table to be shown.
    form->SetSqlText(factory->GetDictionary()->GetSelectAllSql(Options->GetSchema(), Options->GetDestTable()));
    form->RunModal();
}
