// The ODBC access layer: named parameters, script splitting, connection
// strings, and (against the test database) binding, transactions, large
// objects, metadata and scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestDb.h"
#include "../core/CoreTestEnv.h"
#include "core/URegistryUtil.h"
#include "db/UDB2Util.h"
#include "core/ULocale.h"
#include "db/UUniConnection.h"
#include "db/UUniMetaData.h"
#include "db/UUniQuery.h"
#include "db/UUniScript.h"
#include "db/UUniSqlExecutor.h"

namespace {

// Native is the expected SQL with a question mark for each parameter, and Names has one entry per
// question mark in the same order. A name used twice is therefore listed twice, since binding goes
// by position.
struct TParamCase {
    const char* Name;
    const char* Sql;
    const char* Native;
    std::vector<std::string> Names;
};

// A colon starts a parameter only outside literals, quoted identifiers and comments, and only when
// a name follows it. In ":v::int" the first colon gives the name v and the double colon stays, so
// the result is "?::int". In "10:30:00" nothing is replaced. A literal that is never closed runs
// to the end of the text, so the ":a" in it is no parameter.
TEST(ParseNamedParams, TranslatesOnlyRealParameters) {
    const TParamCase cases[] = {
        {"plain", "insert into t (a,b) values (:p_a_0, :p_b_0)", "insert into t (a,b) values (?, ?)", {"p_a_0", "p_b_0"}},
        {"literal", "insert into t (a,b) values (:p_a_0, ':p_b_0')", "insert into t (a,b) values (?, ':p_b_0')", {"p_a_0"}},
        {"doubled quote in literal", "select 'it''s :x' , :y", "select 'it''s :x' , ?", {"y"}},
        {"quoted identifier", "select \":a\" from t where b=:b", "select \":a\" from t where b=?", {"b"}},
        {"line comment", "select 1 -- :no\n, :yes", "select 1 -- :no\n, ?", {"yes"}},
        {"block comment", "select /* :no */ :yes", "select /* :no */ ?", {"yes"}},
        {"cast", "select :v::int", "select ?::int", {"v"}},
        {"time literal", "select time(10:30:00) , :t", "select time(10:30:00) , ?", {"t"}},
        {"repeated name", "values (:a, :a)", "values (?, ?)", {"a", "a"}},
        {"unterminated literal", "select ':a", "select ':a", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TParsedSql p = ParseNamedParams(c.Sql);
        EXPECT_EQ(p.Sql, c.Native);
        EXPECT_EQ(p.Names, c.Names);
    }
}

// The pieces come back trimmed. A comment before a statement stays with that statement, while a
// piece that holds only blanks or comments is dropped. The split does not understand procedure
// bodies: in the "slash line" case the semicolon after x still ends a statement. A body with
// semicolons needs the "--#SET TERMINATOR" line, which holds until the next such line and is not
// part of any statement.
TEST(SplitSqlScript, SplitsOutsideLiteralsAndComments) {
    struct TCase {
        const char* Name;
        const char* Script;
        std::vector<std::string> Statements;
    };
    const TCase cases[] = {
        {"semicolons", "insert 1; insert 2;insert 3", {"insert 1", "insert 2", "insert 3"}},
        {"literal and comment", "insert 'a;b'; -- c;d\ninsert 2; /* x;y */ insert 3",
         {"insert 'a;b'", "-- c;d\ninsert 2", "/* x;y */ insert 3"}},
        {"quoted identifier", "select \"a;b\" from t; select 2", {"select \"a;b\" from t", "select 2"}},
        {"slash line", "create procedure p\nbegin\n x;\nend\n/\nselect 1", {"create procedure p\nbegin\n x", "end", "select 1"}},
        {"terminator", "--#SET TERMINATOR @\ncreate trigger t begin a; b; end@\n--#SET TERMINATOR ;\nselect 1; select 2",
         {"create trigger t begin a; b; end", "select 1", "select 2"}},
        {"only comments dropped", "-- nothing\n;  ; /* none */", {}},
        {"unterminated literal kept whole", "select 'a;b", {"select 'a;b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SplitSqlScript(c.Script), c.Statements);
    }
}

// Walks one connection object through changes of protocol, driver, user and server, and compares
// the string built after each. The fields keep their values between the steps, so the order of the
// assignments matters.
TEST(TUniConnection, ConnectionStringBracesValues) {
    TUniConnection c;
    c.ProviderName = "DB2";
    c.Protocol = "TCPIP";
    c.Server = "db.example";
    c.Port = 50000;
    c.Database = "SAMPLE";
    c.Username = "u";
    // The semicolon would end the value and start a second PWD entry, so the value has to go in
    // braces, and a closing brace inside it is doubled: "a;PWD=x}y" becomes "{a;PWD=x}}y}".
    c.Password = "a;PWD=x}y";
    c.SetSpecificOption("Driver", "/opt/clidriver/lib/libdb2o.so");
    EXPECT_EQ(c.BuildConnectionString(),
              "DRIVER=/opt/clidriver/lib/libdb2o.so;DATABASE=SAMPLE;HOSTNAME=db.example;PORT=50000;"
              "PROTOCOL=TCPIP;UID=u;PWD={a;PWD=x}}y};");
    // The searched text is the tail of the password in its escaped form, which is how it would
    // show up if the masked string still held it.
    EXPECT_EQ(c.MaskedConnectionString().find("x}}y"), std::string::npos);

    // Standard: a catalogued alias, which unixODBC knows as a DSN when the
    // driver is registered there, and the driver library finds itself.
    c.Protocol = "Standard";
    // Server and Port are still set here, but the Standard protocol leaves host, port and protocol
    // out of the string.
    EXPECT_EQ(c.BuildConnectionString(), "DRIVER=/opt/clidriver/lib/libdb2o.so;DATABASE=SAMPLE;UID=u;PWD={a;PWD=x}}y};");
    c.SetSpecificOption("Driver", "IBM DB2 ODBC DRIVER");
    // A driver given by its registered name instead of a library path turns the alias into a DSN
    // entry, and the DRIVER entry disappears.
    EXPECT_EQ(c.BuildConnectionString(), "DSN=SAMPLE;UID=u;PWD={a;PWD=x}}y};");
    // A data source that holds its own user and password, or needs none:
    // empty ones are left out rather than given in their place.
    c.Password = "";
    EXPECT_EQ(c.BuildConnectionString(), "DSN=SAMPLE;UID=u;");
    c.Username = "";
    EXPECT_EQ(c.BuildConnectionString(), "DSN=SAMPLE;");
    // The library path brings back DRIVER and DATABASE, and the empty user and password stay left
    // out in this form too.
    c.SetSpecificOption("Driver", "/opt/clidriver/lib/libdb2o.so");
    EXPECT_EQ(c.BuildConnectionString(), "DRIVER=/opt/clidriver/lib/libdb2o.so;DATABASE=SAMPLE;");
    // Puts back the named driver, the user and the password, so that the next checks differ from
    // the earlier ones only in the protocol.
    c.SetSpecificOption("Driver", "IBM DB2 ODBC DRIVER");
    c.Username = "u";
    c.Password = "a;PWD=x}y";
    // No protocol: host and port when a host is set, else the alias.
    c.Protocol = "";
    // A search with rfind from position 0 can match only at the start, so this compares just the
    // beginning of the string. With a host set, even a driver given by name is written as DRIVER
    // and not turned into a DSN.
    EXPECT_EQ(c.BuildConnectionString().rfind("DRIVER=IBM DB2 ODBC DRIVER;DATABASE=SAMPLE;HOSTNAME=db.example;", 0), 0u);
    c.Server = "";
    EXPECT_EQ(c.BuildConnectionString().rfind("DSN=", 0), 0u);
}

// The DB2 driver comes from the saved CLI driver folder: its ODBC library, found
// under lib/ or lib64/; without a folder, the name registered with unixODBC.
TEST(TUniConnection, DB2DriverFromTheCliDriverFolder) {
    TTempHome home;
    const std::string folder = home.Path("clidriver");
    std::filesystem::create_directories(folder + "/lib64");
    // The library file is empty. Its being there is enough for the path to be chosen.
    WriteBytes(folder + "/lib64/libdb2o.so", "");
    struct TCase { std::string Folder; std::string Driver; };
    // Blanks around the folder and a slash at its end are ignored, and a path that already names
    // the library is returned as it is. A folder that does not exist gives its lib/ path and not
    // the registered name, so a wrong setting does not silently switch to another driver.
    const TCase cases[] = {
        {"", "IBM DB2 ODBC DRIVER"},
        {"  ", "IBM DB2 ODBC DRIVER"},
        {folder, folder + "/lib64/libdb2o.so"},
        {" " + folder + "/ ", folder + "/lib64/libdb2o.so"},
        {folder + "/lib64/libdb2o.so", folder + "/lib64/libdb2o.so"},
        {home.Path("missing"), home.Path("missing") + "/lib/libdb2o.so"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        EXPECT_EQ(DB2DriverOfFolder(c.Folder), c.Driver);
    }
    // The same folder now gives another answer than in the loop above, so the lookup has to go to
    // the disk on each call.
    std::filesystem::create_directories(folder + "/lib");
    WriteBytes(folder + "/lib/libdb2o.so", "");  // lib/ comes before lib64/
    EXPECT_EQ(DB2DriverOfFolder(folder), folder + "/lib/libdb2o.so");

    // Read from the setting on first use, and changed by saving a folder.
    EXPECT_EQ(LoadCLIDriverFolder(), "");
    // The setting is written directly, past SaveCLIDriverFolder, so the default driver held in
    // memory knows nothing of it. Setting that default to an empty text makes the next
    // DefaultDB2Driver call read the setting.
    WriteUserRegString("Software\\Tarnwick\\DB2List", "CLIDriverFolder", folder);
    TUniConnection::SetDefaultDB2Driver("");
    EXPECT_EQ(TUniConnection::DefaultDB2Driver(), folder + "/lib/libdb2o.so");
    // No Driver option is set on this connection, so the string has to take the default driver
    // just read from the setting.
    TUniConnection c;
    c.Protocol = "TCPIP";
    c.Server = "h";
    c.Port = 50000;
    c.Database = "SAMPLE";
    // With TCPIP the empty user and password are written as "UID=;PWD=;", unlike the Standard form
    // in ConnectionStringBracesValues, which leaves them out.
    EXPECT_EQ(c.BuildConnectionString(), "DRIVER=" + folder + "/lib/libdb2o.so;DATABASE=SAMPLE;HOSTNAME=h;PORT=50000;"
                                         "PROTOCOL=TCPIP;UID=;PWD=;");
    // Saving changes the stored folder and the default driver together, so no SetDefaultDB2Driver
    // call is needed before the two checks.
    SaveCLIDriverFolder("");
    EXPECT_EQ(LoadCLIDriverFolder(), "");
    EXPECT_EQ(TUniConnection::DefaultDB2Driver(), "IBM DB2 ODBC DRIVER");

    // Texts travel as UTF-8: the IBM driver is asked for code page 1208.
    TUniConnection none;
    // ConnectString gives the whole connection string, so the other fields stay unset. The library
    // does not exist and Connect has to fail, yet DB2CODEPAGE must be in the environment
    // afterwards: it may not depend on a successful connection.
    none.SetSpecificOption("ConnectString", "DRIVER=/nonexistent/libdb2o.so;DATABASE=X");
    EXPECT_THROW(none.Connect(), std::runtime_error);
    ASSERT_NE(std::getenv("DB2CODEPAGE"), nullptr);
    EXPECT_STREQ(std::getenv("DB2CODEPAGE"), "1208");
}

// Needs no server, because the connection is never opened. Both the query and StartTransaction
// must refuse by themselves, with a text that says the connection is not open.
TEST(TUniConnection, ClosedConnectionFailsClearly) {
    TUniConnection c;
    TUniQuery q(&c);
    q.SetSQL("select 1");
    try {
        q.Execute();
        // FAIL leaves the test by returning, not by throwing a runtime_error, so the catch below
        // does not take it for the expected error. The other tests with this pattern rely on the
        // same thing.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("not open"), std::string::npos) << e.what();
    }
    EXPECT_THROW(c.StartTransaction(), std::runtime_error);
}

// Connect has to raise when nothing answers at the given port, and the object must then report
// itself as not connected, so a caller can test Connected after a failed attempt.
TEST(TUniConnection, UnreachableServerRaisesDriverMessage) {
    SL2_REQUIRE_TEST_DB();
    TUniConnection c;
    c.SetSpecificOption("ConnectString",
                        "DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=1;DATABASE=nothing;UID=x;PWD=y");
    try {
        c.Connect();
        FAIL() << "connected";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Can not connect"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(c.Connected());
}

// The Unicode flag changes only the types for character data: SQL_VARCHAR gives ftString without
// it and ftWideString with it, and SQL_DB2_CLOB moves from ftMemo to ftWideMemo in the same way.
// The graphic types, DBCLOB and XML are wide even with the flag off.
TEST(TUniConnection, FieldTypesOfSqlTypes) {
    struct TCase { int Sql; bool Unicode; TFieldType Type; };
    const TCase cases[] = {
        {SQL_SMALLINT, false, ftSmallint}, {SQL_INTEGER, false, ftInteger}, {SQL_BIGINT, false, ftLargeint},
        {SQL_DECIMAL, false, ftBCD}, {SQL_NUMERIC, false, ftBCD}, {SQL_DB2_DECFLOAT, false, ftBCD},
        {SQL_DOUBLE, false, ftFloat}, {SQL_REAL, false, ftFloat}, {SQL_VARCHAR, false, ftString},
        {SQL_VARCHAR, true, ftWideString}, {SQL_DB2_VARGRAPHIC, false, ftWideString},
        {SQL_LONGVARCHAR, false, ftMemo}, {SQL_DB2_CLOB, true, ftWideMemo}, {SQL_DB2_DBCLOB, false, ftWideMemo},
        {SQL_DB2_XML, false, ftWideMemo}, {SQL_BINARY, false, ftBytes}, {SQL_VARBINARY, false, ftVarBytes},
        {SQL_DB2_BLOB, false, ftBlob}, {SQL_TYPE_DATE, false, ftDate}, {SQL_TYPE_TIME, false, ftTime},
        {SQL_TYPE_TIMESTAMP, false, ftDateTime}, {16, false, ftBoolean},
        {SQL_FLOAT, false, ftFloat}, {SQL_CHAR, true, ftWideString}, {SQL_CHAR, false, ftString},
        {SQL_WCHAR, false, ftWideString}, {SQL_DB2_GRAPHIC, false, ftWideString},
        {SQL_DB2_LONGVARGRAPHIC, false, ftWideMemo}, {SQL_DB2_CLOB, false, ftMemo},
        {SQL_LONGVARCHAR, true, ftWideMemo}, {SQL_LONGVARBINARY, false, ftBlob},
    };
    for (const auto& c : cases) {
        // The trace shows the numeric type code only, so two cases of one type that differ in the
        // Unicode flag, such as SQL_VARCHAR, print the same trace. The expected type in the
        // failure text tells them apart.
        SCOPED_TRACE(c.Sql);
        EXPECT_EQ(FieldTypeOfSqlType(c.Sql, c.Unicode), c.Type);
    }
}

// Gives each test its own schema and an open connection. Members are destroyed in reverse order of
// declaration, so Conn goes before Schema and no transaction of it still holds the tables when the
// schema object is destroyed. Keep the two in this order.
class TQueryDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fixed format settings keep the texts of numbers and dates the same on every machine,
        // which the exact comparisons in the tests need.
        SetFormatSettings(TFormatSettings::EnUS());
        SL2_REQUIRE_TEST_DB();
        Schema = std::make_unique<TScratchSchema>();
        Conn = ConnectTestDb();
    }
    std::unique_ptr<TScratchSchema> Schema;
    std::unique_ptr<TUniConnection> Conn;
};

// Sends values that are easily damaged on the way, checks with psql what the server stored, and
// then reads the first row back through a query. The two directions are checked apart, so errors
// in writing and reading can not cancel each other out.
TEST_F(TQueryDbTest, NamedParametersRoundTripExactly) {
    RunPsql("create table " + Schema->Q("T") +
            " (i int4, b int8, n numeric(31,2), v varchar(40), d date, t text, w varchar(10))");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:i, :b, :n, :v, :d, :t, :w)");
    ASSERT_EQ(q.ParamCount(), 7);
    q.ParamByName("i").SetAsInteger(-2147483647);
    // This is 2 to the power of 53 plus 1, the first whole number a double can not hold. It would
    // arrive as 9007199254740992 if the value passed through floating point anywhere.
    q.ParamByName("b").SetAsLargeInt(9007199254740993LL);
    // The number is handed over as text because its 22 digits are more than a double or a 64-bit
    // integer can carry.
    q.ParamByName("n").SetAsBCD("12345678901234567890.12");
    // A bound value is not searched for parameters or quotes, so the quote, the semicolon and the
    // ":x" are plain data here.
    q.ParamByName("v").SetAsString("Grüße, 'quoted' ; :x");
    q.ParamByName("d").SetAsString("2024-02-29");
    q.ParamByName("t").SetAsString("line1\nline2 \xE2\x82\xAC");
    q.ParamByName("w").SetAsWideString("\xE6\x97\xA5\xE6\x9C\xAC");
    q.Prepare();
    q.Execute();
    EXPECT_EQ(q.RowsAffected(), 1);
    // Second row through the same binding with a longer text and NULLs.
    q.ParamByName("i").SetAsInteger(7);
    // Clear sends NULL. The second row also has a text that fills varchar(40) to its limit, so
    // buffers sized for the first row's shorter text would not be enough.
    q.ParamByName("b").Clear();
    q.ParamByName("n").SetAsBCD("-0.01");
    q.ParamByName("v").SetAsString(std::string(40, 'x'));
    q.ParamByName("d").Clear();
    q.ParamByName("t").SetAsString("");
    q.ParamByName("w").Clear();
    q.Execute();
    // psql prints NULL and an empty text alike as nothing, so the second row shows empty places
    // for b, d, t and w. The first row's text holds a line break, which is why it spans two lines.
    EXPECT_EQ(RunPsql("select i, b, n, v, d, t, w from " + Schema->Q("T") + " order by i"),
              "-2147483647|9007199254740993|12345678901234567890.12|Grüße, 'quoted' ; :x|2024-02-29|line1\n"
              "line2 \xE2\x82\xAC|\xE6\x97\xA5\xE6\x9C\xAC\n"
              "7||-0.01|" + std::string(40, 'x') + "|||\n");

    // Reading back through a forward-only result with case-insensitive names.
    TUniQuery r(Conn.get());
    r.SetSQL("select i, b, n, v, d, t from " + Schema->Q("T") + " where i < :lim order by i");
    // The limit 0 leaves only the row with the negative i, so a single Next has to reach the end,
    // and RecordCount then gives 1.
    r.ParamByName("LIM").SetAsInteger(0);
    r.Open();
    ASSERT_FALSE(r.Eof());
    EXPECT_EQ(r.FieldByName("I").AsInteger(), -2147483647);
    EXPECT_EQ(r.FieldByName("b").AsLargeInt(), 9007199254740993LL);
    EXPECT_EQ(r.FieldByName("n").AsString(), "12345678901234567890.12");
    EXPECT_EQ(r.FieldByName("n").DataType, ftBCD);
    EXPECT_EQ(r.FieldByName("v").AsString(), "Grüße, 'quoted' ; :x");
    EXPECT_EQ(r.FieldByName("d").AsString(), "2024-02-29");
    EXPECT_EQ(r.FieldByName("d").DataType, ftDate);
    r.Next();
    EXPECT_TRUE(r.Eof());
    EXPECT_EQ(r.RecordCount(), 1);
}

// Takes the "literal" case of ParseNamedParams through to the table: the quoted ":p_b_0" is not
// counted as a parameter and is stored as text. Prepare is not called, so Execute has to prepare
// the statement itself.
TEST_F(TQueryDbTest, LiteralThatLooksLikeParameterIsStoredUnchanged) {
    RunPsql("create table " + Schema->Q("T") + " (a text, b text)");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " (a,b) values (:p_a_0, ':p_b_0')");
    ASSERT_EQ(q.ParamCount(), 1);
    q.Params(0).SetAsString("x");
    q.Execute();
    EXPECT_EQ(RunPsql("select a, b from " + Schema->Q("T")), "x|:p_b_0\n");
}

TEST_F(TQueryDbTest, ManualCommitKeepsRowsAroundAFailure) {
    RunPsql("create table " + Schema->Q("T") + " (id int primary key)");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:id)");
    q.Prepare();
    Conn->StartTransaction();
    EXPECT_TRUE(Conn->InTransaction());
    q.ParamByName("id").SetAsInteger(1);
    q.Execute();
    try {
        // The parameter still holds 1, so this run repeats the key just inserted.
        q.Execute();
        FAIL() << "duplicate accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate key"), std::string::npos) << e.what();
    }
    // In PostgreSQL an error spoils the whole transaction unless the work goes back to a
    // savepoint. For id 2 to be accepted and id 1 to survive, only the failing statement may be
    // undone. The row-by-row way of writing depends on this.
    EXPECT_TRUE(Conn->Connected());
    q.ParamByName("id").SetAsInteger(2);
    q.Execute();
    Conn->Commit();
    EXPECT_FALSE(Conn->InTransaction());
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), "2\n");
}

TEST_F(TQueryDbTest, OpenTransactionIsRolledBackOnDisconnect) {
    RunPsql("create table " + Schema->Q("T") + " (id int)");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (1)");
    Conn->StartTransaction();
    q.Execute();
    Conn->Disconnect();
    EXPECT_FALSE(Conn->Connected());
    // psql runs in a session of its own, so it would see the row only if Disconnect had committed
    // it.
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), "0\n");
    // The query survives its connection's close and reports it.
    EXPECT_THROW(q.Execute(), std::runtime_error);
    // The connection object itself is freed now, while the query lives on. The query must no
    // longer hold a pointer to it, and Execute has to raise instead of following one.
    Conn.reset();
    EXPECT_THROW(q.Execute(), std::runtime_error);
}


// A logon's connection handed to the objects that work on another one: the
// server session moves (same backend, no second log-on) unless the logon's
// connection is inside a transaction, which is rolled back, not carried over.
TEST_F(TQueryDbTest, TakeOverMovesTheOpenSessionOnly) {
    RunPsql("create table " + Schema->Q("T") + " (tag varchar(10), pid int)");
    // pg_backend_pid gives the process that serves the session, so two rows with the same pid came
    // through the same log-on.
    auto notePid = [this](TUniConnection& c, const char* tag) {
        TUniQuery q(&c);
        q.SetSQL("insert into " + Schema->Q("T") + " select '" + tag + "', pg_backend_pid()");
        q.Execute();
    };
    struct TCase { const char* Name; bool InTransaction; bool SameSession; };
    for (const TCase& c : {TCase{"open", false, true}, TCase{"in transaction", true, false}}) {
        SCOPED_TRACE(c.Name);
        RunPsql("delete from " + Schema->Q("T"));
        std::unique_ptr<TUniConnection> from = ConnectTestDb();
        TUniConnection to;
        // The target needs settings of its own: when the session can not be moved, it has to end
        // up connected through them.
        ConfigureTestConnection(to);
        notePid(*from, "from");
        // This query belongs to the giving connection. Inside a transaction its row is the
        // uncommitted work that must not reach the new owner.
        TUniQuery pending(from.get());
        pending.SetSQL("insert into " + Schema->Q("T") + " values ('pending', 0)");
        if (c.InTransaction) {
            from->StartTransaction();
            pending.Execute();
        }
        to.TakeOver(*from);
        EXPECT_FALSE(from->Connected());
        EXPECT_FALSE(from->InTransaction());
        ASSERT_TRUE(to.Connected());
        EXPECT_FALSE(to.InTransaction());
        EXPECT_THROW(pending.Execute(), std::runtime_error); // released with the old owner
        notePid(to, "to");
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T") + " where tag = 'pending'"), "0\n");
        // One distinct pid means the session moved, two mean the target logged on anew. The count
        // after the giving connection is freed is 3: one row "from" and two rows "to", the last of
        // them written when only the target is left.
        EXPECT_EQ(RunPsql("select count(distinct pid) from " + Schema->Q("T")), c.SameSession ? "1\n" : "2\n");
        from.reset(); // the session it gave away stays open
        notePid(to, "to");
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), "3\n");
    }
}
TEST_F(TQueryDbTest, LargeObjectsArriveWhole) {
    RunPsql("create table " + Schema->Q("T") + " (id int, c clob, b bytea)");
    std::string text;
    text.reserve(5 * 1024 * 1024);
    // Each piece holds a two-byte UTF-8 character. The length in bytes therefore differs from the
    // length in characters, and a large object sent in parts may be cut in the middle of a
    // character.
    for (int i = 0; text.size() < 5 * 1024 * 1024; ++i) text += "row " + std::to_string(i) + " \xC3\xA9;\n";
    std::string bytes;
    // The bytes run through all 256 values again and again, zero included, so the length has to
    // travel with the data and a zero byte may not end it.
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i % 256);
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:id, :c, :b)");
    q.ParamByName("id").SetAsInteger(1);
    q.ParamByName("c").LoadFromText(text, ftMemo);
    q.ParamByName("b").LoadFromText(bytes, ftBlob);
    q.Execute();
    q.ParamByName("id").SetAsInteger(2);
    // The same text goes once as ftMemo and once as ftWideMemo, and both must store the same
    // bytes.
    q.ParamByName("c").LoadFromText(text, ftWideMemo);
    // An empty object is not NULL. The server has to report length 0, and reading back must give
    // an empty value whose IsNull is false.
    q.ParamByName("b").LoadFromText("", ftBlob);
    q.Execute();
    EXPECT_EQ(RunPsql("select id, octet_length(c), octet_length(b) from " + Schema->Q("T") + " order by id"),
              "1|" + std::to_string(text.size()) + "|70000\n2|" + std::to_string(text.size()) + "|0\n");
    TUniQuery r(Conn.get());
    r.SetSQL("select c, b from " + Schema->Q("T") + " order by id");
    r.Open();
    EXPECT_EQ(r.Fields(0).AsString(), text);
    EXPECT_EQ(r.Fields(1).AsString(), bytes);
    r.Next();
    EXPECT_EQ(r.Fields(0).AsString(), text);
    EXPECT_FALSE(r.Fields(1).IsNull());
    EXPECT_EQ(r.Fields(1).AsString(), "");
}

// Collects one column of a metadata result.
std::vector<std::string> Column(TUniMetaData& md, const char* name) {
    std::vector<std::string> out;
    // Reads from the current row to the end and leaves the result there, so the caller has to open
    // it again before reading another column.
    for (; !md.Eof(); md.Next()) out.push_back(md.FieldAsString(name));
    return out;
}

TEST_F(TQueryDbTest, MetadataTakesNamesLiterally) {
    // MYXT would match MY_T if the underscore were taken as a pattern for one character. Its one
    // column would then make six rows instead of the five columns a to e.
    RunPsql("create table " + Schema->Q("MY_T") + " (a int primary key, \"b\" varchar(20) not null default 'x', "
            "c numeric(10,2), d int, e int);"
            "create table " + Schema->Q("MYXT") + " (z int);"
            "create unique index \"MY_T_UD\" on " + Schema->Q("MY_T") + " (d);"
            "create unique index \"MY_T_UDE\" on " + Schema->Q("MY_T") + " (d, e);"
            "create index \"MY_T_C\" on " + Schema->Q("MY_T") + " (c);");
    TUniMetaData md(Conn.get());
    md.MetaDataKind = "Columns";
    // A name in double quotes is taken as written, with its case. The quotes belong to the
    // restriction's value and not to the name.
    md.Restrictions["TABLE_SCHEMA"] = "\"" + Schema->Name() + "\"";
    md.Restrictions["TABLE_NAME"] = "\"MY_T\"";
    md.Open();
    ASSERT_EQ(md.RecordCount(), 5u);
    EXPECT_EQ(md.FieldAsString("COLUMN_NAME"), "a");
    md.Next();
    EXPECT_EQ(md.FieldAsString("DATA_TYPE"), "varchar");
    EXPECT_EQ(md.FieldAsString("DATA_LENGTH"), "20");
    EXPECT_EQ(md.FieldAsString("NULLABLE"), "0");
    // The server gives a default as an expression, usually with a cast behind the literal, so only
    // the literal is looked for.
    EXPECT_NE(md.FieldAsString("DEFAULT_VALUE").find("'x'"), std::string::npos);
    md.Next();
    EXPECT_EQ(md.FieldAsString("DATA_TYPE"), "numeric");
    EXPECT_EQ(md.FieldAsString("DATA_PRECISION"), "10");
    EXPECT_EQ(md.FieldAsString("DATA_SCALE"), "2");
    EXPECT_EQ(md.FieldAsString("NULLABLE"), "1");
    // A column name the result does not have must raise, so that a misspelled name is not read as
    // an empty value.
    EXPECT_THROW(md.FieldAsString("NO_SUCH_COLUMN"), std::runtime_error);

    // "_" is no wildcard: MYXT is not listed under MY_T, nor as a table like it.
    md.MetaDataKind = "Tables";
    md.Restrictions.clear();
    md.Restrictions["TABLE_SCHEMA"] = "\"" + Schema->Name() + "\"";
    md.Restrictions["TABLE_NAME"] = "\"MY_T\"";
    md.Restrictions["TABLE_TYPE"] = "TABLE";
    md.Open();
    EXPECT_EQ(Column(md, "TABLE_NAME"), std::vector<std::string>{"MY_T"});
    // An unquoted name folds to upper case, as DB2 folds it.
    md.Restrictions["TABLE_NAME"] = "my_t";
    md.Open();
    EXPECT_EQ(Column(md, "TABLE_NAME"), std::vector<std::string>{"MY_T"});
    md.Restrictions["TABLE_NAME"] = "\"MY_T\"";

    // Indexes and their columns against what psql's \d lists for the table:
    // name, PRIMARY KEY / UNIQUE / plain, and the column list.
    md.MetaDataKind = "Indexes";
    // TABLE_TYPE belongs to the Tables list. The schema and table restrictions stay in force for
    // the index queries.
    md.Restrictions.erase("TABLE_TYPE");
    md.Open();
    std::map<std::string, std::string> unique;
    for (; !md.Eof(); md.Next()) unique[md.FieldAsString("INDEX_NAME")] = md.FieldAsString("UNIQUE");
    md.MetaDataKind = "IndexColumns";
    md.Open();
    // The positions are keys of type int, so the columns of an index come out in number order
    // however the rows arrive. As texts, 10 would sort before 2.
    std::map<std::string, std::map<int, std::string>> columns;
    for (; !md.Eof(); md.Next())
        columns[md.FieldAsString("INDEX_NAME")][std::stoi(md.FieldAsString("COLUMN_POSITION"))] =
            md.FieldAsString("COLUMN_NAME");
    std::vector<std::string> ours;
    for (const auto& [name, u] : unique) {
        std::string cols;
        for (const auto& [pos, col] : columns[name]) cols += (cols.empty() ? "" : ", ") + col;
        ours.push_back(name + (u == "1" ? " unique" : " plain") + " (" + cols + ")");
    }
    std::vector<std::string> psql;
    const std::string d = RunPsqlTable("\\d " + Schema->Q("MY_T"));
    const size_t at = d.find("Indexes:\n");
    ASSERT_NE(at, std::string::npos) << d;
    // The 9 is the length of "Indexes:" with its line break, so reading starts at the first index
    // line. The loop ends at the first line that does not begin with four spaces and a quote.
    std::istringstream lines(d.substr(at + 9));
    // Lines such as:     "MY_T_UDE" UNIQUE CONSTRAINT..., btree (d, e)
    for (std::string line; std::getline(lines, line) && line.rfind("    \"", 0) == 0;) {
        // Four spaces and the quote take places 0 to 4, so the name starts at 5 and ends before
        // the next quote. The line for MY_T_UD, with UNIQUE and "btree (d)", becomes "MY_T_UD
        // unique (d)".
        const size_t q = line.find('"', 5);
        const std::string name = line.substr(5, q - 5);
        // psql marks a primary key with its own words, while the metadata reports its index as
        // unique, so both markings count as unique here.
        const bool isUnique = line.find(" PRIMARY KEY,") != std::string::npos || line.find(" UNIQUE") != std::string::npos;
        const size_t open = line.find('(', q);
        psql.push_back(name + (isUnique ? " unique" : " plain") + " " + line.substr(open, line.find(')', open) - open + 1));
    }
    // The other list was built from a map and is already in name order. Sorting this one makes the
    // two comparable whatever order psql prints.
    std::sort(psql.begin(), psql.end());
    EXPECT_EQ(ours, psql) << d;
    // The fixed list keeps the test from passing when both sides are wrong in the same way, for
    // example both empty.
    EXPECT_EQ(ours, (std::vector<std::string>{"MY_T_C plain (c)", "MY_T_UD unique (d)", "MY_T_UDE unique (d, e)",
                                              "MY_T_pkey unique (a)"}));

    // One index by name.
    md.Restrictions["INDEX_NAME"] = "\"MY_T_UDE\"";
    md.Open();
    EXPECT_EQ(Column(md, "COLUMN_NAME"), (std::vector<std::string>{"d", "e"}));

    md.MetaDataKind = "Bogus";
    // Assigning an unknown kind is accepted, and the error comes when the result is opened.
    EXPECT_THROW(md.Open(), std::runtime_error);
}

TEST_F(TQueryDbTest, ScriptStopsAtTheFailingStatement) {
    RunPsql("create table " + Schema->Q("T") + " (id int primary key, s text)");
    const std::string t = Schema->Q("T");
    // Four statements with semicolons inside a literal, a line comment and something that only
    // looks like a comment. The third repeats key 1, so a wrong split shows up as a different
    // count or different stored texts.
    const std::string script = "insert into " + t + " values (1, 'a;b');\n"
                               "-- a comment; with a semicolon\n"
                               "insert into " + t + " values (2, '/* not; a comment */');\n"
                               "insert into " + t + " values (1, 'duplicate');\n"
                               "insert into " + t + " values (4, 'never');";
    TUniScript sc(Conn.get());
    sc.SQL = script;
    std::vector<std::string> errors;
    int after = 0;
    // The handler answers through its last argument. With eaAbort the script ends at the failing
    // statement, so the handler is called once and the fourth insert does not run.
    sc.OnError = [&](const std::string& stmt, const std::string& msg, TErrorAction& action) {
        errors.push_back(msg);
        action = eaAbort;
    };
    sc.AfterExecute = [&](const std::string&, int64_t rows) { after += static_cast<int>(rows); };
    // Execute returns the number of statements that succeeded before the stop. The variable after
    // sums the affected rows instead, and gives 2 as well because each of the two inserts adds one
    // row.
    EXPECT_EQ(sc.Execute(), 2);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("duplicate key"), std::string::npos) << errors[0];
    EXPECT_EQ(after, 2);
    // Nothing was committed explicitly, yet another session sees both rows. The statements before
    // a failure stay in the table and are not taken back with it.
    EXPECT_EQ(RunPsql("select id, s from " + t + " order by id"), "1|a;b\n2|/* not; a comment */\n");

    // The executor raises with the server's message and runs nothing after it.
    RunPsql("delete from " + t);
    TUniSqlExecutor ex;
    ex.SetConnection(Conn.get());
    try {
        ex.ExecuteSql(script);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate key"), std::string::npos) << e.what();
    }
    EXPECT_EQ(RunPsql("select count(*) from " + t), "2\n");
    // The same executor and connection have to stay usable after the failure.
    EXPECT_TRUE(ex.ExecuteSql("update " + t + " set s = 'x'"));
}

TEST_F(TQueryDbTest, LostConnectionIsNoticed) {
    TUniQuery q(Conn.get());
    q.SetSQL("select pg_backend_pid()");
    q.Open();
    const std::string pid = q.Fields(0).AsString();
    q.Close();
    // The transaction is opened so that the loss has something to clear: afterwards neither
    // Connected nor InTransaction may still be true.
    Conn->StartTransaction();
    RunPsql("select pg_terminate_backend(" + pid + ", 10000)"); // waits until it is gone
    try {
        q.Execute();
        FAIL() << "ran on a closed connection";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("terminating connection"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(Conn->Connected());
    EXPECT_FALSE(Conn->InTransaction());
    Conn->Disconnect();  // nothing left to do, nothing raises
    Conn->Connect();
    // The query keeps its SQL across the reconnect and has to be prepared again for the new
    // session without being told. A different pid shows that it really ran there.
    q.Open();
    EXPECT_NE(q.Fields(0).AsString(), pid);
}

}  // namespace

namespace {
// Fills the parameters of the NamedParametersRoundTripExactly table for row k.
void SetArrayRow(TUniQuery& q, int k) {
    q.ParamByName("i").SetAsInteger(k == 1 ? -2147483647 : k);
    if (k == 2) q.ParamByName("b").Clear(); else q.ParamByName("b").SetAsLargeInt(9007199254740993LL + k);
    q.ParamByName("n").SetAsBCD(k == 0 ? "12345678901234567890.12" : (k == 1 ? "-0.5" : "7"));
    q.ParamByName("v").SetAsString(k == 2 ? std::string(40, 'x') : "Grüße " + std::to_string(k));
    // The day is built from one digit, k plus 1, so row 2 gives 2024-02-23. It stays a valid date
    // for k up to 8.
    if (k == 1) q.ParamByName("d").Clear(); else q.ParamByName("d").SetAsString("2024-02-2" + std::to_string(k + 1));
    q.ParamByName("t").SetAsString(k == 0 ? "" : "line\n" + std::to_string(k));
    q.ParamByName("w").SetAsWideString("\xE6\x97\xA5" + std::to_string(k));
}
}  // namespace

TEST_F(TQueryDbTest, ParameterArraysCarryEveryKindExactly) {
    RunPsql("create table " + Schema->Q("T") +
            " (i int4, b int8, n numeric(31,2), v varchar(40), d date, t text, w varchar(10))");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:i, :b, :n, :v, :d, :t, :w)");
    q.Prepare();
    ASSERT_TRUE(q.ArraysSupported());
    for (int k = 0; k < 3; ++k) {
        SetArrayRow(q, k);
        // AddArrayRow keeps the current parameter values as the next row of the array, so the
        // parameters can be filled again at once for the following row.
        q.AddArrayRow();
    }
    // The arguments are the first row and the number of rows. A parameter array has one type per
    // column, so this has to be asked before the rows are sent together.
    ASSERT_TRUE(q.ArrayColumnsUniform(0, 3));
    TUniQuery::TArrayResult res;
    q.ExecuteArray(0, 3, res);
    EXPECT_FALSE(res.Failed()) << res.Message;
    EXPECT_EQ(res.Processed, 3u);
    EXPECT_EQ(res.Status, (std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS}));
    // A kept row runs again on its own through the single-row binding.
    q.LoadArrayRow(2);
    q.ParamByName("i").SetAsInteger(3);
    q.Execute();
    EXPECT_EQ(RunPsql("select i, b, n, v, d, t, w from " + Schema->Q("T") + " order by i"),
              "-2147483647|9007199254740994|-0.50|Grüße 1||line\n1|\xE6\x97\xA5" "1\n"
              "0|9007199254740993|12345678901234567890.12|Grüße 0|2024-02-21||\xE6\x97\xA5" "0\n"
              "2||7.00|" + std::string(40, 'x') + "|2024-02-23|line\n2|\xE6\x97\xA5" "2\n"
              "3||7.00|" + std::string(40, 'x') + "|2024-02-23|line\n2|\xE6\x97\xA5" "2\n");
    // A column of mixed kinds (an integer too long for INTEGER sent as text) cannot be one array.
    q.TruncateArray();
    q.ParamByName("i").SetAsString("12345678901");
    q.AddArrayRow();
    q.ParamByName("i").SetAsInteger(5);
    q.AddArrayRow();
    EXPECT_FALSE(q.ArrayColumnsUniform(0, 2));
    // The same rows can be uniform in part: the second row alone has one kind per column.
    EXPECT_TRUE(q.ArrayColumnsUniform(1, 1));
    q.EraseArrayRow(0);
    EXPECT_EQ(q.ArrayRowCount(), 1u);
}

// What the harness's driver (psqlODBC) reports for an array with a failing
// row inside a transaction: every row of the array is marked failed and no
// diagnostic record names its row, and the server has aborted the
// transaction, so the rows before the failing one are lost with the unit.
// Its status array cannot be trusted: the writer takes such a unit back and
// runs it row by row. It does report a row count per parameter set.
TEST_F(TQueryDbTest, ArrayWithAFailingRowInATransaction) {
    RunPsql("create table " + Schema->Q("T") + " (id int primary key)");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:id)");
    q.Prepare();
    ASSERT_TRUE(q.ArraysSupported());
    EXPECT_EQ(q.ParamArrayRowCounts(), static_cast<SQLUINTEGER>(SQL_PARC_BATCH));
    // The third id repeats the second, so two good rows lie before the failing one and two after
    // it.
    for (int id : {1, 2, 2, 4, 5}) {
        q.ParamByName("id").SetAsInteger(id);
        q.AddArrayRow();
    }
    Conn->StartTransaction();
    TUniQuery::TArrayResult res;
    q.ExecuteArray(0, 5, res);
    ASSERT_TRUE(res.Failed());
    // Processed is 5 although the third row failed, so it can not be used to find the failing row.
    EXPECT_EQ(res.Processed, 5u);
    EXPECT_EQ(res.Status, std::vector<SQLUSMALLINT>(5, SQL_PARAM_ERROR));
    // The texts per row are all empty, and the server's message is in res.Message alone.
    EXPECT_EQ(res.Messages, std::vector<std::string>(5));
    EXPECT_NE(res.Message.find("duplicate key"), std::string::npos) << res.Message;
    EXPECT_TRUE(Conn->Connected());
    Conn->Rollback();
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), "0\n");
}

// An array that meets a lost connection fails with it: the connection is
// closed with its statements, the array's own among them, and nothing
// touches that statement afterwards (it crashed a run whose connection was
// lost inside a unit). A reconnect runs the array again.
TEST_F(TQueryDbTest, AnArrayOnALostConnectionFailsAndLeavesItsStatementAlone) {
    RunPsql("create table " + Schema->Q("T") + " (id int)");
    TUniQuery pid(Conn.get());
    pid.SetSQL("select pg_backend_pid()");
    pid.Open();
    const std::string backend = pid.Fields(0).AsString();
    pid.Close();
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:id)");
    q.Prepare();
    ASSERT_TRUE(q.ArraysSupported());
    auto fill = [&] {
        for (int id = 1; id <= 3; ++id) {
            q.ParamByName("id").SetAsInteger(id);
            q.AddArrayRow();
        }
    };
    fill();
    Conn->StartTransaction();
    RunPsql("select pg_terminate_backend(" + backend + ", 10000)");
    TUniQuery::TArrayResult res;
    // The loss is reported through the result and not thrown. By then the connection has closed
    // itself, and ArrayStarted must be false so that nothing waits for an array that no longer
    // exists.
    q.ExecuteArray(0, 3, res);
    EXPECT_TRUE(res.Failed());
    EXPECT_FALSE(Conn->Connected());
    EXPECT_FALSE(q.ArrayStarted());
    Conn->Connect();
    // The rows of the failed attempt are still kept. Without this call the second fill would put
    // its rows behind them, and the array would hold six. Prepare is needed because the old
    // statement went away with its connection.
    q.TruncateArray();
    q.Prepare();
    fill();
    Conn->StartTransaction();
    q.ExecuteArray(0, 3, res);
    EXPECT_FALSE(res.Failed()) << res.Message;
    Conn->Commit();
    EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), "3\n");
}

// An array started in the background gives what it gives in turn while the
// next rows are gathered; on the test server a failing one takes back its
// own rows only. An abandoned array leaves the statement usable, and a
// statement freed while its array runs waits for it.
TEST_F(TQueryDbTest, ArrayWithItsCommitCommitsOnlyWhenEveryRowRan) {
    // Run on the array thread and in place (a system refusing the thread):
    // the commit follows only an array whose every row ran; a refused
    // commit is raised when settled and leaves no transaction.
    const std::string t = Schema->Q("T");
    RunPsql("create table " + t + " (id int primary key, ref int)");
    RunPsql("create table " + Schema->Q("P") + " (id int primary key)");
    // A deferred reference is checked at commit and not at the insert. As the parent table stays
    // empty, ref 99 lets the array run whole and makes only the commit fail, while a NULL ref
    // passes.
    RunPsql("alter table " + t + " add foreign key (ref) references " + Schema->Q("P") +
            " deferrable initially deferred");
    for (bool background : {true, false}) {
        SCOPED_TRACE(background ? "array thread" : "in place");
        RunPsql("delete from " + t);
        TUniQuery q(Conn.get());
        q.SetSQL("insert into " + t + " values (:id, :ref)");
        q.Prepare();
        ASSERT_TRUE(q.ArraysSupported());
        struct Case {
            const char* name;
            std::vector<int> ids;
            int ref;          // 0: NULL; else a parent row that is not there
            bool commitSent;  // the array ran whole
            bool commitFails; // the deferred reference refuses it
            // The ids another session sees after the case. The cases build on each other: the rows
            // 1, 2 and 3 come from the first, and the second fails because its id 2 is already
            // there. Its row 4 must not be left behind either.
            const char* table;
        } cases[] = {
            {"every row runs", {1, 2, 3}, 0, true, false, "1\n2\n3\n"},
            {"a failing row", {4, 2, 5}, 0, false, false, "1\n2\n3\n"},
            {"a refused commit", {6, 7}, 99, true, true, "1\n2\n3\n"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            q.TruncateArray();
            for (int id : c.ids) {
                q.ParamByName("id").SetAsInteger(id);
                if (c.ref) q.ParamByName("ref").SetAsInteger(c.ref);
                else q.ParamByName("ref").Clear();
                // The type is set by hand because a cleared parameter gets no value from which the
                // type could follow.
                q.ParamByName("ref").DataType = ftInteger;
                q.AddArrayRow();
            }
            Conn->StartTransaction();
            // The arguments are the first row, the number of rows, whether to use the array
            // thread, and whether a commit goes with the array. FinishArray has to follow, as it
            // delivers the result.
            q.StartArray(0, c.ids.size(), background, true);
            TUniQuery::TArrayResult res;
            q.FinishArray(res);
            EXPECT_EQ(res.CommitSent, c.commitSent) << res.Message;
            // When no commit was sent, the transaction is still open and the caller has to end it.
            if (!c.commitSent) {
                EXPECT_TRUE(res.Failed());
                EXPECT_TRUE(Conn->InTransaction());
                Conn->Rollback();
            } else if (c.commitFails) {
                // CommitSent says that the commit was tried, not that it succeeded. The outcome
                // travels in the result, and SettleCommit turns it into an error or a finished
                // transaction on the connection. 23503 is the SQLSTATE for a foreign key
                // violation.
                EXPECT_THROW(Conn->SettleCommit(res.CommitRc, res.CommitState, res.CommitMessage), std::runtime_error);
                EXPECT_NE(res.CommitMessage.find("23503"), std::string::npos) << res.CommitMessage;
            } else {
                EXPECT_NO_THROW(Conn->SettleCommit(res.CommitRc, res.CommitState, res.CommitMessage));
            }
            EXPECT_FALSE(Conn->InTransaction());
            // Seen from another session: only committed rows.
            EXPECT_EQ(RunPsql("select id from " + t + " order by id"), c.table);
        }
    }
}

// An update's array asked for its row counts gives the count of each
// parameter set (two rows of one key, none of a missing key) and their sum;
// with its commit, the commit goes only when every set changed a row. The
// text kept with each array row moves with the row when others are erased.
TEST_F(TQueryDbTest, UpdateArrayGivesEachRowsCount) {
    const std::string t = Schema->Q("T");
    RunPsql("create table " + t + " (k int, v int)");
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "array thread" : "in place");
        struct Case {
            std::vector<int> keys;
            std::vector<int64_t> counts;
            bool commitSent;
            const char* table; // the values of v, by k, seen from another session
        } cases[] = {
            {{1, 2, 9, 3}, {1, 2, 0, 1}, false, "1|0\n2|0\n2|0\n3|0\n"},
            {{3, 2}, {1, 2}, true, "1|0\n2|7\n2|7\n3|7\n"},
        };
        RunPsql("delete from " + t + "; insert into " + t + " values (1, 0), (2, 0), (2, 0), (3, 0)");
        TUniQuery q(Conn.get());
        q.SetSQL("update " + t + " set v = :v where k = :k");
        q.Prepare();
        ASSERT_TRUE(q.ArraysSupported());
        q.SetArrayRowCounts(true);
        for (const Case& c : cases) {
            q.TruncateArray();
            // The value is set once and stays in the parameter, so each AddArrayRow below takes it
            // along with the new key.
            q.ParamByName("v").SetAsInteger(7);
            for (int k : c.keys) {
                q.ParamByName("k").SetAsInteger(k);
                q.AddArrayRow(std::to_string(k));
            }
            Conn->StartTransaction();
            q.StartArray(0, c.keys.size(), background, true);
            TUniQuery::TArrayResult res;
            q.FinishArray(res);
            EXPECT_FALSE(res.Failed()) << res.Message;
            EXPECT_EQ(res.Counts, c.counts);
            int64_t sum = 0;
            for (int64_t n : c.counts) sum += n;
            EXPECT_EQ(res.RowsAffected, sum);
            EXPECT_EQ(res.CommitSent, c.commitSent);
            if (res.CommitSent)
                Conn->SettleCommit(res.CommitRc, res.CommitState, res.CommitMessage);
            else
                Conn->Rollback();
            EXPECT_FALSE(Conn->InTransaction());
            EXPECT_EQ(RunPsql("select k, v from " + t + " order by k"), c.table);
        }
        // The kept texts follow their rows.
        q.EraseArrayRow(0);
        EXPECT_EQ(q.ArrayRowTag(0), "2");
        q.ParamByName("k").SetAsInteger(5);
        q.AddArrayRow("5");
        q.EraseArrayFront(1);
        EXPECT_EQ(q.ArrayRowTag(0), "5");
        RunPsql("update " + t + " set v = 0");
    }
}

TEST_F(TQueryDbTest, BackgroundArrayGivesItsResultWhileRowsAreGathered) {
    RunPsql("create table " + Schema->Q("T") + " (id int primary key)");
    TUniQuery q(Conn.get());
    q.SetSQL("insert into " + Schema->Q("T") + " values (:id)");
    q.Prepare();
    ASSERT_TRUE(q.ArraysSupported());
    Conn->StartTransaction();
    for (int id : {1, 2, 3}) {
        q.ParamByName("id").SetAsInteger(id);
        q.AddArrayRow();
    }
    q.StartArray(0, 3, true);
    EXPECT_TRUE(q.ArrayStarted());
    // These rows join the same array while its first three are running, as rows 3 to 5. Adding
    // them must not disturb the values the running part reads.
    for (int id : {4, 2, 5}) { // gathered meanwhile; 2 again fails
        q.ParamByName("id").SetAsInteger(id);
        q.AddArrayRow();
    }
    TUniQuery::TArrayResult res;
    q.FinishArray(res);
    EXPECT_FALSE(q.ArrayStarted());
    EXPECT_FALSE(res.Failed()) << res.Message;
    EXPECT_EQ(res.Status, std::vector<SQLUSMALLINT>(3, SQL_PARAM_SUCCESS));
    // Runs only the rows gathered meanwhile. Id 2 is already in the table, so the array fails with
    // 23505, the SQLSTATE for a unique violation, and 4 and 5 are taken back with it.
    q.StartArray(3, 3, true);
    q.FinishArray(res);
    EXPECT_TRUE(res.Failed());
    EXPECT_NE(res.Message.find("23505"), std::string::npos) << res.Message;
    // Row 3 is id 4, this time alone. Abandoning gives up the array's result but not its work: 4
    // is among the rows at the end. The Execute after it shows that the statement can be used
    // again.
    q.StartArray(3, 1, true);
    q.AbandonArray();
    EXPECT_FALSE(q.ArrayStarted());
    q.ParamByName("id").SetAsInteger(6);
    q.Execute();
    {
        TUniQuery freed(Conn.get());
        freed.SetSQL("insert into " + Schema->Q("T") + " values (:id)");
        freed.ParamByName("id").SetAsInteger(7);
        freed.AddArrayRow();
        // The query leaves its scope without FinishArray. Its destructor has to wait for the array
        // thread, which would otherwise use a freed statement, and row 7 must be in the table by
        // then.
        freed.StartArray(0, 1, true);
    }
    Conn->Commit();
    // Only 5 is missing: it went with the failed array and was not sent again. The rows 1 to 3
    // came through that failure in the same transaction.
    EXPECT_EQ(RunPsql("select id from " + Schema->Q("T") + " order by id"), "1\n2\n3\n4\n6\n7\n");
}
