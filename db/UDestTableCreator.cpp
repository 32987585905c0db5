/*
 * Proposes a new destination table from the session's source and hands it to the create-table
 * command. The constructor wires the command to the destination's dictionary, executor and table
 * creator; CreateTable then takes one of two roads, mapping the table info of a database source or
 * building columns from the field list of any other. The source must be set before CreateTable,
 * which throws without one.
 */
#include "db/UDestTableCreator.h"

#include <stdexcept>

#include "db/UDBObjectFactory.h"
#include "db/UTableCreator.h"
#include "db/UTableInfo.h"
#include "db/UTableInfoMapper.h"
#include "db/UTableSourceOptions.h"
#include "db/UTableStruct.h"
#include "engine/USourceOptions.h"

TDestTableCreator::TDestTableCreator(TDBObjectFactory& destFactory, std::unique_ptr<TCreateTableDialog> dialog)
    : FDestKind(destFactory.GetProviderName()), FCommand(std::move(dialog)) {
    FCommand.SetDictionary(destFactory.GetDictionary());
    // The command is given the address of a member here and a plain pointer to the creator below;
    // both stay owned by this object.
    FCommand.SetCreateHelper(&FHelper);
    FExecutor = destFactory.GetSqlExecutor();
    FCreator = TDBObjectFactory::NewTableCreator(FDestKind);
    if (!FCreator) throw std::runtime_error("TDestTableCreator: no table creator for the database kind " + FDestKind);
    FCreator->SetSqlExecutor(FExecutor);
    FCommand.SetTableCreator(FCreator.get());
}

// Defined here because the header only forward-declares TTableCreator, and the unique_ptr needs
// the full type to delete it.
TDestTableCreator::~TDestTableCreator() = default;

bool TDestTableCreator::CreateTable() {
    if (!FSource) throw std::runtime_error("TDestTableCreator.CreateTable: the session has no source part");
    // A database source has a dictionary to map from, so it skips the helper's column list below.
    if (auto* table = dynamic_cast<TTableSourceOptions*>(FSource)) {
        TDBObjectFactory* source = table->SourceFactory();
        if (!source || !source->GetDictionary())
            throw std::runtime_error("TDestTableCreator.CreateTable: the source database is not available");
        TTableInfoMapper mapper;
        std::unique_ptr<TTableInfo> info =
            mapper.Map(*source->GetDictionary(), source->GetProviderName(), table->SchemaPart.Schema, FSource->Caption,
                       FDestSchema, FDestKind, table->TablePart.Table);
        return FCommand.ShowForTableInfo(*info);
    }
    FHelper.Schema = FDestSchema;
    FHelper.TableName = FSource->Caption;
    // Has to run before TableStruct is read; if that is still null, the column types are built
    // from an empty list.
    FSource->InitTableStruct();
    // Names and types as a list: a header may hold "=" and may repeat.
    TNamedValues fieldTypes;
    if (FSource->TableStruct)
        for (auto& [name, type] : FSource->TableStruct->GetFieldTypeList()) fieldTypes.Add(name, type);
    FHelper.BuildColumnTypes(fieldTypes, FDestKind);
    return FCommand.ShowForCreate();
}
