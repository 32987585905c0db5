// The new-table road from a sheet source: the source's sample types become
// DB2 column types, handed to the create-table dialog with schema and name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UCreateTableCommand.h"
#include "db/UDB2Registration.h"
#include "db/UDBImportSettings.h"
#include "db/UDBObjectFactory.h"
#include "db/UDestTableCreator.h"
#include "db/UNamedValues.h"
#include "db/UTableCreator.h"
#include "engine/USourceOptions.h"

namespace {

// Records what the layer puts into the dialog.
struct TSeen {
    // A test reads these after CreateTable has run; they live outside the dialog because the
    // creator takes ownership of the dialog itself.
    std::string Schema, TableName;
    std::vector<std::string> Columns;
    std::vector<TNamedValues::TEntry> Entries;  // read as a list: names may hold "="
    bool HasCreator = false, HasDictionary = false;
};

// Stands in for the real window: each setter writes what it is given into the test's TSeen or
// keeps the pointer, and nothing is drawn.
class TFakeDialog : public TCreateTableDialog {
public:
    // Holds a reference, so the TSeen has to outlive the dialog. The tests declare it before the
    // creator that owns the dialog, and locals are destroyed in reverse order.
    explicit TFakeDialog(TSeen& seen) : Seen(seen) {}
    void SetTableCreator(TTableCreator* creator) override { Seen.HasCreator = creator != nullptr; }
    void SetDictionary(TDBDictionary* dictionary) override { Seen.HasDictionary = dictionary != nullptr; }
    void SelectSchema(const std::string& schema) override { Seen.Schema = schema; }
    void SetTableName(const std::string& name) override { Seen.TableName = name; }
    std::string GetTableName() const override { return Seen.TableName; }
    // Keeps only the pointer; the contents are copied in LoadColumnList, so the list must still be
    // alive at that call.
    void SetColumnList(const TNamedValues* columns) override { List = columns; }
    void LoadColumnList() override {
        // A null list records as empty, so a column list that was not handed over shows up as a
        // failed comparison and not as a crash.
        Seen.Columns = List ? List->ToStrings() : std::vector<std::string>();
        Seen.Entries = List ? List->Items() : std::vector<TNamedValues::TEntry>();
    }
    void LoadTableInfo(const TTableInfo&) override {}
    // Answers as if the user had accepted the dialog, so CreateTable can return true without a
    // window.
    bool ShowModalForCreate() override { return true; }
    TSeen& Seen;
    const TNamedValues* List = nullptr;
};

// A sheet-like source: its table structure is typed from its sample rows.
class TSampleSource : public TSourceOptions {
public:
    std::string GetSourcePath() const override { return "book.xlsx"; }
    std::string GetItemName() const override { return Caption; }
    void SetSourceName(const std::string& name) override { Caption = name; }
    void SetParam(const std::string&, const std::string&) override {}
    void GetParam(const std::string&, std::string&) const override {}
    void InitTableStruct() override {
        // The sample reader works on *TableStruct, so the fields are filled in before their types
        // are taken from SampleRows.
        FillTableStruct();
        TableStructHooks().ReadSampleForFieldTypes(*TableStruct, SampleRows);
    }
};

TEST(TDestTableCreator, ProposesColumnsFromTheSheetSample) {
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    struct TCase { const char* DefaultType; std::vector<std::string> Columns; };
    // Only the text column NAME follows the default type: an empty default gives varchar(255),
    // "clob" gives clob. The integer, timestamp and date columns are the same in both cases.
    const TCase cases[] = {
        {"", {"ID=integer", "NAME=varchar(255)", "BORN=timestamp", "DAY=date"}},
        {"clob", {"ID=integer", "NAME=clob", "BORN=timestamp", "DAY=date"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.DefaultType);
        TDBImportSettings::SetDefaultFieldType(c.DefaultType);
        TDBObjectFactory dest("DB2");
        TSeen seen;
        TDestTableCreator creator(dest, std::make_unique<TFakeDialog>(seen));
        TSampleSource source;
        source.Caption = "Sheet1";
        source.SelectedNames = {"ID", "NAME", "BORN", "DAY"};
        // BORN and DAY differ only in the time part, which is what separates timestamp from date.
        source.SampleRows = {{"1", "Ann", "2020-01-02 10:11:12", "2020-01-02"},
                             {"2", "Bob", "1999-12-31 23:59:59", "1999-12-31"}};
        creator.SetSourceOptions(&source);
        creator.SetDestSchema("S");
        EXPECT_TRUE(creator.CreateTable());
        EXPECT_EQ(seen.Columns, c.Columns);
        EXPECT_EQ(seen.Schema, "S");
        EXPECT_EQ(seen.TableName, "Sheet1");
        EXPECT_EQ(creator.GetTableName(), "Sheet1");
        EXPECT_TRUE(seen.HasCreator);
        EXPECT_TRUE(seen.HasDictionary);
    }
    // The default field type is static and outlives this test, so it is put back to empty for
    // those that follow.
    TDBImportSettings::SetDefaultFieldType("");
}

// A header that repeats a name (in any case) or holds "=" still gives every
// sheet column a column of its own, with the type of its own sample: a lost
// column would leave a sheet column without a field to load into.
TEST(TDestTableCreator, RepeatedAndOddHeadersKeepAColumnEach) {
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TDBImportSettings::SetDefaultFieldType("");
    TDBObjectFactory dest("DB2");
    TSeen seen;
    TDestTableCreator creator(dest, std::make_unique<TFakeDialog>(seen));
    TSampleSource source;
    source.Caption = "Sheet1";
    source.SelectedNames = {"Name", "NAME", "Notes", "Notes", "Profit=Rev-Cost", "notes"};
    // The two "Notes" columns hold different kinds of data, 7 and 8 against text, so a type looked
    // up by name instead of by position would show in the result.
    source.SampleRows = {{"1", "Ann", "7", "long ago", "1.5", "x"}, {"2", "Bob", "8", "lately", "2.25", "y"}};
    creator.SetSourceOptions(&source);
    EXPECT_TRUE(creator.CreateTable());
    // The last header "notes" clashes with "Notes", and its first substitute "notes_001" clashes
    // with "Notes_001" when case is ignored, so it ends as "notes_001_001". The spelling of each
    // header is kept.
    const std::vector<TNamedValues::TEntry> expected = {
        {"Name", "integer"},   {"NAME_001", "varchar(255)"},       {"Notes", "integer"},
        {"Notes_001", "varchar(255)"}, {"Profit=Rev-Cost", "double"}, {"notes_001_001", "varchar(255)"}};
    // Entries are compared instead of the "name=type" strings, where "Profit=Rev-Cost=double"
    // would not show where the name ends.
    EXPECT_EQ(seen.Entries, expected);

    // A numbered name that is taken too is numbered again.
    TTableCreateHelper helper;
    // "a" clashes with "A" and becomes "a_001"; that takes the name of the third column, so
    // "A_001" becomes "A_001_001".
    TNamedValues types;
    types.Add("A", "ftInteger");
    types.Add("a", "ftInteger");
    types.Add("A_001", "ftString");
    helper.BuildColumnTypes(types, "DB2");
    EXPECT_EQ(helper.TypedColumns.Names(), (std::vector<std::string>{"A", "a_001", "A_001_001"}));
}

TEST(TDestTableCreator, WithoutADialogOrSourceItFailsClearly) {
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TDBObjectFactory dest("DB2");
    // No dialog is passed here, so the two failures can be checked in turn: first without a
    // source, then with one.
    TDestTableCreator creator(dest);
    EXPECT_THROW(creator.CreateTable(), std::runtime_error);  // no source part
    TSampleSource source;
    source.SelectedNames = {"A"};
    source.SampleRows = {{"1"}};
    creator.SetSourceOptions(&source);
    try {
        creator.CreateTable();
        FAIL() << "shown without a dialog";
    } catch (const std::runtime_error& e) {
        // The text is checked as well as the type, since the missing source above also raises a
        // std::runtime_error.
        EXPECT_NE(std::string(e.what()).find("no create-table dialog"), std::string::npos) << e.what();
    }
}

}  // namespace
