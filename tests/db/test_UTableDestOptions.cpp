// The table destination part: its session keys, the field list format, and a
// load through the part's writer into the test server.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/ULocale.h"
#include "db/UDB2DBLogonOption.h"
#include "db/UDB2Registration.h"
#include "db/UDBLogon.h"
#include "db/UDB2Writer.h"
#include "db/UDBObjectFactory.h"
#include "db/UDestSchemaOptions.h"
#include "db/UDestTableOptions.h"
#include "db/UTableDestOptions.h"
#include "db/UUniConnection.h"
#include "engine/UDataWriter.h"
#include "support/TestDb.h"

namespace {

namespace fs = std::filesystem;

// Checks the destination half of a session: how its keys are read and saved, how the destination
// is described, and a real load through the writer it creates. Session writes a small session file
// into the fixture's directory, the part loads it, and the tests look at its fields or at the text
// it saves. The part finds its database through a destination factory that is set on the class and
// not on the object, so the fixture clears it before and after a test. The load test needs a
// server.
class TableDestOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
        TTableDestOptions::SetDestinationFactory(nullptr);
        std::random_device rd;
        Dir = fs::temp_directory_path() / ("sl2-tabledest-" + std::to_string(rd()));
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        // The factory is shared by all parts, and tests register one that lives on their own
        // stack, so no pointer to it may remain for the next test.
        TTableDestOptions::SetDestinationFactory(nullptr);
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // Puts the body under a [Convert] section and returns the path. The stream is a temporary that
    // closes at the end of its statement, so the file is complete before it is read. A second call
    // in the same test overwrites the first file.
    std::string Session(const std::string& body)
    {
        std::string path = (Dir / "s.xlf").string();
        std::ofstream(path, std::ios::binary) << "[Convert]\r\n" << body;
        return path;
    }
    // Binary mode keeps the line ends as they were written.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path Dir;
};

TEST_F(TableDestOptionsTest, LoadsSessionKeys)
{
    // An entry of DestFields has four pieces divided by stars: name, type, date format and NULLIF
    // text. So NOTE*VARCHAR(20)**n/a has no date format and the NULLIF text n/a. The older Fields
    // key uses commas and three pieces, the third being the NULLIF text, as in A,INTEGER,x. A
    // missing or empty LoadType gives Append.
    struct Case {
        const char* name;
        const char* body;
        const char* schema;
        const char* table;
        const char* loadType;
        const char* key;
        std::vector<std::string> fields;
        std::vector<std::string> dates;  // field=format
        std::vector<std::string> values; // field=NULLIF
    } cases[] = {
        {"current keys", "DestSchema=S1\r\nDestTable=T1\r\nLoadType=3\r\nUpdateKey=ID\r\n"
                         "DestFields=ID*INTEGER**|BORN*TIMESTAMP*yyyy-mm-dd*|NOTE*VARCHAR(20)**n/a\r\n",
         "S1", "T1", "Upsert", "ID", {"ID", "BORN", "NOTE"}, {"BORN=yyyy-mm-dd"}, {"NOTE=n/a"}},
        {"legacy keys", "Schema=S2\r\nTable=T2\r\nFields=A,INTEGER,x|B,VARCHAR(9),\r\n",
         "S2", "T2", "Append", "", {"A", "B"}, {}, {"A=x"}},
        {"stale update key is read", "DestTable=T3\r\nLoadType=1\r\nUpdateKey=K\r\n", "", "T3", "Replace", "K", {}, {}, {}},
        {"empty load type is Append", "DestTable=T4\r\nLoadType=\r\n", "", "T4", "Append", "", {}, {}, {}},
        {"four pieces, empty date", "DestTable=T5\r\nDestFields=A*INT**none\r\n", "", "T5", "Append", "", {"A"}, {}, {"A=none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TTableDestOptions part;
        part.LoadFromFile(Session(c.body), "Convert");
        EXPECT_EQ(part.GetSchema(), c.schema);
        EXPECT_EQ(part.GetDestTable(), c.table);
        EXPECT_EQ(part.GetLoadType(), c.loadType);
        EXPECT_EQ(part.GetUpdateKey(), c.key);
        EXPECT_EQ(part.FieldNames, c.fields);
        std::vector<std::string> dates, values;
        // The lists are flattened to name=value texts; a field without a format or NULLIF text
        // must have no entry at all, not an empty one.
        for (const auto& [n, v] : part.DateFormats.Items())
            dates.push_back(n + "=" + v);
        for (const auto& [n, v] : part.Values.Items())
            values.push_back(n + "=" + v);
        EXPECT_EQ(dates, c.dates);
        EXPECT_EQ(values, c.values);
    }
}

// A load type that cannot be read fails the load instead of appending.
TEST_F(TableDestOptionsTest, UnreadableLoadTypeFailsTheLoad)
{
    // Two numbers outside 0 to 3, the name of a load type where its number belongs, and a number
    // that is not written as a plain integer.
    for (const char* value : {"9", "-1", "Replace", "1.0"}) {
        SCOPED_TRACE(value);
        TTableDestOptions part;
        const std::string file = Session(std::string("DestTable=T\r\nLoadType=") + value + "\r\n");
        try {
            part.LoadFromFile(file, "Convert");
            // FAIL leaves the test function at once and throws nothing, so the handler below sees
            // just the exception of the load.
            FAIL() << "loaded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "Session file \"" + file + "\", section [Convert], key \"LoadType\": the value \"" +
                                                 value + "\" cannot be used; allowed: 0 (Append), 1 (Replace), "
                                                 "2 (Update) or 3 (Upsert).");
        }
    }
}

TEST_F(TableDestOptionsTest, TwoPieceEntryFailsTheLoad)
{
    TTableDestOptions part;
    try {
        // The first entry splits into three pieces, the last of them empty, and is accepted; B*INT
        // has two and stops the load.
        part.LoadFromFile(Session("DestTable=T\r\nDestFields=A*INT*|B*INT\r\n"), "Convert");
        FAIL() << "loaded";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TTableDestOptions.LoadFromFile, Parse Fields Error.");
    }
    EXPECT_EQ(part.FieldNames, std::vector<std::string>{"A"}) << "entries before the bad one stay";
}

TEST_F(TableDestOptionsTest, SaveRoundTripAndDefaults)
{
    TTableDestOptions part;
    EXPECT_EQ(part.GetLoadType(), "Append") << "a new part never empties a table";
    part.GetSchemaOptions().Schema = "S";
    part.GetTableOptions().DestTable = "T";
    part.GetTableOptions().LoadType = "Update";
    part.GetTableOptions().UpdateKey = "ID";
    // The members are given in the order name, date format, NULLIF text, as the saved list below
    // shows.
    part.AddItem({"ID", "", "", false});
    part.AddItem({"D", "yyyy-mm-dd", "", false});
    part.AddItem({"N", "", "n/a", false});
    std::string path = (Dir / "save.xlf").string();
    part.SaveToFile(path, "Convert");
    std::string text = Read(path);
    EXPECT_NE(text.find("LoadType=2"), std::string::npos) << text;
    EXPECT_NE(text.find("UpdateKey=ID"), std::string::npos) << text;
    // The type piece stays empty because these items carry no type, but its star is still written:
    // D**yyyy-mm-dd* keeps the date format in third place, where loading looks for it.
    EXPECT_NE(text.find("DestFields=ID***|D**yyyy-mm-dd*|N***n/a"), std::string::npos) << text;
    TTableDestOptions back;
    back.LoadFromFile(path, "Convert");
    EXPECT_TRUE(back.Equals(part));

    // Append does not write the update key.
    part.GetTableOptions().LoadType = "Append";
    // A new file, so an UpdateKey found in it could come from this save alone. The key is still
    // set in the part; it is the load type that keeps it out.
    std::string path2 = (Dir / "append.xlf").string();
    part.SaveToFile(path2, "Convert");
    EXPECT_EQ(Read(path2).find("UpdateKey"), std::string::npos);
}

// The bar divides entries and the star divides pieces, so a name or NULLIF text holding one of
// them would be split differently when read back. Saving must refuse it.
TEST_F(TableDestOptionsTest, SeparatorsInNamesAreRefused)
{
    for (const char* bad : {"a|b", "a*b"}) {
        for (bool inValue : {false, true}) {
            SCOPED_TRACE(std::string(bad) + (inValue ? " as NULLIF" : " as name"));
            TTableDestOptions part;
            part.GetTableOptions().DestTable = "T";
            part.AddItem(inValue ? TDestItemInfo{"F", "", bad, false} : TDestItemInfo{bad, "", "", false});
            std::string path = (Dir / "bad.xlf").string();
            // The path is the same in all four passes; removing it first makes the check below
            // speak for this pass.
            fs::remove(path);
            EXPECT_THROW(part.SaveToFile(path, "Convert"), std::runtime_error);
            EXPECT_FALSE(fs::exists(path)) << "nothing is written";
        }
    }
}

TEST_F(TableDestOptionsTest, DestinationIsNamedAsTheLogonNamesIt)
{
    // The logon form applies host and port to the connection whatever the
    // protocol; a data-source logon ("Standard") never uses them.
    struct Case {
        const char* protocol;
        const char* user;
        const char* database;
        const char* expected;
    } cases[] = {
        {"Standard", "ann", "sl2test", "DB: ann@sl2test, Table: S.T"},
        {"TCPIP", "ann", "SAMPLE", "DB: ann@127.0.0.1:50000:SAMPLE, Table: S.T"},
        // A connection opened without the option: the connection's own text.
        {"", "", "", "DB: 127.0.0.1:50000:direct, Table: S.T"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.protocol);
        TDBObjectFactory factory("DB2");
        auto* option = dynamic_cast<TDB2DBLogonOption*>(factory.GetLogon()->GetLogonOption());
        ASSERT_NE(option, nullptr);
        // Host and port are filled in for all cases, so the Standard case proves that they are
        // left out of the text although they are set.
        option->Protocol = c.protocol;
        option->Username = c.user;
        option->Database = c.database;
        option->Hostname = "127.0.0.1";
        option->Port = "50000";
        option->Password = "secret";
        // The case without a user never applies the logon option and sets the connection directly;
        // its text then comes from the connection and has no user in front.
        if (*c.user)
            option->ApplyToConnection(*factory.GetConnection());
        else {
            factory.GetConnection()->Server = "127.0.0.1";
            factory.GetConnection()->Port = 50000;
            factory.GetConnection()->Database = "direct";
        }
        TTableDestOptions::SetDestinationFactory(&factory);
        TTableDestOptions dest;
        // The blanks around the schema must be gone in the description, which expects S.T.
        dest.GetSchemaOptions().Schema = " S ";
        dest.GetTableOptions().DestTable = "T";
        EXPECT_EQ(dest.GetDestDescription(), c.expected);
        // A run into a SQL file writes the file, not the database: the file
        // as the run names it today, and the table its statements address.
        dest.GetTableOptions().SaveToSqlFile = "/data/out_#yyyy#.sql";
        // The expected name is built from the local year. tm_year counts from 1900, so 2024 is
        // held as 124.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        EXPECT_EQ(dest.GetDestDescription(),
                  "SQL File: /data/out_" + std::to_string(local.tm_year + 1900) + ".sql, Table: S.T");
        // The factory is a local of this loop pass, so the part class must let go of it before the
        // pass ends.
        TTableDestOptions::SetDestinationFactory(nullptr);
    }
}

TEST_F(TableDestOptionsTest, LoadsThroughThePartsWriter)
{
    SL2_REQUIRE_TEST_DB();
    TScratchSchema schema;
    // The old row has the same key as the first new one. Load type 1 is Replace, so it must be
    // gone before the insert, or the primary key would reject the new row.
    RunPsql("create table " + schema.Q("ORDERS") +
            " (\"ID\" integer primary key, \"NAME\" varchar(20), \"BORN\" timestamp);"
            "insert into " + schema.Q("ORDERS") + " values (1, 'old', null);");
    TDBObjectFactory factory("DB2");
    ConfigureTestConnection(*factory.GetConnection());
    factory.GetConnection()->Connect();
    TTableDestOptions::SetDestinationFactory(&factory);

    TTableDestOptions part;
    part.LoadFromFile(Session("DestSchema=" + schema.Name() +
                              "\r\nDestTable=ORDERS\r\nLoadType=1\r\n"
                              "DestFields=ID*INTEGER**|NAME*VARCHAR(20)**n/a|BORN*TIMESTAMP*yyyy-mm-dd*\r\n"),
                      "Convert");
    // PrepareConvert creates the writer from the loaded keys. The part keeps ownership, so the
    // pointer taken below is valid no longer than the part.
    part.PrepareConvert();
    TDataWriter* w = part.Writer.get();
    // No SQL file is named in the session, so the writer must be the one that loads the database
    // directly. The assertion also stops the test before a null pointer is used.
    ASSERT_NE(dynamic_cast<TDB2Writer*>(w), nullptr);
    EXPECT_EQ(w->GetFieldNames(), (std::vector<std::string>{"ID", "NAME", "BORN"}));
    EXPECT_EQ(part.GetItemName(), "ORDERS");
    w->BeforeWork();
    // The second row checks the two ways to NULL: N/A matches the NULLIF text n/a whatever its
    // case, and the empty date has no value.
    for (auto row : std::vector<std::vector<std::string>>{{"1", "new", "2020-01-02"}, {"2", "N/A", ""}}) {
        w->NewRecord();
        for (int i = 0; i < 3; ++i)
            w->SetValue(i, row[static_cast<size_t>(i)]);
        w->Write();
    }
    w->AfterWork();
    // coalesce turns a NULL into <N>, which tells it apart from an empty text. The date without a
    // time lands at midnight.
    EXPECT_EQ(RunPsql("select \"ID\", coalesce(\"NAME\",'<N>'), coalesce(\"BORN\"::text,'<N>') from " +
                      schema.Q("ORDERS") + " order by 1"),
              "1|new|2020-01-02 00:00:00\n2|<N>|<N>\n");
}

} // namespace
