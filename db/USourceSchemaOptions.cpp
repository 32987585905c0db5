/*
 * Keeps the schema a source reads from and lists its tables, storing the choice in an ini section.
 * LoadTables derives Tables from the factory's dictionary, Schema and ShowViews. Changing one of
 * these by hand leaves the old list until LoadTables runs again.
 */
#include "db/USourceSchemaOptions.h"

#include "core/UMyIniFile.h"
#include "db/UDBDictionary.h"
#include "db/UDBObjectFactory.h"

TSourceSchemaOptions::TSourceSchemaOptions(TDBObjectFactory* sourceFactory) : FFactory(sourceFactory) {
    if (FFactory && FFactory->GetDictionary()) {
        TDBDictionary* d = FFactory->GetDictionary();
        Schema = d->ChosenSchema.empty() ? d->GetCurrentSchema() : d->ChosenSchema;
        LoadTables();
    }
}

void TSourceSchemaOptions::LoadTables() {
    // Clearing first leaves an empty list, not a stale one, when there is no dictionary.
    Tables.clear();
    if (!FFactory || !FFactory->GetDictionary()) return;
    TDBDictionary* d = FFactory->GetDictionary();
    Tables = d->GetTables(Schema);
    if (ShowViews)
        for (const auto& v : d->GetViews(Schema)) Tables.push_back(v);
}

void TSourceSchemaOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SourceSchema", Schema);
    ini.WriteBool(section, "ShowViews", ShowViews);
    ini.UpdateFile();
}

void TSourceSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    {
        TMyIniFile ini(fileName);
        Schema = ini.ReadString(section, "SourceSchema", "");
        if (Schema.empty()) Schema = ini.ReadString(section, "Schema", "");
        ShowViews = ini.ReadBool(section, "ShowViews", false);
    }
    LoadTables();
}

bool TSourceSchemaOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TSourceSchemaOptions*>(&other);
    // Tables and the factory are not compared, so equal options may still list different tables.
    return o && o->Schema == Schema && o->ShowViews == ShowViews;
}
