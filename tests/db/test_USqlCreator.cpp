// SQL text creation from a table structure: statement shapes, parameter
// names, date expressions and literals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ULocale.h"
#include "core/ULog.h"
#include "db/UDB2Registration.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"
#include "engine/UDateFormatParser.h"

namespace {

class TSqlCreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
        Table.SetDBKind("DB2");
        Table.Schema = "S";
        Table.TableName = "T";
    }
    void TearDown() override { SetFormatSettings(TFormatSettings::EnUS()); }
    void Fields(const std::vector<std::pair<std::string, TFieldType>>& f) {
        Table.FieldNames.clear();
        Table.FieldTypes.clear();
        for (const auto& [n, t] : f) {
            Table.FieldNames.push_back(n);
            Table.FieldTypes[n] = t;
        }
        Creator.SetTableStruct(&Table);
    }
    TTableStruct Table;
    TSqlCreator Creator;
};

TEST_F(TSqlCreatorTest, StatementsOfTheWriteModes) {
    // The shapes of the statements with literals; the date expression of a
    // statement that binds its values is DateExpressionsFollowTheMask's.
    Creator.LiteralValues = true;
    Fields({{"ID", ftInteger}, {"NAME", ftString}, {"BORN", ftDateTime}});
    Table.DateMasks.SetValue("BORN", "yyyy-mm-dd");
    Table.KeyField = "id";

    Table.WriteMode = "Append";
    EXPECT_EQ(Creator.BuildWriteSql(),
              "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"BORN\") \r\n"
              "  values (:p_ID_0,:p_NAME_0,TIMESTAMP_FORMAT(:p_BORN_0,'YYYY-MM-DD')) ");
    Table.WriteMode = "Update";
    EXPECT_EQ(Creator.BuildWriteSql(),
              "update \"S\".\"T\" set \"NAME\"=:p_NAME_0,\"BORN\"=TIMESTAMP_FORMAT(:p_BORN_0,'YYYY-MM-DD')\r\n"
              "where \"ID\"=:p_ID_0 ");
    Table.WriteMode = "upsert";
    // The key "id" names the mapped field ID, as for the update.
    EXPECT_EQ(Creator.BuildWriteSql(),
              "MERGE INTO \"S\".\"T\" AS tab\r\n"
              "USING (VALUES\r\n"
              "\t(CAST(:p_ID_0 AS INTEGER),:p_NAME_0,CAST(TIMESTAMP_FORMAT(:p_BORN_0,'YYYY-MM-DD') AS TIMESTAMP))\r\n"
              ") AS merge (\"ID\",\"NAME\",\"BORN\")\r\n"
              "ON tab.\"ID\" = merge.\"ID\"\r\n"
              "WHEN MATCHED THEN\r\n"
              "\tUPDATE SET \"ID\"=merge.\"ID\",\"NAME\"=merge.\"NAME\",\"BORN\"=merge.\"BORN\"\r\n"
              "WHEN NOT MATCHED THEN\r\n"
              "\tINSERT (\"ID\",\"NAME\",\"BORN\")\r\n"
              "\tVALUES (merge.\"ID\",merge.\"NAME\",merge.\"BORN\")");
    EXPECT_EQ(Creator.BuildInsertParamSql(),
              "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"BORN\") \r\n  values (:p_ID_0,:p_NAME_0,:p_BORN_0) ");
    EXPECT_EQ(Creator.GetTruncateSql(), "TRUNCATE TABLE \"S\".\"T\" IMMEDIATE");
    EXPECT_EQ(Creator.GetPlainTruncateSql(), "truncate table \"S\".\"T\"");
    EXPECT_EQ(Creator.GetDeleteSql(), "delete from \"S\".\"T\"");
}

// Names that hold quotes, blanks and SQL stay names: quoted with the quote
// doubled, and never used as parameter names.
TEST_F(TSqlCreatorTest, HostileNamesStayNames) {
    Table.TableName = "x (\"A\") values (1); drop table v; --";
    Fields({{"ID", ftInteger}, {"a\"b); drop table v; --", ftString}});
    Table.WriteMode = "Append";
    const std::string table = "\"S\".\"x (\"\"A\"\") values (1); drop table v; --\"";
    const std::string columns = "(\"ID\",\"a\"\"b); drop table v; --\")";
    const std::string insert = Creator.BuildWriteSql();
    EXPECT_EQ(insert.substr(0, insert.find(" \r\n")), "insert into " + table + " " + columns);
    const std::string values = insert.substr(insert.rfind("values ("));
    EXPECT_EQ(values.find_first_of("\"';-"), std::string::npos) << values;
    const std::string params = Creator.BuildInsertParamSql();
    EXPECT_EQ(params.substr(params.rfind("values (")), values);
    EXPECT_EQ(values, "values (:p_ID_0,:p_a_b___drop_table_v_____0) ");
    EXPECT_EQ(Creator.GetTruncateSql(), "TRUNCATE TABLE " + table + " IMMEDIATE");
    EXPECT_EQ(Creator.GetDeleteSql(), "delete from " + table);
}

// The upsert's source rows carry no types of their own: every value is cast
// to its field's type, from the catalog's type text where there is one and
// from the field's type otherwise; a size the catalog does not give is never
// made up, so such a value stays uncast. A text is cast one character wider
// than its column, so that the cast never cuts a value the column refuses.
TEST_F(TSqlCreatorTest, UpsertCastsEachValueToItsFieldsType) {
    struct Case {
        const char* dbType;
        TFieldType type;
        const char* cast;
    } cases[] = {
        {"decimal(12,2)", ftBCD, "DECIMAL(12,2)"},   {"numeric(31,0)", ftFMTBcd, "DECIMAL(31,0)"},
        {"DOUBLE", ftFloat, "DOUBLE PRECISION"},     {"float8", ftFloat, "DOUBLE PRECISION"},
        {"real", ftFloat, "REAL"},                   {"float4", ftSingle, "REAL"},
        {"date", ftDate, "DATE"},                    {"time", ftTime, "TIME"},
        {"timestamp", ftDateTime, "TIMESTAMP"},      {"char(3)", ftFixedChar, "VARCHAR(4)"},
        {"bpchar(8)", ftFixedChar, "VARCHAR(9)"},    {"varchar(20)", ftString, "VARCHAR(21)"},
        {"char(254)", ftFixedChar, "VARCHAR(255)"},  {"varchar(32671)", ftString, "VARCHAR(32672)"},
        {"varchar(32672)", ftString, "CLOB(32673)"},
        {"smallint", ftSmallint, "SMALLINT"},        {"int4", ftInteger, "INTEGER"},
        {"BIGINT", ftLargeint, "BIGINT"},            {"", ftSmallint, "SMALLINT"},
        {"", ftLargeint, "BIGINT"},                  {"", ftFloat, "DOUBLE PRECISION"},
        {"", ftDateTime, "TIMESTAMP"},               {"", ftTime, "TIME"},
        {"decimal", ftBCD, ""},                      {"varchar", ftString, ""},
        {"", ftString, ""},                          {"", ftBCD, ""},
        {"clob", ftMemo, ""},                        {"xml", ftUnknown, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dbType) + " / " + FieldTypeName(c.type));
        Fields({{"K", ftInteger}, {"V", c.type}});
        Table.DBTypes.Clear();
        Table.DBTypes.SetValue("K", "integer");
        if (*c.dbType) Table.DBTypes.SetValue("V", c.dbType);
        Table.DateMasks.Clear();
        Table.KeyField = "K";
        Table.WriteMode = "Upsert";
        const std::string sql = Creator.BuildWriteSql();
        const std::string v = *c.cast ? "CAST(:p_V_0 AS " + std::string(c.cast) + ")" : std::string(":p_V_0");
        EXPECT_NE(sql.find("\t(CAST(:p_K_0 AS INTEGER)," + v + ")\r\n"), std::string::npos) << sql;
        // The update and the insert keep their plain parameters.
        Table.WriteMode = "Update";
        EXPECT_EQ(Creator.BuildWriteSql().find("CAST("), std::string::npos);
    }
}

TEST_F(TSqlCreatorTest, UpdateOrUpsertWithoutAMappedKeyIsRefused) {
    Fields({{"A", ftInteger}, {"B", ftString}});
    for (const char* mode : {"Update", "Upsert"}) {
        for (const char* key : {"", "K", " "}) {
            SCOPED_TRACE(std::string(mode) + " key '" + key + "'");
            Table.WriteMode = mode;
            Table.KeyField = key;
            try {
                Creator.BuildWriteSql();
                FAIL() << "statement built";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find("is not one of the mapped fields"), std::string::npos);
            }
        }
    }
    Table.KeyField = "b";
    Table.WriteMode = "Update";
    EXPECT_EQ(Creator.BuildWriteSql(), "update \"S\".\"T\" set \"A\"=:p_A_0\r\nwhere \"B\"=:p_B_0 ");
}

TEST_F(TSqlCreatorTest, ParameterNamesStayDistinct) {
    const std::string forty = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
    Fields({{"A", ftString}, {"a", ftString}, {"A ", ftString}, {forty, ftString}});
    Creator.Prepare();
    EXPECT_EQ(Creator.ParamNames,
              (std::vector<std::string>{"p_A_0", "p_a_0_001", "p_A__0", "p_" + forty.substr(0, 26) + "_0"}));
    Fields({{"A", ftString}, {"A", ftString}, {"A", ftString}});
    Creator.Prepare();
    EXPECT_EQ(Creator.ParamNames, (std::vector<std::string>{"p_A_0", "p_A_0_001", "p_A_0_001_001"}));
}

// A statement that binds its values reads a text with the field's mask, and
// a cell's own date (held form, "~" first) with a fixed mask beside it,
// unless the mask shows every part of the value in numbers and so writes the
// cell's date itself; one that takes literals keeps the mask expression,
// which a held date replaces row by row. "Detect Per Record" puts no mask in
// the statement.
TEST_F(TSqlCreatorTest, DateExpressionsFollowTheMask) {
    Fields({{"D", ftDate}, {"E", ftDateTime}, {"F", ftDateTime}, {"G", ftDateTime}, {"P", ftDate}, {"H", ftTime},
            {"S", ftDate}, {"K", ftDateTime}});
    Table.DateMasks.SetValue("D", "yyyy-mm-dd");
    Table.DateMasks.SetValue("F", "Auto Detect");
    Table.DateMasks.SetValue("G", "Excel DateTime");
    Table.DateMasks.SetValue("P", "Detect PER record");
    // A time keeps its fraction in the held form, nine digits of it (a text
    // of another form than the mask's keeps its own); a serial mask reads the
    // form of the field's type; hh without AM is the hour as it stands.
    Table.DateMasks.SetValue("H", "hh24:mi:ss");
    Table.DateMasks.SetValue("S", "Excel Time");
    Table.DateMasks.SetValue("K", "dd.mm.yy hh:mi");
    Creator.Prepare();
    auto held = [](const char* p, const char* heldMask, const char* mask) {
        const std::string text = std::string("CAST(:") + p + " AS VARCHAR(254))";
        return "CASE WHEN " + text + " LIKE '~%' THEN TIMESTAMP_FORMAT(SUBSTR(" + text + ",2),'" + heldMask +
               "') ELSE TIMESTAMP_FORMAT(:" + p + ",'" + mask + "') END";
    };
    EXPECT_EQ(Creator.ValueExprs,
              (std::vector<std::string>{"TIMESTAMP_FORMAT(:p_D_0,'YYYY-MM-DD')", ":p_E_0", ":p_F_0",
                                        held("p_G_0", "YYYY-MM-DD HH24:MI:SS.FF9", "YYYY-MM-DD HH24:MI:SS.FF6"),
                                        ":p_P_0", held("p_H_0", "HH24:MI:SS.FF9", "HH24:MI:SS"),
                                        held("p_S_0", "YYYY-MM-DD", "YYYY-MM-DD"),
                                        held("p_K_0", "YYYY-MM-DD HH24:MI:SS.FF9", "DD.MM.YYYY HH24:MI")}));
    TSqlCreator literals;
    literals.LiteralValues = true;
    literals.SetTableStruct(&Table);
    literals.Prepare();
    EXPECT_EQ(literals.ValueExprs,
              (std::vector<std::string>{"TIMESTAMP_FORMAT(:p_D_0,'YYYY-MM-DD')", ":p_E_0", ":p_F_0",
                                        "TIMESTAMP_FORMAT(:p_G_0,'YYYY-MM-DD HH24:MI:SS.FF6')", ":p_P_0",
                                        "TIMESTAMP_FORMAT(:p_H_0,'HH24:MI:SS')", "TIMESTAMP_FORMAT(:p_S_0,'YYYY-MM-DD')",
                                        "TIMESTAMP_FORMAT(:p_K_0,'DD.MM.YYYY HH24:MI')"}));
}

// A cell lands as it holds its date whatever the mask: its shown text goes
// only where the mask reads all of it and agrees on every part it shows,
// and a two-digit year never leaves the century to the database.
TEST_F(TSqlCreatorTest, CellDatesGoAsTheyAreHeld) {
    Fields({{"D", ftDate}, {"T", ftDateTime}, {"H", ftTime}, {"P", ftDate}, {"C", ftDate}});
    Table.DateMasks.SetValue("C", "dd.mm.yyyy");
    Table.DateMasks.SetValue("D", "mm/dd/yy");
    Table.DateMasks.SetValue("T", "dd/mm/yyyy");
    Table.DateMasks.SetValue("H", "hh24:mi:ss");
    Table.DateMasks.SetValue("P", "Detect Per Record");
    Table.WriteMode = "Append";
    const std::string tmpl = Creator.BuildWriteSql();
    struct TCase {
        int Index;
        const char* Shown;
        TDateTimeValue Held;
        const char* Text;
    };
    const TCase cases[] = {
        {0, "12/31/49", {1949, 12, 31}, "~1949-12-31"},
        {0, "01/01/30", {1930, 1, 1}, "~1930-01-01"},
        {0, "03/04/24", {2024, 3, 4}, "~2024-03-04"},          // read right, in full
        {0, "4/3/24", {2024, 3, 4}, "~2024-03-04"},            // read as 3 April
        {1, "04/03/2024", {2024, 3, 4}, "~2024-03-04 00:00:00.000000000"}, // the mask shows no time of day: held
        {1, "March 4, 2024", {2024, 3, 4, 13, 14, 15}, "~2024-03-04 13:14:15.000000000"},
        {1, "04.03.2024", {2024, 3, 4}, "~2024-03-04 00:00:00.000000000"},
        {2, "01:00.0", {1899, 12, 30, 0, 1, 0}, "~00:01:00.000000000"}, // minutes and seconds, held
        {2, "13:14:15.250", {1899, 12, 30, 13, 14, 15, 250}, "~13:14:15.250000000"}, // the fraction kept
        {2, "13:14:15", {1899, 12, 30, 13, 14, 15}, "13:14:15"},
        {3, "04/03/2024", {2024, 3, 4}, "2024-03-04"},
        {4, "March 4, 2024", {2024, 3, 4}, "04.03.2024"},          // the mask writes the cell's date
        {4, "4/3/24", {2024, 3, 4}, "04.03.2024"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Shown);
        TCellDate cell;
        cell.Kind = TCellDate::DateTime;
        cell.HasDay = c.Held.Year > 1899;
        cell.Value = c.Held;
        const std::string text(Creator.CellDateText(c.Index, c.Shown, cell, nullptr));
        EXPECT_EQ(text, c.Text);
        // The writer binds it as it is.
        EXPECT_EQ(Creator.FormatDateValue(c.Index, text), text);
    }
    // Texts of "Detect Per Record" are read by the tool, each with its own mask.
    EXPECT_EQ(Creator.FormatDateValue(3, "03/05/2024"), "2024-03-05");
    EXPECT_EQ(Creator.FormatDateValue(3, "6 Mar 2024"), "2024-03-06");
    EXPECT_EQ(Creator.FormatDateValue(3, "2024-03-07T10:11:12"), "2024-03-07");
    for (const char* refused : {"no date", "13:14:15", "31/31/2024"})
        EXPECT_THROW(Creator.FormatDateValue(3, refused), std::runtime_error) << refused;
    // A text that only looks held is read with the mask as any text, and
    // refused where the mask does not read it; so is a year too short.
    EXPECT_THROW(Creator.FormatDateValue(0, "~1949-12-31 junk"), std::runtime_error);
    EXPECT_THROW(Creator.FormatDateValue(1, "1/5/24"), std::runtime_error);
    EXPECT_EQ(Creator.FormatDateValue(1, "1/5/2024"), "1/5/2024");
    EXPECT_TRUE(TSqlCreator::IsHeldDateText("~2024-03-04 13:14:15.123456789"));
    EXPECT_FALSE(TSqlCreator::IsHeldDateText("~2024-03-04 13:14:15.000"));
    EXPECT_FALSE(TSqlCreator::IsHeldDateText("~2024-3-04"));

    // Literals: a held date stands in its own expression, a text in the mask's.
    TSqlCreator literals;
    literals.LiteralValues = true;
    literals.SetTableStruct(&Table);
    const std::string lt = literals.BuildWriteSql();
    auto values = [&](int index, const char* value) {
        const std::string s = literals.ReplaceParamWithLiteral(lt, index, value);
        const size_t at = s.find("values (") + 8;
        return s.substr(at, s.find(',', s.find(')', at)) - at);
    };
    EXPECT_EQ(values(0, "~1949-12-31"), "TIMESTAMP_FORMAT('1949-12-31','YYYY-MM-DD')");
    // A two-digit year goes as the tool reads it, in four digits.
    EXPECT_EQ(values(0, "12/31/49"), "TIMESTAMP_FORMAT('12/31/2049','MM/DD/YYYY')");
    EXPECT_NE(literals.ReplaceParamWithLiteral(lt, 3, "6 Mar 2024").find(",'2024-03-06'"), std::string::npos);
}

TEST_F(TSqlCreatorTest, LiteralsReplaceWholePlaceholdersOnce) {
    Creator.LiteralValues = true; // as the SQL file's writer
    Fields({{"A", ftString}, {"A", ftString}, {"N", ftFloat}, {"D", ftDate}, {"B", ftBoolean}, {"I", ftInteger}});
    Table.DateMasks.SetValue("D", "yyyy-mm-dd");
    Table.NullIfValues.SetValue("I", "n/a");
    Table.WriteMode = "Append";
    const std::string tmpl = Creator.BuildWriteSql();
    std::string sql = tmpl;
    sql = Creator.ReplaceParamWithLiteral(sql, 0, "it's :p_A_0_001 & 'more");
    sql = Creator.ReplaceParamWithLiteral(sql, 1, ":p_N_0");
    sql = Creator.ReplaceParamWithLiteral(sql, 2, "(1,234.5)");
    sql = Creator.ReplaceParamWithLiteral(sql, 3, "2024-02-29");
    sql = Creator.ReplaceParamWithLiteral(sql, 4, "1");
    sql = Creator.ReplaceParamWithLiteral(sql, 5, "N/A");
    EXPECT_EQ(sql.substr(sql.find("values")),
              "values ('it''s :p_A_0_001 & ''more',':p_N_0',-1234.5,TIMESTAMP_FORMAT('2024-02-29','YYYY-MM-DD'),TRUE,null) ");

    struct TCase { int Index; const char* Value; const char* Values; };
    const TCase nulls[] = {
        {3, "1900-01-01", "'x','x',1,null,TRUE,1) "},
        {3, "", "'x','x',1,null,TRUE,1) "},
        {2, "n/a", "'x','x',null,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {2, "--", "'x','x',null,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {0, "null", "null,'x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {0, "NULL", "'NULL','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        // The literals follow the texts the database writer binds.
        {0, "(null)", "null,'x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {3, "(null)", "'x','x',1,null,TRUE,1) "},
        {2, "(null)", "'x','x',null,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {2, "(42)", "'x','x',-42,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {2, "USD (42)", "'x','x',42,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {4, "N/A", "'x','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),null,1) "},
        {4, "", "'x','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),null,1) "},
        {4, "No", "'x','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),FALSE,1) "},
        {4, "TRUE", "'x','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {4, "-2.5", "'x','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),TRUE,1) "},
        {4, "0", "'x','x',1,TIMESTAMP_FORMAT('2024-01-01','YYYY-MM-DD'),FALSE,1) "},
    };
    for (const auto& c : nulls) {
        SCOPED_TRACE(std::string(c.Value) + " in field " + std::to_string(c.Index));
        std::string s = tmpl;
        const char* row[] = {"x", "x", "1", "2024-01-01", "1", "1"};
        row[c.Index] = c.Value;
        for (int i = 0; i < 6; ++i) s = Creator.ReplaceParamWithLiteral(s, i, row[i]);
        EXPECT_EQ(s.substr(s.find("values") + 8), c.Values);
    }
    // A text in a number field is refused instead of reaching the statement unquoted.
    EXPECT_THROW(Creator.ReplaceParamWithLiteral(tmpl, 2, "1); drop table x; --"), std::runtime_error);
    // A Boolean field refuses what the writer refuses.
    EXPECT_THROW(Creator.ReplaceParamWithLiteral(tmpl, 4, "maybe"), std::runtime_error);
}

TEST_F(TSqlCreatorTest, NumberLiteralsUseAPointWhateverTheLocale) {
    SetFormatSettings(TFormatSettings::DeDE());
    TSqlCreator creator;  // takes the locale's decimal separator when made
    Fields({{"N", ftFloat}});
    creator.SetTableStruct(&Table);
    Table.WriteMode = "Append";
    const std::string tmpl = creator.BuildWriteSql();
    EXPECT_EQ(creator.ReplaceParamWithLiteral(tmpl, 0, "1.234,5").substr(tmpl.find("values")), "values (1234.5) ");

    // A column that showed "." as its decimal point refuses an ambiguous
    // "1,234" where the system's separator is ",": either reading may be wrong.
    TSqlCreator column;
    column.SetTableStruct(&Table);
    const std::string t2 = column.BuildWriteSql();
    EXPECT_EQ(column.ReplaceParamWithLiteral(t2, 0, "1.5").substr(t2.find("values")), "values (1.5) ");
    EXPECT_THROW(column.ReplaceParamWithLiteral(t2, 0, "1,234"), std::runtime_error);
    EXPECT_EQ(column.ReplaceParamWithLiteral(t2, 0, "1.234,5").substr(t2.find("values")), "values (1234.5) ");
}

// Without a mask the SQL file holds a date text as the database writer binds
// it, but only one a database reads: any other is refused with its reason,
// as the database refuses the writer's row, so that psql never stops at it.
// With a mask the statement reads it, and the text goes as before.
TEST_F(TSqlCreatorTest, UnmaskedDateLiteralsAreTextsTheDatabaseReads) {
    Creator.LiteralValues = true; // as the SQL file's writer
    Fields({{"D", ftDate}, {"S", ftDateTime}, {"T", ftTime}, {"M", ftDate}});
    Table.DateMasks.SetValue("M", "dd/mm/yyyy");
    Table.WriteMode = "Append";
    Creator.BuildWriteSql();
    auto literal = [&](int index, const char* value) { return Creator.LiteralOf(index, value, nullptr); };
    EXPECT_EQ(literal(0, "2024-03-04"), "'2024-03-04'");
    // A text of another form goes as the value the tool read, in the form
    // every database reads.
    EXPECT_EQ(literal(0, "05/01/2024"), "'2024-05-01'");
    EXPECT_EQ(literal(1, "05/01/2024"), "'2024-05-01 00:00:00'");
    EXPECT_EQ(literal(1, "Mar 4 2024 1:14PM"), "'2024-03-04 13:14:00'");
    EXPECT_EQ(literal(1, "2024-03-04 13:14:15.250"), "'2024-03-04 13:14:15.250'");
    EXPECT_EQ(literal(2, "13:14"), "'13:14:00'");
    EXPECT_EQ(literal(2, "1:14:15 PM"), "'13:14:15'");
    EXPECT_EQ(literal(2, "9:5:7.25"), "'09:05:07.250'");
    EXPECT_EQ(literal(2, "9:5:7.1234"), "'09:05:07.1234'"); // every digit of its fraction
    EXPECT_EQ(literal(0, "null"), "null");
    EXPECT_EQ(literal(3, "25/05/2024"), "'25/05/2024'");
    const std::pair<int, const char*> refused[] = {
        {0, "'25/05/2024' is no date a database reads: it shows the day first, where a database reads nn/nn/yyyy "
            "month first (25 is no month); field D has no date format, and its texts go to the database as they are"},
        {0, "'45000' is no date a database reads: it is a number"},
        {1, "'2958466' is no timestamp a database reads: it is a number"},
        {0, "'NULL' is no date a database reads: it is in no date or time form a database reads"},
        {2, "'2024-03-04' is no time a database reads: it holds a date without a time of day"},
        {1, "'2024-02-30' is no timestamp a database reads: February 2024 has no day 30"},
        // One database puts it in 1999, another in 2099, DB2 reads it not at all.
        {1, "'4/5/99' gives its year in two digits, which databases read in different centuries; field S has no "
            "date format: give it one, or the year in four digits"},
        {0, "'4/5/99' gives its year in two digits"},
    };
    for (const auto& [index, why] : refused) {
        const std::string text = std::string(why).substr(1, std::string(why).find('\'', 1) - 1);
        try {
            literal(index, text.c_str());
            ADD_FAILURE() << text << " was written";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).find(why), 0u) << e.what();
        }
    }
}

// Number literals read the text as the database writer does: its case kept,
// accounting brackets after the dollar sign, and only whole numbers for an
// integer field, which the database would otherwise round.
TEST_F(TSqlCreatorTest, NumberLiteralsOfIntegerFieldsAndAccountingTexts) {
    Fields({{"BIG", ftLargeint}, {"INT", ftInteger}, {"SMALL", ftSmallint}, {"F", ftFloat}, {"H", ftFloat}});
    Table.WriteMode = "Append";
    const std::string tmpl = Creator.BuildWriteSql();
    auto literal = [&](int index, const char* value) {
        return Creator.LiteralOf(index, value, nullptr);
    };
    for (int i : {0, 1, 2}) {
        SCOPED_TRACE(i);
        for (const char* fraction : {"2.5", "1234.57", "0.3", "-0.5", "1.5E-1"})
            EXPECT_THROW(literal(i, fraction), std::runtime_error) << fraction;
        EXPECT_EQ(literal(i, "3"), "3");
        EXPECT_EQ(literal(i, "2.00"), "2");
        EXPECT_EQ(literal(i, "1.5E1"), "15");
        EXPECT_EQ(literal(i, "(42)"), "-42");
        EXPECT_EQ(literal(i, "1,234"), "1234");
    }
    try {
        literal(0, " 2.5 ");
        ADD_FAILURE() << "2.5 was written";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "' 2.5 ' has a fractional part (2.5); the integer field BIG takes whole numbers only");
    }
    // A double is written as the double the tool read, in its shortest form.
    EXPECT_EQ(literal(3, "$(1,234.50)"), "-1234.5");
    EXPECT_EQ(literal(3, "$ (1,234.50)"), "-1234.5");
    EXPECT_EQ(literal(3, "US$100"), "100");
    EXPECT_EQ(literal(3, "NumberLong(42)"), "42");
    // A column whose first value is hexadecimal reads its letters so.
    EXPECT_EQ(literal(4, "FF"), "255");
    EXPECT_EQ(literal(4, "ACE"), "2766");
}

// One conversion per field gives both the value the database writer binds
// and the literal the SQL file writes: a value in the form DB2 reads, never
// the cell's text, and a refusal with its reason for what the field cannot
// hold.
TEST_F(TSqlCreatorTest, OneConversionGivesEveryTypesLiteral) {
    Creator.LiteralValues = true;
    Fields({{"B", ftBoolean}, {"BT", ftWideString}, {"S", ftSmallint}, {"I", ftInteger}, {"L", ftLargeint},
            {"D", ftBCD}, {"F", ftFloat}, {"R", ftFloat}, {"T", ftString}, {"G", ftWideString}, {"TS", ftDateTime},
            {"DT", ftDate}, {"N", ftBCD}, {"X", ftBCD}, {"Y", ftBCD}});
    // A Boolean the driver reports as text; the sizes the catalog names.
    for (const auto& [field, type] : std::vector<std::pair<std::string, std::string>>{
             {"BT", "boolean"}, {"D", "decimal(5,2)"}, {"R", "real"}, {"T", "varchar(5)"}, {"G", "vargraphic(2)"},
             {"X", "decfloat"}, {"Y", "decfloat(16)"}})
        Table.DBTypes.SetValue(field, type);
    Table.WriteMode = "Append";
    Creator.BuildWriteSql();
    struct TCase {
        const char* Field;
        const char* Text;
        const char* Literal; // "!" and the start of the refusal's message
    };
    const TCase cases[] = {
        {"B", "2", "TRUE"},
        {"B", "1.0", "TRUE"},
        {"B", "1e3", "TRUE"},
        {"B", "-0", "FALSE"},
        {"B", "+7", "TRUE"},
        {"B", "yes", "TRUE"},
        {"B", "on", "!'on' is not a valid boolean value: the field B takes true"},
        {"BT", "f", "!'f' is not a valid boolean value"},
        {"BT", "No", "FALSE"},
        {"BT", " ", "null"},
        {"S", "1e3", "1000"},
        {"S", "1,234", "1234"},
        {"S", "-32768", "-32768"},
        {"S", "32768", "!'32768' (32768) is out of the range of field S: a SMALLINT holds -32768 to 32767"},
        {"I", "2.147483647E9", "2147483647"},
        {"I", "-2147483649", "!'-2147483649' (-2147483649) is out of the range of field I: an INTEGER"},
        {"L", "9223372036854775807", "9223372036854775807"},
        {"L", "9223372036854775808", "!'9223372036854775808' (9223372036854775808) is out of the range"},
        {"D", "1.5E2", "150"},
        {"D", "-999.994", "-999.99"},
        {"D", "3.005", "3.01"},
        {"D", "-3.005", "-3.01"},
        {"D", "2.6749999999999998", "2.68"},
        {"D", "0.30000000000000004", "0.3"},
        {"D", "0.004", "0"},
        {"D", "-999.999", "!'-999.999' (-1000) does not fit field D: a DECIMAL(5,2) holds 3 digits"},
        {"N", "1e300", "CAST('1E300' AS DECFLOAT)"},
        {"N", "-1.5e-40", "CAST('-1.5E-40' AS DECFLOAT)"},
        {"N", "1234567890123456789012345678901", "1234567890123456789012345678901"},
        {"N", "0.1234567890123456789012345678901", "CAST('1.234567890123456789012345678901E-1' AS DECFLOAT)"},
        {"D", "1000", "!'1000' (1000) does not fit field D: a DECIMAL(5,2) holds 3 digits before the decimal point"},
        {"D", "0x1F", "!'0x1F' is not a valid decimal value"},
        {"F", "0.1", "0.1"},
        {"F", "-0", "0"},
        {"F", "1.50E+03", "1500"},
        {"F", "1e400", "!'1e400' is out of the range of field F: a DOUBLE holds"},
        {"F", "1e-320", "!'1e-320' is out of the range of field F"},
        {"R", "0.1", "0.10000000149011612"},
        {"R", "16777217", "16777216"},
        {"R", "1e39", "!'1e39' is out of the range of field R: a REAL holds"},
        // A cell of the field's largest or smallest number, shown in the 15
        // digits a sheet counts, which round past it: the limit itself.
        {"F", "1.79769313486232E+308", "1.7976931348623157e+308"},
        {"F", "-1.79769313486232E308", "-1.7976931348623157e+308"},
        {"F", "1.79769313486233E308", "!'1.79769313486233E308' is out of the range of field F"},
        {"F", "2.2250738585072E-308", "2.2250738585072014e-308"},
        {"F", "2.225073858507E-308", "!'2.225073858507E-308' is out of the range of field F"},
        {"R", "3.40282346638529E+38", "3.4028234663852886e+38"},
        {"R", "3.4028234663853E+38", "!'3.4028234663853E+38' is out of the range of field R"},
        // Past a limit in digits a double does not keep: refused, though a
        // double rounds the value to the limit. The limits as the refusal
        // writes them land, and a value just past one is never told that the
        // limit is the value it holds.
        {"F", "1.7976931348623159E+308", "!'1.7976931348623159E+308' is out of the range of field F: a DOUBLE "
                                         "holds numbers of magnitude 2.2250738585072014E-308 to 1.7976931348623157E+308, "
                                         "and 0"},
        {"F", "1.7976931348623158E+308", "!'1.7976931348623158E+308' is out of the range of field F"},
        {"F", "1.797693134862316E+308", "1.7976931348623157e+308"},
        {"F", "1.797693134862317E+308", "!'1.797693134862317E+308' is out of the range of field F"},
        {"F", "2.225073858507201E-308", "2.2250738585072014e-308"},
        {"F", "-1.7976931348623157E+308", "-1.7976931348623157e+308"},
        {"F", "2.2250738585072014E-308", "2.2250738585072014e-308"},
        {"F", "2.2250738585072013E-308", "!'2.2250738585072013E-308' is out of the range of field F"},
        {"R", "3.4028234663852886E+38", "3.4028234663852886e+38"},
        {"R", "3.4028234663852887E+38", "!'3.4028234663852887E+38' is out of the range of field R"},
        {"R", "1.1754943508222875E-38", "1.1754943508222875e-38"},
        {"R", "1.17549435E-38", "!'1.17549435E-38' is out of the range of field R: a REAL holds numbers of "
                                "magnitude 1.1754943508222875E-38 to 3.4028234663852886E+38, and 0"},
        // A DECFLOAT keeps 34 (or 16) significant digits, rounded by the
        // tool a half away from zero (as a DECIMAL's; DB2's own default
        // rounds a half to even), within its exponent range.
        {"X", "12345678901234567890123456789012345", "CAST('1.234567890123456789012345678901235E34' AS DECFLOAT)"},
        {"X", "1234567890123456789012345678901234", "CAST('1.234567890123456789012345678901234E33' AS DECFLOAT)"},
        {"X", "1e6144", "CAST('1E6144' AS DECFLOAT)"},
        {"X", "1e6145", "!'1e6145' is out of the range of field X: a DECFLOAT(34) holds"},
        {"Y", "12345678901234567", "12345678901234570"},
        {"Y", "-0.99999999999999999", "-1"},
        {"Y", "1e385", "!'1e385' is out of the range of field Y: a DECFLOAT(16) holds"},
        // Rounded up past its largest, it is past the range too; zero is
        // zero at any power of ten.
        {"Y", "9.9999999999999995E384", "!'9.9999999999999995E384' is out of the range of field Y: a DECFLOAT(16)"},
        {"Y", "-9.9999999999999994E384", "CAST('-9.999999999999999E384' AS DECFLOAT)"},
        {"X", "-0E-7000", "0"},
        {"N", "0e99999", "0"},
        {"I", "1e5000", "!'1e5000' (1E5000) is out of the range of field I: an INTEGER holds"},
        {"B", "1e-7000", "TRUE"},
        {"N", "1e1000", "CAST('1E1000' AS DECFLOAT)"},
        {"T", "it's", "'it''s'"},
        {"T", "abcde   ", "'abcde   '"},
        {"T", "abcdef", "!'abcdef' is 6 bytes (UTF-8) long: field T (varchar(5)) holds 5"},
        {"T", "\xC3\xA9\xC3\xA9\xC3\xA9", "!'\xC3\xA9\xC3\xA9\xC3\xA9' is 6 bytes"},
        {"G", "\xC3\xA9\xC3\xA9", "'\xC3\xA9\xC3\xA9'"},
        {"G", "\xF0\x9F\x98\x80", "'\xF0\x9F\x98\x80'"},
        {"G", "\xF0\x9F\x98\x80" "a", "!'\xF0\x9F\x98\x80" "a' is 3 characters (UTF-16 units) long"},
        {"TS", "2024-03-04-13.14.15.000000", "'2024-03-04 13:14:15.000000'"},
        {"TS", "2024-03-04-13.14.15", "'2024-03-04 13:14:15'"},
        {"TS", "2024-03-04 13:14:15.1234567", "'2024-03-04 13:14:15.123456'"},
        {"TS", "2024-03-04-13.14.15.123456789012", "'2024-03-04 13:14:15.123456'"},
        {"TS", "2024-03-04 23:59:59.9999999", "'2024-03-04 23:59:59.999999'"},
        {"DT", "2024-03-04-13.14.15.5", "'2024-03-04 13:14:15.5'"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Field) + " " + c.Text);
        int index = 0;
        while (Table.FieldNames[static_cast<size_t>(index)] != c.Field) ++index;
        const std::string want = c.Literal;
        try {
            const std::string literal = Creator.LiteralOf(index, c.Text, nullptr);
            EXPECT_EQ(literal, want);
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(want[0], '!') << e.what();
            EXPECT_EQ(std::string(e.what()).rfind(want.substr(1), 0), 0u) << e.what();
        }
    }
}

// A key names one value the field can hold: a DECIMAL key with more decimals
// than the field keeps, or a TIMESTAMP key with more digits of a second,
// names no row and is refused (rounded or cut, it would name another row);
// digits a writer kept past the 15 a sheet counts, and zeros, are no part of
// it. The same texts as values are rounded or cut.
TEST_F(TSqlCreatorTest, KeysNameOnlyValuesTheFieldHolds) {
    Creator.LiteralValues = true;
    Fields({{"D", ftBCD}, {"TS", ftDateTime}, {"X", ftBCD}});
    Table.DBTypes.SetValue("D", "decimal(10,2)");
    Table.DBTypes.SetValue("X", "decfloat");
    struct TCase {
        const char* Key;
        const char* Text;
        const char* Literal; // "!": refused
    };
    const TCase cases[] = {
        {"D", "3.005", "!'3.005' (3.005) has 3 decimals, more than the key field D holds: a DECIMAL(10,2) keeps 2, "
                       "so no row has that key"},
        {"D", "2.6749999999999998", "!'2.6749999999999998' (2.675) has 3 decimals"},
        {"D", "0.30000000000000004", "0.3"},
        {"D", "3.0000", "3"},
        {"X", "12345678901234567890123456789012345", "!'12345678901234567890123456789012345' has 35 significant "
                                                     "digits, more than the key field X holds: a DECFLOAT(34) keeps 34"},
        {"X", "12345678901234567890123456789012340", "CAST('1.234567890123456789012345678901234E34' AS DECFLOAT)"},
        {"TS", "2024-03-04 13:14:15.1234567", "!'2024-03-04 13:14:15.1234567' has 7 digits of a second, more than "
                                              "the key field TS holds: its TIMESTAMP keeps 6, so no row has that key"},
        {"TS", "2024-03-04 13:14:15.1234560", "'2024-03-04 13:14:15.123456'"},
    };
    for (const char* mode : {"Update", "Upsert"})
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(mode) + " " + c.Key + " " + c.Text);
            Table.WriteMode = mode;
            Table.KeyField = c.Key;
            Creator.BuildWriteSql();
            const int index = std::string(c.Key) == "D" ? 0 : std::string(c.Key) == "TS" ? 1 : 2;
            const std::string want = c.Literal;
            try {
                EXPECT_EQ(Creator.LiteralOf(index, c.Text, nullptr), want);
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(want[0], '!') << e.what();
                EXPECT_EQ(std::string(e.what()).rfind(want.substr(1), 0), 0u) << e.what();
            }
            // The other field is no key: its value is rounded or cut.
            Table.KeyField = index == 0 ? "TS" : "D";
            Creator.BuildWriteSql();
            EXPECT_NO_THROW(Creator.LiteralOf(index, c.Text, nullptr));
        }
}

// A NULL goes only where the table takes one: a column the catalog names NOT
// NULL refuses it in every type, and the key of an update or upsert names no
// row by it, whatever text gave it (the empty text where it is NULL, the null
// words, the field's NULLIF text, a placeholder date) or none at all (a field
// past the sheet's last column). One refusal for the database writer and the
// SQL file; elsewhere the same texts stay NULL.
TEST_F(TSqlCreatorTest, NullsAreRefusedWhereTheColumnOrTheKeyTakesNone) {
    Creator.LiteralValues = true;
    Fields({{"I", ftInteger}, {"D", ftBCD}, {"F", ftFloat}, {"B", ftBoolean}, {"T", ftString}, {"M", ftMemo},
            {"DT", ftDate}, {"TS", ftDateTime}, {"TM", ftTime}, {"N", ftInteger}, {"K", ftInteger}, {"KT", ftString}});
    // Names as the catalog gives them: "n" is another column than the field N.
    Table.NotNullColumns = {"I", "D", "F", "B", "T", "M", "DT", "TS", "TM", "n"};
    Table.NullIfValues.SetValue("I", "NA");
    Table.NullIfValues.SetValue("KT", "NA");
    struct TCase {
        const char* Field;
        const char* Text;
    };
    const TCase nulls[] = {{"I", ""},  {"I", "null"},   {"I", " - "},        {"I", "na"},  {"D", "N/A"},
                           {"F", "--"}, {"B", "(null)"}, {"T", "null"},       {"M", "null"}, {"DT", ""},
                           {"DT", "1900-01-01"}, {"TS", "0000-00-00 00:00:00.0"}, {"TM", " "}};
    auto index = [&](const std::string& field) {
        int i = 0;
        while (Table.FieldNames[static_cast<size_t>(i)] != field) ++i;
        return i;
    };
    auto refusal = [&](int i, const char* text) -> std::string {
        try {
            Creator.LiteralOf(i, text, nullptr);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(none)";
    };
    auto noValue = [&](int i) -> std::string {
        try {
            Creator.CheckNoValue(i);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(none)";
    };
    for (const char* mode : {"Append", "Update", "Upsert"}) {
        SCOPED_TRACE(mode);
        Table.WriteMode = mode;
        Table.KeyField = "K";
        Creator.BuildWriteSql();
        for (const TCase& c : nulls) {
            SCOPED_TRACE(std::string(c.Field) + " '" + c.Text + "'");
            EXPECT_EQ(refusal(index(c.Field), c.Text),
                      "'" + std::string(c.Text) + "' is NULL in field " + c.Field + ", and its column is NOT NULL");
        }
        EXPECT_EQ(noValue(index("TS")), "Field TS gets no value, which is NULL, and its column is NOT NULL");
        // Values, and texts that are no NULL in the field, still go.
        EXPECT_EQ(Creator.LiteralOf(index("I"), "7", nullptr), "7");
        EXPECT_EQ(Creator.LiteralOf(index("T"), "", nullptr), "''");
        EXPECT_EQ(Creator.LiteralOf(index("N"), "", nullptr), "null");
        EXPECT_EQ(noValue(index("N")), "(none)");
        const std::string keyRefusal = refusal(index("K"), "");
        const std::string keyNoValue = noValue(index("K"));
        if (std::string(mode) == "Append") {
            EXPECT_EQ(keyRefusal, "(none)");
            EXPECT_EQ(keyNoValue, "(none)");
            continue;
        }
        // The key names no row by a NULL: the update's own reason, for both.
        EXPECT_EQ(keyRefusal, "No row of the table has the key K = '': the value is NULL, and a key of NULL names "
                              "no row");
        EXPECT_EQ(refusal(index("K"), "null"), "No row of the table has the key K = 'null': the value is NULL, and "
                                               "a key of NULL names no row");
        EXPECT_EQ(keyNoValue, "No row of the table has the key K = '': the field gets no value, and a key of NULL "
                              "names no row");
        EXPECT_EQ(Creator.LiteralOf(index("K"), "7", nullptr), "7");
        // A text key: the empty text is a value, the null words and the NULLIF text are not.
        Table.KeyField = "KT";
        Creator.BuildWriteSql();
        EXPECT_EQ(Creator.LiteralOf(index("KT"), "", nullptr), "''");
        for (const char* text : {"null", "(null)", "Na"})
            EXPECT_EQ(refusal(index("KT"), text).rfind("No row of the table has the key KT = '" + std::string(text) +
                                                       "': the value is NULL",
                                                       0),
                      0u)
                << text;
        EXPECT_EQ(Creator.LiteralOf(index("K"), "", nullptr), "null"); // no key now
    }
}

// A number field reads the yes/no words as 1 and 0, and its log says so once,
// naming the first word, as it does of a hexadecimal column.
TEST_F(TSqlCreatorTest, BooleanWordsInNumberFieldsAreNamedOnce) {
    Creator.LiteralValues = true;
    Fields({{"I", ftInteger}, {"D", ftBCD}, {"F", ftFloat}, {"P", ftInteger}});
    Table.WriteMode = "Append";
    Creator.BuildWriteSql();
    TMemoryLogAppender log;
    TLog::GetLogger("cmdline")->AddAppender(&log);
    EXPECT_EQ(Creator.LiteralOf(0, "5", nullptr), "5");
    EXPECT_EQ(Creator.LiteralOf(0, " Yes ", nullptr), "1");
    EXPECT_EQ(Creator.LiteralOf(0, "no", nullptr), "0");
    EXPECT_EQ(Creator.LiteralOf(0, "TRUE", nullptr), "1");
    EXPECT_EQ(Creator.LiteralOf(1, "N", nullptr), "0");
    EXPECT_EQ(Creator.LiteralOf(2, "y", nullptr), "1");
    EXPECT_EQ(Creator.LiteralOf(3, "12", nullptr), "12");
    EXPECT_THROW(Creator.LiteralOf(3, "on", nullptr), std::runtime_error);
    TLog::GetLogger("cmdline")->RemoveAppender(&log);
    const std::string text = log.GetText();
    const std::string tail = " (true, yes and y as 1; false, no and n as 0)";
    for (const std::string line : {"In TSqlCreator.ParseNumber, I => nfBoolean: the number field reads 'Yes' as 1",
                                   "In TSqlCreator.ParseNumber, D => nfBoolean: the number field reads 'N' as 0",
                                   "In TSqlCreator.ParseNumber, F => nfBoolean: the number field reads 'y' as 1"})
        EXPECT_NE(text.find(line + tail), std::string::npos) << line << "\n" << text;
    // Once per field, and none for a field without such a word.
    size_t lines = 0;
    for (size_t at = text.find("=> nfBoolean"); at != std::string::npos; at = text.find("=> nfBoolean", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << text;
    EXPECT_EQ(text.find("P => "), std::string::npos) << text;
}

// A sign stands once, and NaN or an infinity is no number, on both roads.
TEST_F(TSqlCreatorTest, NumbersWithTwoSignsOrNoValueAreRefused) {
    for (const char* bad : {"+-5", "-+5", "--5", "- -5", "++5", "NaN", "nan", "-Infinity", "inf", "+INF"})
        EXPECT_THROW(TSqlCreator::CheckNumberText(bad, bad), std::runtime_error) << bad;
    for (const char* good : {"5", "-5", "+5", ".5", "-.5", "1e5", "", "-"})
        EXPECT_NO_THROW(TSqlCreator::CheckNumberText(good, good)) << good;
    Fields({{"F", ftFloat}, {"I", ftInteger}, {"N", ftBCD}});
    Table.WriteMode = "Append";
    Creator.BuildWriteSql();
    for (int i : {0, 1, 2})
        for (const char* bad : {"+-5", "--5", "NaN", "Infinity"}) {
            EXPECT_THROW(Creator.LiteralOf(i, bad, nullptr), std::runtime_error) << i << " " << bad;
            EXPECT_THROW(Creator.ParseNumber(i, bad, "DB"), std::runtime_error) << i << " " << bad;
        }
    EXPECT_EQ(Creator.LiteralOf(0, "-5", nullptr), "-5");
}

TEST(TSqlCreator, NullLikeDates) {
    for (const char* t : {"", "-", "--", "null", "n/a", "N/A", "1899-12-31", "1900-01-01 00:00:00", "00-00-0000",
                          "0/0/0 0:0:0.0", "0000-00-00 00:00:00.0"})
        EXPECT_TRUE(TSqlCreator::IsNullLikeDate(t)) << t;
    for (const char* t : {"NULL", "1900-01-02", " 1900-01-01", "1900-01-11", "1900-01-10", "N/A0", "2024-05-05"})
        EXPECT_FALSE(TSqlCreator::IsNullLikeDate(t)) << t;
    // The dates among them, which the log names where they are written as NULL; the words need no note.
    for (const char* t : {"1899-12-31", "1899-12-31 00:00:00", "1900-01-01", "1900-01-01 00:00:00", "00-00-0000",
                          "0/0/0 0:0:0.0", "0000-00-00 00:00:00.0"})
        EXPECT_TRUE(TSqlCreator::IsPlaceholderDate(t)) << t;
    for (const char* t : {"", "-", "--", "null", "N/A", "n/a", "1900-01-02"})
        EXPECT_FALSE(TSqlCreator::IsPlaceholderDate(t)) << t;
}

// A text literal keeps every character of the text, an apostrophe next to an
// ampersand too: the database reads back what its writer binds.
TEST_F(TSqlCreatorTest, TextLiteralsKeepEveryCharacter) {
    Creator.LiteralValues = true;
    Fields({{"A", ftString}});
    Creator.BuildWriteSql();
    const std::pair<const char*, const char*> cases[] = {
        {"Rock'&Roll", "'Rock''&Roll'"}, {"'&", "'''&'"},    {"&'", "'&'''"},
        {"''&", "'''''&'"},             {"'&'", "'''&'''"}, {"a'&b'c", "'a''&b''c'"},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(Creator.LiteralOf(0, text, nullptr), literal) << text;
}

}  // namespace
