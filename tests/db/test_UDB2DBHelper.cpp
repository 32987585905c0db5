// The DB2 SQL helper, the kind and role names, and the small database
// utilities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/UDB2DBDictionary.h"
#include "db/UDB2DBHelper.h"
#include "db/UDB2Registration.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableCreator.h"
#include "db/UDB2RecordCounter.h"
#include "db/UDBUtil.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "support/TestDb.h"

namespace {

const std::string Q = "\"";

// The whole statement is compared as one string, so the CRLF line ends, the tabs and the missing
// spaces after commas are part of the contract. Fields and placeholders pair up by position: the
// VALUES row becomes a row source named merge, and the ON, UPDATE and INSERT parts refer to its
// columns, so each placeholder appears just once.
TEST(TDB2DBHelper, UpsertStatementIsTheMergeText) {
    TDB2DBHelper h;
    const std::string expected =
        "MERGE INTO \"S\".\"T\" AS tab\r\n"
        "USING (VALUES\r\n"
        "\t(:p_ID_0,:p_NAME_0)\r\n"
        ") AS merge (\"ID\",\"NAME\")\r\n"
        "ON tab.\"ID\" = merge.\"ID\"\r\n"
        "WHEN MATCHED THEN\r\n"
        "\tUPDATE SET \"ID\"=merge.\"ID\",\"NAME\"=merge.\"NAME\"\r\n"
        "WHEN NOT MATCHED THEN\r\n"
        "\tINSERT (\"ID\",\"NAME\")\r\n"
        "\tVALUES (merge.\"ID\",merge.\"NAME\")";
    EXPECT_EQ(h.BuildUpsertSql("S", "T", "ID", {"ID", "NAME"}, {":p_ID_0", ":p_NAME_0"}), expected);

    // One field: no commas; the key is used even when it is not a field.
    const std::string one = h.BuildUpsertSql("", "T", "K", {"A"}, {":a"});
    // The empty schema must take its dot with it: the target is "T" alone.
    EXPECT_NE(one.find("MERGE INTO \"T\" AS tab\r\n"), std::string::npos);
    // The closing bracket directly after the single value and the single name is what shows that
    // no stray comma was written.
    EXPECT_NE(one.find("\t(:a)\r\n) AS merge (\"A\")\r\nON tab.\"K\" = merge.\"K\"\r\n"), std::string::npos);
    EXPECT_NE(one.find("\tUPDATE SET \"A\"=merge.\"A\"\r\n"), std::string::npos);

    // Fewer values than fields is refused instead of reading past the list.
    EXPECT_THROW(h.BuildUpsertSql("S", "T", "ID", {"ID", "NAME"}, {":p"}), std::runtime_error);
}

TEST(TDB2DBHelper, DialectTexts) {
    TDB2DBHelper h;
    struct TCase { const char* In; std::string Out; };
    // Always delimited, embedded quotes doubled: no name can close the
    // identifier and go on as SQL.
    const TCase quote[] = {{"ab", Q + "ab" + Q},
                           {"a\"b", "\"a\"\"b\""},
                           {"\"X\"", "\"\"\"X\"\"\""},
                           {"", Q + Q},
                           {"x (\"A\") values (1); drop table t; --", "\"x (\"\"A\"\") values (1); drop table t; --\""}};
    // Input that already has quotes gets no special treatment: "X" with its two quotes comes back
    // with each doubled and a new pair around them. Quoting is therefore not repeatable, and a
    // name must pass through QuoteName once.
    for (const auto& c : quote) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(h.QuoteName(c.In), c.Out);
    }
    EXPECT_EQ(h.QualifiedName("ADMIN", "ORDERS"), "\"ADMIN\".\"ORDERS\"");
    // A schema of blanks counts as no schema, and blanks around the table name are trimmed before
    // quoting. Otherwise the result would name a schema called " ".
    EXPECT_EQ(h.QualifiedName(" ", " T "), "\"T\"");
    EXPECT_EQ(h.QualifiedName("", "T"), "\"T\"");
    EXPECT_EQ(h.QuoteNameList({"A", "B"}), "\"A\",\"B\"");
    // The name goes in as given, so the caller passes the finished output of QualifiedName and not
    // a bare table name.
    EXPECT_EQ(h.GetTruncateSql(h.QualifiedName("S", "T")), "TRUNCATE TABLE \"S\".\"T\" IMMEDIATE");
    EXPECT_EQ(h.EscapeString("O'Brien"), "O''Brien");
    EXPECT_EQ(h.EscapeString("plain"), "plain");
    EXPECT_EQ(h.LimitRows("select * from T", 10), "select * from T fetch first 10 rows only");
    EXPECT_EQ(h.GetCommitCount(), 1000);
    EXPECT_TRUE(h.UseTransaction());
    // The type argument leaves no trace in the DB2 text: the result is the colon and the name,
    // with no cast around it.
    EXPECT_EQ(h.GetParamExpr("p_A_0", "varchar(10)"), ":p_A_0");
    EXPECT_EQ(h.GetLobParamExpr("p_A_0", "clob"), ":p_A_0");
    EXPECT_EQ(h.GetStringToDateFunction(ftDateTime), "TIMESTAMP_FORMAT");
    EXPECT_EQ(h.GetTestSql(), "select current time from (values 1) as test");
    EXPECT_EQ(h.GetBlobTypeName(), "BLOB");
    EXPECT_EQ(h.GetClobTypeName(), "CLOB");
    // The query is wrapped as a derived table without an alias. The server test further down
    // depends on this exact form.
    EXPECT_EQ(TDB2RecordCounter::CountSql("select * from T"), "select count(1) from (select * from T)");
}

// A dialect that needs a date function but names none.
class TForgetfulHelper : public TDBHelper {
    // The error text checked in BaseBehaviour has to contain this class name.
    SL2_CLASS(TForgetfulHelper)
    std::string BuildUpsertSql(const std::string&, const std::string&, const std::string&,
                               const std::vector<std::string>&, const std::vector<std::string>&) const override {
        return {};
    }
    // Answering true without overriding GetStringToDateFunction is the combination that makes the
    // inherited version raise.
    bool NeedsStringToDateFunction() const override { return true; }
};

TEST(TDBHelper, BaseBehaviour) {
    TForgetfulHelper h;
    // Unlike the DB2 helper, the inherited methods add no quotes and leave the statement without a
    // row limit. Blanks around the schema are still trimmed.
    EXPECT_EQ(h.QuoteName("ab"), "ab");
    EXPECT_EQ(h.LimitRows("select 1", 5), "select 1");
    EXPECT_EQ(h.QualifiedName(" S ", "T"), "S.T");
    try {
        h.GetStringToDateFunction(ftDate);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message names the derived class although the method is inherited, so it tells which
        // dialect lacks the function.
        EXPECT_STREQ(e.what(), "Class: TForgetfulHelper Should implement GetStringToDateFunction");
    }
}

TEST(DBUtil, KindAndRoleNames) {
    struct TCase { const char* In; const char* Out; };
    // The kind is recognised by a part of the text, whatever its case. The last row contains two
    // known words and fixes the precedence: Postgres wins over Mysql.
    const TCase normalize[] = {{"Microsoft SQL Server", "MsSql"}, {"MySQL ODBC", "Mysql"}, {"DB2", "DB2"},
                               {"PostgreSQL", "Postgres"}, {"sqlite3", "Sqlite"}, {"dBF", "DBF"},
                               {"postgres mysql", "Postgres"}};
    for (const auto& c : normalize) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(NormalizeProviderName(c.In), c.Out);
    }
    // This lookup is exact in case, and a name it does not know comes back unchanged, as "mssql"
    // does.
    const TCase display[] = {{"MsSql", "SQL Server"}, {"Mysql", "MySQL"}, {"Postgres", "PostgreSQL"},
                             {"Sqlite", "SQLite"}, {"DB2", "DB2"}, {"mssql", "mssql"}};
    for (const auto& c : display) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(ProviderDisplayName(c.In), c.Out);
    }
    const TCase shortKind[] = {{"My", "Mysql"}, {"Ora", "Oracle"}, {"PG", "Postgres"}, {"Sql", "MsSql"},
                               {"Mdb", "Access"}, {"my", "my"}, {"DB2", "DB2"}};
    for (const auto& c : shortKind) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(ShortDBKindToKind(c.In), c.Out);
    }
    // The role name is built as U, kind, role, then .T, kind, role. "db2" keeps its lower case,
    // whereas "SQL Server" is first normalised to MsSql.
    EXPECT_EQ(BuildProviderClassName("db2", "DBHelper"), "Udb2DBHelper.Tdb2DBHelper");
    EXPECT_EQ(BuildProviderClassName("DB2", "DBHelper"), "UDB2DBHelper.TDB2DBHelper");
    EXPECT_EQ(BuildProviderClassName("SQL Server", "Writer"), "UMsSqlWriter.TMsSqlWriter");
    // Component names use the display form of the kind, so "postgres" yields PostgreSQL and not
    // Postgres.
    EXPECT_EQ(BuildProviderComponentClassName("DB2"), "DB2UniProvider.TDB2UniProvider");
    EXPECT_EQ(BuildProviderComponentClassName("postgres"), "PostgreSQLUniProvider.TPostgreSQLUniProvider");
}

TEST(DBUtil, ParameterAndNumberedNames) {
    struct TCase { std::string In; std::string Out; };
    const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    // The text is cut at the first slash, line breaks are dropped, other special characters become
    // underscores, and at most 26 characters are kept. In the long row the 26 characters are a_ to
    // m_, so the added _0 makes a double underscore. "/x" has nothing before the slash and leaves
    // p__0.
    const TCase params[] = {
        {"Order Date", "p_Order_Date_0"}, {"a/b", "p_a_0"}, {"x'y", "p_x_y_0"}, {forty, "p_" + forty.substr(0, 26) + "_0"},
        {"a.b-c:d\"e\\f?g|h`i~j!k@l#m$n%o^p&q*r(s)t[u]v<w>x", "p_a_b_c_d_e_f_g_h_i_j_k_l_m__0"},
        {"line\r\nbreak", "p_linebreak_0"}, {"/x", "p__0"},
    };
    for (const auto& c : params) {
        SCOPED_TRACE(c.In);
        EXPECT_EQ(MakeParamName(c.In), c.Out);
        // The bound follows from the parts: 2 for p_, up to 26 for the name and 2 for _0.
        EXPECT_LE(MakeParamName(c.In).size(), 30u);
    }
    EXPECT_EQ(MakeNumberedName("AMOUNT", 255, 4), "AMOUNT_001");
    // The limit of 10 less 4 for the suffix leaves 6 characters, so ABCDEFGH is cut to ABCDEF
    // before _001 is added.
    EXPECT_EQ(MakeNumberedName("ABCDEFGH", 10, 4), "ABCDEF_001");
    // A numeric suffix is counted up instead of getting a second one. In the next case _x is no
    // number, so the cut to 6 characters removes it and counting starts at _001.
    EXPECT_EQ(MakeNumberedName("ABCDEF_001", 10, 4), "ABCDEF_002");
    EXPECT_EQ(MakeNumberedName("ABCDEF_x", 10, 4), "ABCDEF_001");
    // The list is changed in place. Doubled quotes inside a quoted entry become one, while an
    // unquoted entry and a lone quote character stay as they are.
    std::vector<std::string> list = {"\"a\"", "\"b\"\"c\"", "d", "\""};
    DequoteAll(list, '"');
    EXPECT_EQ(list, (std::vector<std::string>{"a", "b\"c", "d", "\""}));
}

TEST(DBUtil, ValueTextsAndConnectionText) {
    EXPECT_TRUE(IsEmptyValueText("n/a"));
    EXPECT_TRUE(IsEmptyValueText("N/A"));
    EXPECT_TRUE(IsEmptyValueText(""));
    EXPECT_TRUE(IsEmptyValueText("--"));
    EXPECT_FALSE(IsEmptyValueText("0"));
    // Blanks are not trimmed before the comparison, so a dash between blanks is a real value.
    EXPECT_FALSE(IsEmptyValueText(" - "));
    EXPECT_TRUE(IsNullWord("null"));
    EXPECT_TRUE(IsNullWord("(null)"));
    // The null words are matched in lower case, unlike n/a above, which is accepted in both cases.
    EXPECT_FALSE(IsNullWord("NULL"));
    EXPECT_TRUE(IsSizedVarcharType("varchar(10)"));
    EXPECT_FALSE(IsSizedVarcharType("VARCHAR(10)"));
    EXPECT_FALSE(IsSizedVarcharType("varchar"));

    TUniConnection c;
    c.Database = "SAMPLE";
    EXPECT_EQ(ConnectionDisplayText(c), "SAMPLE");
    // The same connection is reused step by step. Clearing the database shows the server alone,
    // then user and port join as u@h:50000, and the database comes last after another colon. An
    // unset part takes its separator with it.
    c.Database.clear();
    c.Server = "h";
    EXPECT_EQ(ConnectionDisplayText(c), "h");
    c.Username = "u";
    c.Port = 50000;
    EXPECT_EQ(ConnectionDisplayText(c), "u@h:50000");
    c.Database = "DB";
    EXPECT_EQ(ConnectionDisplayText(c), "u@h:50000:DB");
}

// What goes into SQL unquoted (column defaults, number parameters): a sign, digits
// with at most one ".", an exponent only after a digit; nothing else.
TEST(DBUtil, PlainNumbers) {
    for (const char* yes : {"0", "-12", "+1.5", ".5", "5.", "1e3", "1.5E-3", "-0.0e+10"})
        EXPECT_TRUE(IsPlainNumber(yes)) << yes;
    // Blanks are not trimmed, a comma is no decimal point, and an exponent needs digits and takes
    // no point of its own.
    for (const char* no : {"", "-", ".", "e3", "1e", "1e+", " 1", "1 ", "1,5", "1.2.3", "0x1F", "1e3.5", "NaN"})
        EXPECT_FALSE(IsPlainNumber(no)) << no;
}

TEST(DBUtil, FieldValueTexts) {
    struct TCase { TFieldType Type; const char* Text; };
    const TCase cases[] = {{ftDate, "2024-02-29"}, {ftTime, "13:14:15"}, {ftDateTime, "2024-02-29 13:14:15"},
                           {ftTimeStamp, "2024-02-29 13:14:15.500000000"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        TUniField f;
        f.DataType = c.Type;
        TUniField::TStamp st;
        st.Year = 2024; st.Month = 2; st.Day = 29; st.Hour = 13; st.Minute = 14; st.Second = 15;
        // The fraction counts billionths of a second, so 500000000 prints as .500000000. All four
        // cases get the same stamp, and the field type decides which parts appear: ftDateTime
        // drops the fraction, ftTimeStamp keeps it.
        st.Fraction = 500000000;
        f.SetStamp(st);
        EXPECT_EQ(FieldValueToText(f), c.Text);
    }
    TUniField s;
    s.DataType = ftString;
    s.SetValue("x");
    EXPECT_EQ(FieldValueToText(s), "x");
    // The null state wins over the "x" set before, and the text of a null is empty.
    s.SetNull();
    EXPECT_EQ(FieldValueToText(s), "");
}

TEST(TDB2RecordCounter, VersionAndCountsAgainstTheServer) {
    SL2_REQUIRE_TEST_DB();
    auto conn = ConnectTestDb();
    TDB2RecordCounter counter;
    // The counter gets a plain pointer. The connection is declared first and so is destroyed after
    // the counter.
    counter.SetConnection(conn.get());
    // The expected version is read through psql, a separate route to the same server, and its
    // first 8 characters are compared.
    EXPECT_EQ(counter.GetVersion(), RunPsql("select versionnumber from sysibm.sysversions").substr(0, 8));
    EXPECT_FALSE(counter.IsVersion6());
    TDB2DBHelper h;
    EXPECT_TRUE(h.CanUseQueryRecordCount(conn.get(), "select 1"));
    // The count query has no alias, which DB2 accepts and PostgreSQL does
    // not: the error gives 0 instead of an exception.
    EXPECT_EQ(counter.CountRows("select 1"), 0);
    // Without a connection nothing raises either.
    TDB2RecordCounter lone;
    EXPECT_EQ(lone.GetVersion(), "");
    EXPECT_FALSE(lone.IsVersion6());
}

}  // namespace


namespace {

TEST(TDBObjectFactory, RolesByName) {
    // Roles are found by their registered names, so this has to run before the factory is built.
    RegisterDB2DatabaseRoles();
    TDBObjectFactory f("DB2");
    EXPECT_EQ(f.GetProviderName(), "DB2");
    ASSERT_NE(f.GetConnection(), nullptr);
    EXPECT_EQ(f.GetConnection()->ProviderName, "DB2");
    EXPECT_FALSE(f.GetConnection()->LoginPrompt);
    EXPECT_NE(dynamic_cast<TDB2DBDictionary*>(f.GetDictionary()), nullptr);
    // The dictionary must work on the factory's own connection, not on a second one.
    EXPECT_EQ(f.GetDictionary()->GetConnection(), f.GetConnection());
    EXPECT_NE(f.GetSqlExecutor(), nullptr);
    EXPECT_NE(f.GetLogon(), nullptr);
    // The kind keeps its case in the class name, so "db2" finds no class.
    EXPECT_THROW(TDBObjectFactory::NewDBHelper("db2"), std::runtime_error);
    // The new helper lives until the end of this statement, which is long enough for the cast to
    // be checked.
    EXPECT_NE(dynamic_cast<TDB2DBHelper*>(TDBObjectFactory::NewDBHelper("DB2").get()), nullptr);
    EXPECT_EQ(TDBObjectFactory::NewTableCreator("DB2")->DefaultFieldType(), "varchar(255)");
    try {
        TDBObjectFactory::NewDBHelper("Oracle");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not find class type: UOracleDBHelper.TOracleDBHelper");
    }
    // A registered class of the wrong base class.
    TRttiUtil::RegisterRttiClassAs<TDB2DBHelper>("UWrongDBDictionary.TWrongDBDictionary");
    TUniConnection c;
    // This kind leads to the name registered above, so the lookup succeeds and the failure comes
    // from the cast to TDBDictionary.
    c.ProviderName = "Wrong";
    try {
        TDBObjectFactory::NewDictionary(&c);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cast Error: TObject to TDBDictionary, Real type: TDB2DBHelper");
    }
    // The registration is not tied to this test's objects, so the name is removed by hand to keep
    // it from other tests.
    TRttiUtil::Unregister("UWrongDBDictionary.TWrongDBDictionary");
}

}  // namespace
