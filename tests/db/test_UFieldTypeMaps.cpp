// Field-type maps, the column proposal from a sheet and the conversion of a
// table description between database kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/UDBFieldTypeMap.h"
#include "db/UDBImportSettings.h"
#include "db/UDataFieldTypeMap.h"
#include "db/UTableCreateHelper.h"
#include "db/UTableInfo.h"
#include "db/UTableInfoMapper.h"
#include "db/UTableStruct.h"
#include "engine/USourceOptions.h"

namespace {

// Each test starts from en-US formats, the DB2 roles registered and an empty default field type.
// That default is static state shared by the whole process, so it is cleared before and after each
// test; otherwise the "clob" set in DataFieldTypesForDB2 would reach whatever test runs next.
class TFieldTypeMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        TDBImportSettings::SetDefaultFieldType("");
    }
    void TearDown() override { TDBImportSettings::SetDefaultFieldType(""); }
};

TEST_F(TFieldTypeMapTest, DataFieldTypesForDB2) {
    TDataFieldTypeMap m;
    EXPECT_EQ(m.GetDBTypeName("ftInteger"), "");  // no kind yet
    m.SetDBKind("DB2");
    struct TCase { const char* Field; const char* Type; };
    // ftCurrency gets the same varchar(255) as a plain string, not a decimal type.
    const TCase cases[] = {{"ftInteger", "integer"}, {"ftFloat", "double"}, {"ftDateTime", "timestamp"},
                           {"ftDate", "date"}, {"ftTimeStamp", "timestamp"}, {"ftMemo", "clob"},
                           {"ftString", "varchar(255)"}, {"ftWideString", "vargraphic(255)"},
                           {"ftLargeint", "bigint"}, {"ftBoolean", "smallint"}, {"ftCurrency", "varchar(255)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Field);
        EXPECT_EQ(m.GetDBTypeName(c.Field), c.Type);
    }
    m.SetDBKind("nosuch");  // keeps DB2
    EXPECT_EQ(m.GetDBTypeName("ftFloat"), "double");
    m.SetDBKind("PostgreSQL");
    EXPECT_EQ(m.GetDBTypeName("ftFloat"), "numeric");
    // The default is read at lookup, not when the kind is set: m already has its kind here, and
    // ftString still turns from a varchar into clob.
    TDBImportSettings::SetDefaultFieldType("clob");
    EXPECT_EQ(m.GetDBTypeName("ftString"), "clob");
}

TEST_F(TFieldTypeMapTest, TypesBetweenKinds) {
    TDBFieldTypeMap m;
    // With neither kind set the result is an empty text, not an exception.
    EXPECT_EQ(m.ConvertType("varchar(10)"), "");
    struct TCase { const char* Source; const char* Type; const char* Result; };
    // Size and scale decide as much as the name. An Oracle number(10,0) has scale 0 and becomes
    // bigint, while number(10,2) stays a decimal. The length at which a text turns into clob
    // depends on the source: 300 is enough for sqlite, while mysql still gets vargraphic(5000).
    // The empty size of "numeric(,)" is dropped, and a type without a match, such as geometry,
    // falls back to varchar(255).
    const TCase cases[] = {
        {"mysql", "varchar(100)", "vargraphic(100)"}, {"mysql", "varchar(5000)", "vargraphic(5000)"},
        {"mysql", "int(11)", "integer(11)"}, {"mysql", "longtext", "dbclob"},
        {"oracle", "number(10,0)", "bigint"}, {"oracle", "number(10,2)", "decimal(10,2)"},
        {"oracle", "varchar2(4001)", "clob"}, {"oracle", "timestamp(6)", "timestamp"},
        {"postgres", "numeric(,)", "decimal"}, {"postgres", "character varying(20)", "vargraphic(20)"},
        {"sqlite", "float ", "varchar(255)"}, {"sqlite", "varchar(300)", "clob"},
        {"mssql", "decimal(18,0)", "bigint"}, {"mssql", "geometry", "varchar(255)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Source) + " " + c.Type);
        // One map serves every row, so setting the kinds must fully replace the rules of the row
        // before.
        m.SetSourceKind(c.Source);
        m.SetDestKind("DB2");
        EXPECT_EQ(m.ConvertType(c.Type), c.Result);
    }
    // Equal kinds copy the list.
    m.SetSourceKind("DB2");
    m.SetDestKind("DB2");
    TNamedValues in;
    in.Add("A", "varchar(5000)");
    in.Add("B", "graphic(10)");
    EXPECT_EQ(m.ConvertTypeList(in).ToStrings(), (std::vector<std::string>{"A=varchar(5000)", "B=graphic(10)"}));
    // A kind without a helper class cannot be a destination.
    EXPECT_THROW(m.SetDestKind("postgres"), std::runtime_error);
}

TEST_F(TFieldTypeMapTest, ColumnsProposedFromASheet) {
    TTableCreateHelper h;
    TNamedValues fieldTypes;
    fieldTypes.Add("ID", "ftInteger");
    fieldTypes.Add("NAME", "ftString");
    fieldTypes.Add("BORN", "ftDateTime");
    fieldTypes.Add("DAY", "ftDate");
    h.BuildColumnTypes(fieldTypes, "DB2");
    EXPECT_EQ(h.TypedColumns.ToStrings(),
              (std::vector<std::string>{"ID=integer", "NAME=varchar(255)", "BORN=timestamp", "DAY=date"}));
    // The list is built from the typed columns here; the type passed in matters for bare columns,
    // as below.
    EXPECT_EQ(h.ColumnList("varchar(255)").Count(), 4u);

    TTableCreateHelper bare;
    EXPECT_TRUE(bare.ColumnList("varchar(255)").Empty());
    // A column without a name is called after its zero-based position, Field_0. The first A keeps
    // its name and repeats count from 2, which gives A_2 and A_3, so the column names stay
    // distinct.
    bare.BareColumns = {"", "A", "A", "A"};
    EXPECT_EQ(bare.ColumnList("varchar(255)").ToStrings(),
              (std::vector<std::string>{"Field_0=varchar(255)", "A=varchar(255)", "A_2=varchar(255)",
                                        "A_3=varchar(255)"}));
}

TEST_F(TFieldTypeMapTest, SheetSampleToProposedColumns) {
    // The road of a new table from a sheet: the source part's table structure
    // types the sample, the helper turns the types into DB2 column types.
    RegisterDB2ConversionRoles();
    // The hooks are filled by the registration above, so it has to run first; the assertion stops
    // the test before an empty hook is called.
    const TSourceTableStructHooks& hooks = TSourceOptions::TableStructHooks();
    ASSERT_TRUE(hooks.Create);
    std::shared_ptr<TTableStruct> t = hooks.Create();
    hooks.SetFieldNames(*t, {"ID", "NAME", "BORN"});
    // Cells match the field names by position. Both BORN texts hold a time of day, and the column
    // ends as timestamp.
    hooks.ReadSampleForFieldTypes(*t, {{"1", "Ann", "2020-01-02 10:11:12"}, {"2", "Bob", "1999-12-31 23:59:59"}});
    TNamedValues fieldTypes = TNamedValues::FromStrings(hooks.GetFieldTypeNames(*t));
    TTableCreateHelper h;
    h.BuildColumnTypes(fieldTypes, "DB2");
    EXPECT_EQ(h.TypedColumns.ToStrings(),
              (std::vector<std::string>{"ID=integer", "NAME=varchar(255)", "BORN=timestamp"}));
}

TEST_F(TFieldTypeMapTest, TableDescriptionToDB2) {
    // The cast, the brackets and the quotes are peeled off until the bare value is left. A
    // sequence call has no plain value to carry over and gives an empty text.
    EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue("('abc'::character varying)"), "abc");
    EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue("nextval('x_seq'::regclass)"), "");
    EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue("((0))"), "0");
    EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue("N'x'"), "x");

    TTableInfo t("s", "t");
    t.FieldNames = {"ID", "AMT", "LONGNAME", "NOTE"};
    t.Types.Add("ID", "int");
    t.Types.Add("AMT", "decimal(38,10)");
    t.Types.Add("LONGNAME", "varchar(2000)");
    t.Types.Add("NOTE", "text");
    t.Defaults.Add("ID", "((0))");
    t.Defaults.Add("AMT", "NULL");
    t.PrimaryKeys.Add("LONGNAME", "-1");
    t.AutoIncrements.Add("ID", "-1");
    t.IndexColumns.Add("ix_long", "LONGNAME");
    t.IndexKinds.Add("ix_long", "UNIQUE");
    TTableInfoMapper mapper;
    // Convert changes t in place. decimal(38,10) has more digits than the 31 a DB2 decimal can
    // hold and becomes double. The primary key moves from the varchar(2000) column to ID, the
    // auto-increment column, and the unique index on the long column is dropped.
    mapper.Convert(t, "Microsoft SQL Server", "DB2");
    EXPECT_EQ(t.Types.ToStrings(),
              (std::vector<std::string>{"ID=integer", "AMT=double", "LONGNAME=varchar(2000)", "NOTE=clob"}));
    EXPECT_EQ(t.Defaults.Value("ID"), "0");
    // A default of NULL ends as no default at all.
    EXPECT_EQ(t.Defaults.Value("AMT"), "");
    EXPECT_TRUE(t.IndexColumns.Empty());
    EXPECT_FALSE(t.IsPrimaryKey("LONGNAME"));
    EXPECT_TRUE(t.IsPrimaryKey("ID"));
}

}  // namespace
