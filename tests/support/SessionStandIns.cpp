/*
 * Stores a spreadsheet source, a table destination and a folder choice in sections of an ini file
 * and reads them back, so that a saved object can be loaded and compared through Equals.
 * SaveToFile and LoadFromFile of a class must agree on key names and on the packed text of the
 * destination's fields. The source and the destination also create the CSV reader and row writer
 * that a run uses. The remaining functions register the classes and give a test its own folder,
 * environment and files.
 */
#include "SessionStandIns.h"

#include "TestCsvReader.h"
#include "TestRowWriter.h"

#include "core/UMyIniFile.h"
#include "engine/URttiUtil.h"

#include <stdexcept>

void TTestExcelSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    // The base class writes its keys before Sheet and Header; changing the order changes the order
    // of keys in a new section.
    TFileSourceOptions::SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "Sheet", Sheet);
    // The flag is stored as the text -1 or 0, which LoadFromFile reads back through ReadBool.
    ini.WriteString(section, "Header", Header ? "-1" : "0");
}

void TTestExcelSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TFileSourceOptions::LoadFromFile(fileName, section);
    TMyIniFile ini(fileName);
    Sheet = ini.ReadString(section, "Sheet", "");
    Header = ini.ReadBool(section, "Header", false);
}

bool TTestExcelSourceOptions::Equals(const TDataConvertModel& other) const {
    // A pointer cast gives null for an object of another class, and the && chain then stops before
    // o is used.
    auto* o = dynamic_cast<const TTestExcelSourceOptions*>(&other);
    return o && TFileSourceOptions::Equals(other) && Sheet == o->Sheet && Header == o->Header;
}

void TTestExcelSourceOptions::CreateDataReader() {
    // The test is case-sensitive and needs something before the extension: "a.csv" gets a reader,
    // ".csv" and "a.CSV" do not. Without a match Reader stays as it was.
    if (FileName.size() > 4 && FileName.compare(FileName.size() - 4, 4, ".csv") == 0)
        Reader = std::make_unique<TTestCsvReader>(FileName, true);
}

void TTestTableDestOptions::PrepareDataWriter() {
    auto writer = std::make_unique<TTestRowWriter>(FieldNames);
    // The callback returns the error text, and an empty text lets the value through. Only the
    // exact value matches, so "bad1" is accepted.
    writer->RejectValue = [](int, std::string_view value) { return value == "bad" ? std::string("bad value") : std::string(); };
    writer->DestDesc = DestSchema + "." + DestTable;
    Writer = std::move(writer);
}

void TTestTableDestOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestSchema", DestSchema);
    ini.WriteString(section, "DestTable", DestTable);
    ini.WriteInteger(section, "LoadType", LoadType);
    // For other load types the key is left out, so loading from a new section gives an empty
    // UpdateKey.
    if (LoadType == 2 || LoadType == 3) ini.WriteString(section, "UpdateKey", UpdateKey);
    ini.WriteString(section, "SaveToSqlFile", SaveToSqlFile);
    ini.WriteString(section, "SqlToSqlEncoding", SqlToSqlEncoding);
    std::string fields;
    for (int i = 0; i < FieldCount(); ++i) {
        if (i) fields += '|';
        // FieldTypes may be shorter than the field list; a field without an entry gets an empty
        // type. With ID of type INT and an untyped NAME, both without date format and value, the
        // text becomes "ID*INT**|NAME***".
        std::string type = i < static_cast<int>(FieldTypes.size()) ? FieldTypes[static_cast<size_t>(i)] : "";
        fields += GetFieldName(i) + "*" + type + "*" + GetDateFormat(i) + "*" + GetValue(i);
    }
    ini.WriteString(section, "DestFields", fields);
}

void TTestTableDestOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DestSchema = ini.ReadString(section, "DestSchema", "");
    // The shorter keys Schema and Table are a fallback, read when the Dest keys are missing or
    // empty.
    if (DestSchema.empty()) DestSchema = ini.ReadString(section, "Schema", "");
    DestTable = ini.ReadString(section, "DestTable", "");
    if (DestTable.empty()) DestTable = ini.ReadString(section, "Table", "");
    // A section without this key loads as 0, not as the 1 that a new object starts with.
    LoadType = ini.ReadInteger(section, "LoadType", 0);
    UpdateKey = ini.ReadString(section, "UpdateKey", "");
    SaveToSqlFile = ini.ReadString(section, "SaveToSqlFile", "");
    SqlToSqlEncoding = ini.ReadString(section, "SqlToSqlEncoding", "");
    std::string fields = ini.ReadString(section, "DestFields", "");
    // Items and FieldTypes are emptied together because they run in parallel by index. This
    // happens before parsing, so an entry that fails to parse leaves just the fields added ahead
    // of it.
    ClearItems();
    FieldTypes.clear();
    // name*type*date format*NULLIF; with three pieces there is no date format.
    size_t start = 0;
    // An empty text means no fields. A '|' at the very end leaves start equal to the size, which
    // yields one more, empty entry; that has a single piece and raises the parse error below.
    while (!fields.empty() && start <= fields.size()) {
        size_t bar = fields.find('|', start);
        std::string entry = fields.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        std::vector<std::string> pieces;
        // The piece is added before the end test, so empty pieces are kept: "ID*INT**" splits into
        // "ID", "INT", "" and "".
        for (size_t from = 0;;) {
            size_t star = entry.find('*', from);
            pieces.push_back(entry.substr(from, star == std::string::npos ? std::string::npos : star - from));
            if (star == std::string::npos) break;
            from = star + 1;
        }
        if (pieces.size() < 3) throw std::runtime_error("TTableDestOptions.LoadFromFile, Parse Fields Error.");
        TDestItemInfo info;
        ClearDestItemInfo(info);
        info.FieldName = pieces[0];
        // With three pieces the last one is the value, so "ID*INT*0" gives Value "0" and no date
        // format. Pieces after the fourth are ignored.
        if (pieces.size() == 3) info.Value = pieces[2];
        else {
            info.DateFormat = pieces[2];
            info.Value = pieces[3];
        }
        AddItem(info);
        // Added once per item, straight after AddItem, to keep the two lists at the same length.
        FieldTypes.push_back(pieces[1]);
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
}

bool TTestTableDestOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TTestTableDestOptions*>(&other);
    // FieldTypes is left out of the comparison, so two destinations that differ just in those
    // texts are equal.
    return o && TDestOptions::Equals(other) && DestSchema == o->DestSchema && DestTable == o->DestTable &&
           LoadType == o->LoadType && UpdateKey == o->UpdateKey && SaveToSqlFile == o->SaveToSqlFile &&
           SqlToSqlEncoding == o->SqlToSqlEncoding;
}

void TTestFolderChoiceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    // Items is not stored; loading sets DataFolder and leaves the item list as it was.
    ini.WriteString(section, "DataFolder", DataFolder);
}

void TTestFolderChoiceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TMyIniFile ini(fileName);
    DataFolder = ini.ReadString(section, "DataFolder", "");
}

bool TTestFolderChoiceOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TTestFolderChoiceOptions*>(&other);
    return o && DataFolder == o->DataFolder;
}

void TTestFolderChoiceOptions::ConfigItem(TSourceOptions& source, int i) {
    // An index outside the list sets an empty source name instead of raising an error.
    source.SetSourceName(i >= 0 && i < GetItemCount() ? Items[static_cast<size_t>(i)] : std::string());
}

int TTestFolderChoiceOptions::IndexOfItem(const std::string& name) {
    // The comparison is exact, and with duplicate names the first index wins.
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i] == name) return static_cast<int>(i);
    return -1;
}

void RegisterSessionStandIns() {
    TRttiUtil::RegisterRttiClassAs<TTestExcelSourceOptions>("UExcelSourceOptions.TExcelSourceOptions");
    TRttiUtil::RegisterRttiClassAs<TTestTableDestOptions>("UTableDestOptions.TTableDestOptions");
    TRttiUtil::RegisterRttiClassAs<TTestFolderChoiceOptions>("UFolderChoiceOptions.TFolderChoiceOptions");
}

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string MakeSessionTestDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sl2-session-XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so from here on pattern holds the path of
    // the folder it created.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    std::filesystem::create_directories(pattern + "/home");
    std::filesystem::create_directories(pattern + "/config");
    // The variables belong to the whole process: they stay set after the test, programs started
    // later inherit them, and the next call overwrites them. Removing the folder is left to the
    // caller.
    setenv("HOME", (pattern + "/home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
    return pattern;
}

std::string ReadTestFile(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteTestFile(const std::string& fileName, const std::string& bytes) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << bytes;
    // A failed open also leaves the stream in an error state, so this one check covers opening and
    // writing.
    if (!out) throw std::runtime_error("can not write " + fileName);
}
