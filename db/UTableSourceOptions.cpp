/*
 * Makes a database table the source of a conversion: it keeps the schema and table choice in a
 * session section, builds the select statement and passes it to a reader. SchemaPart owns the
 * schema name, and TablePart holds a copy that is renewed on construction and after a load.
 * CreateDataReader has to run before ConfigDataReader or PrepareDataReader, because those two only
 * fill in a reader that already exists. The connection comes from a factory that is held by plain
 * pointer and may be null.
 */
#include "db/UTableSourceOptions.h"

#include "core/UStringUtil.h"

#include <cctype>

#include "core/UMyIniFile.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDBHelper.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBTableStruct.h"
#include "db/UUniDBReader.h"

TTableSourceOptions::TTableSourceOptions() = default;

TTableSourceOptions::TTableSourceOptions(TDBObjectFactory* sourceFactory)
    : SchemaPart(sourceFactory), FFactory(sourceFactory) {
    TablePart.Schema = SchemaPart.Schema;
    // Without a factory FHelper stays null, and the statement builders then work without quoting.
    if (FFactory) FHelper = TDBObjectFactory::NewDBHelper(FFactory->GetProviderName());
}

TTableSourceOptions::~TTableSourceOptions() = default;

void TTableSourceOptions::SaveToFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::SaveToFile(fileName, section);
    SchemaPart.SaveToFile(fileName, section);
    TablePart.SaveToFile(fileName, section);
}

void TTableSourceOptions::LoadFromFile(const std::string& fileName, const std::string& section) {
    TSourceOptions::LoadFromFile(fileName, section);
    SchemaPart.LoadFromFile(fileName, section);
    TablePart.LoadFromFile(fileName, section);
    // Both parts have to be loaded by now: the table part's copies of the schema and the view flag
    // are overwritten with what the schema part has just read.
    TablePart.Schema = SchemaPart.Schema;
    TablePart.ShowViews = SchemaPart.ShowViews;
    // Runs only if the loads above left nothing selected, so it never adds to an existing
    // selection.
    if (LowerCase(section) == "unload" && SelectedNames.empty()) {
        TMyIniFile ini(fileName);
        std::string fields = ini.ReadString(section, "SelectedFields", "");
        if (fields.empty()) fields = ini.ReadString(section, "UnloadFields", "");
        size_t b = 0;
        while (!fields.empty() && b <= fields.size()) {
            size_t e = fields.find(',', b);
            std::string name = fields.substr(b, e == std::string::npos ? std::string::npos : e - b);
            // Strips one enclosing pair of quotes and keeps blanks, so the text "ID",Name gives ID
            // and Name.
            if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
            SelectedNames.push_back(name);
            if (e == std::string::npos) break;
            b = e + 1;
        }
    }
}

bool TTableSourceOptions::Equals(const TDataConvertModel& other) const {
    auto* o = dynamic_cast<const TTableSourceOptions*>(&other);
    // The cast comes first, so a model of another class ends the comparison before its parts are
    // touched.
    return o && SchemaPart.Equals(o->SchemaPart) && TablePart.Equals(o->TablePart) && TSourceOptions::Equals(other);
}

std::string TTableSourceOptions::GetDescription() const {
    std::string d = TSourceOptions::GetDescription() + "\r\nSource Field Data Type:\r\n";
    // Shows what the structure holds at this moment; nothing is filled here. Without a structure
    // only the two headings appear.
    if (TableStruct) {
        for (const auto& s : TableStruct->GetFieldTypeNames()) d += s + "\r\n";
        d += "\r\nSource Field DB Type:\r\n";
        for (const auto& s : TableStruct->DBTypes.ToStrings()) d += s + "\r\n";
    } else {
        d += "\r\nSource Field DB Type:\r\n";
    }
    return d;
}

void TTableSourceOptions::CreateTableStruct() {
    auto t = std::make_shared<TDBTableStruct>();
    t->SetFactory(FFactory);
    TableStruct = t;
}

void TTableSourceOptions::CreateDataReader() {
    // Without a factory there is no connection to read from, and Reader is left as it was.
    if (!FFactory) return;
    TDBConvertObjectFactory f;
    f.SetConnection(FFactory->GetConnection());
    Reader = f.CreateReaderWithFetchRows();
}

void TTableSourceOptions::ConfigDataReader() {
    auto* r = dynamic_cast<TDBReader*>(Reader.get());
    // With no reader, or one that is not a database reader, only the item name and caption below
    // are set.
    if (r) {
        r->SourceKind = "Table";
        r->Schema = SchemaPart.Schema;
        r->TableName = TablePart.Table;
        r->Sql = BuildSelectSql();
    }
    ItemName = TablePart.Table;
    Caption = TablePart.Table;
}

void TTableSourceOptions::PrepareDataReader() {
    ConfigDataReader();
    // Has to follow ConfigDataReader, which sets a statement over the selected columns. With a
    // helper that statement is replaced by one over all columns; without a helper it stays.
    if (auto* r = dynamic_cast<TDBReader*>(Reader.get()); r && FHelper)
        r->Sql = "select * from " + FHelper->QualifiedName(SchemaPart.Schema, TablePart.Table);
}

void TTableSourceOptions::FillTableStruct() {
    if (!TableStruct) CreateTableStruct();
    auto* t = dynamic_cast<TDBTableStruct*>(TableStruct.get());
    if (!t) return;
    t->Clear();
    // Set after Clear, which empties both names, and before FillStruct.
    t->Schema = SchemaPart.Schema;
    t->TableName = TablePart.Table;
    t->FillStruct();
    // The selection replaces the field names only after the fill and only when OriginNames holds
    // something; otherwise the names stay as FillStruct left them.
    if (!OriginNames.empty()) t->FieldNames = GetSelectedOriginColumnNames();
}

std::string TTableSourceOptions::GetSourcePath() const {
    std::string text;
    // With no factory or no logon the text stays empty, and the path reads "DB: , Table: dbo.T1"
    // for schema dbo and table T1.
    if (FFactory && FFactory->GetLogon()) text = FFactory->GetLogon()->GetConnectionText();
    const std::string schema = TrimSpace(SchemaPart.Schema);
    return "DB: " + text + ", Table: " + (schema.empty() ? "" : schema + ".") + TrimSpace(TablePart.Table);
}

std::string TTableSourceOptions::GetItemName() const { return TrimSpace(TablePart.Table); }

// A reader that is already configured keeps its old statement until it is configured again.
void TTableSourceOptions::SetSourceName(const std::string& name) {
    TablePart.Table = name;
    ItemName = name;
    Caption = name;
}

// A table source takes no parameters.
void TTableSourceOptions::SetParam(const std::string&, const std::string&) {}
void TTableSourceOptions::GetParam(const std::string&, std::string&) const {}

std::string TTableSourceOptions::BuildSelectSql() const {
    std::vector<std::string> names = GetSelectedOriginColumnNames();
    // Column names are used only when they can be quoted. Without a helper, schema s and table t
    // give "select * from s.t" even if columns are selected.
    std::string cols = names.empty() ? std::string("*") : (FHelper ? FHelper->QuoteNameList(names) : std::string("*"));
    const std::string table = FHelper ? FHelper->QualifiedName(SchemaPart.Schema, TablePart.Table)
                                      : SchemaPart.Schema + "." + TablePart.Table;
    return "select " + cols + " from " + table;
}
