// The table destination page: schema, table (with new-table and refresh
// buttons), load type and update key.
#pragma once

#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UPartUIPackage.h"
#include "ui/wizard/USetControllers.h"

#include <memory>
#include <string>

class QAbstractButton;
class QComboBox;
class QLabel;
class QTableWidget;
class TDBDictionary;
class TDestSchemaOptions;
class TDestTableCreator;
class TDestTableOptions;
class TTableDestOptions;

// Binds one group of controls to plain pointers. They start null and Bind is handed the form, so
// code that uses them has to run after Bind. The class declares no destructor that would delete
// them.
class TDestSchemaUIPackage : public TPartUIPackage {
    SL2_CLASS(TDestSchemaUIPackage)
    void Bind(QWidget* form) override;
    QLabel* lblDestSchema = nullptr;
    QComboBox* cbbDestSchema = nullptr;
    QTableWidget* grdTableList = nullptr;
};

class TDestTableUIPackage : public TPartUIPackage {
    SL2_CLASS(TDestTableUIPackage)
    void Bind(QWidget* form) override;
    QComboBox* cbbDestTable = nullptr;
    QAbstractButton* btnNewTable = nullptr;
    QAbstractButton* btnRefreshTables = nullptr;
    QComboBox* cbbLoadType = nullptr;
    QLabel* lblUpdateKey = nullptr;
    QComboBox* cbbUpdateKey = nullptr;
    QAbstractButton* btnShowTableData = nullptr;
    QAbstractButton* btnShowTableCount = nullptr;
};

// Joins the two halves of the page. Both packages are held by value, so their addresses stay valid
// exactly as long as this object, which matters to the views built on pointers to them.
class TTableDestUIPackage : public TPartUIPackage {
    SL2_CLASS(TTableDestUIPackage)
    void Bind(QWidget* form) override;
    TDestSchemaUIPackage Schema;
    TDestTableUIPackage Table;
};

// Works on a package it receives as a raw pointer, so that package has to outlive the view.
class TDestSchemaView : public TDataConvertView {
    SL2_CLASS(TDestSchemaView)
    explicit TDestSchemaView(TDestSchemaUIPackage* package);
    void LoadSchemas();
    void SelectSchema(const std::string& name);
    std::string GetSchemaText() const;

private:
    void SchemaChanged(QObject* sender);
    TDestSchemaUIPackage* P;
    TDBDictionary* Dictionary;
};

class TDestSchemaController : public TDataConvertController {
    SL2_CLASS(TDestSchemaController)
    void SetModel(TDataConvertModel* model) override;
    void InitUI() override;
    void LoadFromModel() override;
    void SaveToModel() override;
    // Null until assigned, so loading or saving through it has to come after that.
    TDestSchemaOptions* Options = nullptr;
};

class TDestTableView : public TDataConvertView {
    SL2_CLASS(TDestTableView)
    explicit TDestTableView(TDestTableUIPackage* package);
    ~TDestTableView() override;
    void SetSourceOptions(TSourceOptions* source);
    void LoadTables();
    void SelectTable(const std::string& name);
    void SetSchema(const std::string& name);
    void SetTableName(const std::string& name);
    void RefreshTables();
    void NewTable(QObject* sender);
    void LoadUpdateKeys();
    void UpdateKeyVisibility();
    void SelectLoadType(const std::string& text);
    void SelectUpdateKey(const std::string& text);
    std::string GetTableName() const;
    std::string GetLoadType() const;
    std::string GetUpdateKey() const;
    bool Validate() override;
    // Public beside SetSchema: assigning it directly skips whatever the setter does in addition.
    std::string Schema;

private:
    TDestTableUIPackage* P;
    TDBDictionary* Dictionary;
    TSourceOptions* FSource = nullptr;
};

// Derives from TDestController, unlike TDestSchemaController, and so also overrides
// SetSourceOptions and View. SchemaChanged takes the schema as a plain name, so this class needs
// no pointer to the schema controller.
class TDestTableController : public TDestController {
    SL2_CLASS(TDestTableController)
    void SetModel(TDataConvertModel* model) override;
    void InitUI() override;
    void LoadFromModel() override;
    void SaveToModel() override;
    void SetSourceOptions(TSourceOptions* options) override;
    void SchemaChanged(const std::string& schema);
    void ProposeTableName();
    // Does nothing at this level; TTableDestController, which contains this controller, declares
    // its own View.
    void View() override {}
    // The cast is unchecked: the view given to this controller must really be a TDestTableView. A
    // null view stays null, so callers that may run before a view is set have to test the result.
    TDestTableView* TableView() const { return static_cast<TDestTableView*>(GetView()); }
    TDestTableOptions* Options = nullptr;
};

// Combines the schema and table controllers into one destination controller. Both are value
// members: Schema is constructed before Table and destroyed after it, so Table may refer to Schema
// during its whole life, but not the other way round.
class TTableDestController : public TDestController {
    SL2_CLASS(TTableDestController)
    TTableDestController();
    ~TTableDestController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SetSourceOptions(TSourceOptions* options) override;
    void SourceChanged() override;
    // The destination table's rows in a query window (the SQL-window issue).
    void View() override;
    TTableDestOptions* Options = nullptr;
    TDestSchemaController Schema;
    TDestTableController Table;
};

// The destination side's dictionary; raises when no destination is set.
TDBDictionary& DestDictionary();
