// The table structure: sample scans, column tests, kinds and parsers, and
// filling from a live table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ULocale.h"
#include "core/ULog.h"
#include "db/UDB2DateFormatParser.h"
#include "db/UDB2Registration.h"
#include "db/UDBObjectFactory.h"
#include "db/UDBTableStruct.h"
#include "db/UUniConnection.h"
#include "support/TestDb.h"

namespace {

// Checks how a table structure learns its fields, either from sample rows of a sheet or from a
// live table. Sample tests pass rows as texts, where field number i reads column number i, and
// look at the types, masks and log lines that follow. The number tests depend on the global format
// settings, so the fixture sets them to en-US before a test. The last test needs a server and
// reads the columns through a factory.
class TTableStructTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetFormatSettings(TFormatSettings::EnUS());
        RegisterDB2DatabaseRoles();
        RegisterDB2ConversionRoles();
    }
};

TEST_F(TTableStructTest, ColumnTests) {
    // The two lengths lie on either side of the limit: 255 characters are still ordinary text, 256
    // are long.
    const std::string s255(255, 'x'), s256(256, 'x');
    const TSampleRows rows = {
        {"1", "1.5", "N/A", s255, "12345678901", "1,5", ""},
        {"-7", "2", "", "a", "2", "2", s256},
        {"", "n/a", "n/a", "b", "3", "3", ""},
    };
    // A column passes a test when its cells that hold a value pass it. Empty cells and N/A in
    // either case are skipped, but a column with nothing else has no value to prove anything and
    // fails.
    struct TCase { int Column; bool Number, Integer, Float, Long; };
    const TCase cases[] = {
        {0, true, true, true, false},   // integers with an empty cell
        {1, true, false, true, false},  // decimals, "n/a" skipped
        {2, false, false, false, false},  // only N/A and empty: no value at all
        {3, false, false, false, false},  // 255 characters is not long
        {4, true, false, true, false},  // beyond 32 bits: a 64-bit integer
        {5, false, false, false, false},  // "1,5" is no number with "." as decimal point
        {6, false, false, false, true},   // 256 characters
        {7, false, false, false, false},  // past the last column
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Column);
        EXPECT_EQ(ColumnIsNumberText(rows, c.Column), c.Number);
        EXPECT_EQ(ColumnIsInteger(rows, c.Column), c.Integer);
        EXPECT_EQ(ColumnIsFloat(rows, c.Column), c.Float);
        EXPECT_EQ(ColumnHasLongText(rows, c.Column), c.Long);
    }
    // A sample without rows proves nothing, so it must not count as integer.
    EXPECT_FALSE(ColumnIsInteger({}, 0));
    // The same column 5 now passes, since 1,5 is a number where the comma is the decimal point:
    // the answer depends on the settings at the time of the call.
    SetFormatSettings(TFormatSettings::DeDE());
    EXPECT_TRUE(ColumnIsFloat(rows, 5));
}

TEST_F(TTableStructTest, FieldTypesFromASample) {
    TTableStruct t;
    t.SetDBKind("DB2");
    t.SetFieldNames({"ID", "NAME", "BORN", "DAY", "NOTE", "NA", "AMOUNT", "STAMP"});
    // NOTE becomes a memo through its one text of 256 characters, although the other is short. NA
    // has no usable value and falls back to a string, and AMOUNT is a float because of 1.5
    // although its second value is whole.
    const TSampleRows rows = {
        {"1", "Ann", "2020-01-02 10:11:12", "2020-01-02", std::string(256, 'n'), "N/A", "1.5", "2020-01-02 10:11:12.123"},
        {"2", "Bob", "2021-03-04 05:06:07", "2021-03-04", "short", "n/a", "2", "2021-01-02 10:11:12.456"},
    };
    t.ReadSourceSampleForFieldTypes(rows);
    EXPECT_EQ(t.GetFieldTypeNames(),
              (std::vector<std::string>{"ID=ftInteger", "NAME=ftString", "BORN=ftDateTime", "DAY=ftDate",
                                        "NOTE=ftMemo", "NA=ftString", "AMOUNT=ftFloat", "STAMP=ftDateTime"}));
    EXPECT_TRUE(t.IsDateField("DAY"));
    EXPECT_FALSE(t.IsDateField("ID"));
    // An unknown name is an error and not simply a field that holds no date.
    EXPECT_THROW(t.IsDateField("nope"), std::runtime_error);

    // The ninth field has index 8, while the rows have columns 0 to 7. Here that is an error, and
    // the message must name the field and both numbers.
    t.FieldNames.push_back("EXTRA");
    try {
        t.ReadSourceSampleForFieldTypes(rows);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TTableStruct.ReadSourceSampleForFieldTypes, FieldName: EXTRA FieldIndex: 8 >  Source "
                               "Column Count: 8 - 1");
    }
}

TEST_F(TTableStructTest, MasksFromSamples) {
    TTableStruct t;
    t.SetDBKind("DB2");
    t.SetFieldNames({"A", "B", "C"});
    EXPECT_FALSE(t.NeedsDateDetection());
    // The odd case is deliberate: the word for automatic detection must be recognised in any
    // spelling of its letters.
    t.DateMasks.SetValue("A", "AUTO detect");
    t.DateMasks.SetValue("B", "yyyy-mm-dd");
    EXPECT_TRUE(t.NeedsDateDetection());
    const TSampleRows rows = {{"2020-01-02 10:11:12", "x", "1.5"}, {"2021-05-06 07:08:09", "y", "2"}};
    t.ReadSourceSample(rows);
    // The mask found in the sample replaces the word, in the database's own notation. B has a real
    // mask, which stays although its texts x and y are no dates.
    EXPECT_EQ(t.DateMasks.Value("A"), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(t.DateMasks.Value("B"), "yyyy-mm-dd");
    // For a file the masks are built from the sample alone, so the mask of B disappears, and C is
    // noted as numeric.
    t.ReadSourceSampleForToFile(rows);
    EXPECT_EQ(t.DateMasks.ToStrings(), std::vector<std::string>{"A=YYYY-MM-DD HH24:MI:SS"});
    EXPECT_EQ(t.NumericFields, std::vector<std::string>{"C"});
}

// A date field without a mask takes the day-first mask its sample proves, and
// the log says so; where the sample cannot tell it keeps no mask.
TEST_F(TTableStructTest, UnmaskedDateFieldsTakeAProvenDayFirstMask) {
    TTableStruct t;
    t.SetDBKind("DB2");
    t.SetFieldNames({"ID", "PAID", "DUE", "NOTE", "SET"});
    // Without types or masks there is nothing to detect; the date types set next are what makes a
    // sample necessary.
    EXPECT_FALSE(t.NeedsDateDetection());
    t.FieldTypes = {{"ID", ftInteger}, {"PAID", ftDate}, {"DUE", ftTimeStamp}, {"NOTE", ftString}, {"SET", ftDate}};
    EXPECT_TRUE(t.NeedsDateDetection());
    t.DateMasks.SetValue("SET", "mm/dd/yyyy");
    // In PAID 25 can only be a day, which settles its other texts too. NOTE holds 13/01/2024 but
    // is a string field, and SET holds the same text but already has a mask.
    const TSampleRows rows = {{"1", "25/05/2024", "04/03/2024", "13/01/2024", "13/01/2024"},
                              {"2", "04/03/2024", "01/12/2024", "x", "01/02/2024"},
                              {"3", "01/12/2024", "", "y", "01/03/2024"}};
    TMemoryLogAppender log;
    // The logger gets the address of a local, so the appender is taken off again before the
    // checks, while it still exists.
    TLog::GetLogger("cmdline")->AddAppender(&log);
    t.ReadSourceSample(rows);
    TLog::GetLogger("cmdline")->RemoveAppender(&log);
    EXPECT_EQ(t.DateMasks.Value("PAID"), "DD/MM/YYYY");
    EXPECT_FALSE(t.DateMasks.Contains("DUE")); // 04/03/2024 and 01/12/2024 cannot tell
    EXPECT_FALSE(t.DateMasks.Contains("NOTE"));
    EXPECT_EQ(t.DateMasks.Value("SET"), "mm/dd/yyyy"); // a mask of the field map stays
    EXPECT_NE(log.GetText().find("Field PAID has no date format; its sample rows show the day first (25/05/2024), so "
                              "its dates are read with the format DD/MM/YYYY."),
              std::string::npos)
        << log.GetText();
    // DUE's days are all 12 or less: the log says how the database reads them.
    EXPECT_NE(log.GetText().find("Field DUE has no date format and the days of its sample texts are all 12 or less "
                                 "(\"04/03/2024\"): the database reads such texts month first."),
              std::string::npos)
        << log.GetText();
    // A field whose mask came from the field map is not mentioned, even though 13/01/2024 does not
    // fit month first.
    EXPECT_EQ(log.GetText().find("Field SET"), std::string::npos) << log.GetText();
}

// "Auto Detect" takes a mask only where every sampled text fits it, keeps no
// mask otherwise, and the log names what it settled on; a field that is not a
// date field keeps no mask, nor does one mapped past the sheet's last column,
// which has no texts (it lands NULL, as under any other format).
TEST_F(TTableStructTest, AutoDetectSettlesOnAMaskEveryTextFits) {
    TTableStruct t;
    t.SetDBKind("DB2");
    t.SetFieldNames({"ID", "DAY", "STAMP", "CELLS", "NOTE", "PAST"});
    t.FieldTypes = {{"ID", ftInteger},   {"DAY", ftDate},    {"STAMP", ftTimeStamp},
                    {"CELLS", ftDate},   {"NOTE", ftString}, {"PAST", ftTimeStamp}};
    for (const char* f : {"ID", "DAY", "STAMP", "CELLS", "NOTE", "PAST"}) t.DateMasks.SetValue(f, "Auto Detect");
    // CELLS: cells that hold a date, whose entries the sample leaves empty.
    const TSampleRows rows = {{"1", "25/05/2024", "2024-02-29", "", "x"},
                              {"2", "04/03/2024", "2024-03-02 13:14:15", "", "y"}};
    TMemoryLogAppender log;
    TLog::GetLogger("cmdline")->AddAppender(&log);
    t.ReadSourceSample(rows);
    TLog::GetLogger("cmdline")->RemoveAppender(&log);
    EXPECT_EQ(t.DateMasks.Value("DAY"), "DD/MM/YYYY");
    // The structure remembers that this mask was derived from the sample and not given by the
    // user's field map; STAMP, which ended without one, must not be marked so.
    EXPECT_TRUE(t.IsMaskFromSample("DAY"));
    // The words Auto Detect must not remain as a mask, since they are no format that a date could
    // be read with.
    EXPECT_EQ(t.DateMasks.Value("STAMP"), "");
    EXPECT_EQ(t.DateMasks.Value("CELLS"), "");
    EXPECT_EQ(t.DateMasks.Value("NOTE"), "");
    EXPECT_EQ(t.DateMasks.Value("PAST"), "");
    EXPECT_FALSE(t.IsMaskFromSample("STAMP"));
    const std::string text = log.GetText();
    for (const char* line :
         {"Field DAY is set to \"Auto Detect\"; every date text of its sample rows fits the format DD/MM/YYYY "
          "(\"25/05/2024\"), so its texts are read with it.",
          "Field STAMP is set to \"Auto Detect\"; no one date format fits every text of its sample rows, so its texts "
          "go to the database as they are",
          "Field CELLS is set to \"Auto Detect\"; its sample rows hold no date texts",
          "Field PAST is set to \"Auto Detect\"; its sample rows hold no date texts"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("Field NOTE"), std::string::npos) << text;
}

TEST_F(TTableStructTest, ClearAndKinds) {
    TTableStruct t;
    t.Schema = "S";
    t.FieldNames = {"A"};
    t.Clear();
    // Clear sets the write mode to Replace, not to Append, so code that clears a structure has to
    // set the mode afterwards if it wants to append.
    EXPECT_EQ(t.WriteMode, "Replace");
    EXPECT_TRUE(t.Schema.empty() && t.FieldNames.empty() && t.DateMasks.Empty());
    t.SetDBKind("DB2");
    TDateFormatParser* p = &t.DateParser();
    EXPECT_NE(dynamic_cast<TDB2DateFormatParser*>(p), nullptr);
    t.SetDBKind("DB2");
    // Setting the kind it already has must keep the parser object, so a reference taken earlier
    // remains good.
    EXPECT_EQ(&t.DateParser(), p);
    // The empty kind has a parser too, a general one that is not the DB2 parser.
    t.SetDBKind("");
    EXPECT_EQ(dynamic_cast<TDB2DateFormatParser*>(&t.DateParser()), nullptr);
    try {
        t.SetDBKind("Nosuch");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can not find class type: UNosuchDateFormatParser.TNosuchDateFormatParser");
    }
    // The failed change must leave the earlier kind in place, which was the empty one.
    EXPECT_EQ(t.DBKind, "");
}

TEST_F(TTableStructTest, FillsFromTheLiveTable) {
    SL2_REQUIRE_TEST_DB();
    TScratchSchema schema;
    RunPsql("create table " + schema.Q("T") + " (\"ID\" int, \"NAME\" varchar(40) not null, \"AMT\" numeric(10,2), "
            "\"D\" date, \"TS\" timestamp not null, \"BIG\" bigint, \"NOTE\" text)");
    TDBObjectFactory factory("DB2");
    ConfigureTestConnection(*factory.GetConnection());
    factory.GetConnection()->Connect();
    TDBTableStruct t;
    t.SetFactory(&factory);
    // The kind comes from the factory; it is not set by hand here.
    EXPECT_EQ(t.DBKind, "DB2");
    // FillStruct works after this without another SetFactory, so Clear must leave the factory
    // attached.
    t.Clear();
    t.Schema = schema.Name();
    t.TableName = "T";
    t.FillStruct();
    EXPECT_EQ(t.FieldNames, (std::vector<std::string>{"ID", "NAME", "AMT", "D", "TS", "BIG", "NOTE"}));
    EXPECT_EQ(t.TableColumns, t.FieldNames);
    // The database's type is kept as text with its length or precision, beside the general field
    // type checked below.
    EXPECT_EQ(t.DBTypes.Value("NAME"), "varchar(40)");
    EXPECT_EQ(t.DBTypes.Value("AMT"), "numeric(10,2)");
    EXPECT_EQ(t.NotNullColumns, (std::vector<std::string>{"NAME", "TS"}));
    // Types follow the declared columns and not their contents, as the table is empty: numeric
    // becomes ftBCD, bigint ftLargeint and text ftMemo.
    EXPECT_EQ(t.GetFieldTypeNames(),
              (std::vector<std::string>{"ID=ftInteger", "NAME=ftString", "AMT=ftBCD", "D=ftDate",
                                        "TS=ftDateTime", "BIG=ftLargeint", "NOTE=ftMemo"}));
    t.Clear();
    // The list must not carry over from one table to the next.
    EXPECT_TRUE(t.NotNullColumns.empty());
    t.Schema = schema.Name();
    t.TableName = "NOPE";
    // A table that does not exist is an error, not a structure without fields.
    EXPECT_THROW(t.FillStruct(), std::runtime_error);
}

}  // namespace
