/*
 * Fills the class registry and the hooks through which the engine reaches table structures without
 * including the database layer. One function registers the classes that connect to and describe a
 * database, another those that convert rows, and a third loads the saved settings.
 */
#include "db/UDB2Registration.h"

#include "db/UDB2DBDictionary.h"
#include "db/UDB2DBHelper.h"
#include "db/UDB2DateFormatParser.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDB2Reader.h"
#include "db/UDB2Writer.h"
#include "db/UDBImportSettings.h"
#include "db/UDBReadSettings.h"
#include "db/UDB2TableCreator.h"
#include "db/UDBUtil.h"
#include "db/UUniProvider.h"
#include "db/UTableStruct.h"
#include "engine/UFileWriter.h"
#include "engine/USourceOptions.h"
#include "engine/URttiUtil.h"

namespace {
// Lets the engine's file writers read a table structure without knowing the
// database layer.
bool ReadTableStruct(TTableStruct* table, TFileWriter::TStructInfo& info) {
    // A null table reports false and leaves info untouched.
    if (!table) return false;
    info.TableName = table->TableName;
    info.FieldNames = table->FieldNames;
    // Copied through iterators, so the two lists need not be of the same container type.
    info.FieldTypes.assign(table->FieldTypes.begin(), table->FieldTypes.end());
    return true;
}
}  // namespace

void RegisterDB2DatabaseRoles() {
    // The provider goes in under a built component name, not its own class name, so a lookup has
    // to build the name the same way.
    TRttiUtil::RegisterRttiClassAs<TDB2UniProvider>(BuildProviderComponentClassName("DB2"));
    RegisterDB2LogonOption();
    TRttiUtil::RegisterRttiClass<TDB2TableCreator>();
    TRttiUtil::RegisterRttiClass<TDB2DBHelper>();
    TRttiUtil::RegisterRttiClass<TDB2DBDictionary>();
}

void RegisterDB2ConversionRoles() {
    TRttiUtil::RegisterRttiClass<TDB2Reader>();
    TRttiUtil::RegisterRttiClass<TDB2Writer>();
    TRttiUtil::RegisterRttiClass<TDB2DateFormatParser>();
    TFileWriter::RegisterStructReader(&ReadTableStruct);
    TSourceTableStructHooks hooks;
    // Shared ownership keeps the structure alive as long as one holder remains.
    hooks.Create = [] { return std::make_shared<TTableStruct>(); };
    hooks.Clear = [](TTableStruct& t) { t.Clear(); };
    hooks.SetFieldNames = [](TTableStruct& t, const std::vector<std::string>& names) { t.SetFieldNames(names); };
    hooks.ReadSampleForFieldTypes = [](TTableStruct& t, const std::vector<std::vector<std::string>>& rows) {
        t.ReadSourceSampleForFieldTypes(rows);
    };
    hooks.GetFieldTypeNames = [](const TTableStruct& t) { return t.GetFieldTypeNames(); };
    TSourceOptions::SetTableStructHooks(std::move(hooks));
}

void LoadDatabaseSettings() {
    TDBImportSettings::Load();
    TDBReadSettings::Load();
}
