// Numbers land as the sheet shows them, or their rows are refused with a
// reason: the program as a user starts it, against the test database, on both
// roads: rows written by the database writer, and statements written to an
// SQL file that is then run through the database. A text that could be two
// numbers, a hexadecimal-looking word, an accounting negative and a fraction
// for an integer field must never land as another number. The NULL texts
// follow one rule on both roads, a text the database cannot hold (a NUL)
// refuses its row on both, and a text the reader had to change is named.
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

// One cell of the value column: a text cell, a number cell with its number
// format, or a Boolean cell (xlsx books only).
struct TCell {
    bool Text;
    std::string Value;  // the text, or the number or Boolean as Python reads it
    std::string Format; // number format of a number cell; empty: General
    bool Boolean = false;
};
TCell Text(const std::string& s) { return {true, s, ""}; }
TCell Number(const std::string& v, const std::string& format = "") { return {false, v, format}; }
TCell Bool(bool v) { return {false, v ? "True" : "False", "", true}; }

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
    // `pastTheSheet` are more fields ("W*TIMESTAMP*yyyy-mm-dd*|..."), mapped past the sheet's last
    // column, with their table columns `pastColumns` (", \"W\" timestamp, ...").
    // The members below shape the sheet and the session further.
    int Import(const std::string& type, const std::vector<TCell>& cells, const std::string& dateMask = "",
               const std::string& encoding = "UTF-8", const std::string& pastTheSheet = "",
               const std::string& pastColumns = "") {
        // Each import starts with a fresh table (unless it runs again into
        // the table as the last import left it), log and bad-rows file.
        const bool again = Again && Schema;
        if (!again) {
            Schema = std::make_unique<TScratchSchema>("SL2IN");
            Table = Schema->Q("T");
        }
        for (const char* file : {"/run.log", "/book_bad.csv", "/out.sql"}) fs::remove(Dir + file);
        const std::string book = Dir + "/book." + Kind;
        const size_t top = HeaderRow ? 1 : 0; // the sheet's row of the first cell
        std::string py;
        if (Kind == "xls") {
            // A plain BIFF8 stream written record by record, text cells as
            // LABEL records in UTF-16; U+E000 in a text becomes the lone
            // surrogate half U+D800 there.
            py = "import struct\n"
                 "def rec(i, b=b''): return struct.pack('<HH', i, len(b)) + b\n"
                 "def label(r, c, t):\n"
                 "    u = t.replace('\\ue000', '\\ud800').encode('utf-16-le', 'surrogatepass')\n"
                 "    return rec(0x0204, struct.pack('<HHHHB', r, c, 15, len(u) // 2, 1) + u)\n"
                 "def number(r, c, v): return rec(0x0203, struct.pack('<HHHd', r, c, 15, v))\n"
                 "XF = struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)\n"
                 "CXF = struct.pack('<HHHBBBBIIH', 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0)\n"
                 "bof = lambda k: rec(0x0809, struct.pack('<HHHHII', 0x0600, k, 0x0DBB, 0x07CC, 0, 6))\n"
                 "head = bof(5) + rec(0x0042, struct.pack('<H', 1200)) + rec(0x0031, struct.pack('<HHHHHBBBBB', "
                 "200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0, 5) + b'\\x00Arial') + rec(0x00E0, XF) * 15 + rec(0x00E0, CXF)\n"
                 "head += rec(0x0022, struct.pack('<H', " + std::string(Date1904 ? "1" : "0") + "))\n"
                 "cells = " + std::string(HeaderRow ? "[label(0, 0, 'ID'), label(0, 1, 'V')]" : "[]") + "\n";
            for (size_t r = 0; r < cells.size(); ++r) {
                const std::string row = std::to_string(r + top);
                py += "cells += [number(" + row + ", 0, " + std::to_string(r + 1) + "), label(" + row + ", 1, " +
                      PyText(cells[r].Value) + ")]\n";
                if (r < ColumnC.size() && !ColumnC[r].empty())
                    py += "cells += [label(" + row + ", 2, " + PyText(ColumnC[r]) + ")]\n";
            }
            py += "sheet = bof(0x10) + rec(0x0200, struct.pack('<IIHHH', 0, " + std::to_string(cells.size() + top) +
                  ", 0, " + (ColumnC.empty() ? "2" : "3") + ", 0)) + b''.join(cells) + rec(0x000A)\n"
                  "at = len(head) + 4 + 12 + 4\n"
                  "data = head + rec(0x0085, struct.pack('<IHBB', at, 0, 4, 0) + b'Data') + rec(0x000A) + sheet\n"
                  "open('" + book + "', 'wb').write(data)\n";
        } else {
            py = "import xlsxwriter\n"
                 "wb = xlsxwriter.Workbook('" + book + "', {'date_1904': " + (Date1904 ? "True" : "False") + "})\n"
                 "ws = wb.add_worksheet('Data')\n";
            if (HeaderRow)
                py += "ws.write_row(0, 0, ['ID', 'V'])\n";
            for (size_t r = 0; r < cells.size(); ++r) {
                const std::string row = std::to_string(r + top);
                const TCell& c = cells[r];
                py += "ws.write_number(" + row + ", 0, " + std::to_string(r + 1) + ")\n";
                if (r < ColumnC.size() && !ColumnC[r].empty())
                    py += "ws.write_string(" + row + ", 2, " + PyText(ColumnC[r]) + ")\n";
                if (c.Text)
                    py += "ws.write_string(" + row + ", 1, " + PyText(c.Value) + ")\n";
                else if (c.Boolean)
                    py += "ws.write_boolean(" + row + ", 1, " + c.Value + ")\n";
                else
                    py += "ws.write_number(" + row + ", 1, " + c.Value + ", wb.add_format({'num_format': " +
                          PyText(c.Format.empty() ? "General" : c.Format) + "}))\n";
            }
            // The writer escapes a text's "_xHHHH_" as "_x005F_xHHHH_": undone,
            // so that "_xD800_" in a text reaches the reader as the escape.
            py += "wb.close()\n"
                  "import zipfile, shutil\n"
                  "src = zipfile.ZipFile('" + book + "')\n"
                  "out = zipfile.ZipFile('" + book + ".tmp', 'w', zipfile.ZIP_DEFLATED)\n"
                  "for item in src.infolist():\n"
                  "    data = src.read(item.filename)\n"
                  "    if item.filename == 'xl/sharedStrings.xml':\n"
                  "        data = data.replace(b'_x005F_x', b'_x')\n"
                  "    out.writestr(item, data)\n"
                  "out.close()\nsrc.close()\nshutil.move('" + book + ".tmp', '" + book + "')\n";
        }
        RunPython(Dir + "/book", py);
        if (!again) {
            RunPsql("create table " + Table + " (\"ID\" integer, \"V\" " + type + pastColumns + ")");
            if (!TableRows.empty())
                RunPsql("insert into " + Table + " values " + TableRows);
        }
        const std::string held = TableRows.empty() && !again ? "0\n" : RunPsql("select count(*) from " + Table);
        std::string session = "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                              "SourceFile=book." + Kind + "\r\nSheet=Data\r\nHeader=" + (HeaderRow ? "-1" : "0") +
                              "\r\nDestSchema=" + Schema->Name() + "\r\nDestTable=T\r\n" + LoadKeys +
                              "DestFields=ID*INTEGER**|V*" + type + "*" + dateMask + "*" +
                              (pastTheSheet.empty() ? "" : "|" + pastTheSheet) + "\r\n"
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
            EXPECT_EQ(RunPsql("select count(*) from " + Table), held) << "the SQL-file road touched the table";
            const std::string clientEncoding = encoding == "ANSI" ? "WIN1252" : "UTF8";
            if (!Strict) {
                RunPsql("\\set ON_ERROR_STOP off\n\\encoding " + clientEncoding + "\n\\i " + Dir + "/out.sql\n");
            } else try {
                RunPsql("\\encoding " + clientEncoding + "\n\\i " + Dir + "/out.sql\n");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the SQL file does not run: " << e.what();
            }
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
    std::string Kind = "xlsx"; // the workbook's format: "xlsx" or "xls"
    bool HeaderRow = true;     // the sheet's first row names ID and V (Header=-1); else rows start there (Header=0)
    // Texts of a third column by row, "" for no cell (a ragged sheet); none: the sheet has two columns.
    std::vector<std::string> ColumnC;
    std::string LoadKeys = "LoadType=0\r\n"; // the load type's keys, with any others ("Columns=1|3\r\n")
    std::string TableRows; // rows the table holds before the import: "(1, 'a'), ..."
    bool Date1904 = false;  // the workbook counts its dates from 1904
    bool Again = false;     // the import runs into the table as the last one left it
    // The SQL file runs through psql with ON_ERROR_STOP: every statement the
    // program wrote must run.
    bool Strict = false;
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

// A field mapped past the sheet's last column gets no value: it lands NULL on
// both roads, a date field with a mask too, and one set to "Auto Detect" (which
// failed the whole import). The SQL file held its placeholder, and psql
// stopped there, every row lost, with exit 0.
TEST_P(ImportNumbers, FieldsPastTheLastColumnLandNull) {
    const int status = Import("integer", {Number("7"), Number("8")}, "", "UTF-8",
                              "W*VARCHAR(10)**|X*TIMESTAMP*yyyy-mm-dd*|Y*DATE**|Z*TIMESTAMP*Auto Detect*",
                              ", \"W\" varchar(10), \"X\" timestamp, \"Y\" date, \"Z\" timestamp");
    const std::string log = Log();
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Rows("\"V\", coalesce(\"W\", 'NULL'), coalesce(\"X\"::text, 'NULL'), coalesce(\"Y\"::text, 'NULL'), "
                   "coalesce(\"Z\"::text, 'NULL')"),
              "1|7|NULL|NULL|NULL|NULL\n2|8|NULL|NULL|NULL|NULL\n")
        << log;
}

// A NOT NULL column no field fills, with no default and not generated, takes
// no insert: the session is refused before the table is emptied, on both
// roads. The database road emptied the table and refused every row; the SQL
// file held inserts psql stopped at, with exit 0. A default or an identity
// fills the column, and an update leaves it as it is.
TEST_P(ImportNumbers, NotNullColumnsNoFieldFillsRefuseTheInsertingSession) {
    struct TCase {
        const char* Keys;
        const char* Column; // the unmapped column W
        const char* TableRows;
        int Status;
        const char* Rows; // ID|V|W
    };
    const TCase cases[] = {
        {"LoadType=1\r\n", "integer not null", "(9, 1, 5)", 2, "9|1|5\n"},
        {"LoadType=3\r\nUpdateKey=ID\r\n", "integer not null", "(1, 1, 5)", 2, "1|1|5\n"},
        {"LoadType=2\r\nUpdateKey=ID\r\n", "integer not null", "(1, 1, 5), (2, 2, 6)", 0, "1|7|5\n2|8|6\n"},
        {"LoadType=1\r\n", "integer not null default 7", "(9, 1, 5)", 0, "1|7|7\n2|8|7\n"},
        {"LoadType=0\r\n", "integer not null generated by default as identity", "(9, 1, 5)", 0,
         "1|7|1\n2|8|2\n9|1|5\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Keys) + c.Column);
        LoadKeys = c.Keys;
        TableRows = c.TableRows;
        const int status = Import("integer", {Number("7"), Number("8")}, "", "UTF-8", "",
                                  std::string(", \"W\" ") + c.Column);
        const std::string log = Log();
        EXPECT_EQ(status, c.Status) << log;
        EXPECT_EQ(Rows("\"V\", \"W\""), c.Rows) << log;
        EXPECT_EQ(LogHas("the column \"W\" is NOT NULL and has no default, and no field of the field map (key "
                         "\"DestFields\") fills it, so no row could be inserted"),
                  c.Status == 2)
            << log;
    }
}

// A column the session selects (key Columns) past the sheet's last one has
// no cell: its field lands NULL on both roads, as a field mapped past the last
// column does, for every load type, xls and xlsx, header or not, Auto Detect
// too. Selecting as many columns as the sheet has (1|3 of two) was taken for
// every column: column 2 landed in the field of column 3. Selecting more
// failed the import (exit 2). A ragged sheet's third column, which one row
// reaches, keeps that row's cell ('' where a row has none, as an empty cell).
TEST_P(ImportNumbers, SelectedColumnsPastTheLastColumnLandNull) {
    struct TCase {
        const char* Kind;
        bool Header;
        const char* Keys;   // Columns and the load type
        const char* Type;   // V's type; "timestamp" is set to Auto Detect
        const char* Fields; // the fields after ID and V
        std::vector<std::string> ColumnC;
        const char* TableRows;
        const char* Rows; // ID|V|W|X
    };
    const TCase cases[] = {
        {"xlsx", true, "Columns=1|3\r\nLoadType=0\r\n", "varchar(10)", "", {}, "",
         "1|NULL|NULL|NULL\n2|NULL|NULL|NULL\n"},
        {"xls", false, "Columns=1|5\r\nLoadType=0\r\n", "varchar(10)", "", {}, "",
         "1|NULL|NULL|NULL\n2|NULL|NULL|NULL\n"},
        {"xlsx", false, "Columns=1|2|3\r\nLoadType=1\r\n", "varchar(10)", "W*VARCHAR(10)**", {}, "(9, 'old', 'old')",
         "1|2024-01-02|NULL|NULL\n2|2024-01-03|NULL|NULL\n"},
        {"xls", true, "Columns=1|3|2\r\nLoadType=2\r\nUpdateKey=ID\r\n", "varchar(10)", "W*VARCHAR(10)**", {},
         "(1, 'old', 'old'), (2, 'old', 'old')", "1|NULL|2024-01-02|NULL\n2|NULL|2024-01-03|NULL\n"},
        {"xlsx", true, "Columns=1|2|4\r\nLoadType=3\r\nUpdateKey=ID\r\n", "varchar(10)", "W*VARCHAR(10)**", {},
         "(1, 'old', 'old')", "1|2024-01-02|NULL|NULL\n2|2024-01-03|NULL|NULL\n"},
        {"xls", true, "Columns=1|3\r\nLoadType=0\r\n", "timestamp", "", {}, "",
         "1|NULL|NULL|NULL\n2|NULL|NULL|NULL\n"},
        {"xlsx", false, "Columns=1|2|3\r\nLoadType=0\r\n", "timestamp", "X*TIMESTAMP*Auto Detect*", {}, "",
         "1|2024-01-02 00:00:00|NULL|NULL\n2|2024-01-03 00:00:00|NULL|NULL\n"},
        {"xls", true, "Columns=1|3|2\r\nLoadType=0\r\n", "varchar(10)", "W*VARCHAR(10)**", {"", "c2"}, "",
         "1||2024-01-02|NULL\n2|c2|2024-01-03|NULL\n"},
        {"xlsx", false, "Columns=1|4|3\r\nLoadType=0\r\n", "varchar(10)", "W*VARCHAR(10)**", {"", "c2"}, "",
         "1|NULL||NULL\n2|NULL|c2|NULL\n"},
    };
    for (const TCase& c : cases) {
        std::string keys = c.Keys;
        for (size_t at = keys.find("\r\n"); at != std::string::npos; at = keys.find("\r\n", at))
            keys.replace(at, 2, " ");
        SCOPED_TRACE(std::string(c.Kind) + (c.Header ? ", header, " : ", no header, ") + keys + c.Fields);
        Kind = c.Kind;
        HeaderRow = c.Header;
        LoadKeys = c.Keys;
        ColumnC = c.ColumnC;
        TableRows = c.TableRows;
        const bool autoDetect = std::string(c.Type) == "timestamp";
        const int status = Import(c.Type, {Text("2024-01-02"), Text("2024-01-03")}, autoDetect ? "Auto Detect" : "",
                                  "UTF-8", c.Fields, ", \"W\" varchar(10), \"X\" timestamp");
        const std::string log = Log();
        EXPECT_EQ(status, 0) << log;
        EXPECT_EQ(Rows("coalesce(\"V\"::text, 'NULL'), coalesce(\"W\", 'NULL'), coalesce(\"X\"::text, 'NULL')"),
                  c.Rows)
            << log;
    }
}

// A time text into a TIME field without a format lands as the database reads
// it on both roads: a minute or second without its leading zero too. One the
// database reads as no time (no colons) is refused on both.
TEST_P(ImportNumbers, TimeTextsLandAsTheDatabaseReadsThem) {
    const int status = Import("time", {Text("9:5"), Text("12:5 PM"), Text("09:05:7.25"), Text("15-43"),
                                       Text("15.43.09"), Text("09:05")});
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Rows(), "1|09:05:00\n2|12:05:00\n3|09:05:07.25\n6|09:05:00\n") << log;
    EXPECT_EQ(Bad(), (Ids{"4", "5"})) << log;
}

INSTANTIATE_TEST_SUITE_P(BothRoads, ImportNumbers, ::testing::Values(TRoad::Database, TRoad::SqlFile),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                             return info.param == TRoad::Database ? std::string("Database")
                                                                  : std::string("SqlFile");
                         });

// The NULL texts follow one rule, whichever road writes the rows: "null"
// and "(null)" in every field, in number, Boolean and date fields also with
// blanks around them and the empty-value words "N/A", "-" and "--", in date
// fields the placeholder dates; "NULL", "NA" and "na" are no NULL there (a
// NULLIF text makes them one): they are refused as no number or date, and
// a text field keeps every one of them as it stands.
class ImportValues : public ImportNumbers {};

TEST_P(ImportValues, NullTextsFollowOneRuleOnBothRoads) {
    // The outcome per field type: N lands NULL, T lands the text, R refuses the row.
    struct TCase {
        const char* Text;
        const char* Outcome; // integer, decimal, date, boolean, varchar
    };
    const std::vector<TCase> cases = {
        {"null", "NNNNN"},       {"(null)", "NNNNN"},     {" null ", "NNNNT"}, {"NULL", "RRRRT"},
        {"NA", "RRRRT"},         {"na", "RRRRT"},         {"N/A", "NNNNT"},    {"n/a", "NNNNT"},
        {"-", "NNNNT"},          {"--", "NNNNT"},         {"  ", "NNNNT"},     {"nan", "RRRRT"},
        {"1900-01-01", "RRNRT"}, {"00-00-0000", "RRNRT"}, {"0", "TTRTT"},
    };
    struct TType {
        const char* Sql;
        const char* Mask;
        const char* Shown; // the SQL text of V that Rows shows
    };
    const TType types[] = {{"integer", "", "\"V\""},
                           {"decimal(12,2)", "", "\"V\""},
                           {"date", "yyyy-mm-dd", "to_char(\"V\", 'YYYY-MM-DD')"},
                           {"boolean", "", "\"V\""},
                           {"varchar(20)", "", "'[' || \"V\" || ']'"}};
    for (size_t k = 0; k < std::size(types); ++k) {
        SCOPED_TRACE(types[k].Sql);
        std::vector<TCell> cells;
        std::string rows;
        Ids bad;
        for (size_t i = 0; i < cases.size(); ++i) {
            cells.push_back(Text(cases[i].Text));
            const std::string id = std::to_string(i + 1);
            const char outcome = cases[i].Outcome[k];
            if (outcome == 'R')
                bad.push_back(id);
            else if (outcome == 'N')
                rows += id + "|\n";
            else if (std::string(cases[i].Text) == "0" && k != 4) // 0 in a number or Boolean field
                rows += id + (k == 3 ? "|f\n" : k == 1 ? "|0.00\n" : "|0\n");
            else
                rows += id + "|[" + cases[i].Text + "]\n";
        }
        const int status = Import(types[k].Sql, cells, types[k].Mask);
        const std::string log = Log();
        EXPECT_EQ(status, bad.empty() ? 0 : 1) << log;
        EXPECT_EQ(Rows(types[k].Shown), rows) << log;
        EXPECT_EQ(Bad(), bad) << log;
    }
}

// A NUL in a text (the xlsx escape _x0000_, a NUL unit in an xls string)
// cannot be stored: the row is refused, naming the field, and the rows after
// it land on both roads (the SQL file holds no NUL for psql to stop at).
TEST_P(ImportValues, TextsWithANulAreRefused) {
    for (const char* kind : {"xlsx", "xls"}) {
        SCOPED_TRACE(kind);
        Kind = kind;
        const int status = Import("varchar(20)", {Text("before"), Text(std::string("x\0y", 3)),
                                                  Text(std::string("end\0", 4)), Text("after")});
        const std::string log = Log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(Rows(), "1|before\n4|after\n") << log;
        EXPECT_EQ(Bad(), (Ids{"2", "3"})) << log;
        EXPECT_TRUE(LogHas("The text of field V holds a NUL character (U+0000) after 1 bytes, which the database "
                           "cannot store"))
            << log;
        EXPECT_TRUE(LogHas("Value: x<U+0000>y")) << log;
        if (GetParam() == TRoad::SqlFile)
            EXPECT_EQ(ReadTestFile(Dir + "/out.sql").find('\0'), std::string::npos);
    }
}

// A lone UTF-16 surrogate half cannot be held by a text: the reader writes
// U+FFFD in its place and says so once per string that held it, however
// many cells show that string; a changed value makes the exit status 1.
TEST_P(ImportValues, LoneSurrogatesAreNamedOnce) {
    for (const char* kind : {"xlsx", "xls"}) {
        SCOPED_TRACE(kind);
        Kind = kind;
        const std::string lone = Kind == "xls" ? "a\xEE\x80\x80" "AB" : "a_xD800_AB";
        const int status = Import("varchar(20)", {Text(lone), Text("plain"), Text(lone), Text(lone)});
        const std::string log = Log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(Rows(), "1|a\xEF\xBF\xBD" "AB\n2|plain\n3|a\xEF\xBF\xBD" "AB\n4|a\xEF\xBF\xBD" "AB\n") << log;
        size_t seen = 0;
        for (size_t at = log.find("lone UTF-16 surrogate half"); at != std::string::npos;
             at = log.find("lone UTF-16 surrogate half", at + 1))
            ++seen;
        // One shared string in the xlsx book; three LABEL cells of their own in the xls one.
        EXPECT_EQ(seen, Kind == "xls" ? 3u : 1u) << log;
        EXPECT_TRUE(LogHas("read as U+FFFD in \"a\xEF\xBF\xBD" "AB\"")) << log;
        EXPECT_TRUE(LogHas(Kind == "xls" ? "(3 of them left cells empty, dropped or changed values)"
                                         : "(1 of them left cells empty, dropped or changed values)"))
            << log;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRoads, ImportValues, ::testing::Values(TRoad::Database, TRoad::SqlFile),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                             return info.param == TRoad::Database ? std::string("Database")
                                                                  : std::string("SqlFile");
                         });

// Every typed value lands as the tool converted it, the same on both roads,
// and the SQL file holds only statements the database runs (psql runs it
// with ON_ERROR_STOP): a value the tool cannot convert, or one the field
// cannot hold, is refused with its reason on both roads, never written as
// the cell showed it.
class ImportLiterals : public ImportNumbers {
protected:
    ImportLiterals() { Strict = true; }
    // V as text, NULL as NULL.
    std::string Values() { return Rows("coalesce(\"V\"::text, 'NULL')"); }
};

// A Boolean field takes true, false, yes, no, y, n and numbers, however the
// cell shows them: 0 is false, any other number true. Other words ("on",
// "f") are refused on both roads.
TEST_P(ImportLiterals, BooleansReadOneWayOnBothRoads) {
    const int status = Import("boolean", {Bool(true), Number("2"), Bool(false), Number("1", "0.0"), Text("TRUE"),
                                          Text("1e3"), Text("-0"), Text("+7"), Text("on"), Text("f"), Text(""),
                                          Text("No"), Text("maybe")});
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Values(), "1|true\n2|true\n3|false\n4|true\n5|true\n6|true\n7|false\n8|true\n11|NULL\n12|false\n")
        << log;
    EXPECT_EQ(Bad(), (Ids{"9", "10", "13"})) << log;
    EXPECT_TRUE(LogHas("'on' is not a valid boolean value: the field V takes true, false, yes, no, y, n or a "
                       "number (0 is false, any other true)"))
        << log;
    if (GetParam() == TRoad::SqlFile) {
        const std::string sql = ReadTestFile(Dir + "/out.sql");
        EXPECT_NE(sql.find("values (2,TRUE)"), std::string::npos) << sql;
        EXPECT_NE(sql.find("values (7,FALSE)"), std::string::npos) << sql;
    }
}

// Whole numbers land in integer fields in every form a sheet shows them, on
// both roads, within the field's range; one beyond it is refused naming the
// range, as the database refuses it (psql stopped at it).
TEST_P(ImportLiterals, IntegersInEveryFormWithinTheFieldsRange) {
    const int status = Import("smallint", {Text("1e3"), Text("1.0"), Number("1", "0.0"), Text("1,234"),
                                           Number("1234", "#,##0"), Text("+7"), Text("-0"), Text("32767"),
                                           Text("32768"), Number("40000"), Text("-32768"), Text("0x1F")});
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Values(), "1|1000\n2|1\n3|1\n4|1234\n5|1234\n6|7\n7|0\n8|32767\n11|-32768\n") << log;
    EXPECT_EQ(Bad(), (Ids{"9", "10", "12"})) << log;
    EXPECT_TRUE(LogHas("'32768' (32768) is out of the range of field V: a SMALLINT holds -32768 to 32767")) << log;

    EXPECT_EQ(Import("integer", {Text("2147483648"), Text("-2147483648"), Text("2.147483647E9")}), 1) << Log();
    EXPECT_EQ(Values(), "2|-2147483648\n3|2147483647\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"1"})) << Log();
    EXPECT_EQ(Import("bigint", {Text("9223372036854775808"), Text("9223372036854775807")}), 1) << Log();
    EXPECT_EQ(Values(), "2|9223372036854775807\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"1"})) << Log();
    // The yes/no words are 1 and 0 in a number field, as a Boolean cell is;
    // other words are no number.
    EXPECT_EQ(Import("integer", {Text("TRUE"), Text("no"), Bool(true), Bool(false), Text("on")}), 1) << Log();
    EXPECT_EQ(Values(), "1|1\n2|0\n3|1\n4|0\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"5"})) << Log();
    // The log names the first such word of the field, once.
    EXPECT_TRUE(LogHas("In TSqlCreator.ParseNumber, V => nfBoolean: the number field reads 'TRUE' as 1 (true, yes "
                       "and y as 1; false, no and n as 0)"))
        << Log();
    EXPECT_EQ(Log().find("reads 'no'"), std::string::npos) << Log();
}

// A DECIMAL holds as many digits before its point as its size leaves; a
// DOUBLE and a REAL the magnitudes DB2 holds. Beyond that a value is refused
// on both roads; within it, both land one value (a REAL the float nearest).
TEST_P(ImportLiterals, DecimalsAndFloatsWithinTheFieldsRange) {
    EXPECT_EQ(Import("decimal(5,2)", {Text("123.45"), Text("1234.5"), Text("1e3"), Text("-999.99"), Text("0.5")}), 1)
        << Log();
    EXPECT_EQ(Values(), "1|123.45\n4|-999.99\n5|0.50\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2", "3"})) << Log();
    EXPECT_TRUE(LogHas("'1234.5' (1234.5) does not fit field V: a DECIMAL(5,2) holds 3 digits before the decimal "
                       "point"))
        << Log();

    // Past the largest in digits a double does not keep, the text is
    // refused; a cell of the largest itself lands as it.
    EXPECT_EQ(Import("double precision", {Text("1e300"), Text("1e400"), Text("1e-400"), Text("-0"), Text("0.1"),
                                          Text("1.7976931348623159E+308"), Number("1.7976931348623157e308")}),
              1)
        << Log();
    EXPECT_EQ(Values(), "1|1e+300\n4|0\n5|0.1\n7|1.7976931348623157e+308\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2", "3", "6"})) << Log();
    EXPECT_TRUE(LogHas("'1.7976931348623159E+308' is out of the range of field V: a DOUBLE holds numbers of magnitude "
                       "2.2250738585072014E-308 to 1.7976931348623157E+308, and 0"))
        << Log();

    // A cell just below the smallest is told the smallest in every digit it needs.
    EXPECT_EQ(Import("real", {Text("1e39"), Text("3.4e38"), Text("0.1"), Text("1e-45"), Text("16777217"),
                              Number("1.17549435e-38"), Text("3.4028234663852886E+38")}),
              1)
        << Log();
    EXPECT_EQ(Values(), "2|3.4e+38\n3|0.1\n5|1.6777216e+07\n7|3.4028235e+38\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"1", "4", "6"})) << Log();
    EXPECT_TRUE(LogHas("'1e39' is out of the range of field V: a REAL holds numbers of magnitude")) << Log();
    EXPECT_TRUE(LogHas("is out of the range of field V: a REAL holds numbers of magnitude 1.1754943508222875E-38 to "
                       "3.4028234663852886E+38, and 0"))
        << Log();
}

// A NULL for a column the table's catalog names NOT NULL is refused by the
// run itself, in every type and also for a field mapped past the sheet's last
// column: the same rows land on both roads, and psql never stops at the SQL
// file's statement (the rows after it would be lost).
TEST_P(ImportLiterals, NullsIntoNotNullColumnsAreRefusedByTheRun) {
    EXPECT_EQ(Import("integer not null", {Number("1"), Text(""), Number("3")}), 1) << Log();
    EXPECT_EQ(Values(), "1|1\n3|3\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2"})) << Log();
    EXPECT_TRUE(LogHas("'' is NULL in field V, and its column is NOT NULL")) << Log();
    if (GetParam() == TRoad::SqlFile)
        EXPECT_EQ(ReadTestFile(Dir + "/out.sql").find("null)"), std::string::npos);

    EXPECT_EQ(Import("date not null", {Text("2024-03-04"), Text("1900-01-01"), Text("-")}), 1) << Log();
    EXPECT_EQ(Values(), "1|2024-03-04\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2", "3"})) << Log();

    // A text column: the empty text is a value, the null word is NULL; the
    // field W past the sheet gets no value in any row.
    EXPECT_EQ(Import("varchar(10) not null", {Text("a"), Text("null"), Text("")}, "", "UTF-8", "W*BOOLEAN**", ", \"W\" boolean"),
              1)
        << Log();
    EXPECT_EQ(Values(), "1|a\n3|\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2"})) << Log();
    EXPECT_EQ(Import("varchar(10)", {Text("a"), Text("b")}, "", "UTF-8", "W*BOOLEAN**", ", \"W\" boolean not null"), 1)
        << Log();
    EXPECT_EQ(Values(), "") << Log();
    EXPECT_EQ(Bad(), (Ids{"1", "2"})) << Log();
    EXPECT_TRUE(LogHas("Field W gets no value, which is NULL, and its column is NOT NULL")) << Log();
}

// A key that is NULL (empty, a null word) names no row: the update and the
// upsert refuse its row alike, on both roads, with the update's reason, and
// the upsert adds no row of no key, so that a second run leaves the table as
// the first did.
TEST_P(ImportLiterals, NullKeysNameNoRow) {
    const std::vector<TCell> cells = {Text(""), Number("1"), Text("null")};
    for (const char* load : {"LoadType=2\r\nUpdateKey=V\r\n", "LoadType=3\r\nUpdateKey=V\r\n"}) {
        SCOPED_TRACE(load);
        LoadKeys = load;
        TableRows = "(7, 1)";
        EXPECT_EQ(Import("integer", cells), 1) << Log();
        EXPECT_EQ(Values(), "2|1\n") << Log();
        EXPECT_EQ(Bad(), (Ids{"1", "3"})) << Log();
        EXPECT_TRUE(LogHas("No row of the table has the key V = '': the value is NULL, and a key of NULL names no "
                           "row"))
            << Log();
        EXPECT_TRUE(LogHas("No row of the table has the key V = 'null'")) << Log();
    }
    Again = true;
    EXPECT_EQ(Import("integer", cells), 1) << Log();
    Again = false;
    EXPECT_EQ(Values(), "2|1\n") << Log();
    // A text key: the empty text is a key like any other; the null word is none.
    TableRows = "";
    EXPECT_EQ(Import("varchar(10)", {Text("null"), Text("a")}), 1) << Log();
    EXPECT_EQ(Values(), "2|a\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"1"})) << Log();
    LoadKeys = "LoadType=0\r\n";
}

// A text longer than its field is refused by the tool on both roads and
// under every load type, counted as DB2 counts it, in bytes of UTF-8: a
// server that counts characters would take '€5' into a CHAR(3) on one road
// only. Blanks beyond the length are dropped, as the database drops them.
TEST_P(ImportLiterals, TextsLongerThanTheFieldAreRefused) {
    const std::string euro = "\xE2\x82\xAC", e = "\xC3\xA9", smile = "\xF0\x9F\x98\x80";
    struct Case {
        const char* type;
        // Each row's text and what the field holds after it ("" refused).
        std::vector<std::pair<std::string, std::string>> rows;
        std::string why; // one refusal's reason
    } cases[] = {
        {"varchar(5)",
         {{"abcde", "abcde"}, {"abcdef", ""}, {"abc      ", "abc  "}, {e + e, e + e}, {e + e + e, ""},
          {"ab" + euro, "ab" + euro}},
         "'abcdef' is 6 bytes (UTF-8) long: field V (varchar(5)) holds 5"},
        // Three characters or fewer, but four bytes or more: refused.
        {"char(3)",
         {{"abc", "abc"}, {"abcd", ""}, {euro + "5", ""}, {e + "5", e + "5"}, {euro, euro}, {"ab" + euro, ""},
          {smile, ""}, {e + "  ", e}, {euro + " ", euro}},
         "'" + euro + "5' is 4 bytes (UTF-8) long: field V"},
    };
    const std::pair<const char*, const char*> loads[] = {{"Append", "LoadType=0\r\n"},
                                                         {"Replace", "LoadType=1\r\n"},
                                                         {"Update", "LoadType=2\r\nUpdateKey=ID\r\n"},
                                                         {"Upsert", "LoadType=3\r\nUpdateKey=ID\r\n"}};
    for (const Case& c : cases) {
        for (const auto& [load, keys] : loads) {
            SCOPED_TRACE(std::string(c.type) + ", " + load);
            // An update finds every row; a refused one keeps its old text.
            const bool update = std::string(load) == "Update";
            std::vector<TCell> cells;
            std::string landed;
            Ids bad;
            TableRows.clear();
            for (size_t i = 0; i < c.rows.size(); ++i) {
                const std::string id = std::to_string(i + 1);
                cells.push_back(Text(c.rows[i].first));
                const std::string& holds = c.rows[i].second;
                if (holds.empty()) bad.push_back(id);
                if (!holds.empty() || update) landed += id + "|[" + (holds.empty() ? "x" : holds) + "]\n";
                if (update) TableRows += (i ? ", (" : "(") + id + ", 'x')";
            }
            LoadKeys = keys;
            const int status = Import(c.type, cells);
            const std::string log = Log();
            EXPECT_EQ(status, 1) << log;
            EXPECT_EQ(Rows("'[' || \"V\" || ']'"), landed) << log;
            EXPECT_EQ(Bad(), bad) << log;
            EXPECT_TRUE(LogHas(c.why)) << log;
            if (Stopped()) return;
        }
    }
}

// DB2's own timestamp form (2024-03-04-13.14.15.000000) is read by the tool
// itself: it lands in a TIMESTAMP and a DATE field on both roads, on the test
// server too, and the row after it lands as well.
TEST_P(ImportLiterals, Db2TimestampFormLandsOnBothRoads) {
    const int status = Import("timestamp", {Text("2024-03-04-13.14.15.000000"), Text("2024-03-04-13.14.15.123456"),
                                            Text("2024-03-04-13.14.15"), Text("2024-03-04 08:00:00")});
    EXPECT_EQ(status, 0) << Log();
    EXPECT_EQ(Rows("to_char(\"V\", 'YYYY-MM-DD HH24:MI:SS.US')"),
              "1|2024-03-04 13:14:15.000000\n2|2024-03-04 13:14:15.123456\n3|2024-03-04 13:14:15.000000\n"
              "4|2024-03-04 08:00:00.000000\n")
        << Log();
    if (GetParam() == TRoad::SqlFile)
        EXPECT_EQ(ReadTestFile(Dir + "/out.sql").find("13.14.15"), std::string::npos);
    EXPECT_EQ(Import("date", {Text("2024-03-04-13.14.15.000000"), Text("2024-03-05")}), 0) << Log();
    EXPECT_EQ(Rows("to_char(\"V\", 'YYYY-MM-DD')"), "1|2024-03-04\n2|2024-03-05\n") << Log();
}

// Keys are converted as every other value: an upsert keyed on a Boolean and
// an update keyed on a number find the row the cell's value names.
TEST_P(ImportLiterals, KeysAreTheConvertedValues) {
    LoadKeys = "LoadType=3\r\nUpdateKey=V\r\n";
    TableRows = "(7, true), (8, false)";
    EXPECT_EQ(Import("boolean", {Number("2"), Text("no")}), 0) << Log();
    EXPECT_EQ(Values(), "1|true\n2|false\n") << Log();
    LoadKeys = "LoadType=2\r\nUpdateKey=V\r\n";
    TableRows = "(7, 1000), (8, 1234)";
    EXPECT_EQ(Import("integer", {Text("1e3"), Text("1,234")}), 0) << Log();
    EXPECT_EQ(Values(), "1|1000\n2|1234\n") << Log();
    TableRows = "(7, 0.1), (8, 1500)";
    EXPECT_EQ(Import("double precision", {Text("0.1"), Number("1500", "0.00E+00")}), 0) << Log();
    EXPECT_EQ(Values(), "1|0.1\n2|1500\n") << Log();
    // A REAL key is the float the value rounds to: the SQL file's literal 0.1
    // found no row of 0.1 there.
    TableRows = "(7, 0.1), (8, 16777216)";
    EXPECT_EQ(Import("real", {Text("0.1"), Text("16777217")}), 0) << Log();
    EXPECT_EQ(Values(), "1|0.1\n2|1.6777216e+07\n") << Log();
}

// A date, time or timestamp key is the value the tool reads, as every other
// value: the SQL file holds it in the form every database reads, never the
// text as the cell shows it (05/03/2024); a date cell's own date, from a 1900
// and a 1904 book, an xls book's texts too. Update and upsert alike.
TEST_P(ImportLiterals, DateKeysAreTheConvertedValues) {
    struct TCase {
        const char* Type;
        const char* Load;
        const char* TableRows;
        std::vector<TCell> Cells; // the second is a cell of the 1900 system's serial, left out of the xls book
        const char* Values;
        const char* XlsValues;
    };
    const std::vector<TCase> cases = {
        {"date", "LoadType=2\r\nUpdateKey=V\r\n", "(7, '2024-05-03'), (8, '2024-03-04'), (9, '2024-03-06')",
         {Text("05/03/2024"), Number("45355", "dd/mm/yyyy"), Text("2024-03-06")},
         "1|2024-05-03\n2|2024-03-04\n3|2024-03-06\n", "1|2024-05-03\n2|2024-03-06\n8|2024-03-04\n"},
        {"timestamp", "LoadType=3\r\nUpdateKey=V\r\n", "(7, '2024-05-03 13:14:15')",
         {Text("05/03/2024 13:14:15"), Number("45355.5", "yyyy-mm-dd hh:mm"), Text("Mar 4 2024 1:14PM")},
         "1|2024-05-03 13:14:15\n2|2024-03-04 12:00:00\n3|2024-03-04 13:14:00\n",
         "1|2024-05-03 13:14:15\n2|2024-03-04 13:14:00\n"},
        {"time", "LoadType=2\r\nUpdateKey=V\r\n", "(7, '13:14:15'), (8, '12:00:00'), (9, '01:30:00')",
         {Text("1:14:15 PM"), Number("0.5", "hh:mm:ss"), Text("1:30 AM")}, "1|13:14:15\n2|12:00:00\n3|01:30:00\n",
         "1|13:14:15\n2|01:30:00\n8|12:00:00\n"},
    };
    for (const auto& [kind, old] : {std::pair<const char*, bool>{"xlsx", false}, {"xlsx", true}, {"xls", false}}) {
        Kind = kind;
        Date1904 = old;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(kind) + (old ? " 1904 " : " ") + c.Type + " " + c.Load);
            std::vector<TCell> cells = c.Cells;
            if (Kind == "xls") cells.erase(cells.begin() + 1); // its V cells are texts
            else if (old && std::stod(cells[1].Value) >= 1)
                cells[1].Value = std::to_string(std::stod(cells[1].Value) - 1462);
            LoadKeys = c.Load;
            TableRows = c.TableRows;
            EXPECT_EQ(Import(c.Type, cells), 0) << Log();
            EXPECT_EQ(Values(), Kind == "xls" ? c.XlsValues : c.Values) << Log();
            if (GetParam() != TRoad::SqlFile) continue;
            const std::string sql = ReadTestFile(Dir + "/out.sql");
            for (const char* raw : {"05/03/2024", "PM'", "AM'", "Mar 4"})
                EXPECT_EQ(sql.find(raw), std::string::npos) << raw << "\n" << sql;
        }
    }
    Date1904 = false;
}

// A DECIMAL takes a value with more decimals than its scale as the tool
// rounds it, a half away from zero, one value on both roads (DB2 cuts the
// digits, the test server rounds them), a double as a sheet counts it: to
// 15 digits (2.675 as a 17-digit writer keeps it lands 2.68, 0.1+0.2 lands
// 0.30, neither refused). The log counts the values rounded and names the
// first; a value that rounds past the field's digits is refused.
TEST_P(ImportLiterals, DecimalsRoundToTheScaleOneWayOnBothRoads) {
    const int status = Import("decimal(10,2)", {Text("3.005"), Text("-3.005"), Text("2.6749999999999998"),
                                                Text("0.30000000000000004"), Text("1.004999"), Number("2.675"),
                                                Text("99999999.995"), Text("0.125"), Text("1e-3"), Text("12.5")});
    const std::string log = Log();
    EXPECT_EQ(status, 1) << log;
    EXPECT_EQ(Values(), "1|3.01\n2|-3.01\n3|2.68\n4|0.30\n5|1.00\n6|2.68\n8|0.13\n9|0.00\n10|12.50\n") << log;
    EXPECT_EQ(Bad(), (Ids{"7"})) << log;
    EXPECT_TRUE(LogHas("'99999999.995' (100000000) does not fit field V: a DECIMAL(10,2) holds 8 digits before the "
                       "decimal point"))
        << log;
    EXPECT_TRUE(LogHas("Field V: 7 values had more decimals than its DECIMAL(10,2) keeps and were rounded to 2 "
                       "decimals, a half away from zero. The first: \"3.005\" at Sheet Data Row 2, written as 3.01."))
        << log;
    // A scale of 0, and a value that fits: no note.
    EXPECT_EQ(Import("decimal(5,0)", {Text("2.5"), Text("-2.5"), Text("2.4999999999999996")}), 0) << Log();
    EXPECT_EQ(Values(), "1|3\n2|-3\n3|3\n") << Log();
    EXPECT_EQ(Import("decimal(31,20)", {Text("0.30000000000000004")}), 0) << Log();
    EXPECT_EQ(Values(), "1|0.30000000000000004000\n") << Log();
    EXPECT_FALSE(LogHas("were rounded")) << Log();
}

// A DECIMAL key names one value: a key with more decimals than the field
// keeps names no row, and is refused on both roads, never rounded onto a row
// it does not name (the update found no row on one road and changed nothing
// without a word on the other; the upsert overwrote the row of the rounded
// key). Digits a writer kept past the 15 a sheet counts are no part of it.
TEST_P(ImportLiterals, DecimalKeysNameOnlyTheirOwnRows) {
    for (const char* load : {"LoadType=2\r\nUpdateKey=V\r\n", "LoadType=3\r\nUpdateKey=V\r\n"}) {
        SCOPED_TRACE(load);
        LoadKeys = load;
        TableRows = "(7, 3.00), (8, 3.01), (9, 0.30)";
        const int status = Import("decimal(10,2)", {Text("3.005"), Text("3.01"), Text("0.30000000000000004"),
                                                    Text("2.6749999999999998"), Text("3.0000")});
        const std::string log = Log();
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(Values(), "2|3.01\n3|0.30\n5|3.00\n") << log;
        EXPECT_EQ(Bad(), (Ids{"1", "4"})) << log;
        EXPECT_TRUE(LogHas("'3.005' (3.005) has 3 decimals, more than the key field V holds: a DECIMAL(10,2) keeps "
                           "2, so no row has that key"))
            << log;
        EXPECT_TRUE(LogHas("'2.6749999999999998' (2.675) has 3 decimals")) << log;
    }
}

// A DECFLOAT takes every digit it keeps (34); past the 31 digits a DB2
// decimal constant holds, the SQL file writes the value in exponent form
// (1e300 went in 301 digits), cast from its text: a bare constant in that
// form is a DOUBLE to DB2, which keeps 17 digits. A 35th digit is rounded
// by the tool (a half away from zero, as a DECIMAL's) and said; 1e7000 is
// past its range.
TEST_P(ImportLiterals, LongNumbersGoInExponentForm) {
    {
        const int status = Import("decfloat", {Text("1e300"), Text("-1.5e-40"), Text("12345678901234567890123456789012345"),
                                         Text("0.1"), Text("1234567890123456789012345678901"), Text("1e7000")});
        EXPECT_EQ(status, 1) << Log();
        EXPECT_EQ(Rows("\"V\" = case \"ID\" when 1 then 1e300 when 2 then -1.5e-40 when 3 then "
                       "12345678901234567890123456789012350 when 4 then 0.1 else 1234567890123456789012345678901 end"),
                  "1|t\n2|t\n3|t\n4|t\n5|t\n")
            << Log();
        EXPECT_EQ(Bad(), (Ids{"6"})) << Log();
        EXPECT_TRUE(LogHas("'1e7000' is out of the range of field V: a DECFLOAT(34) holds")) << Log();
        EXPECT_TRUE(LogHas("1 value had more significant digits than its DECFLOAT(34) keeps and was rounded to 34 "
                           "digits"))
            << Log();
        if (GetParam() != TRoad::SqlFile) return;
        const std::string sql = ReadTestFile(Dir + "/out.sql");
        for (const char* literal : {"(1,CAST('1E300' AS DECFLOAT))", "(2,CAST('-1.5E-40' AS DECFLOAT))",
                                    "(3,CAST('1.234567890123456789012345678901235E34' AS DECFLOAT))",
                                    "(4,0.1)", "(5,1234567890123456789012345678901)"})
            EXPECT_NE(sql.find(literal), std::string::npos) << literal << "\n" << sql;
    }
}

// Numbers at the edges of what a field holds: zero at any power of ten is
// zero; a DECFLOAT value whose rounding carries past its largest is past its
// range (it landed as 1E6145, which DB2 refuses); a number past every
// field's range is shown in exponent form, not in its thousands of digits;
// a Boolean field takes any number past a double's range as no zero.
TEST_P(ImportLiterals, NumbersAtTheEdgesOfTheFieldsRange) {
    const std::string nines = "9." + std::string(33, '9');
    EXPECT_EQ(Import("decfloat", {Text("0E-7000"), Text("-0E+7000"), Text(nines + "9E6144"), Text(nines + "E6144"),
                                  Text(nines + "4E6144")}),
              1)
        << Log();
    EXPECT_EQ(Rows("\"V\" = case \"ID\" when 1 then 0 when 2 then 0 else 9" + nines.substr(2) + "e6111 end"),
              "1|t\n2|t\n4|t\n5|t\n")
        << Log();
    EXPECT_EQ(Bad(), (Ids{"3"})) << Log();
    EXPECT_TRUE(LogHas("'" + nines + "9E6144' is out of the range of field V: a DECFLOAT(34) holds")) << Log();

    EXPECT_EQ(Import("decimal(10,2)", {Text("0E-7000"), Text("1e5000")}), 1) << Log();
    EXPECT_EQ(Values(), "1|0.00\n") << Log();
    EXPECT_TRUE(LogHas("'1e5000' (1E5000) does not fit field V: a DECIMAL(10,2) holds 8 digits")) << Log();

    EXPECT_EQ(Import("integer", {Text("0e7000"), Text("-1e5000"), Text("1e-5000")}), 1) << Log();
    EXPECT_EQ(Values(), "1|0\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"2", "3"})) << Log();
    EXPECT_TRUE(LogHas("'-1e5000' (-1E5000) is out of the range of field V: an INTEGER holds")) << Log();
    EXPECT_TRUE(LogHas("'1e-5000' has a fractional part (1E-5000); the integer field V")) << Log();
    EXPECT_EQ(Log().find("00000000000000000000000000000000000000000"), std::string::npos) << Log();

    EXPECT_EQ(Import("boolean", {Text("1e5000"), Text("-1e-7000"), Text("0e7000")}), 0) << Log();
    EXPECT_EQ(Values(), "1|true\n2|true\n3|false\n") << Log();

    // As an update's and an upsert's key, on both executors.
    for (const char* arrays : {"1", "0"})
        for (const char* load : {"LoadType=2\r\nUpdateKey=V\r\n", "LoadType=3\r\nUpdateKey=V\r\n"}) {
            SCOPED_TRACE(std::string(load) + " arrays " + arrays);
            setenv("SL2_PARAM_ARRAYS", arrays, 1);
            LoadKeys = load;
            TableRows = "(7, 0)";
            EXPECT_EQ(Import("decfloat", {Text("0E-7000")}), 0) << Log();
            EXPECT_EQ(Values(), "1|0\n") << Log();
        }
    unsetenv("SL2_PARAM_ARRAYS");
}

// A TIMESTAMP keeps six digits of a second: the tool drops the digits past
// them, as DB2 does (the test server rounded them, into the next day too),
// one value on both roads; a key with more names no row and is refused.
TEST_P(ImportLiterals, TimestampFractionsPastTheFieldsDigitsAreDropped) {
    const std::string stamp = "to_char(\"V\", 'YYYY-MM-DD HH24:MI:SS.US')";
    EXPECT_EQ(Import("timestamp", {Text("2024-03-04 13:14:15.1234567"), Text("2024-03-04-13.14.15.123456789"),
                                   Text("2024-03-04 23:59:59.9999999"), Text("2024-03-04 13:14:15.5")}),
              0)
        << Log();
    EXPECT_EQ(Rows(stamp), "1|2024-03-04 13:14:15.123456\n2|2024-03-04 13:14:15.123456\n"
                           "3|2024-03-04 23:59:59.999999\n4|2024-03-04 13:14:15.500000\n")
        << Log();
    LoadKeys = "LoadType=2\r\nUpdateKey=V\r\n";
    TableRows = "(7, '2024-03-04 13:14:15.123456')";
    EXPECT_EQ(Import("timestamp", {Text("2024-03-04 13:14:15.1234567"), Text("2024-03-04 13:14:15.1234560")}), 1)
        << Log();
    EXPECT_EQ(Rows(stamp), "2|2024-03-04 13:14:15.123456\n") << Log();
    EXPECT_EQ(Bad(), (Ids{"1"})) << Log();
    EXPECT_TRUE(LogHas("'2024-03-04 13:14:15.1234567' has 7 digits of a second, more than the key field V holds: "
                       "its TIMESTAMP keeps 6, so no row has that key"))
        << Log();
}

INSTANTIATE_TEST_SUITE_P(BothRoads, ImportLiterals, ::testing::Values(TRoad::Database, TRoad::SqlFile),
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
