// What the SQL window needs of the access layer: script macros, the one table
// of a select and the statements that edit its rows (DB2 texts as golden
// texts), rows fetched in blocks (also after a disconnect), a script run
// through one query, and row edits written back (against the test database).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/TestDb.h"
#include "db/UDB2DBHelper.h"
#include "db/UTableInfo.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "db/UUniRecordSet.h"
#include "db/UUniScript.h"
#include "db/UUniUpdateSql.h"

namespace {

TEST(ScriptMacros, FoundOutsideLiteralsNamesAndCommentsNeverDoubled) {
    struct TCase {
        const char* Name;
        const char* Text;
        std::vector<std::string> Macros;
        const char* Filled;  // with a=1, n=X
    };
    const TCase cases[] = {
        {"plain", "select * from t where a = &a", {"a"}, "select * from t where a = 1"},
        {"literal", "select '&a', \"&a\" from t", {}, "select '&a', \"&a\" from t"},
        {"comments", "select 1 -- &a\n/* &a */ , &n", {"n"}, "select 1 -- &a\n/* &a */ , X"},
        {"doubled is a variable", "select &&a, &n", {"n"}, "select &&a, X"},
        {"once each, case ignored", "&n &N &b", {"n", "b"}, "X X &b"},
        {"no name", "select 1 & 2", {}, "select 1 & 2"},
    };
    const TMacroValues values{{"a", "1"}, {"n", "X"}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FindScriptMacros(c.Text), c.Macros);
        EXPECT_EQ(ReplaceScriptMacros(c.Text, values), c.Filled);
    }
}

TEST(SingleSelectTable, OnlyASelectOfOneTable) {
    struct TCase {
        const char* Sql;
        const char* Written;  // nullptr: not one table
    };
    const TCase cases[] = {
        {"select * from t", "t"},
        {"  SELECT a, b FROM \"S\".\"T\" x where a > 1 order by b", "\"S\".\"T\""},
        {"select * from s.t fetch first 5 rows only", "s.t"},
        {"select (select max(a) from u) from t where b in (select b from v)", "t"},
        {"select * from t, u", nullptr},
        {"select * from t join u on t.a = u.a", nullptr},
        {"select * from t inner join u on 1=1", nullptr},
        {"select a, count(*) from t group by a", nullptr},
        {"select * from (select * from t) x", nullptr},
        {"select * from t union select * from u", nullptr},
        {"insert into t select * from u", nullptr},
        {"select 1 from sysibm.sysdummy1;", "sysibm.sysdummy1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        const auto t = SingleSelectTable(c.Sql);
        if (!c.Written) {
            EXPECT_FALSE(t.has_value());
            continue;
        }
        ASSERT_TRUE(t.has_value());
        EXPECT_EQ(t->Written, c.Written);
    }
}

TTableInfo KeyedInfo() {
    TTableInfo info("S", "T");
    info.FieldNames = {"ID", "NAME", "CODE", "NOTE"};
    info.PrimaryKeys.SetValue("ID", "-1");
    info.IndexKinds.Add("T_CODE", "UNIQUE");
    info.IndexColumns.Add("T_CODE", "CODE,NAME");
    return info;
}

TEST(TUniUpdateSql, DB2StatementsForAKeyedResult) {
    const TDB2DBHelper helper;
    const TTableInfo info = KeyedInfo();
    const TSelectTable table = *SingleSelectTable("select * from S.T");
    // The primary key in the result.
    auto sql = TUniUpdateSql::Build(helper, table, {"ID", "NAME", "NOTE"}, info);
    ASSERT_TRUE(sql.has_value());
    EXPECT_EQ(sql->UpdateSql, "UPDATE S.T SET \"ID\" = :NEW_1, \"NAME\" = :NEW_2, \"NOTE\" = :NEW_3 WHERE \"ID\" = :OLD_1");
    EXPECT_EQ(sql->InsertSql, "INSERT INTO S.T (\"ID\", \"NAME\", \"NOTE\") VALUES (:NEW_1, :NEW_2, :NEW_3)");
    EXPECT_EQ(sql->DeleteSql, "DELETE FROM S.T WHERE \"ID\" = :OLD_1");
    // Without it, a whole unique index; computed columns are not written; names match without regard to case.
    sql = TUniUpdateSql::Build(helper, table, {"name", "X", "code"}, info);
    ASSERT_TRUE(sql.has_value());
    EXPECT_EQ(sql->UpdateSql, "UPDATE S.T SET \"name\" = :NEW_1, \"code\" = :NEW_3 WHERE \"code\" = :OLD_3 AND \"name\" = :OLD_1");
    EXPECT_EQ(sql->DeleteSql, "DELETE FROM S.T WHERE \"code\" = :OLD_3 AND \"name\" = :OLD_1");
    // Part of a key only: read-only.
    EXPECT_FALSE(TUniUpdateSql::Build(helper, table, {"CODE", "NOTE"}, info).has_value());
    EXPECT_FALSE(TUniUpdateSql::Build(helper, table, {"NAME"}, TTableInfo("S", "T")).has_value());
}

TEST(TUniUpdateSql, OnlyPlainColumnReferencesAreWrittenBack) {
    const TDB2DBHelper helper;
    const TTableInfo info = KeyedInfo();
    struct TCase {
        const char* Sql;
        std::vector<std::string> Result;  // the result's column names
        std::vector<int> Data;            // columns written; empty: read-only
        const char* Update;
        std::vector<int> Repeats = {};    // per column: the data column it shows again; empty: none
    };
    const TCase cases[] = {
        {"select \"ID\",\"NAME\", substr(\"NOTE\",1,6) as \"NOTE\" from S.T",
         {"ID", "NAME", "NOTE"},
         {0, 1},
         "UPDATE S.T SET \"ID\" = :NEW_1, \"NAME\" = :NEW_2 WHERE \"ID\" = :OLD_1"},
        {"select ID, \"CODE\"+1 as \"CODE\", NOTE from S.T",
         {"ID", "CODE", "NOTE"},
         {0, 2},
         "UPDATE S.T SET \"ID\" = :NEW_1, \"NOTE\" = :NEW_3 WHERE \"ID\" = :OLD_1"},
        // Qualified and renamed references write the column they name.
        {"select t.id, name as n, t.\"NOTE\" \"X\" from S.T t where id > 1",
         {"ID", "N", "X"},
         {0, 1, 2},
         "UPDATE S.T SET \"ID\" = :NEW_1, \"NAME\" = :NEW_2, \"NOTE\" = :NEW_3 WHERE \"ID\" = :OLD_1"},
        // "*" spelt out; the computed copy after it and a repeated column stay read-only.
        {"select *, upper(NOTE) as NOTE, ID as ID2 from S.T",
         {"ID", "NAME", "CODE", "NOTE", "NOTE", "ID2"},
         {0, 1, 2, 3},
         "UPDATE S.T SET \"ID\" = :NEW_1, \"NAME\" = :NEW_2, \"CODE\" = :NEW_3, \"NOTE\" = :NEW_4 WHERE \"ID\" = :OLD_1",
         {-1, -1, -1, -1, -1, 0}},
        // A field shown twice, under other names too: written once, the others repeat it.
        {"select name as a, id, t.name, NAME as b from S.T t",
         {"A", "ID", "NAME", "B"},
         {0, 1},
         "UPDATE S.T SET \"NAME\" = :NEW_1, \"ID\" = :NEW_2 WHERE \"ID\" = :OLD_2",
         {-1, -1, 0, 0}},
        // Literals and special registers are no columns, whatever they are called.
        {"select ID, null as NAME, current date as NOTE, 'x' CODE from S.T",
         {"ID", "NAME", "NOTE", "CODE"},
         {0},
         "UPDATE S.T SET \"ID\" = :NEW_1 WHERE \"ID\" = :OLD_1"},
        // A key shown only through an expression does not name the row.
        {"select ID + 0 as ID, NAME from S.T", {"ID", "NAME"}, {}, nullptr},
        // A list that does not match the result: only plain references are trusted.
        {"select ID, lower(NAME) from S.T", {"ID"}, {}, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        const std::optional<TSelectTable> table = SingleSelectTable(c.Sql);
        ASSERT_TRUE(table.has_value());
        const auto sql = TUniUpdateSql::Build(helper, *table, c.Result, info);
        if (c.Data.empty()) {
            EXPECT_FALSE(sql.has_value());
            continue;
        }
        ASSERT_TRUE(sql.has_value());
        EXPECT_EQ(sql->DataColumns, c.Data);
        EXPECT_EQ(sql->UpdateSql, c.Update);
        EXPECT_EQ(sql->RepeatOf, c.Repeats.empty() ? std::vector<int>(c.Result.size(), -1) : c.Repeats);
        for (int col = 0; col < static_cast<int>(c.Result.size()); ++col)
            EXPECT_EQ(sql->IsDataColumn(col), std::find(c.Data.begin(), c.Data.end(), col) != c.Data.end()) << col;
    }
}

// --- against the test database ---

class RecordSetDbTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestOdbcString().empty()) return;
        Schema = std::make_unique<TScratchSchema>();
        Conn = ConnectTestDb();
        T = Schema->Q("T");
        RunPsql("create table " + T + " (\"ID\" integer primary key, \"NAME\" varchar(20), \"NOTE\" varchar(20));"
                "insert into " + T + " select g, 'n' || g, case when g % 2 = 0 then null else 'x' end "
                "from generate_series(1, 2500) g;");
    }
    std::unique_ptr<TScratchSchema> Schema;
    std::unique_ptr<TUniConnection> Conn;
    std::string T;
};

TEST_F(RecordSetDbTest, RowsComeInBlocksAndStopAtADisconnect) {
    SL2_REQUIRE_TEST_DB();
    TUniQuery q(Conn.get());
    q.SetSQL("select * from " + T + " order by 1");
    q.Execute();
    ASSERT_TRUE(q.ReturnedRows());
    TUniRecordSet rs;
    rs.Attach(&q);
    EXPECT_EQ(rs.ColumnNames(), (std::vector<std::string>{"ID", "NAME", "NOTE"}));
    EXPECT_EQ(rs.FetchMore(1000), 1000u);
    EXPECT_EQ(rs.Count(), 1000u);
    EXPECT_FALSE(rs.AllFetched());
    EXPECT_EQ(rs.Value(0, 1), "n1");
    EXPECT_TRUE(rs.IsNull(1, 2));
    EXPECT_EQ(rs.Value(999, 0), "1000");
    EXPECT_EQ(rs.FetchMore(1000), 1000u);
    EXPECT_EQ(rs.Value(1999, 2), "");
    // A disconnect ends the rows; what came stays readable.
    Conn->Disconnect();
    EXPECT_TRUE(rs.AllFetched());
    EXPECT_EQ(rs.FetchMore(1000), 0u);
    EXPECT_EQ(rs.Count(), 2000u);
    EXPECT_EQ(rs.Value(1500, 1), "n1501");
    // A statement without rows says so.
    Conn->Connect();
    q.SetSQL("update " + T + " set \"NOTE\" = 'y' where \"ID\" = 1");
    q.Execute();
    EXPECT_FALSE(q.ReturnedRows());
    EXPECT_EQ(q.RowsAffected(), 1);
}

TEST_F(RecordSetDbTest, AScriptRunsThroughOneQueryAndLeavesItsLastRows) {
    SL2_REQUIRE_TEST_DB();
    TUniQuery q(Conn.get());
    TUniScript sc(Conn.get());
    sc.DataSet = &q;
    sc.SQL = "insert into " + T + " values (3001, 'a', null);\nupdate " + T + " set \"NOTE\" = 'z' where \"ID\" <= 3;\n"
             "select \"NAME\" from " + T + " where \"ID\" = &id";
    ASSERT_EQ(sc.Macros(), std::vector<std::string>{"id"});
    sc.MacroValues["id"] = "3001";
    std::vector<std::pair<bool, int64_t>> seen;
    sc.AfterStatement = [&](const std::string&, bool rows, int64_t n) { seen.emplace_back(rows, n); };
    EXPECT_EQ(sc.Execute(), 3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(false, int64_t{1}));
    EXPECT_EQ(seen[1], std::make_pair(false, int64_t{3}));
    EXPECT_TRUE(seen[2].first);
    ASSERT_TRUE(q.ReturnedRows());
    EXPECT_EQ(q.Fields(0).AsString(), "a");
}

TEST_F(RecordSetDbTest, EditsOfAKeyedResultReachTheTable) {
    SL2_REQUIRE_TEST_DB();
    const TDB2DBHelper helper;
    TUniQuery q(Conn.get());
    q.SetSQL("select * from " + T + " where \"ID\" <= 3 order by 1");
    q.Execute();
    TUniRecordSet rs;
    rs.Attach(&q);
    TTableInfo info;
    info.FieldNames = {"ID", "NAME", "NOTE"};
    info.PrimaryKeys.SetValue("ID", "-1");
    rs.SetUpdateSql(TUniUpdateSql::Build(helper, *SingleSelectTable(q.SQL()), rs.ColumnNames(), info));
    ASSERT_TRUE(rs.CanModify());
    rs.FetchAll();
    ASSERT_EQ(rs.Count(), 3u);

    rs.PostEdit(1, {std::string("2"), std::string("two"), std::nullopt});
    EXPECT_EQ(rs.Value(1, 1), "two");
    rs.PostInsert(0, {std::string("0"), std::string("zero"), std::string("new")});
    EXPECT_EQ(rs.Value(0, 1), "zero");
    EXPECT_EQ(rs.Value(1, 1), "n1");
    rs.Delete(3);  // the row of ID 3
    EXPECT_EQ(rs.Count(), 3u);
    EXPECT_EQ(RunPsql("select * from " + T + " where \"ID\" <= 3 order by 1"), "0|zero|new\n1|n1|x\n2|two|\n");

    // A duplicate key: the server's message, nothing changed here.
    try {
        rs.PostEdit(1, {std::string("2"), std::string("n1"), std::string("x")});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("duplicate key"), std::string::npos) << e.what();
    }
    EXPECT_EQ(rs.Value(1, 0), "1");
    // A row that someone else deleted is not silently "updated".
    RunPsql("delete from " + T + " where \"ID\" = 0");
    EXPECT_THROW(rs.PostEdit(0, {std::string("0"), std::string("zz"), std::nullopt}), std::runtime_error);
}

}  // namespace
