/*
 * Keeps the table, load type, update key and SQL file settings of a destination in an ini section.
 * The load type is a word in memory and a number in the file, translated through one array in both
 * directions.
 */
#include "db/UDestTableOptions.h"

#include "core/UMyIniFile.h"

namespace {
// The index is the number stored in the file: "Update" is saved as 2. Reordering the words would
// change the meaning of saved sessions.
const char* const kLoadTypes[] = {"Append", "Replace", "Update", "Upsert"};
}

void TDestTableOptions::SaveToFile(const std::string& fileName, const std::string& section)
{
    if (LoadType.empty())
        LoadType = "Replace";
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestTable", DestTable);
    for (int i = 0; i < 4; ++i)
        if (LoadType == kLoadTypes[i])
            ini.WriteInteger(section, "LoadType", i);
    // Only these two load types have their key written; loading reads the key whatever the type.
    if (LoadType == "Update" || LoadType == "Upsert")
        ini.WriteString(section, "UpdateKey", UpdateKey);
    ini.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
    ini.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
    ini.UpdateFile();
}

void TDestTableOptions::LoadFromFile(const std::string& fileName, const std::string& section)
{
    TMyIniFile ini(fileName);
    DestTable = ini.ReadString(section, "DestTable", "");
    // "Table" is read only when "DestTable" is missing or empty; saving writes "DestTable" alone.
    if (DestTable.empty())
        DestTable = ini.ReadString(section, "Table", "");
    // A mistyped load type must not fall back to Append (or empty a table).
    LoadType = kLoadTypes[ini.ReadCheckedInteger(section, "LoadType", 0, 0, 3,
                                                 "0 (Append), 1 (Replace), 2 (Update) or 3 (Upsert)")];
    UpdateKey = ini.ReadString(section, "UpdateKey", "");
    SaveToSqlFile = ini.ReadString(section, "SaveToSqlFile", "");
    SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding", "");
}

bool TDestTableOptions::Equals(const TDataConvertModel& other) const
{
    // The cast gives null for another kind of model, which then counts as unequal.
    auto* o = dynamic_cast<const TDestTableOptions*>(&other);
    return o && DestTable == o->DestTable && LoadType == o->LoadType && UpdateKey == o->UpdateKey &&
           SaveToSqlFile == o->SaveToSqlFile && SqlToSqlEncoding == o->SqlToSqlEncoding;
}
