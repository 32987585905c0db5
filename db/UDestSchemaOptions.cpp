/*
 * Keeps the schema name of a table destination in an ini section, starting from the current schema
 * until a load replaces it.
 */
#include "db/UDestSchemaOptions.h"

#include "core/UMyIniFile.h"
#include "db/UTableDestOptions.h"

TDestSchemaOptions::TDestSchemaOptions() : Schema(TTableDestOptions::CurrentSchema()) {}

void TDestSchemaOptions::SaveToFile(const std::string& fileName, const std::string& section)
{
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestSchema", Schema);
    ini.UpdateFile();
}

void TDestSchemaOptions::LoadFromFile(const std::string& fileName, const std::string& section)
{
    TMyIniFile ini(fileName);
    // The empty default makes a missing key and an empty one alike, so both lead to the older key.
    Schema = ini.ReadString(section, "DestSchema", "");
    if (Schema.empty())
        Schema = ini.ReadString(section, "Schema", "");
}

bool TDestSchemaOptions::Equals(const TDataConvertModel& other) const
{
    auto* o = dynamic_cast<const TDestSchemaOptions*>(&other);
    return o && Schema == o->Schema;
}
