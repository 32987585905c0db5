/*
 * Puts a column proposal or a table description into the create-table dialog and shows it. The
 * dialog is handed in or made by a process-wide maker, which the constructor asks just once, so
 * the maker must be installed before the command is built. Showing either kind throws without a
 * dialog, and a proposal also needs its helper set beforehand.
 */
#include "db/UCreateTableCommand.h"

#include <mutex>
#include <stdexcept>

#include "db/UTableCreateHelper.h"
#include "db/UTableCreator.h"

namespace {
std::mutex gMakerLock;
TCreateTableDialogMaker gMaker;

// Returns a copy so that the lock is released before the maker runs; a maker that itself calls
// SetDialogMaker would otherwise block on the same mutex.
TCreateTableDialogMaker Maker() {
    std::lock_guard<std::mutex> g(gMakerLock);
    return gMaker;
}
}  // namespace

void TCreateTableCommand::SetDialogMaker(TCreateTableDialogMaker maker) {
    std::lock_guard<std::mutex> g(gMakerLock);
    gMaker = std::move(maker);
}

TCreateTableCommand::TCreateTableCommand(std::unique_ptr<TCreateTableDialog> dialog) : FDialog(std::move(dialog)) {
    if (!FDialog) {
        if (TCreateTableDialogMaker make = Maker()) FDialog = make();
    }
}

TCreateTableCommand::~TCreateTableCommand() = default;

TCreateTableDialog& TCreateTableCommand::RequireDialog() const {
    // Without a user interface (the command line) there is nothing to show.
    if (!FDialog) throw std::runtime_error("TCreateTableCommand: no create-table dialog is available");
    return *FDialog;
}

void TCreateTableCommand::SetTableCreator(TTableCreator* creator) {
    FCreator = creator;
    if (FDialog) FDialog->SetTableCreator(creator);
}

std::string TCreateTableCommand::GetTableName() const { return FDialog ? FDialog->GetTableName() : std::string(); }

bool TCreateTableCommand::ShowForCreate() {
    TCreateTableDialog& dialog = RequireDialog();
    if (!FHelper) throw std::runtime_error("TCreateTableCommand: no column proposal has been set");
    dialog.SetDictionary(FDictionary);
    // The schema chosen on the destination page, not the connection's current
    // one: the page looks for the new table in its own schema afterwards.
    if (!FHelper->Schema.empty()) dialog.SelectSchema(FHelper->Schema);
    dialog.SetTableName(FHelper->TableName);
    FColumns = FHelper->ColumnList(FCreator ? FCreator->DefaultFieldType() : std::string());
    // The dialog receives only a pointer, so the list lives in a member rather than a local; it
    // must be filled before LoadColumnList reads it.
    dialog.SetColumnList(&FColumns);
    dialog.LoadColumnList();
    return dialog.ShowModalForCreate();
}

bool TCreateTableCommand::ShowForTableInfo(const TTableInfo& info) {
    TCreateTableDialog& dialog = RequireDialog();
    dialog.SetDictionary(FDictionary);
    dialog.LoadTableInfo(info);
    return dialog.ShowModalForCreate();
}
