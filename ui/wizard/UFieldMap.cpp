/*
 * Pairs source columns with destination fields in a grid and carries the pairing to and from the
 * session's options. The grid is the working state: the view reads and writes its cells, while the
 * controller copies ticked rows into the source and destination options and back again. For a
 * table destination, a new source or table rebuilds the rows, refreshes the field choices if the
 * table changed, and then maps automatically. That order matters, because a field name is accepted
 * only when it is among the choices. Bulk writes by code run with the view's events muted, so they
 * do not pass for user edits.
 */
#include "ui/wizard/UFieldMap.h"

#include "db/UTableDestOptions.h"
#include "db/UDBTableStruct.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDateFormatMatcher.h"
#include "engine/UDateFormatParser.h"
#include "engine/UDestOptions.h"
#include "engine/USourceOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <set>
#include <stdexcept>

// The editor of a list column: a drop-down of the choices (editable for
// formats, which may be typed).
class TChoiceDelegate : public QStyledItemDelegate {
public:
    TChoiceDelegate(QObject* parent, bool editable) : QStyledItemDelegate(parent), Editable(editable) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* c = new QComboBox(parent);
        c->setEditable(Editable);
        // The blank entry lets the user take a field away again. It is also the current entry when
        // the cell's text is not in the list, so closing the editor then writes an empty cell, not
        // the first real choice.
        if (!Editable) c->addItem(QString());
        c->addItems(Choices);
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* c = static_cast<QComboBox*>(editor);
        const QString t = index.data().toString();
        // MatchFixedString ignores case, so a cell holding "name" selects the choice "NAME".
        const int i = c->findText(t, Qt::MatchFixedString);
        if (i >= 0) c->setCurrentIndex(i);
        // Puts the cell's own text back over the selected choice, so a typed format that is not in
        // the list, or differs from it in case, survives opening the editor.
        if (Editable) c->setEditText(t);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText());
    }
    QStringList Choices;
    bool Editable;
};

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

// Goes through QString so that letters outside ASCII are folded too. Field names are compared by
// this key in the choice lookup and in AutoMap, and both sides must use it.
std::string Lower(const std::string& s) { return QString::fromStdString(s).toLower().toStdString(); }

// A muted scope of a view's control events.
struct TMuted {
    TDataConvertView& V;
    // Whether events were already muted on entry. Scopes nest: LoadFromModel holds one while
    // FillRows opens another, and the inner one must leave events off when it ends. Only the scope
    // that muted them turns them on again.
    bool Was;
    explicit TMuted(TDataConvertView& v) : V(v), Was(v.IsEventsMuted()) {
        if (!Was) V.DisableEvents();
    }
    ~TMuted() {
        if (!Was) V.EnableEvents();
    }
};
} // namespace

void TFieldMapUIPackage::Bind(QWidget* form) {
    // May be null, as not every form has this box. The view then treats the mapping as switched on
    // for good.
    cbMapColumns = qobject_cast<QCheckBox*>(FindComponentOrNil(form, "cbMapColumns"));
    grdFields = FindControl<QTableWidget>(form, "grdFields");
    btnSelectAll = FindControl<QPushButton>(form, "btnSelectAll");
    btnSelectNone = FindControl<QPushButton>(form, "btnSelectNone");
}

// The package must be bound before this runs, since the grid is taken from it here and the buttons
// are connected below.
TFieldMapView::TFieldMapView(TFieldMapUIPackage* package) : P(package), FGrid(package->grdFields) {
    FGrid->setColumnCount(5);
    FGrid->setHorizontalHeaderLabels({"Include", "File Column", "Table Field", "Date/Number Format", "NULLIF"});
    FGrid->verticalHeader()->setVisible(false);
    FGrid->verticalHeader()->setDefaultSectionSize(22);
    FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FGrid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                           QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    FGrid->setTabKeyNavigation(false); // Tab leaves the grid; arrows move inside it
    // The two name columns share the width the others leave, so the grid never
    // needs a horizontal scroll bar and every header shows its whole text.
    QHeaderView* header = FGrid->horizontalHeader();
    // The number is a minimum in pixels; a header text that needs more, through its font or style,
    // widens the column.
    FGrid->setColumnWidth(clmInclude, std::max(50, header->sectionSizeHint(clmInclude)));
    FGrid->setColumnWidth(clmDataFormat, std::max(118, header->sectionSizeHint(clmDataFormat)));
    FGrid->setColumnWidth(clmNullIf, std::max(80, header->sectionSizeHint(clmNullIf)));
    header->setSectionResizeMode(clmFileData, QHeaderView::Stretch);
    header->setSectionResizeMode(clmFieldName, QHeaderView::Stretch);
    // Both delegates are children of the grid, which deletes them. setItemDelegateForColumn does
    // not take ownership, so the parent is what keeps them from leaking.
    FFieldDelegate = new TChoiceDelegate(FGrid, false);
    FFormatDelegate = new TChoiceDelegate(FGrid, true);
    FGrid->setItemDelegateForColumn(clmFieldName, FFieldDelegate);
    FGrid->setItemDelegateForColumn(clmDataFormat, FFormatDelegate);
    QObject::connect(P->btnSelectAll, &QPushButton::clicked, FGrid, [this] { SetAllChecked(true, P->btnSelectAll); });
    QObject::connect(P->btnSelectNone, &QPushButton::clicked, FGrid, [this] { SetAllChecked(false, P->btnSelectNone); });
    AddControlEvent(FGrid, "OnChange", [this](QObject* s) { CellChanged(s); });
    if (P->cbMapColumns) {
        QObject::connect(P->cbMapColumns, &QCheckBox::toggled, FGrid, [this](bool on) {
            FGrid->setVisible(on);
            P->btnSelectAll->setVisible(on);
            P->btnSelectNone->setVisible(on);
        });
        // toggled fires only when the box changes state, so the hidden start has to be set here by
        // hand.
        FGrid->setVisible(false);
        P->btnSelectAll->setVisible(false);
        P->btnSelectNone->setVisible(false);
    }
}

TFieldMapView::~TFieldMapView() = default;

void TFieldMapView::CellChanged(QObject* sender) {
    // The position comes from the grid's current cell and is -1 when there is none, so a handler
    // has to check it. OnCellEdited runs before DoChange, so a date format the controller fills in
    // is already in the grid when the change is announced.
    const int row = FGrid->currentRow();
    const int col = FGrid->currentColumn();
    if (OnCellEdited) OnCellEdited(row, col);
    DoChange(sender);
}

void TFieldMapView::SetAllChecked(bool checked, QObject* sender) {
    {
        // Without the mute, ticking 40 rows would announce up to 40 changes. The block ends before
        // DoChange, so events are back on when the single change is announced.
        TMuted m(*this);
        for (int r = 0; r < GetRowCount(); ++r) SetRowChecked(r, checked);
    }
    DoChange(sender);
}

std::string TFieldMapView::CellText(int row, int col) const {
    const QTableWidgetItem* it = FGrid->item(row, col);
    return it ? it->text().toStdString() : std::string();
}

// Creates the cell's item on first use. A source column name gets an item without the editable
// flag, so the user can't rename it, and text that is already equal is not written again.
void TFieldMapView::SetCellText(int row, int col, const std::string& text) {
    QTableWidgetItem* it = FGrid->item(row, col);
    if (!it) {
        it = new QTableWidgetItem(Q(text));
        if (col == clmFileData) it->setFlags(it->flags() & ~Qt::ItemIsEditable);
        FGrid->setItem(row, col, it);
    } else if (it->text() != Q(text)) {
        it->setText(Q(text));
    }
}

int TFieldMapView::GetRowCount() const { return FGrid->rowCount(); }

void TFieldMapView::SetRowCount(int n) {
    const int old = FGrid->rowCount();
    FGrid->setRowCount(n);
    // Gives tick items to the added rows only: going from 3 rows to 5 makes items for rows 3 and
    // 4, and existing ticks stay. The flags leave out ItemIsEditable, so no text editor opens in
    // the tick column.
    for (int r = old; r < n; ++r) {
        auto* check = new QTableWidgetItem();
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(Qt::Unchecked);
        FGrid->setItem(r, clmInclude, check);
    }
}

int TFieldMapView::GetSelectedRow() const { return FGrid->currentRow(); }

bool TFieldMapView::IsRowChecked(int row) const {
    const QTableWidgetItem* it = FGrid->item(row, clmInclude);
    return it && it->checkState() == Qt::Checked;
}

void TFieldMapView::SetRowChecked(int row, bool checked) {
    if (QTableWidgetItem* it = FGrid->item(row, clmInclude)) it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

std::string TFieldMapView::GetRowSourceColumn(int row) const { return CellText(row, clmFileData); }
void TFieldMapView::SetRowSourceColumn(int row, const std::string& t) { SetCellText(row, clmFileData, t); }
std::string TFieldMapView::GetRowDateFormat(int row) const { return CellText(row, clmDataFormat); }
void TFieldMapView::SetRowDateFormat(int row, const std::string& t) { SetCellText(row, clmDataFormat, t); }
std::string TFieldMapView::GetRowValue(int row) const { return CellText(row, clmNullIf); }
void TFieldMapView::SetRowValue(int row, const std::string& t) { SetCellText(row, clmNullIf, t); }

// Choosing a field this way also resets the NULLIF text to "NULL", even when the name is refused
// and the field stays empty. PutRowDestField changes the field alone and is the one to use when a
// stored NULLIF text must be kept.
void TFieldMapView::SetRowDestField(int row, const std::string& name) {
    PutRowDestField(row, name);
    SetRowValue(row, "NULL");
}

// Leaves the tick and the source column name as they are.
void TFieldMapView::ClearRow(int row) {
    PutRowDestField(row, "");
    SetRowDateFormat(row, "");
    SetRowValue(row, "");
}

bool TFieldMapView::IsMapEnabled() const { return !P->cbMapColumns || P->cbMapColumns->isChecked(); }

void TFieldMapView::SetMapEnabled(bool enabled) {
    if (P->cbMapColumns) P->cbMapColumns->setChecked(enabled);
}

void TFieldMapView::SetDateFormatChoices(const std::vector<std::string>& list) {
    // An empty list means there is nothing to choose from: the column is hidden, and
    // AfterDateFormatsSet is not called.
    if (list.empty()) {
        // The name columns take the hidden column's width between them.
        FGrid->setColumnHidden(clmDataFormat, true);
        return;
    }
    FFormatDelegate->Choices.clear();
    for (const std::string& s : list) FFormatDelegate->Choices << Q(s);
    AfterDateFormatsSet();
}

// Rows come in ascending order. Validate relies on it to find the lowest duplicate, and
// SaveToModel stores its entries in this order.
std::vector<int> TFieldMapView::TickedRows() const {
    std::vector<int> rows;
    for (int r = 0; r < GetRowCount(); ++r)
        if (IsRowChecked(r)) rows.push_back(r);
    return rows;
}

// Used after a message about a row: focuses the grid and scrolls the row into view, so the user
// lands on the row that the message named.
void TFieldMapView::SelectRow(int row) {
    FGrid->setFocus();
    FGrid->setCurrentCell(row, clmFieldName);
    FGrid->selectRow(row);
    FGrid->scrollToItem(FGrid->item(row, clmInclude));
}

// Checks run from coarse to fine and stop at the first failure, with one message and the offending
// row selected. Empty fields are ruled out before duplicates are sought, so two blank rows are
// reported as missing fields and not as the same field. Messages number rows from 1, the grid from
// 0.
bool TFieldMapView::Validate() {
    if (P->cbMapColumns && !P->cbMapColumns->isChecked()) return true;
    QWidget* parent = FGrid->window();
    const std::vector<int> ticked = TickedRows();
    if (ticked.empty()) {
        ShowMessage(parent, "please select table fields.");
        FGrid->setFocus();
        return false;
    }
    // fields[k] belongs to grid row ticked[k]. The positions kept below are such k, not grid rows,
    // and are turned back through ticked before they are shown.
    std::vector<std::string> fields(ticked.size());
    for (size_t k = 0; k < ticked.size(); ++k) {
        fields[k] = GetRowDestField(ticked[k]);
        if (fields[k].empty()) {
            ShowMessage(parent, "please config field #" + QString::number(ticked[k] + 1));
            SelectRow(ticked[k]);
            return false;
        }
    }
    // The lowest row that has a duplicate and the next row repeating its field,
    // found in one pass: first and second occurrence of every field.
    std::unordered_map<std::string, std::pair<int, int>> seen; // field -> (first k, second k)
    // With rows 0, 2, 5 and 6 ticked and fields A, B, B, A, this stores A as (0, 3) and B as (1,
    // 2). A third occurrence changes nothing, because the second place is already filled.
    for (size_t k = 0; k < ticked.size(); ++k) {
        auto [it, added] = seen.try_emplace(fields[k], static_cast<int>(k), -1);
        if (!added && it->second.second < 0) it->second.second = static_cast<int>(k);
    }
    int bestFirst = -1, bestSecond = -1;
    // The map has no order, so the smallest first position is searched for. In the example A wins
    // with (0, 3), which is rows 0 and 6, and the message says field #7 repeats field #1.
    for (const auto& [f, occ] : seen)
        if (occ.second >= 0 && (bestFirst < 0 || occ.first < bestFirst)) {
            bestFirst = occ.first;
            bestSecond = occ.second;
        }
    if (bestFirst >= 0) {
        const int i = ticked[bestFirst], j = ticked[bestSecond];
        ShowMessage(parent, "field #" + QString::number(j + 1) + " should not same as field #" + QString::number(i + 1) +
                                " please change it.");
        SelectRow(j);
        return false;
    }
    // The session file separates entries with "|" and "*": such a text could
    // not be read back.
    for (int r : ticked) {
        const std::string f = GetRowDestField(r), v = GetRowValue(r);
        if (f.find_first_of("|*") != std::string::npos || v.find_first_of("|*") != std::string::npos) {
            ShowMessage(parent, "field #" + QString::number(r + 1) +
                                    ": a field name or NULLIF text can not hold \"|\" or \"*\", please change it.");
            SelectRow(r);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------

void TFieldMapController::SetDestOptions(TDestOptions* options) {
    DestOptions = options;
    // Does nothing while there is no view yet; the table controller's InitUI loads the choices
    // itself once it has made the view, so the two may come in either order.
    if (options && options->Matcher && options->Matcher->IsEnabled()) LoadDateFormatChoices();
}

void TFieldMapController::LoadDateFormatChoices() {
    if (!GetView() || !DestOptions) return;
    std::vector<std::string> list;
    // Without a matcher the list stays empty, which makes the view hide the format column.
    if (DestOptions->Matcher) list = DestOptions->Matcher->GetFormatList();
    FieldMapView()->SetDateFormatChoices(list);
}

// Replaces one character by one: "Order.Date" becomes "Order_Date". Working on single bytes is
// sound for UTF-8, where these ASCII values never occur inside a longer character.
std::string TFieldMapController::MakeFieldName(const std::string& columnName) {
    std::string r = columnName;
    for (char& c : r)
        if (c == '.' || c == ':' || c == '\\') c = '_';
    return r;
}

std::string TFieldMapController::DetectDateFormat(const std::string& fieldName, int row) {
    // An empty result means no format. The row number doubles as the source column's index, so
    // grid rows must stay in the order of the source columns.
    if (!DestOptions || !DestOptions->Matcher || !SourceOptions) return "";
    const std::string mask = DestOptions->Matcher->DetectFieldDateFormat(fieldName, row, SourceOptions->SampleRows);
    // Cells that hold a date land as they hold it under "Auto Detect"; a mask
    // read from their shown texts would be stored with the session and read
    // them on every run (month first where every day is 12 or less).
    if (!mask.empty() && SourceOptions->SampleColumnHoldsDates(row)) return TDateFormatParser::kAutoDetect;
    return mask;
}

void TFieldMapController::FillRowDateFormat(const std::string& fieldName, int row) {
    FieldMapView()->SetRowDateFormat(row, DetectDateFormat(fieldName, row));
}

void TFieldMapController::SaveToModel() {
    TFieldMapView* v = FieldMapView();
    SourceOptions->MapColumns = v->IsMapEnabled();
    // With the mapping off, only that choice is stored; the earlier selection and entries stay in
    // the options untouched.
    if (!SourceOptions->MapColumns) return;
    SourceOptions->ClearSelection();
    DestOptions->ClearItems();
    // Adds one selected column and one destination entry per ticked row, so the two lists stay
    // parallel. Ticking rows 0 and 3 gives both lists entries 0 and 1, and LoadFromModel finds row
    // 3's field again as entry 1. Adding to one list without the other would shift the later
    // fields.
    for (int r : v->TickedRows()) {
        SourceOptions->AddSelected(r, v->GetRowSourceColumn(r));
        TDestItemInfo info;
        info.FieldName = v->GetRowDestField(r);
        info.DateFormat = v->GetRowDateFormat(r);
        info.Value = v->GetRowValue(r);
        info.Flag = v->GetRowFlag(r);
        DestOptions->AddItemChecked(info);
    }
}

void TFieldMapController::LoadFromModel() {
    TFieldMapView* v = FieldMapView();
    TMuted m(*v);
    v->SetMapEnabled(SourceOptions->MapColumns);
    // Asks the view again, not the options: a form without the box is always enabled, whatever the
    // options hold.
    if (!v->IsMapEnabled()) return;
    // Rows and choices come before the stored names, because a table view drops a name that is not
    // among its choices.
    FillRows();
    FillFieldChoices();
    try {
        SourceOptions->IndexesFromNames();
    } catch (const std::runtime_error& e) {
        // A repeated name whose stored column no longer carries it: the rows
        // stay ticked by the stored positions and the user chooses again.
        ShowMessage(v->Grid()->window(), QString::fromStdString(e.what()));
    }
    // No stored selection means that all columns take part, not none: rows are then ticked and
    // matched to entries by their own number.
    const bool hasSelection = SourceOptions->SelectedColumnCount() > 0;
    const int entries = DestOptions->FieldCount();
    for (int j = 0; j < v->GetRowCount(); ++j) {
        if (hasSelection && !SourceOptions->IsColumnSelected(j)) {
            v->SetRowChecked(j, false);
            v->PutRowDestField(j, "");
            continue;
        }
        v->SetRowChecked(j, true);
        // Row j takes the entry of its own place among the selected columns, so
        // reordered columns keep their fields; without a selection entry j.
        const int e = hasSelection ? SourceOptions->IndexOfSelectedColumn(j) : j;
        // A row beyond the stored entries stays ticked with what FillRows gave it. With 5 columns,
        // 3 entries and no selection, rows 3 and 4 have no field, and the view's Validate asks for
        // one.
        if (e < 0 || e >= entries) continue;
        const std::string name = DestOptions->GetFieldName(e);
        v->PutRowDestField(j, name);
        v->SetRowDateFormat(j, DestOptions->GetDateFormat(e));
        v->SetRowValue(j, DestOptions->GetValue(e));
        v->SetRowFlag(j, DestOptions->IsFlagged(e));
    }
}

// ---------------------------------------------------------------------------

std::string TTableFieldMapView::GetRowDestField(int row) const { return CellText(row, clmFieldName); }

// Looks the name up without regard to case and writes the table's own spelling: "customer_id"
// becomes "CUSTOMER_ID" if the table has it so. An unknown name empties the cell, so callers read
// the cell back to learn whether the name was found.
void TTableFieldMapView::PutRowDestField(int row, const std::string& name) {
    auto it = FChoiceByKey.find(Lower(name));
    SetCellText(row, clmFieldName, it == FChoiceByKey.end() ? std::string() : it->second);
}

void TTableFieldMapView::SetDestFieldChoices(const std::vector<std::string>& names) {
    // The drop-down list and the lookup are rebuilt together; a name in the list but not in the
    // lookup could be picked by hand but not set by code.
    FFieldDelegate->Choices.clear();
    FChoiceByKey.clear();
    for (const std::string& n : names) {
        FFieldDelegate->Choices << Q(n);
        FChoiceByKey.emplace(Lower(n), n);
    }
}

const QStringList& TTableFieldMapView::Choices() const { return FFieldDelegate->Choices; }

void TTableFieldMapController::InitUI() {
    auto* package = CastUIPackage<TFieldMapUIPackage>();
    SetView(std::make_unique<TTableFieldMapView>(package));
    FieldMapView()->OnCellEdited = [this](int row, int column) { CellEdited(row, column); };
    LoadDateFormatChoices();
}

void TTableFieldMapController::CellEdited(int row, int column) {
    // Only a new field calls for another format; a row of -1 means the grid had no current cell.
    if (column != clmFieldName || row < 0) return;
    const std::string field = FieldMapView()->GetRowDestField(row);
    // Writing the format is itself a cell change; muted, it does not come back here as another
    // edit.
    TMuted m(*FieldMapView());
    FillRowDateFormat(field, row);
}

void TTableFieldMapController::SetDestOptions(TDestOptions* options) {
    TFieldMapController::SetDestOptions(options);
    TableDest = CheckedCast<TTableDestOptions>(options, "TDestOptions");
}

int TTableFieldMapController::TableColumnCount() const {
    return TableDest ? static_cast<int>(TableDest->GetTableStruct().TableColumns.size()) : 0;
}

void TTableFieldMapController::FillRows() {
    TFieldMapView* v = FieldMapView();
    TMuted m(*v);
    const int n = SourceOptions ? SourceOptions->OriginColumnCount() : 0;
    v->Grid()->setUpdatesEnabled(false);
    // Dropping all rows first makes SetRowCount treat the following ones as new, so no old items
    // or texts carry over to another source. Repainting is off meanwhile, so the half-filled grid
    // is not drawn.
    v->Grid()->setRowCount(0);
    v->SetRowCount(n);
    for (int r = 0; r < n; ++r) {
        v->SetRowChecked(r, true);
        v->SetRowSourceColumn(r, SourceOptions->OriginNames[r]);
        v->PutRowDestField(r, "");
        v->SetRowDateFormat(r, "");
        v->SetRowValue(r, "NULL");
    }
    v->Grid()->setUpdatesEnabled(true);
}

void TTableFieldMapController::FillFieldChoices() {
    if (TableDest) TableView()->SetDestFieldChoices(TableDest->GetTableStruct().TableColumns);
}

// Tries three fields per row: the column's name, the name with its special characters replaced,
// and, when table and grid have equally many columns, the field in the same place. Needs
// TableDest, which AutoMapIfComplete makes sure of. Rows without a match end with an empty field,
// but keep their tick.
void TTableFieldMapController::AutoMap() {
    TTableFieldMapView* v = TableView();
    TMuted m(*v);
    const std::vector<std::string>& columns = TableDest->GetTableStruct().TableColumns;
    // Equal counts also keep columns[i] below within range.
    const bool byPosition = static_cast<int>(columns.size()) == v->GetRowCount();
    // A field goes to one row only: a sheet whose header repeats a name
    // ("Notes" twice, or "Name" and "NAME") would otherwise send two columns
    // into one field. A later row of such a name takes the field in its own
    // place instead (a table made from the sheet numbered it there), or none.
    std::set<std::string> taken;
    // Does more than test: it first empties a field that an earlier row has taken, so a taken
    // field counts as not found and the next attempt runs. With columns "Name" and "NAME" and a
    // table of "Name" and "Name2", row 1 finds "Name" taken twice and then gets "Name2" by
    // position.
    auto unmapped = [&](int row) {
        const std::string field = v->GetRowDestField(row);
        if (!field.empty() && taken.count(Lower(field))) v->PutRowDestField(row, "");
        return v->GetRowDestField(row).empty();
    };
    for (int i = 0; i < v->GetRowCount(); ++i) {
        v->ClearRow(i);
        const std::string name = QString::fromStdString(v->GetRowSourceColumn(i)).trimmed().toStdString();
        v->SetRowDestField(i, name);
        if (unmapped(i)) v->SetRowDestField(i, MakeFieldName(name));
        if (unmapped(i) && byPosition) v->PutRowDestField(i, columns[i]);
        // Called for its clearing alone: the field just taken by position may already belong to an
        // earlier row.
        unmapped(i);
        const std::string field = v->GetRowDestField(i);
        if (field.empty()) continue;
        taken.insert(Lower(field));
        FillRowDateFormat(field, i);
    }
}

void TTableFieldMapController::AutoMapIfComplete() {
    // The column count is 0 without a table destination, so this also guards AutoMap's use of
    // TableDest. If a condition fails, rows stay as FillRows left them, without fields.
    if (TableColumnCount() > 0 && FieldMapView()->GetRowCount() > 0 && SourceOptions &&
        SourceOptions->OriginColumnCount() >= FieldMapView()->GetRowCount())
        AutoMap();
}

void TTableFieldMapController::SourceChanged() {
    FillRows();
    AutoMapIfComplete();
}

void TTableFieldMapController::DestChanged() {
    FillRows();
    // Has to come before the mapping, which would otherwise look names up among the previous
    // table's fields.
    FillFieldChoices();
    AutoMapIfComplete();
}

bool TTableFieldMapController::Validate() {
    // Only an update or upsert uses the key; the stored key stays for when the
    // load type is switched back.
    const std::string loadType = TableDest ? TableDest->GetLoadType() : std::string();
    if (loadType != "Update" && loadType != "Upsert") return true;
    const std::string key = TableDest->GetUpdateKey();
    if (key.empty()) return true;
    TFieldMapView* v = FieldMapView();
    // Only ticked rows count, since SaveToModel stores no others. The key must match the field's
    // spelling exactly, unlike the lookup of field names.
    for (int r : v->TickedRows())
        if (v->GetRowDestField(r) == key) return true;
    ShowMessage(v->Grid()->window(), QString::fromStdString("Please check Update Key: " + key));
    return false;
}
