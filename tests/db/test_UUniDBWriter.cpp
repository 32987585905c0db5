// Runs into the test server through the run loop: an N-to-1 run whose items
// fail in different places leaves exactly the counted rows, all committed.
#include <gtest/gtest.h>

#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/UTableStruct.h"
#include "db/UUniConnection.h"
#include "db/UUniQuery.h"
#include "support/TestCsvReader.h"
#include "support/TestDb.h"
#include "support/TestRunLoop.h"

#include <set>

namespace {

TEST(UniDBWriterRun, SharedTableHoldsExactlyTheCountedRows)
{
    SL2_REQUIRE_TEST_DB();
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TTestTempDir dir;
    TScratchSchema schema;
    RunPsql("create table " + schema.Q("T") + " (\"ID\" integer primary key, \"V\" varchar(10))");
    auto conn = ConnectTestDb();
    TTableStruct table;
    table.SetDBKind("DB2");
    table.Schema = schema.Name();
    table.TableName = "T";
    table.WriteMode = "Append";
    table.FieldNames = {"ID", "V"};
    table.FieldTypes = {{"ID", ftInteger}, {"V", ftString}};

    std::vector<std::unique_ptr<TTestCsvReader>> readers;
    auto source = [&](const std::string& name, std::vector<std::vector<std::string>> rows) -> TTestCsvReader& {
        readers.push_back(std::make_unique<TTestCsvReader>(std::vector<std::string>{"id", "v"}, std::move(rows),
                                                           dir.Path(name)));
        return *readers.back();
    };
    TTestExecutor exec;
    exec.SharedDest = true;
    source("a.xlsx", NumberedRows(1, 5)).FailOpen = "can not open a.xlsx";
    source("b.xlsx", NumberedRows(101, 1500));
    auto& c = source("c.xlsx", NumberedRows(2001, 900));
    c.FailNextAtRow = 700; // fails after its 700th row
    exec.Names = {"a.xlsx", "b.xlsx", "c.xlsx"};
    for (auto& r : readers)
        exec.Item.Sources.push_back(r.get());
    exec.Dest.MakeWriter = [&]() -> std::unique_ptr<TDataWriter> {
        auto w = std::make_unique<TDB2Writer>();
        w->SetConnection(conn.get());
        w->SetTableStruct(&table);
        return w;
    };
    TTestLogOutputer out;
    exec.SetOutputer(&out);
    ASSERT_TRUE(exec.Execute());

    EXPECT_EQ(exec.GetTotalRecords(), 2200);
    EXPECT_NE(std::find(out.Lines.begin(), out.Lines.end(), "Total Convert Records: 2200"), out.Lines.end());
    EXPECT_FALSE(conn->InTransaction()) << "the run ends with its rows committed";
    // Another session sees them: committed, not merely written.
    EXPECT_EQ(RunPsql("select count(*), min(\"ID\"), max(\"ID\") from " + schema.Q("T")), "2200|101|2700\n");
}

// A writer running the batched strategies that no writer of the product picks.
class TStrategyWriter : public TUniDBWriter {
    SL2_CLASS(TStrategyWriter)
    void SelectWriteStrategy() override { WriteStrategy = Strategy; }
    std::string Strategy;
};

TEST(UniDBWriterRun, BatchedStrategiesReportAFailingRowAgainstThatRow)
{
    SL2_REQUIRE_TEST_DB();
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    // 2,500 rows: row 10 repeats the key of row 5 (refused in the first
    // batch), row 2,300 the key of row 2,100 (refused in the last batch,
    // sent at the end of the work), and row 2,500 is no number (refused
    // before it reaches a batch).
    auto rows = NumberedRows(1, 2500);
    rows[9][0] = "5";
    rows[2299][0] = "2100";
    rows[2499][0] = "x";
    for (const char* strategy : {"loader", "batch_operate"}) {
        SCOPED_TRACE(strategy);
        TTestTempDir dir;
        TScratchSchema schema;
        RunPsql("create table " + schema.Q("T") + " (\"ID\" integer primary key, \"V\" varchar(10))");
        auto conn = ConnectTestDb();
        TTableStruct table;
        table.SetDBKind("DB2");
        table.Schema = schema.Name();
        table.TableName = "T";
        table.WriteMode = "Append";
        table.FieldNames = {"ID", "V"};
        table.FieldTypes = {{"ID", ftInteger}, {"V", ftString}};
        TTestCsvReader reader({"id", "v"}, rows, dir.Path("in.xlsx"));
        TTestExecutor exec;
        exec.Names = {"in.xlsx"};
        exec.Item.Sources.push_back(&reader);
        exec.Dest.MakeWriter = [&]() -> std::unique_ptr<TDataWriter> {
            auto w = std::make_unique<TStrategyWriter>();
            w->Strategy = strategy;
            w->SetConnection(conn.get());
            w->SetTableStruct(&table);
            return w;
        };
        TTestLogOutputer out;
        exec.SetOutputer(&out);
        ASSERT_TRUE(exec.Execute());

        EXPECT_EQ(RunPsql("select count(*) from " + schema.Q("T")), "2497\n");
        EXPECT_EQ(exec.GetTotalRecords(), 2497);
        // The refused rows themselves, and only they, are in the bad-rows file.
        auto bad = TTestCsvReader::ParseCsv(RunLoopReadFile(dir.Path("in_bad.csv")));
        ASSERT_EQ(bad.size(), 4u); // header and three rows
        std::set<std::vector<std::string>> badRows(bad.begin() + 1, bad.end());
        EXPECT_EQ(badRows, (std::set<std::vector<std::string>>{{"5", "v10"}, {"2100", "v2300"}, {"x", "v2500"}}));
        std::string log;
        for (const auto& line : out.Lines)
            log += line + "\n";
        EXPECT_NE(log.find("Write Data Error, 1 rows are not in the table, from Row 10 to Row 10"), std::string::npos)
            << log;
        EXPECT_NE(log.find("Write Data Error, 1 rows are not in the table, from Row 2300 to Row 2300"),
                  std::string::npos)
            << log;
    }
}

TEST(UniDBWriterRun, WriterAndStatementOutliveTheirConnection)
{
    SL2_REQUIRE_TEST_DB();
    SetFormatSettings(TFormatSettings::EnUS());
    RegisterDB2DatabaseRoles();
    RegisterDB2ConversionRoles();
    TScratchSchema schema;
    RunPsql("create table " + schema.Q("T") + " (\"ID\" integer, \"V\" varchar(10))");
    TTableStruct table;
    table.SetDBKind("DB2");
    table.Schema = schema.Name();
    table.TableName = "T";
    table.WriteMode = "Append";
    table.FieldNames = {"ID", "V"};
    table.FieldTypes = {{"ID", ftInteger}, {"V", ftString}};
    for (bool destroyed : {true, false}) {
        for (const char* strategy : {"one_by_one", "loader", "batch_operate", "values_array"}) {
            SCOPED_TRACE(std::string(strategy) + (destroyed ? ", connection freed" : ", connection closed"));
            auto conn = ConnectTestDb();
            auto writer = std::make_unique<TStrategyWriter>();
            writer->Strategy = strategy;
            writer->SetConnection(conn.get());
            writer->SetTableStruct(&table);
            writer->BeforeWork();
            writer->NewRecord();
            writer->SetValue(0, "1");
            writer->SetValue(1, "a");
            writer->Write();
            TUniQuery query(conn.get());
            query.SetSQL("select count(*) from " + schema.Q("T"));
            query.Prepare();
            if (destroyed) {
                conn.reset();
                EXPECT_EQ(query.Connection(), nullptr);
            } else {
                conn->Disconnect();
            }
            // The statement reports the missing connection instead of touching freed handles.
            EXPECT_THROW(query.Execute(), std::runtime_error);
            EXPECT_NO_THROW(query.Unprepare());
            EXPECT_NO_THROW(query.Close());
            // The writer's work ends without its connection: a clear error, and
            // ending or freeing the writer afterwards does not crash.
            if (std::string(strategy) == "one_by_one") {
                EXPECT_THROW(writer->Write(), std::runtime_error);
            }
            if (!destroyed) {
                try {
                    writer->AfterWork(); // a clear error at most
                } catch (const std::runtime_error&) {
                }
            }
            writer.reset();
        }
    }
}

} // namespace
