// A saved session imports a sheet of a real workbook from the command line
// into the test database: the program as a user starts it, with workbooks
// written by three producers (tests/data/app/make_workbooks.py). The table
// must hold the texts the sheet shows, as the spreadsheet application's own
// "as shown" CSV export has them, converted by the session's masks.
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(SL2_TEST_DATA_DIR) + "/app/";

// Rows of a CSV file (RFC 4180 quoting, LF or CR LF).
std::vector<std::vector<std::string>> ReadCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false, any = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
            else if (c == '"') quoted = false;
            else field += c;
        } else if (c == '"') quoted = any = true;
        else if (c == ',') row.push_back(field), field.clear(), any = true;
        else if (c == '\r') continue;
        else if (c == '\n') {
            row.push_back(field);
            rows.push_back(row);
            row.clear(), field.clear(), any = false;
        } else field += c, any = true;
    }
    if (any || !field.empty()) row.push_back(field), rows.push_back(row);
    return rows;
}

// One shown row as psql prints the stored row: masks applied, NULLs as <NULL>,
// the NULLIF text "N/A" of NAME as NULL.
std::string Expected(const std::vector<std::string>& shown) {
    auto nul = [](const std::string& s) { return s.empty() ? std::string("<NULL>") : s; };
    std::string amount;
    for (char c : shown.at(2))
        if (c != ',') amount += c;
    const std::string& shipped = shown.at(5); // dd.mm.yyyy
    std::string iso = shipped.size() == 10 ? shipped.substr(6, 4) + "-" + shipped.substr(3, 2) + "-" + shipped.substr(0, 2) : "";
    // An empty text stays an empty text in a character field and is NULL in the others.
    return shown.at(0) + "|" + (shown.at(1) == "N/A" ? "<NULL>" : shown.at(1)) + "|" + nul(amount) + "|" +
           nul(shown.at(3)) + "|" + nul(shown.at(4)) + "|" + nul(iso) + "\n";
}

bool Rejected(const std::vector<std::string>& shown) { return shown.at(3) == "twelve" || shown.at(4) == "2024-02-30"; }

std::vector<std::string> LastLines(const std::string& text, size_t n) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    if (lines.size() > n) lines.erase(lines.begin(), lines.end() - long(n));
    return lines;
}

// Imports each sheet of each workbook through a saved session and checks the table
// against the sheet's shown texts (<shownAs>.<sheet>.csv).
// Eight-bit books (BIFF7) hold their texts in the code page: characters beyond
// Latin-1 were written as "?".
struct TBook { std::string File, ShownAs; bool EightBit = false; };

std::string InCodePage(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        const bool latin1 = c < 0x80 || (len == 2 && c <= 0xC3);
        out += latin1 ? text.substr(i, len) : std::string("?");
        i += len;
    }
    return out;
}

void ImportEachSheet(const std::vector<TBook>& books) {
    const std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    ASSERT_TRUE(fs::exists(exe)) << exe;
    const char* user = std::getenv("SL2_TEST_PGUSER");
    TScratchSchema schema("SL2E2E");
    const std::string table = schema.Q("T");
    RunPsql("create table " + table +
            " (\"ID\" integer, \"NAME\" varchar(40), \"AMOUNT\" decimal(12,2), \"QTY\" integer, \"DAY\" date, \"SHIPPED\" date);");
    const std::string select = "select \"ID\", coalesce(\"NAME\", '<NULL>'), coalesce(\"AMOUNT\"::text, '<NULL>'), "
                               "coalesce(\"QTY\"::text, '<NULL>'), coalesce(\"DAY\"::text, '<NULL>'), "
                               "coalesce(\"SHIPPED\"::text, '<NULL>') from " + table + " order by 1";
    const std::string dir = MakeSessionTestDir();

    for (const TBook& book : books) {
        const std::string stem = fs::path(book.File).stem().string();
        for (const char* sheet : {"Good", "Bad"}) {
            SCOPED_TRACE(book.File + " sheet " + sheet);
            RunPsql("delete from " + table);
            fs::copy_file(kData + book.File, dir + "/" + book.File, fs::copy_options::overwrite_existing);
            fs::remove(dir + "/" + stem + "_bad.csv");
            fs::remove(dir + "/run.log");
            WriteTestFile(dir + "/run.xlf",
                          "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                          "SourceFile=" + book.File + "\r\nSheet=" + sheet + "\r\nHeader=-1\r\n"
                          "DestSchema=" + schema.Name() + "\r\nDestTable=T\r\nLoadType=1\r\n"
                          "DestFields=ID*INTEGER**|NAME*VARCHAR(40)**N/A|AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|"
                          "DAY*DATE*yyyy-mm-dd*|SHIPPED*DATE*dd.mm.yyyy*\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
            const std::string cmd = "cd '" + dir + "' && '" + exe + "' session=run.xlf logfile=run.log db2_server=sl2test " +
                                    "db2_protocol=Standard db2_username=" + (user ? user : "") + " db2_password= >/dev/null 2>&1";
            const int rc = std::system(cmd.c_str());
            const std::string log = ReadTestFile(dir + "/run.log");

            auto shown = ReadCsv(ReadTestFile(kData + book.ShownAs + "." + sheet + ".csv"));
            ASSERT_GT(shown.size(), 1u);
            shown.erase(shown.begin()); // the header row
            if (book.EightBit)
                for (auto& row : shown)
                    for (auto& cell : row) cell = InCodePage(cell);
            std::string want, wantBad;
            size_t imported = 0;
            for (const auto& row : shown) {
                if (Rejected(row)) {
                    wantBad += "\"" + row[0] + "\"";
                    continue;
                }
                want += Expected(row);
                ++imported;
            }
            EXPECT_EQ(RunPsql(select), want) << log;
            // The log ends with the totals (each line after its time stamp).
            const auto last = LastLines(log, 2);
            ASSERT_EQ(last.size(), 2u) << log;
            EXPECT_TRUE(last[0].ends_with("] Total Convert Records: " + std::to_string(imported))) << log;
            EXPECT_TRUE(last[1].ends_with("] End Convert")) << log;

            // Only the rejected rows are in the bad-rows file, and they set the exit status.
            std::string badIds;
            auto bad = ReadCsv(ReadTestFile(dir + "/" + stem + "_bad.csv"));
            if (!bad.empty()) bad.erase(bad.begin());
            for (const auto& row : bad) badIds += "\"" + row.at(0) + "\"";
            EXPECT_EQ(badIds, wantBad);
            EXPECT_EQ(WEXITSTATUS(rc), wantBad.empty() ? 0 : 1) << log;
            if (std::string(sheet) == "Bad") {
                EXPECT_EQ(std::count(wantBad.begin(), wantBad.end(), '"'), 4); // two rows
            }
        }
    }
    fs::remove_all(dir);
}

TEST(CmdLineSession, ImportsTheShownValuesOfWorkbooksFromThreeProducers) {
    SL2_REQUIRE_TEST_DB();
    ImportEachSheet({{"xw.xlsx", "xw"}, {"op.xlsx", "op"}, {"lo.xlsx", "lo"}});
}

// LibreOffice's BIFF8 save of lo.xlsx, the same saved with the default password and
// Gnumeric's BIFF7 save show what lo.xlsx shows (tests/data/app/make_xls.py); the
// BIFF7 book's code page has no "東京".
TEST(CmdLineSession, ImportsTheShownValuesOfXlsWorkbooks) {
    SL2_REQUIRE_TEST_DB();
    ImportEachSheet({{"lo.xls", "lo"}, {"lo_pw.xls", "lo"}, {"gn7.xls", "lo", true}});
}

// An .xls file encrypted in a way the reader does not know fails the run with the
// reason in the log and exit status 2.
TEST(CmdLineSession, CryptoApiXlsFailsWithItsReason) {
    SL2_REQUIRE_TEST_DB();
    const std::string source = std::string(SL2_SOURCE_DIR) + "/../shared/corpus/encrypted/poi_35897-type4.xls";
    ASSERT_TRUE(fs::exists(source)) << source;
    const std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    const char* user = std::getenv("SL2_TEST_PGUSER");
    TScratchSchema schema("SL2E2E");
    RunPsql("create table " + schema.Q("T") + " (\"A\" varchar(40));");
    const std::string dir = MakeSessionTestDir();
    fs::copy_file(source, dir + "/book.xls", fs::copy_options::overwrite_existing);
    WriteTestFile(dir + "/run.xlf",
                  "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                  "SourceFile=book.xls\r\nSheet=Sheet1\r\nHeader=0\r\nDestSchema=" + schema.Name() +
                  "\r\nDestTable=T\r\nLoadType=1\r\nDestFields=A*VARCHAR(40)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
    const std::string cmd = "cd '" + dir + "' && '" + exe + "' session=run.xlf logfile=run.log db2_server=sl2test " +
                            "db2_protocol=Standard db2_username=" + (user ? user : "") + " db2_password= >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    const std::string log = ReadTestFile(dir + "/run.log");
    EXPECT_EQ(WEXITSTATUS(rc), 2) << log;
    EXPECT_NE(log.find("E1002: Unknown type of encryption"), std::string::npos) << log;
    EXPECT_EQ(RunPsql("select count(*) from " + schema.Q("T")), "0\n");
    fs::remove_all(dir);
}

// Workbooks of an odd layout (tests/data/app/make_odd_xls.py): a sheet list
// whose offsets put the sheets' substreams in the other order, so that a
// session naming a sheet imports that sheet's own rows; and BIFF2 date cells
// naming their format in their attribute bytes only, which land as the dates
// they hold in a DATE field.
TEST(CmdLineSession, OddXlsLayoutsImportWhatTheSheetShows) {
    SL2_REQUIRE_TEST_DB();
    const std::string exe = std::string(SL2_BIN_DIR) + "/sheetlane2";
    const char* user = std::getenv("SL2_TEST_PGUSER");
    struct TCase {
        const char* Book;
        const char* Sheet;
        const char* Columns; // of the table
        const char* Fields;  // of the session
        const char* Rows;    // the table afterwards, ordered by ID
    };
    const TCase cases[] = {
        {"sheet_offsets.xls", "A", "\"ID\" integer, \"V\" varchar(10)", "ID*INTEGER**|V*VARCHAR(10)**",
         "1|a1\n2|a2\n3|a3\n"},
        {"sheet_offsets.xls", "B", "\"ID\" integer, \"V\" varchar(10)", "ID*INTEGER**|V*VARCHAR(10)**",
         "1|b1\n2|b2\n"},
        {"biff2_dates.xls", "Sheet1", "\"ID\" integer, \"D\" date", "ID*INTEGER**|D*DATE**",
         "1|2023-03-15\n2|2023-03-16\n3|2023-03-17\n"},
    };
    const std::string dir = MakeSessionTestDir();
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Book) + " sheet " + c.Sheet);
        TScratchSchema schema("SL2E2E");
        RunPsql("create table " + schema.Q("T") + " (" + c.Columns + ");");
        fs::copy_file(kData + c.Book, dir + "/" + c.Book, fs::copy_options::overwrite_existing);
        fs::remove(dir + "/run.log");
        WriteTestFile(dir + "/run.xlf",
                      "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                      "SourceFile=" + std::string(c.Book) + "\r\nSheet=" + c.Sheet + "\r\nHeader=-1\r\n"
                      "DestSchema=" + schema.Name() + "\r\nDestTable=T\r\nLoadType=1\r\nDestFields=" + c.Fields +
                      "\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
        const std::string cmd = "cd '" + dir + "' && '" + exe + "' session=run.xlf logfile=run.log db2_server=sl2test " +
                                "db2_protocol=Standard db2_username=" + (user ? user : "") + " db2_password= >/dev/null 2>&1";
        const int rc = std::system(cmd.c_str());
        const std::string log = ReadTestFile(dir + "/run.log");
        EXPECT_EQ(WEXITSTATUS(rc), 0) << log;
        EXPECT_EQ(RunPsql("select * from " + schema.Q("T") + " order by 1"), c.Rows) << log;
    }
    fs::remove_all(dir);
}

} // namespace
