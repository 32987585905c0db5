// The database writer against the test server: commit frames, Replace on a
// referenced table, NULL texts, exact numbers, Boolean texts, misuse.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/UOneByOneExecutor.h"
#include "db/UTableStruct.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"

namespace {

// Shared set-up for the writer tests. A test creates its table through psql, calls Fields to
// describe it and get a new Writer, then runs BeforeWork, a series of Row calls and AfterWork, and
// finally reads the table back through psql, independently of the writer's own connection.
class DB2WriterTest : public ::testing::Test {
protected:
    // Without a test database this returns early and leaves Schema and Conn null. A test that uses
    // them therefore has to start with SL2_REQUIRE_TEST_DB; the misuse test needs neither.
    void SetUp() override
    {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
        if (TestOdbcString().empty())
            return;
        Schema = std::make_unique<TScratchSchema>();
        Conn = ConnectTestDb();
        Table.SetDBKind("DB2");
        Table.Schema = Schema->Name();
    }

    // Table T whose rows carry the id of the transaction that inserted them.
    void CreateStampedTable(int nameLength)
    {
        // The trigger stores txid_current() in tx on insert, so grouping by tx shows which rows
        // were committed together. The tests leave tx out of the writer's fields. Column names are
        // quoted to keep their capitals, because PostgreSQL folds unquoted names to lower case.
        RunPsql("create table " + Schema->Q("T") + " (\"ID\" integer primary key, \"NAME\" varchar(" +
                std::to_string(nameLength) + "), tx bigint);"
                "create function " + Schema->Q("stamp") + "() returns trigger language plpgsql as "
                "$$ begin new.tx := txid_current(); return new; end $$;"
                "create trigger stamp before insert on " + Schema->Q("T") + " for each row execute function " +
                Schema->Q("stamp") + "();");
    }
    // Describes the target table and replaces Writer with a new one that refers to Conn and Table.
    // DateMasks, NullIfValues and KeyField are not reset here; tests set them after this call and
    // before BeforeWork.
    void Fields(const std::string& table, const std::vector<std::pair<std::string, TFieldType>>& fields,
                const std::string& mode = "Append")
    {
        Table.TableName = table;
        Table.WriteMode = mode;
        Table.FieldNames.clear();
        Table.FieldTypes.clear();
        for (const auto& [n, t] : fields) {
            // The order of FieldNames fixes the column index passed to SetValue, while types are
            // looked up by name.
            Table.FieldNames.push_back(n);
            Table.FieldTypes[n] = t;
        }
        Writer = std::make_unique<TDB2Writer>();
        Writer->SetConnection(Conn.get());
        Writer->SetTableStruct(&Table);
    }

    // Writes one row; the text of a rejection, or empty.
    std::string Row(const std::vector<std::string>& values)
    {
        // An exception from NewRecord, SetValue or Write ends the row and comes back as text. When
        // a value is refused, Write is not reached, and the next call starts over with NewRecord.
        try {
            Writer->NewRecord();
            for (size_t i = 0; i < values.size(); ++i)
                Writer->SetValue(static_cast<int>(i), values[i]);
            Writer->Write();
            return std::string();
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // Members are destroyed in reverse order: the writer goes before the Table and Conn it refers
    // to, and the scratch schema goes last, after the connection. Keep this order when adding
    // members.
    std::unique_ptr<TScratchSchema> Schema;
    std::unique_ptr<TUniConnection> Conn;
    TTableStruct Table;
    std::unique_ptr<TDB2Writer> Writer;
};

TEST_F(DB2WriterTest, CommitsEveryThousandRowsWritten)
{
    SL2_REQUIRE_TEST_DB();
    CreateStampedTable(20);
    Fields("T", {{"ID", ftInteger}, {"NAME", ftString}});
    Writer->BeforeWork();
    int rejected = 0;
    for (int i = 1; i <= 2500; ++i) {
        std::string id = std::to_string(i == 10 ? 9 : i); // row 10 repeats the key of row 9
        std::string error = Row({id, "n" + std::to_string(i)});
        if (!error.empty()) {
            ++rejected;
            // The duplicate key has to be reported by the call for row 10 itself, not by a later
            // row or by AfterWork.
            EXPECT_EQ(i, 10) << error;
            EXPECT_NE(error.find("insert into \"" + Schema->Name() + "\".\"T\""), std::string::npos) << error;
        }
    }
    Writer->AfterWork();
    EXPECT_EQ(rejected, 1);
    // The index counts rows written, so the rejected one is missing: 2500 - 1 = 2499.
    EXPECT_EQ(Writer->GetRowIndex(), 2499);
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), "2499\n");
    // Commit frames count written rows, not attempts. With row 10 rejected, the first frame
    // reaches its 1000 rows at i = 1001, and 499 rows remain for the commit in AfterWork.
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T") + " group by tx order by min(\"ID\")"),
              "1000\n1000\n499\n");
    EXPECT_FALSE(Conn->InTransaction());
}

TEST_F(DB2WriterTest, FailingArraysGiveTheRowByRowOutcomeSearchedOrReplayed)
{
    // The test server's driver takes back exactly a failing statement, so a
    // failing array is searched in smaller arrays; with the search off the
    // unit goes back and runs row by row. Both give the row-by-row outcome.
    SL2_REQUIRE_TEST_DB();
    // Exposes the protected Executor. The cast gives null when another strategy was chosen, which
    // the test asserts against before using the pointer.
    struct TPeekWriter : TDB2Writer {
        const TOneByOneExecutor* Strategy() const { return dynamic_cast<const TOneByOneExecutor*>(Executor.get()); }
    };
    // The name column holds five characters, so the six-letter "xxxxxx" below is refused by the
    // server, not by a conversion in the writer.
    CreateStampedTable(5);
    Fields("T", {{"ID", ftInteger}, {"NAME", ftString}});
    struct Case {
        const char* name;
        const char* search; // SL2_ARRAY_SEARCH, or unset
        bool atomic;
    } cases[] = {{"searched", nullptr, true}, {"replayed row by row", "0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share the table, so the previous rows must go first or the same keys would
        // collide.
        RunPsql("delete from " + Schema->Q("T"));
        // The variable is set before the writer is constructed and stays set until its work is
        // finished, then it is removed so that later tests run with the default.
        if (c.search)
            setenv("SL2_ARRAY_SEARCH", c.search, 1);
        else
            unsetenv("SL2_ARRAY_SEARCH");
        TPeekWriter w;
        w.SetConnection(Conn.get());
        w.SetTableStruct(&Table);
        int rejected = 0;
        // A row that fails inside an array may be reported through this callback after its own
        // Write has returned, while others surface as an exception from Write. Both paths add to
        // the same counter, so a row reported twice would break the total of 105.
        w.RowRejected = [&](int64_t, const std::string& message) {
            EXPECT_NE(message.find("insert into"), std::string::npos) << message;
            ++rejected;
            return true;
        };
        w.BeforeWork();
        ASSERT_NE(w.Strategy(), nullptr);
        EXPECT_TRUE(w.Strategy()->UsesArrays());
        EXPECT_EQ(w.Strategy()->ArraysAtomic(), c.atomic);
        // Failing: the first, a middle and the last row of the first unit,
        // rows 1,201 to 1,300 (a whole array of failing rows once searched),
        // and row 2,000 repeats the key of row 1,999.
        for (int i = 1; i <= 2499; ++i) {
            // Four single rows and the hundred from 1201 to 1300 are too long. Together with the
            // repeated key at 2000 that makes 4 + 100 + 1 = 105 rejections.
            const bool tooLong = i == 1 || i == 500 || i == 1000 || i == 1003 || (i >= 1201 && i <= 1300);
            w.NewRecord();
            w.SetValue(0, std::to_string(i == 2000 ? 1999 : i));
            w.SetValue(1, tooLong ? "xxxxxx" : "n");
            try {
                w.Write();
            } catch (const std::exception&) {
                ++rejected;
            }
        }
        w.AfterWork();
        unsetenv("SL2_ARRAY_SEARCH");
        EXPECT_EQ(rejected, 105);
        // The sum of the keys shows which rows are missing, not just how many. All keys from 1 to
        // 2499 add up to 3123750; taken off are 2504 for the four single rows, 125050 for 1201 to
        // 1300 (100 * 1250 + 50) and 2000, which leaves 2994196 over 2394 rows.
        EXPECT_EQ(RunPsql("select count(*), sum(\"ID\") from " + Schema->Q("T")),
                  "2394|" + std::to_string(2499 * 2500 / 2 - (1 + 500 + 1000 + 1003) - 100 * 1250 - 50 - 2000) + "\n");
        // Frames are refilled to 1000 stored rows in spite of the failures, just as in row-by-row
        // writing, and the last one holds 2394 - 2000 = 394.
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T") + " group by tx order by min(\"ID\")"),
                  "1000\n1000\n394\n");
    }
}

TEST_F(DB2WriterTest, ReplaceOnAReferencedTableDeletesInstead)
{
    SL2_REQUIRE_TEST_DB();
    // PostgreSQL refuses to truncate a table that a foreign key refers to, even if the referring
    // table is empty. A plain delete succeeds because C has no rows, so the two old rows must be
    // gone afterwards.
    RunPsql("create table " + Schema->Q("P") + " (\"ID\" integer primary key, \"V\" varchar(10));"
            "create table " + Schema->Q("C") + " (\"PID\" integer references " + Schema->Q("P") + "(\"ID\"));"
            "insert into " + Schema->Q("P") + " values (1,'old'),(2,'old');");
    Fields("P", {{"ID", ftInteger}, {"V", ftString}}, "Replace");
    Writer->BeforeWork();
    EXPECT_EQ(Row({"7", "new"}), "");
    EXPECT_EQ(Row({"8", "new"}), "");
    Writer->AfterWork();
    EXPECT_EQ(RunPsql("select \"ID\", \"V\" from " + Schema->Q("P") + " order by 1"), "7|new\n8|new\n");
}

TEST_F(DB2WriterTest, NullTexts)
{
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Schema->Q("N") +
            " (\"K\" integer, \"S\" varchar(20), \"M\" varchar(20), \"D\" timestamp, \"I\" integer)");
    Fields("N", {{"K", ftInteger}, {"S", ftString}, {"M", ftString}, {"D", ftDateTime}, {"I", ftInteger}});
    // The mask and the null text belong to single columns, so "n/a" is declared for M alone. The
    // match ignores case: both "N/A" in row 1 and "n/a" in row 3 become NULL.
    Table.DateMasks.SetValue("D", "yyyy-mm-dd");
    Table.NullIfValues.SetValue("M", "n/a");
    Writer->BeforeWork();
    struct Case {
        const char* k;
        const char* s;
        const char* m;
        const char* d;
        const char* i;
    } cases[] = {
        {"1", "null", "N/A", "", ""},
        {"2", "(null)", "x", "2024-02-29", "-"},
        {"3", "NULL", "n/a", "  ", "N/A"},
        // The null-like date texts.
        {"4", "x", "x", "1900-01-01", "1"},
        {"5", "x", "x", "1899-12-31 00:00:00", "1"},
        {"6", "x", "x", "0000-00-00 00:00:00.0", "1"},
        {"7", "x", "x", "00-00-0000", "1"},
        {"8", "x", "x", "--", "1"},
        {"9", "x", "x", "n/A", "1"},
        {"10", "x", "x", "(null)", "(null)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        EXPECT_EQ(Row({c.k, c.s, c.m, c.d, c.i}), "");
    }
    Writer->AfterWork();
    // coalesce prints <N> for NULL, which keeps it apart from an empty text. In the text column S,
    // "null" and "(null)" become NULL, but "NULL" in capitals is stored as it stands. The integer
    // column also takes an empty text, "-" and "N/A" as NULL.
    EXPECT_EQ(RunPsql("select \"K\", coalesce(\"S\",'<N>'), coalesce(\"M\",'<N>'), coalesce(\"D\"::text,'<N>'), "
                      "coalesce(\"I\"::text,'<N>') from " + Schema->Q("N") + " order by 1"),
              "1|<N>|<N>|<N>|<N>\n2|<N>|x|2024-02-29 00:00:00|<N>\n3|NULL|<N>|<N>|<N>\n"
              "4|x|x|<N>|1\n5|x|x|<N>|1\n6|x|x|<N>|1\n7|x|x|<N>|1\n8|x|x|<N>|1\n9|x|x|<N>|1\n10|x|x|<N>|<N>\n");
}

TEST_F(DB2WriterTest, ExactNumbersAndBooleans)
{
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Schema->Q("X") +
            " (\"K\" integer, \"B\" bigint, \"D\" decimal(31,6), \"F\" double precision, \"L\" boolean)");
    Fields("X", {{"K", ftInteger}, {"B", ftLargeint}, {"D", ftBCD}, {"F", ftFloat}, {"L", ftBoolean}});
    Writer->BeforeWork();
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change it; the 31-digit decimal guards the same rule. "(42)" is read as -42,
    // "2,500.25" loses its thousands comma, and a Boolean given as the number 7 counts as true.
    struct Case {
        const char* k;
        const char* b;
        const char* d;
        const char* f;
        const char* l;
        const char* expected; // the row as psql shows it, or "!" + part of the error
    } cases[] = {
        {"1", "9007199254740993", "1234567890123456789012345.123456", "1.5", "TRUE", "1|9007199254740993|1234567890123456789012345.123456|1.5|t"},
        {"2", "(42)", "(42)", "(42)", "no", "2|-42|-42.000000|-42|f"},
        {"3", "12.0", "1.5E3", "2,500.25", "0", "3|12|1500.000000|2500.25|f"},
        {"4", "-9223372036854775808", "-0.000001", "1e-3", "7", "4|-9223372036854775808|-0.000001|0.001|t"},
        {"5", "", "", "", "yes", "5||||t"},
        {"6", "1", "1", "1", "maybe", "!'maybe' is not a valid boolean value"},
        {"7", "abc", "1", "1", "y", "!TOneByOneExecutor.SetValue B"},
        {"8", "1", "12x", "1", "y", "!TOneByOneExecutor.SetValue D"},
        // Integer fields take whole numbers only: a fraction is refused, not rounded.
        {"9", "2.5", "1", "1", "y", "!'2.5' has a fractional part (2.5); the integer field B takes whole numbers only"},
        {"10.00", "3", "1", "1", "y", "10|3|1.000000|1|t"},
        {"11", "0.3", "1", "1", "y", "!the integer field B takes whole numbers only"},
        {"12.5", "1", "1", "1", "y", "!the integer field K takes whole numbers only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.k);
        std::string error = Row({c.k, c.b, c.d, c.f, c.l});
        // The leading "!" marks a row that must be refused; the text after it has to occur
        // somewhere in the error.
        if (c.expected[0] == '!')
            EXPECT_NE(error.find(c.expected + 1), std::string::npos) << error;
        else
            EXPECT_EQ(error, "");
    }
    Writer->AfterWork();
    std::string expected;
    // Accepted rows alone make up the expected table: keys 1 to 5 and 10, already in key order. A
    // refused row must leave nothing behind and must not stop the rows after it.
    for (const Case& c : cases)
        if (c.expected[0] != '!')
            expected += std::string(c.expected) + "\n";
    EXPECT_EQ(RunPsql("select \"K\", \"B\", \"D\", \"F\", \"L\" from " + Schema->Q("X") + " order by 1"), expected);
}

TEST_F(DB2WriterTest, LargeObjects)
{
    SL2_REQUIRE_TEST_DB();
    RunPsql("create table " + Schema->Q("L") + " (\"K\" integer, \"C\" text, \"B\" bytea)");
    Fields("L", {{"K", ftInteger}, {"C", ftMemo}, {"B", ftBlob}});
    Writer->BeforeWork();
    const std::string big(100000, 'x');
    // The two added bytes are one UTF-8 character, so the text length is 100001 and not 100002.
    // This catches content that is cut off or stored byte by byte.
    EXPECT_EQ(Row({"1", big + "\xC3\xA9", "abc"}), "");
    EXPECT_EQ(Row({"2", "", "null"}), "");
    EXPECT_EQ(Row({"3", "(null)", ""}), "");
    Writer->AfterWork();
    // For large objects an empty text is a value of length 0, and NULL needs "null" or "(null)".
    // Integer and date fields differ: there an empty text is stored as NULL.
    EXPECT_EQ(RunPsql("select \"K\", coalesce(length(\"C\")::text,'<N>'), coalesce(length(\"B\")::text,'<N>') from " +
                      Schema->Q("L") + " order by 1"),
              "1|100001|3\n2|0|<N>\n3|<N>|0\n");
}

// A writer that picks its strategy by name, as a writer of another kind would.
class TNamedStrategyWriter : public TUniDBWriter {
    SL2_CLASS(TNamedStrategyWriter)
    explicit TNamedStrategyWriter(std::string strategy = "") : Strategy(std::move(strategy)) {}
    // Puts the given name into WriteStrategy in place of a choice made by the writer's kind, so
    // one class can drive all the strategies tested below.
    void SelectWriteStrategy() override { WriteStrategy = Strategy; }
    std::string Strategy;
};

TEST_F(DB2WriterTest, OtherStrategiesByName)
{
    SL2_REQUIRE_TEST_DB();
    for (const char* strategy : {"values_array", "simple_upsert", "loader", "batch_operate"}) {
        SCOPED_TRACE(strategy);
        RunPsql(std::string("drop table if exists ") + Schema->Q("S") + "; create table " + Schema->Q("S") +
                " (\"ID\" integer primary key, \"NAME\" varchar(40)); insert into " + Schema->Q("S") +
                " values (1, 'old');");
        bool upsert = std::string(strategy) == "simple_upsert";
        // Fields is called for its effect on Table; the rows go through the local writer w, not
        // through the Writer it creates.
        Fields("S", {{"ID", ftInteger}, {"NAME", ftString}}, upsert ? "Upsert" : "Append");
        // The upsert needs the key to recognise row 1 as existing and update it from 'old' to
        // "O'Neil".
        Table.KeyField = "ID";
        TNamedStrategyWriter w(strategy);
        w.SetConnection(Conn.get());
        w.SetTableStruct(&Table);
        w.BeforeWork();
        std::vector<std::vector<std::string>> rows;
        if (upsert)
            rows.push_back({"1", "O'Neil"});
        // The loop adds 1200 rows to the one already there, hence 1201 in both modes, since the
        // upsert changes row 1 without adding one. The value ":p_NAME_0 stays" looks like a
        // parameter name and must arrive as plain text, just as the quote in "O'Neil" must
        // survive.
        for (int i = 2; i <= 1201; ++i)
            rows.push_back({std::to_string(i), i == 2 ? ":p_NAME_0 stays" : "n" + std::to_string(i)});
        for (const auto& row : rows) {
            w.NewRecord();
            w.SetValue(0, row[0]);
            w.SetValue(1, row[1]);
            w.Write();
        }
        w.AfterWork();
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("S")), "1201\n");
        EXPECT_EQ(RunPsql("select \"NAME\" from " + Schema->Q("S") + " where \"ID\" in (1, 2) order by \"ID\""),
                  std::string(upsert ? "O'Neil" : "old") + "\n:p_NAME_0 stays\n");
    }
}

TEST_F(DB2WriterTest, BufferedStrategiesConvertTheirValues)
{
    SL2_REQUIRE_TEST_DB();
    for (const char* strategy : {"batch_operate", "loader"}) {
        SCOPED_TRACE(strategy);
        RunPsql("drop table if exists " + Schema->Q("B") + "; create table " + Schema->Q("B") +
                " (\"K\" integer primary key, \"F\" double precision, \"D\" timestamp, \"S\" varchar(20),"
                " \"L\" boolean)");
        Fields("B", {{"K", ftInteger}, {"F", ftFloat}, {"D", ftDateTime}, {"S", ftString}, {"L", ftBoolean}});
        Table.DateMasks.SetValue("D", "yyyy-mm-dd hh24:mi:ss");
        Table.NullIfValues.SetValue("S", "n/a");
        TNamedStrategyWriter w(strategy);
        w.SetConnection(Conn.get());
        w.SetTableStruct(&Table);
        w.BeforeWork();
        // A text that is no Boolean is refused, as on every road, not taken for false.
        w.NewRecord();
        EXPECT_THROW(w.SetValue(4, "maybe"), std::runtime_error);
        const std::vector<std::vector<std::string>> rows = {
            {"1", "1,234.5", "2024-02-29 10:11:12", "O'Brien", "yes"},
            {"2", "(42)", "", "N/A", "N/A"},
            {"3", "", "1900-01-01", "(null)", "no"},
            {"2", "1", "", "again", "1"}, // a repeated key: only this row fails
        };
        for (const auto& row : rows) {
            w.NewRecord();
            for (size_t i = 0; i < row.size(); ++i)
                w.SetValue(static_cast<int>(i), row[i]);
            // The repeated key raises nothing here, because these strategies hold the rows back
            // until AfterWork.
            w.Write();
        }
        // The batch is inserted at the end; the one failing row is reported.
        try {
            w.AfterWork();
            // FAIL returns from the test instead of throwing, so the handler below sees nothing
            // but the writer's own error.
            FAIL() << "the repeated key was not reported";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("1 of 4 rows of the batch failed"), std::string::npos) << e.what();
        }
        // The failing fourth row neither undoes the other three nor overwrites the first row with
        // key 2, which keeps -42. Number, date, null and Boolean texts are converted as they are
        // in row-by-row writing.
        EXPECT_EQ(RunPsql("select \"K\", coalesce(\"F\"::text,'<N>'), coalesce(\"D\"::text,'<N>'), "
                          "coalesce(\"S\",'<N>'), coalesce(\"L\"::text,'<N>') from " + Schema->Q("B") + " order by 1"),
                  "1|1234.5|2024-02-29 10:11:12|O'Brien|true\n2|-42|<N>|<N>|<N>\n3|<N>|<N>|<N>|false\n");
    }
}

TEST_F(DB2WriterTest, MisuseIsRefusedClearly)
{
    // This writer never gets a connection, so the test runs without a database. All three misuses
    // must be caught before a connection is needed, the missing field list included.
    TDB2Writer writer;
    TTableStruct empty;
    empty.SetDBKind("DB2");
    writer.SetTableStruct(&empty);
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"SetValue before BeforeWork", [&] { writer.SetValue(0, "x"); }, "no write in progress"},
        {"Write before BeforeWork", [&] { writer.Write(); }, "no write in progress"},
        {"BeforeWork without fields", [&] { writer.BeforeWork(); }, "FieldNames is not init."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            FAIL() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // AfterWork has to be harmless when BeforeWork failed or no write was started, so that callers
    // can run it as unconditional clean-up.
    EXPECT_NO_THROW(writer.AfterWork());
}

} // namespace
