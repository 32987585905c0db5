/*
 * Wires a create-table command to the factory's dictionary, SQL executor and provider-specific
 * table creator, runs its dialog, then copies the resulting table name out. The helper and creator
 * are locals lent to the command by pointer.
 */
#include "db/UNewTableCreator.h"

#include "db/UCreateTableCommand.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableCreateHelper.h"
#include "db/UTableCreator.h"

#include <stdexcept>

bool TNewTableCreator::Execute() {
    if (!Factory) throw std::runtime_error("TNewTableCreator: no database side");
    TCreateTableCommand command;
    TTableCreateHelper helper;
    command.SetDictionary(Factory->GetDictionary());
    command.SetCreateHelper(&helper);
    std::unique_ptr<TTableCreator> creator = TDBObjectFactory::NewTableCreator(Factory->GetProviderName());
    // A provider without a creator ends here, before any dialog is shown.
    if (!creator) throw std::runtime_error("TNewTableCreator: no table creator for the database kind " + Factory->GetProviderName());
    creator->SetSqlExecutor(Factory->GetSqlExecutor());
    command.SetTableCreator(creator.get());
    helper.TableName.clear();
    const bool created = command.ShowForCreate();
    TableName = command.GetTableName();
    return created;
}
