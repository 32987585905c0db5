// Runs into the test server through the run loop: an N-to-1 run whose items
// fail in different places leaves exactly the counted rows, all committed.
#include <gtest/gtest.h>

#include "core/ULocale.h"
#include "db/UDB2Registration.h"
#include "db/UDB2Writer.h"
#include "db/UTableStruct.h"
#include "db/UUniConnection.h"
#include "support/TestCsvReader.h"
#include "support/TestDb.h"
#include "support/TestRunLoop.h"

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

} // namespace
