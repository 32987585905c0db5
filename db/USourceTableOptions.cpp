/*
 * Stores a source's table name in an ini section and reads it back; Schema and ShowViews take no
 * part in the file or the comparison.
 */
#include "db/USourceTableOptions.h"

#include "core/UMyIniFile.h"

void TSourceTableOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "SourceTable", Table);
    ini.UpdateFile();
}

void TSourceTableOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    Table = ini.ReadString(section, "SourceTable", "");
    if (Table.empty()) Table = ini.ReadString(section, "Table", "");
}

bool TSourceTableOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TSourceTableOptions*>(&other);
    // The cast gives null for a model of another class, which compares unequal.
    return o && o->Table == Table;
}
