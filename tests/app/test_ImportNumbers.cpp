// Numbers land as the sheet shows them, or their rows are refused with a
// reason: the program as a user starts it, against the test database, on both
// roads: rows written by the database writer, and statements written to an
// SQL file that is then run through the database. A text that could be two
// numbers, a hexadecimal-looking word, an accounting negative and a fraction
// for an integer field must never land as another number.
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// One cell of the value column: a text cell, or a number cell with its number format.
struct TCell {
    bool Text;
    std::string Value;  // the text, or the number as Python reads it
    std::string Format; // number format of a number cell; empty: General
};
TCell Text(const std::string& s) { return {true, s, ""}; }
TCell Number(const std::string& v, const std::string& format = "") { return {false, v, format}; }

// The accounting format of a dollar amount: negatives in brackets after the symbol.
const char* const kAccounting = "_(\"$\"* #,##0.00_);_(\"$\"* \\(#,##0.00\\);_(\"$\"* \"-\"??_);_(@_)";

// A Python string literal of UTF-8 text.
std::string PyText(const std::string& s) {
    std::string out = "b'";
    char buf[8];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        out += buf;
    }
    return out + "'.decode('utf-8')";
}

enum class TRoad { Database, SqlFile };

class ImportNumbers : public TProgramDbTestOf<::testing::TestWithParam<TRoad>> {
protected:
    ImportNumbers() : TProgramDbTestOf("SL2IN") {}

    // Imports sheet "Data" (ID 1, 2, ... and V = the cells) into a table of
    // ID integer and V of `type` on this test's road; `dateMask` is V's date
    // format, `encoding` the SQL file's. Returns the program's exit status;
    // on the SQL-file road the written file has been run through the
    // database (statements it refuses are left out, as psql goes on).
    int Import(const std::string& type, const std::vector<TCell>& cells, const std::string& dateMask = "",
               const std::string& encoding = "UTF-8") {
        // Each import starts with a fresh table, log and bad-rows file.
        Schema = std::make_unique<TScratchSchema>("SL2IN");
        Table = Schema->Q("T");
        for (const char* file : {"/run.log", "/book_bad.csv", "/out.sql"}) fs::remove(Dir + file);
        std::string py = "import xlsxwriter\n"
                         "wb = xlsxwriter.Workbook('" + Dir + "/book.xlsx')\n"
                         "ws = wb.add_worksheet('Data')\n"
                         "ws.write_row(0, 0, ['ID', 'V'])\n";
        for (size_t r = 0; r < cells.size(); ++r) {
            const std::string row = std::to_string(r + 1);
            const TCell& c = cells[r];
            py += "ws.write_number(" + row + ", 0, " + row + ")\n";
            if (c.Text)
                py += "ws.write_string(" + row + ", 1, " + PyText(c.Value) + ")\n";
            else
                py += "ws.write_number(" + row + ", 1, " + c.Value + ", wb.add_format({'num_format': " +
                      PyText(c.Format.empty() ? "General" : c.Format) + "}))\n";
        }
        py += "wb.close()\n";
        RunPython(Dir + "/book", py);
        RunPsql("create table " + Table + " (\"ID\" integer, \"V\" " + type + ")");
        std::string session = "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                              "SourceFile=book.xlsx\r\nSheet=Data\r\nHeader=-1\r\n"
                              "DestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
                              "DestFields=ID*INTEGER**|V*" + type + "*" + dateMask + "*\r\n"
                              "LoadRowsType=All\r\nErrorsToAllow=0\r\n";
        if (GetParam() == TRoad::SqlFile)
            session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=" + encoding + "\r\n";
        WriteTestFile(Dir + "/run.xlf", session);
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) +
                                " session=run.xlf logfile=run.log db2_server=sl2test db2_protocol=Standard"
                                " db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        const int status = ExitStatus(std::system(cmd.c_str()));
        if (GetParam() == TRoad::SqlFile && fs::exists(Dir + "/out.sql")) {
            EXPECT_EQ(RunPsql("select count(*) from " + Table), "0\n") << "the SQL-file road touched the table";
            const std::string clientEncoding = encoding == "ANSI" ? "WIN1252" : "UTF8";
            RunPsql("\\set ON_ERROR_STOP off\n\\encoding " + clientEncoding + "\n\\i " + Dir + "/out.sql\n");
        }
        return status;
    }
    // The table as "ID|V" lines, ordered by ID; `v` is the SQL text of V.
    std::string Rows(const std::string& v = "\"V\"") {
        return RunPsql("select \"ID\", " + v + " from " + Table + " order by 1");
    }
    std::string Log() const { return ReadTestFile(Dir + "/run.log"); }
    std::vector<std::string> Bad() const {
        return fs::exists(Dir + "/book_bad.csv") ? BadRowIds(Dir + "/book_bad.csv")
                                                 : std::vector<std::string>();
    }
    bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }
};

using Ids = std::vector<std::string>;

// Product codes and words after a first value 17 are no hexadecimal numbers;
// a column whose first value is hexadecimal reads them so, and says so.
TEST_P(ImportNumbers, HexadecimalTextsOnlyInAHexadecimalColumn) {
    const int status = Import("integer", {Number("17"), Text("ACE"), Text("DEC"), Text("FF"), Text("E5"), Number("5")});
    EXPECT_EQ(status, 1) << Log();
    EXPECT_EQ(Rows(), "1|17\n6|5\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2", "3", "4", "5"})) << Log();
    EXPECT_FALSE(LogHas("=> nfHex")) << Log();

    const int hexStatus = Import("integer", {Text("FF"), Text("ACE"), Number("10"), Text("1E5")});
    EXPECT_EQ(hexStatus, 0) << Log();
    EXPECT_EQ(Rows(), "1|255\n2|2766\n3|10\n4|485\n") << Log();
    EXPECT_TRUE(LogHas("[info]\tIn TSqlCreator.ParseNumber, V => nfHex")) << Log();
}

// One row must not decide how another reads: after the text '1,5' a lone
// separator before three digits could be either, and the row is refused with
// both readings; without it they read as the system reads them.
TEST_P(ImportNumbers, AmbiguousSeparatorsAfterADecimalCommaAreRefused) {
    const std::vector<TCell> cells = {Text("17"),       Text("1,5"),      Number("1234", "#,##0"),
                                      Text("10.000"),   Text("1.234,56"), Text("1,234.50"),
                                      Text("2.5"),      Text("9,876,543")};
    const int status = Import("double precision", cells);
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Rows(), "1|17\n2|1.5\n5|1234.56\n6|1234.5\n7|2.5\n8|9876543\n") << log;
    EXPECT_EQ(Bad(), (Ids{"3", "4"})) << log;
    EXPECT_NE(log.find("'1,234' reads as 1234 with ',' as thousands separator or as 1.234 with ',' as decimal "
                       "separator"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("'10.000' reads as 10000 with '.' as thousands separator or as 10.000 with '.' as decimal "
                       "separator"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("[info]\tIn TSqlCreator.ParseNumber, V => nfNethedland"), std::string::npos) << log;

    // The same values without '1,5' read as the system reads them.
    EXPECT_EQ(Import("double precision", {Text("17"), Number("1234", "#,##0"), Text("10.000")}), 0) << Log();
    EXPECT_EQ(Rows(), "1|17\n2|1234\n3|10\n") << Log();
    EXPECT_FALSE(LogHas("=> nfNethedland")) << Log();
}

// Accounting negatives: the brackets stand after the dollar sign, with or
// without blanks; as number cells under the accounting format and as texts.
TEST_P(ImportNumbers, AccountingNegativesWithACurrencySymbolAreNegative) {
    const int status = Import("decimal(12,2)", {Number("-1234.5", kAccounting), Number("-42", kAccounting),
                                                Number("1234.5", kAccounting), Text("$(1,234.50)"),
                                                Text(" $(1,234.50)"), Text("$ (1,234.50)"), Text("(42)"),
                                                Text("($7.25)")});
    EXPECT_EQ(status, 0) << Log();
    EXPECT_EQ(Rows(), "1|-1234.50\n2|-42.00\n3|1234.50\n4|-1234.50\n5|-1234.50\n6|-1234.50\n7|-42.00\n8|-7.25\n")
        << Log();
}

// An integer field takes whole numbers only: a fraction is refused, not
// rounded; "3" and "2.00" still land.
TEST_P(ImportNumbers, FractionsAreRefusedByIntegerFields) {
    for (const char* type : {"bigint", "integer", "smallint"}) {
        SCOPED_TRACE(type);
        const int status = Import(type, {Number("2.5"), Number("1234.57"), Number("0.3"), Number("3"),
                                         Number("2", "0.00"), Text("-7.0")});
        const std::string log = Log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(Rows(), "4|3\n5|2\n6|-7\n") << log;
        EXPECT_EQ(Bad(), (Ids{"1", "2", "3"})) << log;
        EXPECT_NE(log.find("'2.5' has a fractional part (2.5); the integer field V takes whole numbers only"),
                  std::string::npos)
            << log;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRoads, ImportNumbers, ::testing::Values(TRoad::Database, TRoad::SqlFile),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                             return info.param == TRoad::Database ? std::string("Database")
                                                                  : std::string("SqlFile");
                         });

// An SQL file in the single-byte encoding refuses a row holding a character
// it cannot hold, naming the character and the field, instead of writing "?".
class ImportSqlFile : public ImportNumbers {};

TEST_P(ImportSqlFile, AnsiFileRefusesCharactersItCannotHold) {
    const std::string cjk = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD\xE3\x82\xB9\xE3\x83\x88";
    const int status = Import("varchar(40)",
                              {Text("caf\xC3\xA9 \xE2\x82\xAC"), Text(cjk), Text("smile \xF0\x9F\x98\x80"), Text("plain")},
                              "", "ANSI");
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Rows(), "1|caf\xC3\xA9 \xE2\x82\xAC\n4|plain\n") << log;
    EXPECT_EQ(Bad(), (Ids{"2", "3"})) << log;
    EXPECT_NE(log.find("The character '\xE6\x97\xA5' (U+65E5) of field V cannot be written in the SQL file's "
                       "encoding ANSI"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("(U+1F600) of field V"), std::string::npos) << log;
    EXPECT_EQ(ReadTestFile(Dir + "/out.sql").find('?'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(SqlFileRoad, ImportSqlFile, ::testing::Values(TRoad::SqlFile),
                         [](const ::testing::TestParamInfo<TRoad>&) { return std::string("SqlFile"); });

// A text that does not fit its date mask is refused before the database
// reads it (which refuses it too, as DB2 does): such rows go to the bad-rows
// file, with the mask and the text named, instead of landing as other dates.
class ImportDateMask : public ImportNumbers {};

TEST_P(ImportDateMask, TextsThatDoNotFitTheMaskAreRefused) {
    const int status = Import("date", {Text("2024-02-29"), Text("2024-02-29 junk"), Text("45351"), Text("2024-3-5")},
                              "yyyy-mm-dd");
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Rows("to_char(\"V\", 'YYYY-MM-DD')"), "1|2024-02-29\n4|2024-03-05\n") << log;
    EXPECT_EQ(Bad(), (Ids{"2", "3"})) << log;
    EXPECT_NE(log.find("'2024-02-29 junk' does not fit the date format yyyy-mm-dd of field V: \" junk\" is left over"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("'45351' does not fit the date format yyyy-mm-dd of field V"), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(DatabaseRoad, ImportDateMask, ::testing::Values(TRoad::Database),
                         [](const ::testing::TestParamInfo<TRoad>&) { return std::string("Database"); });

} // namespace
