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

TEST(CmdLineSession, ImportsTheShownValuesOfWorkbooksFromThreeProducers) {
    SL2_REQUIRE_TEST_DB();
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

    for (const char* book : {"xw", "op", "lo"}) {
        for (const char* sheet : {"Good", "Bad"}) {
            SCOPED_TRACE(std::string(book) + ".xlsx sheet " + sheet);
            RunPsql("delete from " + table);
            fs::copy_file(kData + book + ".xlsx", dir + "/" + book + ".xlsx", fs::copy_options::overwrite_existing);
            fs::remove(dir + "/" + book + "_bad.csv");
            fs::remove(dir + "/run.log");
            WriteTestFile(dir + "/run.xlf",
                          "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                          "SourceFile=" + std::string(book) + ".xlsx\r\nSheet=" + sheet + "\r\nHeader=-1\r\n"
                          "DestSchema=" + schema.Name() + "\r\nDestTable=T\r\nLoadType=1\r\n"
                          "DestFields=ID*INTEGER**|NAME*VARCHAR(40)**N/A|AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|"
                          "DAY*DATE*yyyy-mm-dd*|SHIPPED*DATE*dd.mm.yyyy*\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
            const std::string cmd = "cd '" + dir + "' && '" + exe + "' session=run.xlf logfile=run.log db2_server=sl2test " +
                                    "db2_protocol=Standard db2_username=" + (user ? user : "") + " db2_password= >/dev/null 2>&1";
            const int rc = std::system(cmd.c_str());
            const std::string log = ReadTestFile(dir + "/run.log");

            auto shown = ReadCsv(ReadTestFile(kData + book + "." + sheet + ".csv"));
            ASSERT_GT(shown.size(), 1u);
            shown.erase(shown.begin()); // the header row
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
            auto bad = ReadCsv(ReadTestFile(dir + "/" + book + "_bad.csv"));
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

} // namespace
