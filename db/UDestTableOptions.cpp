#include "db/UDestTableOptions.h"

#include "core/UMyIniFile.h"

namespace {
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
    if (DestTable.empty())
        DestTable = ini.ReadString(section, "Table", "");
    int type = ini.ReadInteger(section, "LoadType", 0);
    if (type >= 0 && type < 4)
        LoadType = kLoadTypes[type];
    UpdateKey = ini.ReadString(section, "UpdateKey", "");
    SaveToSqlFile = ini.ReadString(section, "SaveToSqlFile", "");
    SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding", "");
}

bool TDestTableOptions::Equals(const TDataConvertModel& other) const
{
    auto* o = dynamic_cast<const TDestTableOptions*>(&other);
    return o && DestTable == o->DestTable && LoadType == o->LoadType && UpdateKey == o->UpdateKey &&
           SaveToSqlFile == o->SaveToSqlFile && SqlToSqlEncoding == o->SqlToSqlEncoding;
}
