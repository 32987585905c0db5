// Fills the create-table dialog with the proposed columns (or a table
// description) and shows it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/UNamedValues.h"

class TTableCreator;
class TDBDictionary;
class TTableCreateHelper;
class TTableInfo;

// The create-table dialog as the database layer sees it. The dialog itself
// belongs to the user interface, which sits above this layer: it implements
// this class and installs a maker at start-up
// (TCreateTableCommand::SetDialogMaker).
class TCreateTableDialog {
public:
    virtual ~TCreateTableDialog() = default;
    virtual void SetTableCreator(TTableCreator* creator) = 0;
    virtual void SetDictionary(TDBDictionary* dictionary) = 0;
    // Selects the schema in the schema list (nothing when it is not there).
    virtual void SelectSchema(const std::string& schema) = 0;
    // The creator's normalised form of the name goes into the name box.
    virtual void SetTableName(const std::string& name) = 0;
    virtual std::string GetTableName() const = 0;
    // The list stays with the caller until the next LoadColumnList.
    virtual void SetColumnList(const TNamedValues* columns) = 0;
    virtual void LoadColumnList() = 0;
    virtual void LoadTableInfo(const TTableInfo& info) = 0;
    // Shows the dialog modally; true when the user created the table.
    virtual bool ShowModalForCreate() = 0;
};

using TCreateTableDialogMaker = std::function<std::unique_ptr<TCreateTableDialog>()>;

class TCreateTableCommand {
public:
    // The dialog to own; without one, the installed maker makes it.
    explicit TCreateTableCommand(std::unique_ptr<TCreateTableDialog> dialog = nullptr);
    ~TCreateTableCommand();

    void SetDictionary(TDBDictionary* dictionary) { FDictionary = dictionary; }
    void SetCreateHelper(TTableCreateHelper* helper) { FHelper = helper; }
    // Also hands the creator to the dialog.
    void SetTableCreator(TTableCreator* creator);
    // The table name in the dialog; empty without a dialog.
    std::string GetTableName() const;

    // The helper's schema, table name and columns (its typed columns, or its
    // bare names with the creator's default type) into the dialog, then shown.
    bool ShowForCreate();
    // The description into the dialog, then shown.
    bool ShowForTableInfo(const TTableInfo& info);

    const TNamedValues& ColumnList() const { return FColumns; }
    TCreateTableDialog* Dialog() const { return FDialog.get(); }

    // Installed once at start-up by the user interface.
    static void SetDialogMaker(TCreateTableDialogMaker maker);

private:
    TCreateTableDialog& RequireDialog() const;

    TNamedValues FColumns;
    TTableCreateHelper* FHelper = nullptr;
    TTableCreator* FCreator = nullptr;
    std::unique_ptr<TCreateTableDialog> FDialog;
    TDBDictionary* FDictionary = nullptr;
};
