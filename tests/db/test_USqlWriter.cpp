// The SQL file of a table load: run by psql on an empty copy of the table it
// gives the same rows as the direct load, whatever the texts and the profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/USqlWriter.h"
#include "db/UTableStruct.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"

namespace {

namespace fs = std::filesystem;

// Checks the SQL file writer both by the rows its file produces and by the exact bytes in it. The
// fixture sets the number format, registers the DB2 roles and makes a temporary directory;
// Describe fills a table structure and Load drives a writer through one whole run. The first test
// sends the same rows through the direct writer and through a file that psql then runs, and
// compares the two tables. The other tests need no server: they read the file back as bytes or
// expect a refusal.
class SqlWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
        std::random_device rd;
        // The random number in the name keeps test processes that run side by side out of each
        // other's directory.
        Dir = fs::temp_directory_path() / ("sl2-sqlwriter-" + std::to_string(rd()));
        fs::create_directories(Dir);
    }
    void TearDown() override
    {
        // The format settings outlive a test, and the load test ends with the German ones in
        // force, so they are put back here.
        SetFormatSettings(TFormatSettings::EnUS());
        // With an error code remove_all reports a failure instead of throwing, so a directory that
        // cannot be removed does not fail the test.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    // Gives both writers the same four fields, so that a difference between their tables can only
    // come from the writers. The order of the list matters: SetValue addresses a field by its
    // index, so 0 is ID, 1 NAME, 2 AMOUNT and 3 BORN.
    static void Describe(TTableStruct& t, const std::string& schema, const std::string& table, const std::string& mode)
    {
        t.SetDBKind("DB2");
        t.Schema = schema;
        t.TableName = table;
        t.WriteMode = mode;
        const std::pair<const char*, TFieldType> fields[] = {
            {"ID", ftInteger}, {"NAME", ftString}, {"AMOUNT", ftBCD}, {"BORN", ftDateTime}};
        for (const auto& [n, type] : fields) {
            t.FieldNames.push_back(n);
            t.FieldTypes[n] = type;
        }
        // BORN is the one field with a mask; its texts, such as 2024-02-29, are read by it.
        t.DateMasks.SetValue("BORN", "yyyy-mm-dd");
    }

    // A template, so that the direct writer and the file writer go through the very same calls:
    // BeforeWork once, then NewRecord, the values and Write for a row, and AfterWork at the end.
    // The position of a text in its row is the field index.
    template <class W>
    static void Load(W& writer, const std::vector<std::vector<std::string>>& rows)
    {
        writer.BeforeWork();
        for (const auto& row : rows) {
            writer.NewRecord();
            for (size_t i = 0; i < row.size(); ++i)
                writer.SetValue(static_cast<int>(i), row[i]);
            writer.Write();
        }
        writer.AfterWork();
    }

    fs::path Dir;
};

TEST_F(SqlWriterTest, FileGivesTheSameRowsAsTheDirectLoad)
{
    SL2_REQUIRE_TEST_DB();
    TScratchSchema schema;
    auto conn = ConnectTestDb();
    // The rows belong to their profile because the number texts do: 1,234.5 in en-US and 1.234,5
    // in de-DE are the same amount. The names hold quotes, comment marks and texts shaped like
    // parameter names, which must arrive as plain data.
    struct Profile {
        const char* name;
        TFormatSettings settings;
        std::vector<std::vector<std::string>> rows;
    } profiles[] = {
        {"en-US", TFormatSettings::EnUS(),
         {{"1", "O'Brien", "1,234.5", "2024-02-29"},
          {"2", ":p_NAME_0 and :p_AMOUNT_0", "(7.25)", ""},
          {"3", "it''s \"quoted\"; -- not a comment", "0.001", "null"},
          {"4", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", "null", "1999-12-31"},
          {"5", "(null)", "USD (3.5)", "(null)"},
          {"6", "NULL", "(42)", "1900-01-01"}}},
        {"de-DE", TFormatSettings::DeDE(),
         {{"1", "O'Brien", "1.234,5", "2024-02-29"},
          {"2", ":p_NAME_0 and :p_AMOUNT_0", "-7,25", ""},
          {"3", "x", "0,001", "2000-01-01"}}},
    };
    for (Profile& p : profiles) {
        SCOPED_TRACE(p.name);
        SetFormatSettings(p.settings);
        const std::string cols = " (\"ID\" integer, \"NAME\" varchar(60), \"AMOUNT\" decimal(15,4), \"BORN\" timestamp)";
        // The second profile uses the same two table names, so both tables are dropped and made
        // anew; otherwise the rows of the first would still be there.
        RunPsql("drop table if exists " + schema.Q("DIRECT") + "; drop table if exists " + schema.Q("FROMFILE") +
                "; create table " + schema.Q("DIRECT") + cols + "; create table " + schema.Q("FROMFILE") + cols + ";");

        TTableStruct direct;
        Describe(direct, schema.Name(), "DIRECT", "Append");
        TDB2Writer db;
        db.SetConnection(conn.get());
        db.SetTableStruct(&direct);
        Load(db, p.rows);

        TTableStruct toFile;
        Describe(toFile, schema.Name(), "FROMFILE", "Append");
        TSqlWriter sql;
        sql.SetEncoding("UTF-8");
        sql.SetFileName((Dir / "load.sql").string());
        sql.SetTableStruct(&toFile);
        Load(sql, p.rows);

        // Without ON_ERROR_STOP psql would carry on after a failed statement, and the fault would
        // show up merely as a missing row.
        RunPsql("\\set ON_ERROR_STOP on\n\\i " + (Dir / "load.sql").string());
        // A table has no order of its own, so both queries sort by ID before their texts are
        // compared.
        std::string a = RunPsql("select * from " + schema.Q("DIRECT") + " order by 1");
        std::string b = RunPsql("select * from " + schema.Q("FROMFILE") + " order by 1");
        EXPECT_EQ(a, b);
        // Two empty tables would be equal too. Counting one line end per row proves that the rows
        // arrived: 6 for en-US and 3 for de-DE.
        EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), static_cast<long>(p.rows.size()));
        EXPECT_NE(b.find(":p_NAME_0 and :p_AMOUNT_0"), std::string::npos) << b;
        EXPECT_NE(b.find("O'Brien"), std::string::npos) << b;
    }
}

TEST_F(SqlWriterTest, ReplaceWritesDeleteFirstAndTouchesNoTable)
{
    TTableStruct t;
    Describe(t, "S", "T", "Replace");
    TSqlWriter sql;
    sql.SetEncoding("UTF-8");
    sql.SetFileName((Dir / "replace.sql").string());
    sql.SetTableStruct(&t);
    Load(sql, {{"5", "a", "1", ""}});
    std::ifstream in(Dir / "replace.sql", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The delete is a unit of its own, written before any row; each unit
    // of rows begins with a line naming its rows and bytes, and ends with a
    // line counting the rows and bytes before it, with their CRC-32.
    const std::string start = "delete from \"S\".\"T\";\r\n"
                              "-- Sheetlane2: a whole unit ends here; rows in this file: 0, bytes before this line: 22, "
                              "CRC-32 of those bytes: 05db909f\r\n";
    const std::string begin = "-- Sheetlane2: a unit of rows begins here; its rows: 1, bytes of its statements: ";
    // Searching backwards from position 0 can match at the very start alone, which makes this a
    // test of the prefix.
    EXPECT_EQ(text.rfind(start + begin, 0), 0u) << text;
    // Skips the row count and byte count of the opening line, so unit is the offset of the first
    // byte of the insert.
    const size_t unit = text.find("\r\n", start.size() + begin.size()) + 2;
    EXPECT_EQ(text.compare(unit, 19, "insert into \"S\".\"T\""), 0) << text;
    // The match starts at the semicolon that closes the insert, so the statement ends three bytes
    // later, after the semicolon, CR and LF.
    const size_t endAt = text.find(";\r\n-- Sheetlane2: a whole unit ends here; rows in this file: 1, ", unit);
    ASSERT_NE(endAt, std::string::npos) << text;
    // The number written in the opening line must equal the bytes from unit up to and including
    // that line end, hence endAt + 3 - unit.
    EXPECT_EQ(text.substr(start.size() + begin.size(), unit - 2 - start.size() - begin.size()),
              std::to_string(endAt + 3 - unit)) << text;
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6) << text; // the insert's two lines, three unit lines
}

// A file in the single-byte encoding refuses a value holding a character it
// cannot hold, naming it and the field, instead of writing "?" for it.
TEST_F(SqlWriterTest, AnsiFileRefusesWhatItCannotHold)
{
    TTableStruct t;
    Describe(t, "S", "T", "Append");
    TSqlWriter sql;
    sql.SetEncoding("ANSI");
    sql.SetFileName((Dir / "ansi.sql").string());
    sql.SetTableStruct(&t);
    sql.BeforeWork();
    // The three cases are a three-byte character, a four-byte one after text that would fit, and
    // 0xFF, which no UTF-8 text contains and which is therefore named as a byte.
    const std::pair<const char*, const char*> refused[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", "The character '\xE6\x97\xA5' (U+65E5) of field NAME cannot be written in the "
                                      "SQL file's encoding ANSI (Windows-1252)"},
        {"ok \xF0\x9F\x98\x80", "The character '\xF0\x9F\x98\x80' (U+1F600) of field NAME cannot be written in the SQL "
                                "file's encoding ANSI (Windows-1252)"},
        {"bad \xFF byte", "The character byte 0xFF of field NAME cannot be written in the SQL file's encoding ANSI "
                          "(Windows-1252)"},
    };
    for (const auto& [value, message] : refused) {
        sql.NewRecord();
        sql.SetValue(0, "1");
        try {
            // The refusal has to come from SetValue itself, before the record is written. The loop
            // then calls NewRecord again, so a refused record must not block the next one.
            sql.SetValue(1, value);
            ADD_FAILURE() << value;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    sql.NewRecord();
    for (int i = 0; i < 4; ++i)
        sql.SetValue(i, i == 1 ? "caf\xC3\xA9 \xE2\x82\xAC?" : i == 3 ? "" : "1");
    sql.Write();
    sql.AfterWork();
    std::ifstream in(Dir / "ansi.sql", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // In Windows-1252 é is the byte E9 and the euro sign 80. The question mark belongs to the
    // value, so it must come through as well.
    EXPECT_NE(text.find("'caf\xE9 \x80?'"), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text; // one row written, three unit lines
}

// A writer with no file name, table structure or BeforeWork must throw at whichever call comes
// first.
TEST_F(SqlWriterTest, MisuseIsRefused)
{
    TSqlWriter sql;
    EXPECT_THROW(sql.SetValue(0, "x"), std::runtime_error);
    EXPECT_THROW(sql.Write(), std::runtime_error);
    EXPECT_THROW(sql.BeforeWork(), std::runtime_error);
}

} // namespace
