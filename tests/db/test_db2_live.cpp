// Statements that only a real DB2 server runs: the connection test, the
// current schema, the generated MERGE, TRUNCATE ... IMMEDIATE, a
// TIMESTAMP_FORMAT insert, a date beside a two-digit-year mask, a count over a subselect without alias and the
// DB2-only column types. Runs when SL2_TEST_DB2 holds the connection
// keywords of a DB2 database ("HOSTNAME=..;PORT=..;DATABASE=..;UID=..;PWD=..")
// and SL2_DB2_CLIDRIVER names the CLI driver folder; skipped otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "core/ULocale.h"
#include "db/UDB2DBDictionary.h"
#include "db/UDB2DBHelper.h"
#include "db/UDB2DateFormatParser.h"
#include "db/UDB2RecordCounter.h"
#include "db/UDB2Registration.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "db/UUniSqlExecutor.h"

namespace {

TEST(Db2Live, DialectStatementsRunOnDb2) {
    const char* keywords = std::getenv("SL2_TEST_DB2");
    const char* folder = std::getenv("SL2_DB2_CLIDRIVER");
    if (!keywords || !*keywords || !folder || !*folder)
        GTEST_SKIP() << "SL2_TEST_DB2 and SL2_DB2_CLIDRIVER are not set";
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    TUniConnection c;
    c.ProviderName = "DB2";
    c.SetSpecificOption("ConnectString", "DRIVER={" + std::string(folder) + "/lib/libdb2o.so};" + keywords);
    c.Connect();
    TDB2DBHelper h;
    TUniQuery q(&c);
    q.SetSQL(h.GetTestSql());
    q.Open();
    EXPECT_FALSE(q.Eof());

    TDB2DBDictionary d;
    d.SetConnection(&c);
    const std::string schema = d.GetCurrentSchema();
    EXPECT_FALSE(schema.empty());
    EXPECT_FALSE(d.GetSchemas().empty());

    TUniSqlExecutor ex;
    ex.SetConnection(&c);
    try {
        ex.ExecuteSql("drop table SL2_LIVE");
    } catch (const std::exception&) {
    }
    ex.ExecuteSql("create table SL2_LIVE (ID integer not null primary key, D double, G graphic(4), "
                  "VG vargraphic(20), LV long varchar, NAME varchar(20), TS timestamp)");
    q.SetSQL(h.BuildUpsertSql("", "SL2_LIVE", "ID", {"ID", "NAME"}, {":p_ID_0", ":p_NAME_0"}));
    for (const char* name : {"first", "second"}) {
        q.ParamByName("p_ID_0").SetAsInteger(1);
        q.ParamByName("p_NAME_0").SetAsString(name);
        q.Execute();
    }
    TDB2RecordCounter counter;
    counter.SetConnection(&c);
    EXPECT_EQ(counter.CountRows("select * from SL2_LIVE"), 1);
    q.SetSQL("select NAME from SL2_LIVE");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "second");
    auto info = d.GetTableInfo(schema, "SL2_LIVE");
    EXPECT_TRUE(info->IsPrimaryKey("ID"));

    // A DECFLOAT(16) is known by its size, which decides the digits and the
    // range the tool lets through to it.
    ex.ExecuteSql("create table SL2_LIVE_DF (F16 decfloat(16), F34 decfloat(34))");
    const TNamedValues decfloats = d.GetDBFieldTypes(schema, "SL2_LIVE_DF");
    EXPECT_EQ(decfloats.Value("F16"), "decfloat(16)");
    EXPECT_EQ(decfloats.Value("F34"), "decfloat");
    ex.ExecuteSql("drop table SL2_LIVE_DF");

    // A pattern with a separator DB2 does not take ("_") binds a value cleaned the same way.
    TDB2DateFormatParser parser;
    const std::string mask = parser.GetSqlMask(parser.TranslateMask("yyyy_mm_dd hh24:mi:ss"), ftDateTime);
    q.SetSQL("insert into SL2_LIVE (ID, TS) values (2, TIMESTAMP_FORMAT(:p_TS_0, '" + h.EscapeString(mask) + "'))");
    q.ParamByName("p_TS_0").SetAsString(parser.ParseValue("2024_03_05 10:20:30", "yyyy_mm_dd hh24:mi:ss"));
    q.Execute();
    q.SetSQL("select varchar_format(TS, 'YYYY-MM-DD HH24:MI:SS') from SL2_LIVE where ID = 2");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsString(), "2024-03-05 10:20:30");

    // A field with a two-digit-year mask: the statement reads a text with the
    // mask and a cell's own date (the held form) with a fixed mask beside it.
    {
        RegisterDB2ConversionRoles();
        TTableStruct t;
        t.SetDBKind("DB2");
        t.TableName = "SL2_LIVE";
        t.FieldNames = {"ID", "TS"};
        t.FieldTypes = {{"ID", ftInteger}, {"TS", ftDateTime}};
        t.DateMasks.SetValue("TS", "mm/dd/yy");
        t.WriteMode = "Append";
        TSqlCreator creator;
        creator.SetTableStruct(&t);
        q.SetSQL(creator.BuildWriteSql());
        const std::pair<int, const char*> rows[] = {{3, "~1949-12-31 00:00:00.000"}, {4, "03/04/24"}};
        for (const auto& [id, value] : rows) {
            q.ParamByName(creator.GetParamName(0)).SetAsInteger(id);
            q.ParamByName(creator.GetParamName(1)).SetAsString(creator.FormatDateValue(1, value));
            q.Execute();
        }
        for (const auto& [id, date] : {std::pair<int, const char*>{3, "1949-12-31"}, {4, "2024-03-04"}}) {
            q.SetSQL("select varchar_format(TS, 'YYYY-MM-DD') from SL2_LIVE where ID = " + std::to_string(id));
            q.Open();
            EXPECT_EQ(q.Fields(0).AsString(), date);
        }
    }

    // TRUNCATE ... IMMEDIATE as the first statement of its unit of work (autocommit).
    ex.ExecuteSql(h.GetTruncateSql(h.QualifiedName("", "SL2_LIVE")));
    EXPECT_EQ(counter.CountRows("select * from SL2_LIVE"), 0);
    ex.ExecuteSql("drop table SL2_LIVE");
}

}  // namespace
