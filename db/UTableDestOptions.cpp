/*
 * Holds the destination side of a conversion: schema, table, load type and field map, stored in a
 * session file and turned into a writer. LoadFromFile reads the options and the field list,
 * AfterLoad copies them into TableStruct on top of what the database reports, and
 * PrepareDataWriter checks the result with CheckFieldMap before making a SQL file writer or a
 * database writer. TableStruct is shared by pointer with the date matcher and the writer, so it
 * must outlive both. The destination factory is one pointer shared by all instances.
 */
#include "db/UTableDestOptions.h"
#include "engine/UDateMaskNeeds.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <unordered_set>

#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "core/UMyIniFile.h"
#include "db/UDBConvertObjectFactory.h"
#include "db/UDBWriter.h"
#include "db/UDBDictionary.h"
#include "db/UDBLogon.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBTableStruct.h"
#include "db/UDBUtil.h"
#include "db/UDestSchemaOptions.h"
#include "db/UDestTableOptions.h"
#include "db/USqlWriter.h"
#include "db/UTableDateFormatMatcher.h"
#include "engine/UDateFormatParser.h"
#include "db/UUniConnection.h"
#include "engine/UFlatFileWriter.h"
#include "engine/UDataWriter.h"

namespace {

// Option texts lose blanks, tabs and line breaks at either end.
std::string TrimOption(const std::string& s) { return std::string(TrimCharsView(s, " \t\r\n")); }

// Empty pieces are kept, which ParseFields counts on: "ID*NUMBER**" gives four pieces, the last
// two empty.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string::npos ? std::string::npos : pos - start));
        if (pos == std::string::npos)
            return parts;
        start = pos + 1;
    }
}

// The stored list has no escaping. A NULLIF text "N|A" would come back as two entries, the second
// with one piece, and ParseFields would refuse the whole list.
void CheckStorable(const char* what, const std::string& text)
{
    if (text.find_first_of("|*") != std::string::npos)
        throw std::runtime_error(std::string("TTableDestOptions.SaveToFile, the ") + what + " \"" + text +
                                 "\" contains \"|\" or \"*\", which the stored field list uses as separators.");
}

} // namespace

// Nothing here deletes the factory; whoever sets it keeps it alive while options objects use it.
// The constructor hands it to TableStruct once, so a factory set later does not reach the
// TableStruct of existing objects, although PrepareDataWriter and GetDestDescription read the new
// one.
static TDBObjectFactory* GDestinationFactory = nullptr;

void TTableDestOptions::SetDestinationFactory(TDBObjectFactory* factory) { GDestinationFactory = factory; }

TDBObjectFactory* TTableDestOptions::GetDestinationFactory() { return GDestinationFactory; }

// Gives an empty string, not an error, when there is no factory or dictionary or when the query
// fails.
std::string TTableDestOptions::CurrentSchema()
{
    if (!GDestinationFactory || !GDestinationFactory->GetDictionary())
        return std::string();
    try {
        return GDestinationFactory->GetDictionary()->GetCurrentSchema();
    } catch (...) {
        return std::string(); // not logged on yet: the page sets the schema
    }
}

TTableDestOptions::TTableDestOptions()
    : SchemaOptions(std::make_unique<TDestSchemaOptions>()),
      TableOptions(std::make_unique<TDestTableOptions>()),
      TableStruct(std::make_unique<TDBTableStruct>())
{
    TableOptions->Schema = SchemaOptions->Schema;
    if (GDestinationFactory)
        TableStruct->SetFactory(GDestinationFactory);
    else
        TableStruct->SetDBKind("DB2"); // the product's destination kind
    // The matcher keeps a plain pointer to TableStruct, so TableStruct has to exist first. Matcher
    // in turn points at the object FMatcher owns.
    FMatcher = std::make_unique<TTableDateFormatMatcher>(TableStruct.get());
    Matcher = FMatcher.get();
    CreateParts();
}

TTableDestOptions::~TTableDestOptions()
{
    // Runs before the members are destroyed, so the writer goes while the TableStruct it points to
    // still exists.
    FreeParts();
    Matcher = nullptr;
}

std::string TTableDestOptions::GetSchema() const { return SchemaOptions->Schema; }
std::string TTableDestOptions::GetDestTable() const { return TableOptions->DestTable; }
std::string TTableDestOptions::GetLoadType() const { return TableOptions->LoadType; }
std::string TTableDestOptions::GetUpdateKey() const { return TableOptions->UpdateKey; }

// One entry per field, in map order: name*type*date format*NULLIF text, joined by "|". An ID
// without format or NULLIF text and a date D give "ID*NUMBER**|D*DATE*yyyymmdd*". Both trailing
// stars matter, because ParseFields reads an entry of three pieces differently.
std::string TTableDestOptions::FieldsText() const
{
    std::string text;
    for (size_t i = 0; i < FieldNames.size(); ++i) {
        const std::string& name = FieldNames[i];
        std::string type = TableStruct->DBTypes.Value(name);
        if (i > 0)
            text += "|";
        text += name + "*" + type + "*" + DateFormats.Get(name) + "*" + Values.Get(name);
    }
    return text;
}

void TTableDestOptions::SaveToFile(const std::string& fileName, const std::string& section)
{
    // All fields are checked before anything is written, so a refused map leaves the session file
    // as it was.
    for (const std::string& name : FieldNames) {
        CheckStorable("field name", name);
        CheckStorable("NULLIF text", Values.Get(name));
        CheckStorable("date format", DateFormats.Get(name));
    }
    SchemaOptions->SaveToFile(fileName, section);
    TableOptions->SaveToFile(fileName, section);
    TMyIniFile ini(fileName);
    ini.WriteString(section, "DestFields", FieldsText());
    ini.UpdateFile();
}

void TTableDestOptions::ParseFields(const std::string& raw)
{
    std::string text = TrimOption(raw);
    // One separator is chosen for the whole list: a star anywhere wins, then a comma, then "#".
    // Text with none of them yields a single piece per entry and is refused below.
    char sep = '*';
    if (text.find('*') != std::string::npos)
        sep = '*';
    else if (text.find(',') != std::string::npos)
        sep = ',';
    else if (text.find('#') != std::string::npos)
        sep = '#';
    // The old items go first, so after an error the map holds the entries read before the bad one.
    ClearItems();
    for (const std::string& entry : Split(text, '|')) {
        std::vector<std::string> pieces = Split(TrimOption(entry), sep);
        // A trailing "|" also ends here, since it leaves an empty last entry.
        if (pieces.size() < 3)
            throw std::runtime_error("TTableDestOptions.LoadFromFile, Parse Fields Error.");
        TDestItemInfo info;
        ClearDestItemInfo(info);
        info.FieldName = pieces[0];
        // The type in pieces[1] is not taken over; types come from the table. Three pieces mean
        // name, type and NULLIF text: "ID,NUMBER,0" gives the value "0" and no date format. With
        // four, the date format stands before the value.
        if (pieces.size() == 3) {
            info.Value = pieces[2];
        } else {
            info.DateFormat = pieces[2];
            info.Value = pieces[3];
        }
        AddItem(info);
    }
}

void TTableDestOptions::LoadFromFile(const std::string& fileName, const std::string& section)
{
    std::error_code ec;
    // The absolute path is kept for the messages of CheckFieldMap, so they still name the right
    // file if the working directory changes. If it cannot be formed, the name is used as given.
    const std::filesystem::path full = std::filesystem::absolute(fileName, ec);
    FSessionFile = ec ? fileName : full.lexically_normal().string();
    FSessionSection = section;
    SchemaOptions->LoadFromFile(fileName, section);
    TableOptions->LoadFromFile(fileName, section);
    // Copied after both loads, so the schema options decide which schema the table options carry.
    TableOptions->Schema = SchemaOptions->Schema;
    TMyIniFile ini(fileName);
    std::string fields = ini.ReadString(section, "DestFields", "");
    // "Fields" is read when "DestFields" is missing or empty. If both are empty, ParseFields is
    // not called and the items already held stay.
    if (fields.empty())
        fields = ini.ReadString(section, "Fields", "");
    if (!fields.empty())
        ParseFields(fields);
}

// Another kind of model fails the cast and counts as different. The session file and section are
// not compared, so equal settings loaded from two files can be equal.
bool TTableDestOptions::Equals(const TDataConvertModel& other) const
{
    auto* o = dynamic_cast<const TTableDestOptions*>(&other);
    return o && SchemaOptions->Equals(*o->SchemaOptions) && TableOptions->Equals(*o->TableOptions) &&
           TDestOptions::Equals(other);
}

// Rebuilds TableStruct from the loaded options. With no table name it stays cleared. The name,
// write mode and key are set before FillStruct, which reads the table.
void TTableDestOptions::AfterLoad()
{
    TableStruct->Clear();
    if (TrimOption(TableOptions->DestTable).empty())
        return;
    TableStruct->Schema = SchemaOptions->Schema;
    TableStruct->TableName = TableOptions->DestTable;
    TableStruct->WriteMode = TableOptions->LoadType;
    TableStruct->KeyField = TableOptions->UpdateKey;
    // Without a destination (session files read offline) there is no table to read.
    if (TableStruct->GetFactory())
        TableStruct->FillStruct();
    // A loaded map replaces the struct's field list, masks and NULLIF texts as a whole, so nothing
    // FillStruct put there survives for a field the map leaves blank. With an empty map, what
    // FillStruct found stays.
    if (!FieldNames.empty()) {
        TableStruct->FieldNames = FieldNames;
        TableStruct->DateMasks.Clear();
        for (const auto& [name, format] : DateFormats.Items())
            TableStruct->DateMasks.SetValue(name, format);
        TableStruct->NullIfValues.Clear();
        for (const auto& [name, value] : Values.Items())
            TableStruct->NullIfValues.SetValue(name, value);
    }
}

std::string TTableDestOptions::GetDescription() const
{
    std::string text = TDestOptions::GetDescription() + "\r\nDest Selected Field Data Type:\r\n";
    // Listing the field types may raise; the message then takes the place of the list, so a
    // description can still be shown.
    try {
        for (const std::string& line : TableStruct->GetFieldTypeNames())
            text += line + "\r\n";
    } catch (const std::exception& e) {
        text += std::string(e.what()) + "\r\n";
    }
    text += "\r\nDest All Field DB Type:\r\n";
    for (const std::string& name : TableStruct->DBTypes.Names())
        text += name + "=" + TableStruct->DBTypes.Value(name) + "\r\n";
    return text;
}

void TTableDestOptions::CreateParts() {}

void TTableDestOptions::FreeParts()
{
    // DBWriter and SqlWriter merely point at the object Writer owns, so they are cleared along
    // with it.
    Writer.reset();
    DBWriter = nullptr;
    SqlWriter = nullptr;
}

// Refuses a bad session before a writer exists. The encoding and mask checks need no database and
// come first; the column checks follow and are skipped when no table was read. Each error names
// the session and, where one is to blame, the key to correct.
void TTableDestOptions::CheckFieldMap() const
{
    const std::string where = FSessionFile.empty() ? std::string("The session")
                                                   : "Session \"" + FSessionFile + "\", section [" + FSessionSection + "]";
    if (TrimOption(TableOptions->DestTable).empty())
        throw std::runtime_error(where + ": the key \"DestTable\" names no destination table.");
    // A name the SQL file writer does not know would give a file in an
    // encoding nobody asked for (UTF-16 without a mark), which no reader takes.
    TFlatFileWriter::TEncodingKind encoding = TFlatFileWriter::TEncodingKind::Utf8;
    if (!TableOptions->SaveToSqlFile.empty() &&
        !TFlatFileWriter::KnownEncoding(TableOptions->SqlToSqlEncoding, encoding))
        throw std::runtime_error(where + ", key \"SqlToSqlEncoding\": the SQL file's encoding \"" +
                                 TableOptions->SqlToSqlEncoding + "\" is none the writer knows; it knows " +
                                 TFlatFileWriter::kKnownEncodings + ".");
    // A mask part the tool does not know would be read as a literal that
    // may happen to match: the session is refused naming it.
    for (const std::string& field : TableStruct->FieldNames) {
        // Masks not made of date parts are passed over, and so are fields known to hold no date. A
        // field whose type is unknown is still checked.
        const std::string mask = TableStruct->DateMasks.Value(field);
        const auto type = TableStruct->FieldTypes.find(field);
        if (!IsPartDateMask(mask) || (type != TableStruct->FieldTypes.end() && !IsDateTimeFieldType(type->second)))
            continue;
        std::string month, place;
        try {
            month = MonthAmongTimeParts(SplitDateMask(mask), &place);
        } catch (const std::exception& e) {
            throw std::runtime_error(where + ", field \"" + field + "\" (key \"DestFields\"): " + e.what() +
                                     ". The table was not changed.");
        }
        // mm is the month: "hh24:mm:ss" and "yyyymmdd hh24mm" would drop
        // every minute.
        if (!month.empty())
            throw std::runtime_error(where + ", field \"" + field + "\" (key \"DestFields\"): the date format \"" + mask +
                                     "\" has \"" + month + "\" " + place +
                                     ", where it reads a month; minutes are \"mi\". The table was not changed.");
    }
    const std::vector<std::string>& columns = TableStruct->TableColumns;
    if (columns.empty())
        return; // no table read (a SQL file written without a database)
    const std::string table = TrimOption(SchemaOptions->Schema).empty()
                                  ? TrimOption(TableOptions->DestTable)
                                  : TrimOption(SchemaOptions->Schema) + "." + TrimOption(TableOptions->DestTable);
    std::string columnList;
    for (size_t i = 0; i < columns.size(); ++i)
        columnList += (i ? ", " : "") + columns[i];
    // Does not return: it raises with the table's columns listed, so the checks below can rely on
    // the earlier ones having passed.
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(where + ": " + what + "; the columns of table " + table + " are: " + columnList +
                                 ". The table was not changed.");
    };
    const std::vector<std::string>& fields = TableStruct->FieldNames;
    if (fields.size() > columns.size())
        fail("the field map (key \"DestFields\") names " + std::to_string(fields.size()) + " fields, more than the " +
             std::to_string(columns.size()) + " columns of the table");
    // Quoted names match exactly: "id" does not name the column ID.
    std::unordered_set<std::string> known(columns.begin(), columns.end());
    std::unordered_set<std::string> seen;
    for (const std::string& field : fields) {
        if (!known.count(field)) {
            // The hint covers a name that differs from a column just in the way SameText ignores,
            // where the column list alone would make the mistake hard to spot.
            std::string hint;
            for (const std::string& c : columns)
                if (SameText(c, field))
                    hint = " (the column is spelt \"" + c + "\")";
            fail("the field \"" + field + "\" of the field map (key \"DestFields\") is no column of the table" + hint);
        }
        // insert reports false for a name already in the set, which marks the second occurrence.
        if (!seen.insert(field).second)
            fail("the field \"" + field + "\" stands twice in the field map (key \"DestFields\")");
    }
    const std::string mode = LowerCase(TableOptions->LoadType);
    // A column that takes no NULL, and that neither a default nor a
    // generation fills, refuses every insert that leaves it out: the
    // database road would refuse each row (a replace after emptying the
    // table), and psql would stop at the SQL file's first insert.
    if (mode != "update")
        for (const std::string& column : TableStruct->ValueNeededColumns)
            if (std::find(fields.begin(), fields.end(), column) == fields.end())
                fail("the column \"" + column + "\" is NOT NULL and has no default, and no field of the field map "
                     "(key \"DestFields\") fills it, so no row could be inserted");
    if (mode == "update" || mode == "upsert") {
        // The key must be a mapped field, because its value has to come from the source row. An
        // empty key matches no field and is refused as well.
        const std::string key = TrimOption(TableOptions->UpdateKey);
        bool mapped = false;
        for (const std::string& field : fields)
            mapped = mapped || (!key.empty() && SameText(field, key));
        if (!mapped)
            fail("the " + TableOptions->LoadType + " key \"" + key + "\" (key \"UpdateKey\") is not one of the mapped fields");
    }
}

void TTableDestOptions::PrepareDataWriter()
{
    // Comes first, so a refused session leaves any earlier writer in place and opens nothing.
    CheckFieldMap();
    // A SQL file takes precedence over the database and needs no connection, so this road works
    // without a logon.
    if (!TableOptions->SaveToSqlFile.empty()) {
        auto writer = std::make_unique<TSqlWriter>();
        writer->SetFileName(TableOptions->SaveToSqlFile);
        writer->SetEncoding(TableOptions->SqlToSqlEncoding);
        writer->SetTableStruct(TableStruct.get());
        // The plain pointer is taken before the move, which empties the local one. Setting the
        // other pointer to null keeps at most one of SqlWriter and DBWriter set, so callers can
        // tell the two roads apart.
        SqlWriter = writer.get();
        DBWriter = nullptr;
        Writer = std::move(writer);
        return;
    }
    // The writer of the destination's kind, made by the convert object factory
    // and bound to the destination's connection.
    TDBConvertObjectFactory convertFactory;
    TUniConnection* connection = GetDestinationFactory() ? GetDestinationFactory()->GetConnection() : nullptr;
    if (!connection)
        throw std::runtime_error("TTableDestOptions.PrepareDataWriter: no destination database is logged on");
    convertFactory.SetConnection(connection);
    std::unique_ptr<TDBWriter> writer = convertFactory.CreateWriter();
    writer->SetTableStruct(TableStruct.get());
    DBWriter = writer.get();
    SqlWriter = nullptr;
    // Taking ownership destroys the writer of an earlier run, if there was one.
    Writer = std::move(writer);
}

std::string TTableDestOptions::GetOutputFile() const { return TableOptions->SaveToSqlFile; }

void TTableDestOptions::AddRunOutputs(std::vector<TRunOutput>& outputs) const {
    TSqlWriter::AddRunOutputs(TableOptions->SaveToSqlFile, outputs);
}

// "Struct Only" creates no rows to convert; any other load type, an empty one included, does.
bool TTableDestOptions::IsItemToConvert() { return TableOptions->LoadType != "Struct Only"; }

// Gives text such as "SQL File: out.sql, Table: HR.EMP". The schema and its dot are left out when
// the schema is blank.
std::string TTableDestOptions::GetDestDescription() const
{
    // A run that writes its statements into a SQL file leaves the database
    // alone: the file (as the run names it today) is what it writes to.
    std::string text;
    if (!TableOptions->SaveToSqlFile.empty()) {
        text = "SQL File: " + TFileWriter::WorkFileNameOf(TableOptions->SaveToSqlFile);
    } else {
        // The logon's own name for it, as the recent-database list shows it:
        // a data-source logon ("Standard") is user@datasource, without the
        // host and port it never uses.
        text = "DB: ";
        if (TDBObjectFactory* factory = GetDestinationFactory()) {
            // The logon's text is preferred, but just while a connection exists; a connection
            // without a logon describes itself. With neither, nothing stands after "DB: ".
            if (factory->GetLogon() && factory->GetConnection())
                text += factory->GetLogon()->GetConnectionText();
            else if (factory->GetConnection())
                text += ConnectionDisplayText(*factory->GetConnection());
        }
    }
    text += ", Table: ";
    std::string schema = TrimOption(SchemaOptions->Schema);
    if (!schema.empty())
        text += schema + ".";
    return text + TrimOption(TableOptions->DestTable);
}

std::string TTableDestOptions::GetItemName() const { return TrimOption(TableOptions->DestTable); }

// Offers one item per table column, in table order. TableColumns must have been filled before;
// when it is empty, no items are added. Existing items are not cleared first, and each new one
// goes through AddItemChecked.
void TTableDestOptions::FillDefaultFields()
{
    for (const std::string& name : TableStruct->TableColumns) {
        TDestItemInfo info;
        info.FieldName = name;
        info.DateFormat = "auto detect";
        AddItemChecked(info);
    }
}
