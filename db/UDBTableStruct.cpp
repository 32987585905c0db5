/*
 * Fills the destination's table structure from the live database. The dictionary supplies the
 * declared types and the columns that need a value, and an empty query then supplies the column
 * names and field types. SetFactory has to run first, because both the dictionary and the
 * connection come from the factory.
 */
#include "db/UDBTableStruct.h"

#include "core/ULog.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"
#include "db/UUniQuery.h"

void TDBTableStruct::SetFactory(TDBObjectFactory* factory) {
    FFactory = factory;
    if (factory) SetDBKind(factory->GetProviderName());
}

void TDBTableStruct::FillStruct() {
    if (!FFactory) throw std::runtime_error("TDBTableStruct.FillStruct: no database object factory has been set");
    TLogger* log = TLog::GetLogger("Global");
    log->Info("TDBTableStruct.FillStruct, DBType: " + DBKind);
    TDBDictionary* dict = FFactory->GetDictionary();
    DBTypes = dict->GetDBFieldTypes(Schema, TableName, &NotNullColumns);
    ValueNeededColumns = dict->GetValueNeededColumns(Schema, TableName);
    log->Info("TDBTableStruct.FillStruct, GetFieldDBTypes: " + Schema + "." + TableName);
    // The condition is never true, so the server returns the column descriptions without any rows.
    const std::string sql = dict->GetSelectAllSql(Schema, TableName) + " where 1=0";
    FetchFieldNamesAndTypes(sql);
    log->Info("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + sql);
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& sql) {
    // Names are appended below, so a second fill would list every column twice without this
    // clearing.
    TableColumns.clear();
    FieldNames.clear();
    FieldTypes.clear();
    TUniQuery q(FFactory->GetConnection());
    q.QueryRecordCount = false;
    q.UniDirectional = true;
    q.FetchRows = 1;
    q.ParamCheck = false;
    q.SetSQL(sql);
    q.Execute();
    for (int i = 0; i < q.FieldCount(); ++i) {
        const TUniField& f = q.Fields(i);
        TableColumns.push_back(f.FieldName);
        FieldNames.push_back(f.FieldName);
        FieldTypes[f.FieldName] = f.DataType;
    }
}
