// The database object tree of the main window: the database, its "Tables"
// and "Views" folders and the objects of the schema chosen in the schema
// list, with a popup menu to refresh, create and drop tables, show a table's
// structure and open an object's data.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDBDictionary;
class TDBObjectFactory;
class TUniSqlExecutor;
class TCreateTableDlg;

class TDBObjectView : public QObject {
    Q_OBJECT
public:
    TDBObjectView(QTreeWidget* tree, QLabel* schemaLabel, QComboBox* schemaList, QMenu* popup,
                  std::function<void()> viewDataHandler);
    ~TDBObjectView() override;

    void Bind(TDBObjectFactory* factory);
    void Clear();
    void Refresh();
    std::string GetSchema() const;
    std::string GetSelectedTable() const;
    std::string GetSelectedObject() const;

    // The menu commands.
    void CreateTable();
    void DropTable();
    void ViewTableStruct();
    void ViewTableData();

    // The five items, nullptr before the first Bind.
    QAction* RefreshItem() const { return FItems[0]; }
    QAction* CreateTableItem() const { return FItems[1]; }
    QAction* DropTableItem() const { return FItems[2]; }
    QAction* ViewTableStructItem() const { return FItems[3]; }
    QAction* ViewTableDataItem() const { return FItems[4]; }
    TCreateTableDlg* StructureDialog() const { return FStructDlg.get(); }

private:
    void LoadSchemas();
    void InitTree();
    void FillFolder(const QString& folder);
    void SchemaChanged();
    void TreeChange();
    void EnableItems(bool on);

    QTreeWidget* FTree;
    QLabel* FSchemaLabel;
    QComboBox* FSchemaList;
    QMenu* FPopup;
    std::function<void()> FViewData;
    TDBObjectFactory* FFactory = nullptr;
    TDBDictionary* FDictionary = nullptr;
    std::unique_ptr<TUniSqlExecutor> FExecutor;
    std::unique_ptr<TCreateTableDlg> FStructDlg;
    QAction* FItems[5] = {};
};
