/*
 * Turns two editable grids into a TTableInfo and back, and hands that to the dialect's creator for
 * preview or execution. A caller sets the creator first, since name normalising, types and hidden
 * columns come from it, then the dictionary, then loads a column list or an existing table and
 * calls ShowModalForCreate. The grids hold the design itself: FillTableInfo reads them afresh for
 * each preview and each create. FLoading mutes the Not Null rule while code fills rows, and
 * FCreated carries the outcome back to the caller.
 */
#include "ui/main/UCreateTableDlg.h"

#include "core/UStringUtil.h"
#include "db/UDBDictionary.h"
#include "db/UDBUtil.h"
#include "db/UTableCreator.h"
#include "db/UTableInfo.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/framework/USqlHighlighter.h"
#include "ui/main/USqlMessageForm.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A cell edited with a drop-down of fixed items (typed text allowed when editable).
class TComboDelegate : public QStyledItemDelegate {
public:
    TComboDelegate(QObject* parent, bool editable) : QStyledItemDelegate(parent), FEditable(editable) {}
    // Read each time an editor opens, so SetTableCreator can replace the list later and the next
    // edit shows it.
    QStringList Items;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
        auto* c = new QComboBox(parent);
        c->setEditable(FEditable);
        c->addItems(Items);
        return c;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        auto* c = static_cast<QComboBox*>(editor);
        const QString v = index.data(Qt::EditRole).toString();
        // MatchFixedString ignores case, so a cell holding varchar selects a listed VARCHAR, and
        // committing then writes the listed spelling. A value not in the list, say VARCHAR(40),
        // gives -1 and goes in as typed text when the box is editable.
        const int i = c->findText(v, Qt::MatchFixedString);
        if (i >= 0)
            c->setCurrentIndex(i);
        else if (FEditable)
            c->setEditText(v);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
        model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
    }

private:
    bool FEditable;
};

// The item lacks ItemIsEditable, so no text editor opens on it and its check state is its whole
// value. The caller's setItem hands it to the table, which then deletes it.
QTableWidgetItem* CheckItem(bool checked) {
    auto* it = new QTableWidgetItem;
    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return it;
}

// A cell can exist without an item; it reads as empty text here, so validation reports it like a
// blank one.
QString Cell(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it ? it->text() : QString();
}

bool Checked(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* it = g->item(row, col);
    return it && it->checkState() == Qt::Checked;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon,
                         const char* text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setText(text);
    b->setIcon(parent->style()->standardIcon(icon));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFixedSize(26, 24);
    return b;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

} // namespace

// The result form has no parent, so the unique_ptr is its sole owner; the other widgets belong to
// their Qt parents. The type list, schemas and dialect-dependent columns stay at their defaults
// until SetTableCreator and SetDictionary run.
TCreateTableDlg::TCreateTableDlg(QWidget* parent) : QDialog(parent), FResultForm(std::make_unique<TSqlMessageForm>()) {
    setObjectName("CreateTableDlg");
    setWindowTitle("Create Table");
    auto* outer = new QVBoxLayout(this);
    FStack = new QStackedLayout;
    auto* stack = FStack;
    outer->addLayout(stack, 1);

    pnlDesign = new QWidget(this);
    pnlDesign->setObjectName("pnlDesign");
    auto* design = new QGridLayout(pnlDesign);
    design->setContentsMargins(0, 0, 0, 0);
    lblSchema = new QLabel("Schema", pnlDesign);
    lblSchema->setObjectName("lblSchema");
    cbbSchema = new QComboBox(pnlDesign);
    cbbSchema->setObjectName("cbbSchema");
    lblSchema->setBuddy(cbbSchema);
    auto* lblTable = new QLabel("Table Name", pnlDesign);
    lblTable->setObjectName("lblTableName");
    edtTableName = new QLineEdit(pnlDesign);
    edtTableName->setObjectName("edtTableName");
    lblTable->setBuddy(edtTableName);
    auto* lblType = new QLabel("Field Type ", pnlDesign);
    lblType->setObjectName("lblFieldType");
    cbbFieldType = new QComboBox(pnlDesign);
    cbbFieldType->setObjectName("cbbFieldType");
    lblType->setBuddy(cbbFieldType);
    design->addWidget(lblSchema, 0, 0);
    design->addWidget(cbbSchema, 0, 1);
    design->addWidget(lblTable, 0, 2);
    design->addWidget(edtTableName, 0, 3);
    design->addWidget(lblType, 0, 4);
    design->addWidget(cbbFieldType, 0, 5);
    design->setColumnStretch(1, 1);
    design->setColumnStretch(3, 2);
    design->setColumnStretch(5, 1);

    pgcMain = new QTabWidget(pnlDesign);
    pgcMain->setObjectName("pgcMain");
    design->addWidget(pgcMain, 1, 0, 1, 6);

    auto* tsColumns = new QWidget;
    tsColumns->setObjectName("tsColumns");
    auto* cl = new QHBoxLayout(tsColumns);
    grdColumns = new QTableWidget(0, 6, tsColumns);
    grdColumns->setObjectName("grdColumns");
    grdColumns->setHorizontalHeaderLabels({"Field Name", "Data Type", "Default ", "Not Null", "Primary Key",
                                           "Auto Increament"});
    const int widths[] = {120, 110, 80, 60, 64, 88};
    // The designed widths, widened where a heading would be cut off.
    const QFontMetrics fm(grdColumns->horizontalHeader()->font());
    // With a heading 100 pixels wide, the last column gets max(88, 100 + 16) = 116 instead of 88;
    // a short heading keeps the listed width.
    for (int i = 0; i < 6; ++i)
        grdColumns->setColumnWidth(i, std::max(widths[i], fm.horizontalAdvance(grdColumns->horizontalHeaderItem(i)->text()) + 16));
    grdColumns->horizontalHeader()->setStretchLastSection(false);
    grdColumns->setSelectionBehavior(QAbstractItemView::SelectItems);
    auto* typeDelegate = new TComboDelegate(grdColumns, true);
    grdColumns->setItemDelegateForColumn(colType, typeDelegate);
    cl->addWidget(grdColumns, 1);
    auto* cb = new QVBoxLayout;
    btnInsertColumn = SmallButton(tsColumns, "btnInsertColumn", "Insert Column", QStyle::SP_FileDialogNewFolder, "+");
    btnDeleteColumn = SmallButton(tsColumns, "btnDeleteColumn", "Delete Column", QStyle::SP_TrashIcon, "-");
    cb->addWidget(btnInsertColumn);
    cb->addWidget(btnDeleteColumn);
    cb->addStretch();
    cl->addLayout(cb);
    pgcMain->addTab(tsColumns, "Columns");

    auto* tsIndexes = new QWidget;
    tsIndexes->setObjectName("tsIndexes");
    auto* il = new QHBoxLayout(tsIndexes);
    grdIndexes = new QTableWidget(0, 3, tsIndexes);
    grdIndexes->setObjectName("grdIndexes");
    grdIndexes->setHorizontalHeaderLabels({"Index Name", "Columns", "Index Type"});
    grdIndexes->setColumnWidth(0, 143);
    grdIndexes->setColumnWidth(1, 170);
    grdIndexes->setColumnWidth(2, 120);
    auto* kindDelegate = new TComboDelegate(grdIndexes, false);
    // These two spellings are also the ones LoadTableInfo accepts and FillTableInfo compares with,
    // so all three must change together.
    kindDelegate->Items = {"UNIQUE", "NON_UNIQUE"};
    grdIndexes->setItemDelegateForColumn(2, kindDelegate);
    il->addWidget(grdIndexes, 1);
    auto* ib = new QVBoxLayout;
    btnInsertIndex = SmallButton(tsIndexes, "btnInsertIndex", "Insert Column", QStyle::SP_FileDialogNewFolder, "+");
    btnDeleteIndex = SmallButton(tsIndexes, "btnDeleteIndex", "Delete Column", QStyle::SP_TrashIcon, "-");
    ib->addWidget(btnInsertIndex);
    ib->addWidget(btnDeleteIndex);
    ib->addStretch();
    il->addLayout(ib);
    pgcMain->addTab(tsIndexes, "Indexes");
    stack->addWidget(pnlDesign);

    pnlSql = new QWidget(this);
    pnlSql->setObjectName("pnlSql");
    auto* sl = new QVBoxLayout(pnlSql);
    sl->setContentsMargins(0, 0, 0, 0);
    memSql = new QPlainTextEdit(pnlSql);
    memSql->setObjectName("memSql");
    memSql->setReadOnly(true);
    memSql->setLineWrapMode(QPlainTextEdit::NoWrap);
    TSqlHighlighter::Attach(memSql);
    sl->addWidget(memSql);
    stack->addWidget(pnlSql);
    stack->setCurrentWidget(pnlDesign);

    auto* buttons = new QHBoxLayout;
    btnView = new QToolButton(this);
    btnView->setObjectName("btnView");
    btnView->setText("View Form");
    btnView->setPopupMode(QToolButton::MenuButtonPopup);
    btnView->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* viewMenu = new QMenu(btnView);
    viewMenu->setObjectName("pmView");
    actViewSql = viewMenu->addAction("View SQL");
    actViewSql->setObjectName("actViewSql");
    actViewForm = viewMenu->addAction("View Form");
    actViewForm->setObjectName("actViewForm");
    btnView->setMenu(viewMenu);
    buttons->addWidget(btnView);
    buttons->addStretch();
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    // Exceptions must not travel through Qt's event loop, and CreateTable throws when there is no
    // creator; hence the RunGuarded wrapper.
    connect(btnOK, &QPushButton::clicked, this, [this] { RunGuarded([this] { OKClick(); }); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    connect(actViewSql, &QAction::triggered, this, [this] { RunGuarded([this] { ViewSql(); }); });
    connect(actViewForm, &QAction::triggered, this, [this] { ViewForm(); });
    connect(btnView, &QToolButton::clicked, this, [this] {
        RunGuarded([this] { pnlSql->isVisible() ? ViewForm() : ViewSql(); });
    });
    connect(btnInsertColumn, &QToolButton::clicked, this, [this] { InsertRow(grdColumns); });
    connect(btnDeleteColumn, &QToolButton::clicked, this, [this] { DeleteRow(grdColumns); });
    connect(btnInsertIndex, &QToolButton::clicked, this, [this] { InsertRow(grdIndexes); });
    connect(btnDeleteIndex, &QToolButton::clicked, this, [this] { DeleteRow(grdIndexes); });
    // A user's choice emits activated, code does not, so refilling the box or resetting it to
    // index 0 leaves the type cells alone.
    connect(cbbFieldType, &QComboBox::activated, this, [this] { FieldTypeModeChanged(); });
    connect(grdColumns, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* it) {
        // Signals for other columns stop here, so the unchecking done by NotNullChanged does not
        // call it again.
        if (!FLoading && it->column() == colNotNull) NotNullChanged(it->row());
    });
    pgcMain->setCurrentIndex(1);
    pgcMain->setCurrentIndex(0);
    resize(690, 400);
}

// Defined here, where TSqlMessageForm is complete, because the header only forward-declares it and
// unique_ptr needs the full type to delete it.
TCreateTableDlg::~TCreateTableDlg() = default;

// Adapts the dialog to one dialect. The pointer is kept, not owned, so the creator must outlive
// its use here; null leaves the columns and lists as they were.
void TCreateTableDlg::SetTableCreator(TTableCreator* creator) {
    FCreator = creator;
    if (!creator) return;
    QStringList types;
    for (const std::string& t : creator->TypeNames()) types << Q(t);
    static_cast<TComboDelegate*>(grdColumns->itemDelegateForColumn(colType))->Items = types;
    grdColumns->setColumnHidden(colAutoInc, !creator->SupportsAutoIncrement());
    grdColumns->setColumnHidden(colDefault, !creator->SupportsDefaultValue());
    grdColumns->setColumnHidden(colNotNull, !creator->SupportsNotNull());
    pgcMain->setTabVisible(1, creator->SupportsIndexes());
    cbbFieldType->clear();
    // Must stay at index 0: FieldTypeModeChanged recognises automatic mode by position, and
    // LoadColumns selects it that way.
    cbbFieldType->addItem("Auto Detect");
    for (const std::string& m : creator->FieldTypeModes()) cbbFieldType->addItem(Q(m));
}

void TCreateTableDlg::SetDictionary(TDBDictionary* dictionary) {
    const bool schemas = dictionary && dictionary->SupportsSchemas();
    lblSchema->setVisible(schemas);
    cbbSchema->setVisible(schemas);
    if (!schemas) return;
    cbbSchema->clear();
    for (const std::string& s : dictionary->GetSchemas()) cbbSchema->addItem(Q(s));
    SelectSchema(dictionary->GetCurrentSchema());
}

// The search ignores case. An unknown schema gives -1, which clears the selection, and
// FillTableInfo then reports an empty schema.
void TCreateTableDlg::SelectSchema(const std::string& schema) {
    cbbSchema->setCurrentIndex(cbbSchema->findText(Q(schema), Qt::MatchFixedString));
}

void TCreateTableDlg::SetTableName(const std::string& name) {
    edtTableName->setText(Q(FCreator ? FCreator->NormalizeTableName(name) : name));
}

std::string TCreateTableDlg::GetTableName() const { return S(edtTableName->text()); }

void TCreateTableDlg::AddColumnRow(const QString& name, const QString& type, const QString& def, bool notNull, bool pk,
                                   bool autoInc) {
    const int row = grdColumns->rowCount();
    grdColumns->insertRow(row);
    grdColumns->setItem(row, colName, new QTableWidgetItem(name));
    grdColumns->setItem(row, colType, new QTableWidgetItem(type));
    grdColumns->setItem(row, colDefault, new QTableWidgetItem(def));
    grdColumns->setItem(row, colNotNull, CheckItem(notNull));
    grdColumns->setItem(row, colPrimaryKey, CheckItem(pk));
    grdColumns->setItem(row, colAutoInc, CheckItem(autoInc));
}

// Both loaders end here. A null info means a plain column list, whose flags start unchecked and
// defaults empty; otherwise flags and defaults come from info. Both grids are emptied first, so
// index rows must be added after this call.
void TCreateTableDlg::LoadColumns(const std::vector<std::string>& names, const TNamedValues& types,
                                  const TTableInfo* info) {
    FLoading = true;
    grdColumns->setRowCount(0);
    grdIndexes->setRowCount(0);
    FProposedTypes.Clear();
    std::vector<std::string> used;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& column = names[i];
        std::string name = FCreator ? FCreator->NormalizeFieldName(column) : column;
        // Normalising can make two different names equal, and a list may hold both ID and id. The
        // second counts as taken, so MakeNumberedName is applied until the result matches no
        // earlier row.
        auto taken = [&used](const std::string& n) {
            for (const std::string& u : used)
                if (SameText(u, n)) return true;
            return false;
        };
        while (taken(name)) name = MakeNumberedName(name, FCreator ? FCreator->GetMaxFieldNameLength() : 255, 4);
        used.push_back(name);
        // A column list is read by position: its names may repeat ignoring case.
        std::string type = info ? types.Value(column) : types.ValueAt(i);
        if (type.empty() && FCreator) type = FCreator->DefaultFieldType();
        // Keyed by the name shown in the grid, not the source name, because FieldTypeModeChanged
        // looks it up by the cell text.
        FProposedTypes.SetValue(name, type);
        // Lookups in info use the original column name, since name may have been normalised or
        // numbered by now.
        if (info)
            AddColumnRow(Q(name), Q(type), Q(info->Defaults.Value(column)), info->IsNotNull(column),
                         info->IsPrimaryKey(column), info->IsAutoIncrement(column));
        else
            AddColumnRow(Q(name), Q(type), {}, false, false, false);
    }
    if (!names.empty()) cbbFieldType->setCurrentIndex(0);
    FLoading = false;
}

// The list given to SetColumnList is read here, not when it was set, so it must still exist at
// this call. Names and types come from the same object, which keeps their positions in step for
// LoadColumns. Without a list the grids are simply emptied.
void TCreateTableDlg::LoadColumnList() {
    std::vector<std::string> names;
    TNamedValues types;
    if (FColumnList) {
        names = FColumnList->Names();
        types = *FColumnList;
    }
    LoadColumns(names, types, nullptr);
    pgcMain->setCurrentIndex(1);
    pgcMain->setCurrentIndex(0);
}

// Creator and schemas must be set before this, since names pass through the creator and the schema
// is picked from the filled box. A table with no fields loads no index rows.
void TCreateTableDlg::LoadTableInfo(const TTableInfo& info) {
    SelectSchema(info.Schema);
    SetTableName(info.Table);
    LoadColumns(info.FieldNames, info.Types, &info);
    if (!info.FieldNames.empty()) {
        for (size_t i = 0; i < info.IndexColumns.Count(); ++i) {
            const std::string& index = info.IndexColumns.Name(i);
            const int row = grdIndexes->rowCount();
            grdIndexes->insertRow(row);
            grdIndexes->setItem(row, 0, new QTableWidgetItem(Q(index)));
            grdIndexes->setItem(row, 1, new QTableWidgetItem(Q(FCreator ? FCreator->TransformName(info.IndexColumns.ValueAt(i))
                                                                       : info.IndexColumns.ValueAt(i))));
            // A kind other than these two shows as a blank cell, which FillTableInfo turns into
            // NON_UNIQUE.
            const std::string kind = info.IndexKinds.Value(index);
            grdIndexes->setItem(row, 2, new QTableWidgetItem(kind == "UNIQUE" || kind == "NON_UNIQUE" ? Q(kind) : QString()));
        }
    }
    pgcMain->setCurrentIndex(1);
    pgcMain->setCurrentIndex(0);
}

// OKClick checks the flag and then closes without validating or creating. No method here clears
// it, so the mode lasts for the dialog's life.
void TCreateTableDlg::SetViewOnly() {
    FViewOnly = true;
    for (QToolButton* b : {btnInsertColumn, btnDeleteColumn, btnInsertIndex, btnDeleteIndex}) b->hide();
}

// Returns FCreated rather than exec's result: OK in view-only mode accepts the dialog without
// creating a table, and the answer is then false. The form page is brought up first because an
// earlier run may have ended on the SQL page.
bool TCreateTableDlg::ShowModalForCreate() {
    FCreated = false;
    ViewForm();
    exec();
    return FCreated;
}

// Overwrites the type of every row, including types edited by hand. Auto Detect looks up each
// row's proposed type by its current name; another mode writes its own text into all rows.
void TCreateTableDlg::FieldTypeModeChanged() {
    const QString mode = cbbFieldType->currentText();
    const bool autoDetect = cbbFieldType->currentIndex() == 0;
    for (int row = 0; row < grdColumns->rowCount(); ++row) {
        QTableWidgetItem* it = grdColumns->item(row, colType);
        if (!it) grdColumns->setItem(row, colType, it = new QTableWidgetItem);
        it->setText(autoDetect ? Q(FProposedTypes.Value(S(Cell(grdColumns, row, colName)))) : mode);
    }
}

// A primary key or auto-increment column cannot be nullable here, so clearing Not Null clears
// both. Checking Not Null changes nothing else.
void TCreateTableDlg::NotNullChanged(int row) {
    if (Checked(grdColumns, row, colNotNull)) return;
    for (int col : {colPrimaryKey, colAutoInc})
        if (QTableWidgetItem* it = grdColumns->item(row, col)) it->setCheckState(Qt::Unchecked);
}

// The new row goes below the current one: with row 1 of 3 current it becomes row 2, and with no
// current row (-1) or an empty grid it becomes row 0.
void TCreateTableDlg::InsertRow(QTableWidget* grid) {
    int row = grid->currentRow();
    if (row >= grid->rowCount()) row = grid->rowCount() - 1;
    const int at = row < 0 || grid->rowCount() == 0 ? 0 : row + 1;
    FLoading = true;
    grid->insertRow(at);
    if (grid == grdColumns) {
        for (int c : {colName, colType, colDefault}) grid->setItem(at, c, new QTableWidgetItem);
        for (int c : {colNotNull, colPrimaryKey, colAutoInc}) grid->setItem(at, c, CheckItem(false));
    } else {
        grid->setItem(at, 0, new QTableWidgetItem);
        grid->setItem(at, 1, new QTableWidgetItem);
        grid->setItem(at, 2, new QTableWidgetItem("UNIQUE"));
    }
    FLoading = false;
    grid->setCurrentCell(at, 0);
}

void TCreateTableDlg::DeleteRow(QTableWidget* grid) {
    if (grid->rowCount() == 0) return;
    int row = grid->currentRow();
    if (row >= grid->rowCount()) row = grid->rowCount() - 1;
    if (row < 0) {
        ShowMessage(this, grid == grdColumns ? "Please select the COLUMN you want to delete."
                                             : "Please select the INDEX you want to delete.");
        return;
    }
    grid->removeRow(row);
}

// Shows the message before moving, then brings up the tab page, which is the grid's parent widget,
// and selects the offending cell. A null grid limits it to the message.
void TCreateTableDlg::Fail(const QString& message, QTableWidget* grid, int row, int column) {
    ShowMessage(this, message);
    if (grid) {
        pgcMain->setCurrentWidget(grid->parentWidget());
        grid->setCurrentCell(row, column);
        grid->setFocus();
    }
}

// Stops at the first problem, so each OK reports one. Checks that need dialect rules are skipped
// without a creator. Row numbers in messages count from 1, grid rows from 0.
bool TCreateTableDlg::ValidateInput() {
    const std::string table = S(edtTableName->text().trimmed());
    if (table.empty()) {
        ShowMessage(this, "Please input Table Name");
        edtTableName->setFocus();
        return false;
    }
    if (FCreator) {
        const std::string m = FCreator->ValidateTableName(table);
        if (!m.empty()) {
            ShowMessage(this, Q(m));
            edtTableName->setFocus();
            return false;
        }
    }
    if (grdColumns->rowCount() == 0) {
        pgcMain->setCurrentIndex(0);
        ShowMessage(this, "No Field, Please add");
        return false;
    }
    for (int row = 0; row < grdColumns->rowCount(); ++row) {
        const QString nr = QString::number(row + 1);
        const QString name = Cell(grdColumns, row, colName).trimmed();
        const QString type = Cell(grdColumns, row, colType).trimmed();
        if (name.isEmpty()) return Fail("Please input Field Name, Row: " + nr, grdColumns, row, colName), false;
        if (FCreator) {
            const std::string m = FCreator->ValidateFieldName(S(name));
            if (!m.empty()) return Fail(Q(m) + " Row: " + nr, grdColumns, row, colName), false;
        }
        if (type.isEmpty()) return Fail("Please select Data Type, Row: " + nr, grdColumns, row, colType), false;
        if (FCreator && Checked(grdColumns, row, colPrimaryKey)) {
            for (const std::string& lob : FCreator->LobTypes()) {
                if (SameText(lob, S(type))) {
                    // The box is cleared before the message, so pressing OK again gets past this
                    // check without further editing.
                    grdColumns->item(row, colPrimaryKey)->setCheckState(Qt::Unchecked);
                    return Fail("can not set primary key to data type " + type, grdColumns, row, colPrimaryKey), false;
                }
            }
        }
        // Names collide ignoring case, as the loader and the table description compare them.
        for (int earlier = 0; earlier < row; ++earlier)
            if (Cell(grdColumns, earlier, colName).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return Fail("Duplicate column name \"" + name + "\" at row " + QString::number(earlier + 1) + " and row " + nr,
                            grdColumns, row, colName),
                       false;
    }
    for (int row = 0; row < grdIndexes->rowCount(); ++row) {
        const QString nr = QString::number(row + 1);
        const QString name = Cell(grdIndexes, row, 0).trimmed();
        if (name.isEmpty()) return Fail("Please input Index Name, Row: " + nr, grdIndexes, row, 0), false;
        if (FCreator) {
            const std::string m = FCreator->ValidateIndexName(S(name));
            if (!m.empty()) return Fail(Q(m) + " Row: " + nr, grdIndexes, row, 0), false;
        }
        if (Cell(grdIndexes, row, 1).trimmed().isEmpty())
            return Fail("Please input Columns, Row: " + nr, grdIndexes, row, 1), false;
        // Index names follow the same rule as column names. With Idx1 in the first row and IDX1 in
        // the third, row is 2 and earlier 0, and the message names rows 1 and 3.
        for (int earlier = 0; earlier < row; ++earlier)
            if (Cell(grdIndexes, earlier, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return Fail("Duplicate index name \"" + name + "\" at row " + QString::number(earlier + 1) + " and row " + nr,
                            grdIndexes, row, 0),
                       false;
    }
    return true;
}

// Appends to info, so pass a fresh one. Types and flags are keyed by name and so rely on unique
// names, which ValidateInput ensures before a create; ViewSql skips that check and shows the grids
// as they stand.
void TCreateTableDlg::FillTableInfo(TTableInfo& info) const {
    info.Schema = S(cbbSchema->currentText());
    info.Table = S(edtTableName->text().trimmed());
    for (int row = 0; row < grdColumns->rowCount(); ++row) {
        const std::string name = S(Cell(grdColumns, row, colName).trimmed());
        info.FieldNames.push_back(name);
        info.Types.SetValue(name, S(Cell(grdColumns, row, colType).trimmed()));
        info.NotNulls.SetValue(name, TTableInfo::FlagText(Checked(grdColumns, row, colNotNull)));
        info.PrimaryKeys.SetValue(name, TTableInfo::FlagText(Checked(grdColumns, row, colPrimaryKey)));
        info.AutoIncrements.SetValue(name, TTableInfo::FlagText(Checked(grdColumns, row, colAutoInc)));
        info.Defaults.SetValue(name, S(Cell(grdColumns, row, colDefault).trimmed()));
    }
    for (int row = 0; row < grdIndexes->rowCount(); ++row) {
        const std::string name = S(Cell(grdIndexes, row, 0).trimmed());
        info.IndexColumns.SetValue(name, S(Cell(grdIndexes, row, 1).trimmed()));
        info.IndexKinds.SetValue(name, Cell(grdIndexes, row, 2) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE");
    }
}

// Previews without validating. Without a creator the page still comes up, with its text unchanged.
void TCreateTableDlg::ViewSql() {
    btnView->setText("View SQL");
    FStack->setCurrentWidget(pnlSql);
    if (!FCreator) return;
    TTableInfo info;
    FillTableInfo(info);
    FCreator->SetTableInfo(&info);
    FCreator->BuildAll();
    // info is a local, so the creator must let go of its pointer before it ends. The SQL text read
    // on the next line is what BuildAll left in the creator.
    FCreator->SetTableInfo(nullptr);
    memSql->setPlainText(Q(FCreator->GetSqlText()));
}

void TCreateTableDlg::ViewForm() {
    btnView->setText("View Form");
    FStack->setCurrentWidget(pnlDesign);
}

bool TCreateTableDlg::CreateTable() {
    if (!FCreator) throw std::runtime_error("Create Table: no table creator");
    TTableInfo info;
    FillTableInfo(info);
    FCreator->SetTableInfo(&info);
    // Clears the creator's pointer on each way out, an exception from Execute included. Being
    // declared after info, it is destroyed first, so the pointer is cleared while info still
    // exists.
    struct TDetach {
        TTableCreator* C;
        ~TDetach() { C->SetTableInfo(nullptr); }
    } detach{FCreator};
    const bool ok = FCreator->Execute();
    FResultForm->SetMessage(ok ? "Table created." : "Table create failed.", false);
    FResultForm->SetSql(Q(FCreator->GetSqlText()));
    FResultForm->exec();
    return ok;
}

// A failed validation or create leaves the dialog open with the grids intact for another attempt.
void TCreateTableDlg::OKClick() {
    if (FViewOnly) {
        accept();
        return;
    }
    FCreated = false;
    if (!ValidateInput()) return;
    FCreated = CreateTable();
    if (FCreated) accept();
}

void TCreateTableDlg::CancelClick() {
    FCreated = false;
    reject();
}

// The maker builds a new dialog per request, with no parent and no state from an earlier one.
void RegisterCreateTableDialog() {
    TCreateTableCommand::SetDialogMaker([] { return std::make_unique<TCreateTableDlg>(); });
}
