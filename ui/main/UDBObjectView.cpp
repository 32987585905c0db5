/*
 * Shows a database as a three-level tree, with the root, the Tables and Views folders and the
 * object names below them, and runs the popup commands on it. Bind takes the factory's dictionary
 * and connection, then loads the schemas before building and filling the tree, because the folders
 * are read for the schema chosen in the list. The chosen schema and table are written back to the
 * dictionary. Commands find their target by its depth and folder text, so a change to the tree's
 * layout must be matched in the selection methods.
 */
#include "ui/main/UDBObjectView.h"

#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UNewTableCreator.h"
#include "db/UTableCreator.h"
#include "db/UTableInfo.h"
#include "db/UUniSqlExecutor.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/main/UCreateTableDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace {

// These captions also identify the folders: FillFolder and GetSelectedTable compare node text with
// them, so creation and lookup must share the same constants.
const QString TablesText = "Tables";
const QString ViewsText = "Views";

QIcon LoadNodeIcon(int image) {
    QStyle* s = QApplication::style();
    switch (image) {
    case 0: return s->standardIcon(QStyle::SP_DriveHDIcon);
    case 1:
    case 2: return s->standardIcon(QStyle::SP_DirIcon);
    case 3: return s->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return s->standardIcon(QStyle::SP_FileDialogContentsView);
    }
}

// Loaded once: a theme icon is read and decoded anew on every request.
QIcon NodeIcon(int image) {
    // Filled on the first call rather than at program start, since the style needs a running
    // QApplication. The index isn't checked: image must be 0 to 4.
    static const QIcon icons[5] = {LoadNodeIcon(0), LoadNodeIcon(1), LoadNodeIcon(2), LoadNodeIcon(3), LoadNodeIcon(4)};
    return icons[image];
}

QTreeWidgetItem* NewNode(const QString& text, int image) {
    auto* n = new QTreeWidgetItem(QStringList{text});
    n->setIcon(0, NodeIcon(image));
    n->setData(0, Qt::UserRole, image);
    return n;
}

} // namespace

TDBObjectView::TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaList, QMenu* popup,
                             std::function<void()> viewDataHandler)
    : QObject(tree), FTree(tree), FSchemaLabel(schemaLabel), FSchemaList(schemaList), FPopup(popup),
      FViewData(std::move(viewDataHandler)), FExecutor(std::make_unique<TUniSqlExecutor>()),
      FStructDlg(std::make_unique<TCreateTableDlg>()) {
    // This dialog is made once and reused for every structure view, so view-only mode is set here
    // for good.
    FStructDlg->SetViewOnly();
    // Rows of one height: a folder of many thousand objects lays out at once.
    FTree->setUniformRowHeights(true);
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { RunGuarded([this] { TreeChange(); }); });
    connect(FTree, &QTreeWidget::itemDoubleClicked, this, [this] { RunGuarded([this] { ViewTableData(); }); });
    // activated fires for a user's choice only, so filling the list in LoadSchemas doesn't start a
    // refresh.
    connect(FSchemaList, &QComboBox::activated, this, [this] { RunGuarded([this] { SchemaChanged(); }); });
}

TDBObjectView::~TDBObjectView() = default;

void TDBObjectView::Bind(TDBObjectFactory* factory) {
    FFactory = factory;
    FDictionary = factory ? factory->GetDictionary() : nullptr;
    // A null factory is allowed: dictionary and connection become null, the schema list is hidden
    // and the tree shows two empty folders under an unnamed root.
    FExecutor->SetConnection(factory ? factory->GetConnection() : nullptr);
    LoadSchemas();
    InitTree();
    Refresh();
    EnableItems(true);
}

void TDBObjectView::Clear() {
    FSchemaList->clear();
    // Clearing the tree can change the current item and so run TreeChange, which writes to
    // FDictionary. The dictionary must therefore still exist when this is called.
    FTree->clear();
    EnableItems(false);
}

void TDBObjectView::EnableItems(bool on) {
    for (QAction* a : FItems)
        if (a) a->setEnabled(on);
}

void TDBObjectView::LoadSchemas() {
    FSchemaList->clear();
    const bool schemas = FDictionary && FDictionary->SupportsSchemas();
    FSchemaLabel->setVisible(schemas);
    FSchemaList->setVisible(schemas);
    if (!schemas) return;
    for (const std::string& s : FDictionary->GetSchemas()) FSchemaList->addItem(QString::fromStdString(s));
    // The match ignores case, so a current schema "app" selects "APP". If none matches, the index
    // is -1 and nothing is selected.
    FSchemaList->setCurrentIndex(
        FSchemaList->findText(QString::fromStdString(FDictionary->GetCurrentSchema()), Qt::MatchFixedString));
    FSchemaList->setEnabled(true);
    FDictionary->ChosenSchema = FSchemaList->currentText().toStdString();
}

void TDBObjectView::InitTree() {
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    // The first entry doubles as the mark that the menu is built. Later Bind calls rebuild only
    // the tree, so actions and signal connections aren't duplicated.
    if (!FItems[0]) {
        connect(FTree, &QWidget::customContextMenuRequested, this,
                [this](const QPoint& p) { FPopup->popup(FTree->viewport()->mapToGlobal(p)); });
        const char* items[5][3] = {{"Refresh", "Refresh Object Tree", "miRefresh"},
                                   {"Create Table", "Create New Table", "miCreateTable"},
                                   {"Drop Table", "Drop Table", "miDropTable"},
                                   {"View Table Struct", "View Table Struct", "miViewTableStruct"},
                                   {"View Table Data", "View Table Data", "miViewTableData"}};
        // Each action goes before the menu's original first entry, which keeps the five in array
        // order ahead of it. In an empty menu the null position appends them.
        QAction* before = FPopup->actions().isEmpty() ? nullptr : FPopup->actions().first();
        for (int i = 0; i < 5; ++i) {
            auto* a = new QAction(items[i][0], FPopup);
            a->setToolTip(items[i][1]);
            a->setStatusTip(items[i][1]);
            a->setObjectName(items[i][2]);
            FPopup->insertAction(before, a);
            FItems[i] = a;
        }
        connect(FItems[0], &QAction::triggered, this, [this] { RunGuarded([this] { Refresh(); }); });
        connect(FItems[1], &QAction::triggered, this, [this] { RunGuarded([this] { CreateTable(); }); });
        connect(FItems[2], &QAction::triggered, this, [this] { RunGuarded([this] { DropTable(); }); });
        connect(FItems[3], &QAction::triggered, this, [this] { RunGuarded([this] { ViewTableStruct(); }); });
        connect(FItems[4], &QAction::triggered, this, [this] { RunGuarded([this] { ViewTableData(); }); });
    }
    FTree->clear();
    QTreeWidgetItem* root = NewNode(QString::fromStdString(FDictionary ? FDictionary->GetDatabaseName() : ""), 0);
    root->addChild(NewNode(TablesText, 1));
    root->addChild(NewNode(ViewsText, 2));
    // Shows the expand arrow even on a folder without children, such as a schema with no views.
    for (int i = 0; i < 2; ++i) root->child(i)->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    FTree->addTopLevelItem(root);
}

void TDBObjectView::Refresh() {
    TWaitCursor wait;
    FillFolder(TablesText);
    FillFolder(ViewsText);
    FTree->scrollToTop();
}

void TDBObjectView::FillFolder(const QString& text) {
    // Only the root's own children are folders: an object named "Views" is no
    // folder and never receives the views.
    QTreeWidgetItem* root = FTree->topLevelItem(0);
    if (!root || !FDictionary) return;
    QTreeWidgetItem* folder = nullptr;
    for (int i = 0; i < root->childCount() && !folder; ++i)
        if (root->child(i)->text(0) == text) folder = root->child(i);
    if (!folder) return;
    // The old nodes are detached and deleted before the query, so if the dictionary throws, the
    // folder stays empty rather than showing outdated names.
    qDeleteAll(folder->takeChildren());
    // isHidden reports only an explicit hide. isVisible would also be false while the window isn't
    // shown yet, and the schema would be lost during an early Bind.
    const std::string schema = FSchemaList->isHidden() ? std::string() : GetSchema();
    const bool tables = text == TablesText;
    const std::vector<std::string> names = tables ? FDictionary->GetTables(schema) : FDictionary->GetViews(schema);
    QList<QTreeWidgetItem*> nodes;
    nodes.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& n : names) nodes.append(NewNode(QString::fromStdString(n), tables ? 3 : 4));
    // One batch and one expansion: a schema of many tables fills at once.
    folder->addChildren(nodes);
    FTree->setUpdatesEnabled(false);
    root->setExpanded(true);
    root->child(0)->setExpanded(true);
    if (root->childCount() > 1) root->child(1)->setExpanded(true);
    FTree->setUpdatesEnabled(true);
}

void TDBObjectView::SchemaChanged() {
    // The root starts with the database name and carries the schema's name once the user picks
    // one.
    if (QTreeWidgetItem* root = FTree->topLevelItem(0)) root->setText(0, FSchemaList->currentText());
    Refresh();
    if (FDictionary) FDictionary->ChosenSchema = FSchemaList->currentText().toStdString();
}

void TDBObjectView::TreeChange() {
    const bool table = !GetSelectedTable().empty();
    // Only dropping and viewing the structure follow the selection; the other items keep their
    // state. Bind enables all five regardless, which is why those two commands check for a table
    // again.
    if (FItems[2]) FItems[2]->setEnabled(table);
    if (FItems[3]) FItems[3]->setEnabled(table);
    if (FDictionary) FDictionary->ChosenTable = GetSelectedTable();
}

std::string TDBObjectView::GetSchema() const { return FSchemaList->currentText().toStdString(); }

std::string TDBObjectView::GetSelectedObject() const {
    QTreeWidgetItem* n = FTree->currentItem();
    // Accepts exactly the third level. A folder has a parent but no grandparent and gives an empty
    // result, as do the root and no selection.
    if (!n || !n->parent() || !n->parent()->parent() || n->parent()->parent()->parent()) return {};
    return n->text(0).toStdString();
}

std::string TDBObjectView::GetSelectedTable() const {
    QTreeWidgetItem* n = FTree->currentItem();
    // The emptiness test must come first: it guarantees that n and its parent exist. A selected
    // view passes it but fails the folder comparison.
    if (GetSelectedObject().empty() || n->parent()->text(0) != TablesText) return {};
    return n->text(0).toStdString();
}

void TDBObjectView::CreateTable() {
    struct TRefreshAfter {
        TDBObjectView* View;
        // Refreshes on every way out, also when Execute throws. Exceptions are swallowed because
        // one leaving a destructor would end the program. The creator is declared later, so it is
        // destroyed before the refresh.
        ~TRefreshAfter() {
            try {
                View->Refresh();
            } catch (...) {
            }
        }
    } refresh{this};
    TNewTableCreator creator(FFactory);
    creator.Execute();
}

void TDBObjectView::DropTable() {
    const std::string table = GetSelectedTable();
    if (table.empty()) {
        ShowMessage(FTree->window(), "Please select a table.");
        return;
    }
    if (Services().MessageBox(FTree->window(), TMsgKind::Confirmation, "Confirm",
                              QString::fromStdString("Drop table " + table + "?"), mbOK | mbCancel,
                              TMsgResult::OK) != TMsgResult::OK)
        return;
    // Reached only after an OK answer. If the statement throws, the refresh is skipped and the
    // tree still lists the table.
    FExecutor->ExecuteSql(FDictionary->GetDropTableSql(GetSchema(), table));
    Refresh();
}

void TDBObjectView::ViewTableStruct() {
    const std::string table = GetSelectedTable();
    if (table.empty()) {
        ShowMessage(FTree->window(), "Please select a table.");
        return;
    }
    std::unique_ptr<TTableInfo> info = FDictionary->GetTableInfo(GetSchema(), table);
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator(FFactory->GetProviderName());
    FStructDlg->SetTableCreator(creator.get());
    FStructDlg->SetDictionary(FDictionary);
    FStructDlg->LoadTableInfo(*info);
    FStructDlg->ShowModalForCreate();
    // The creator is local to this call while the dialog lives on, so its pointer is taken back
    // before the creator is destroyed.
    FStructDlg->SetTableCreator(nullptr);
}

void TDBObjectView::ViewTableData() {
    // Serves the menu item and a double click on any node, folders included. The handler gets no
    // argument and may be unset.
    if (FViewData) FViewData();
}
