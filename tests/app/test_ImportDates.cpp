// Date cells land as the sheet shows them in a one-workbook import: the
// program as a user starts it, against the test database, whose server reads
// a text nn/nn/yyyy month first. Columns left to "Auto Detect" take the mask
// their first rows show; a date column without a mask takes the day-first
// mask its first rows prove, and the run's log names it.
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// One date column of the workbook: its cells' number format and their dates
// ("yyyy-mm-dd"), row by row.
struct TDateColumn {
    std::string Name;
    std::string Format;
    std::vector<std::string> Dates;
};

// Sheet "Data": ID (1, 2, ...) and the date columns, written as date cells.
void MakeBook(const std::string& path, const std::vector<TDateColumn>& columns) {
    std::string py = "import xlsxwriter, datetime\n"
                     "wb = xlsxwriter.Workbook('" + path + "')\n"
                     "ws = wb.add_worksheet('Data')\n"
                     "ws.write(0, 0, 'ID')\n";
    for (size_t c = 0; c < columns.size(); ++c) {
        const std::string col = std::to_string(c + 1);
        py += "ws.write(0, " + col + ", '" + columns[c].Name + "')\n"
              "f = wb.add_format({'num_format': '" + columns[c].Format + "'})\n";
        for (size_t r = 0; r < columns[c].Dates.size(); ++r) {
            const std::string row = std::to_string(r + 1);
            py += "ws.write_number(" + row + ", 0, " + row + ")\n"
                  "ws.write_datetime(" + row + ", " + col + ", datetime.datetime.strptime('" + columns[c].Dates[r] +
                  "', '%Y-%m-%d'), f)\n";
        }
    }
    py += "wb.close()\n";
    RunPython(path, py);
}

class ImportDates : public TProgramDbTest {
protected:
    ImportDates() : TProgramDbTest("SL2ID") {}

    // Makes the workbook and the table (ID and one date column per column),
    // imports it with the field map's date formats (parallel to `columns`) and
    // returns the program's exit status.
    int Import(const std::vector<TDateColumn>& columns, const std::vector<std::string>& formats) {
        MakeBook(Dir + "/book.xlsx", columns);
        std::string create = "create table " + Table + " (\"ID\" integer";
        std::string fields = "ID*INTEGER**";
        for (size_t c = 0; c < columns.size(); ++c) {
            create += ", \"" + columns[c].Name + "\" date";
            fields += "|" + columns[c].Name + "*DATE*" + formats[c] + "*";
        }
        RunPsql(create + ")");
        WriteTestFile(Dir + "/run.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                        "SourceFile=book.xlsx\r\nSheet=Data\r\nHeader=-1\r\n"
                                        "DestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
                                        "DestFields=" + fields + "\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) +
                                " session=run.xlf logfile=run.log db2_server=sl2test db2_protocol=Standard"
                                " db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        return ExitStatus(std::system(cmd.c_str()));
    }
    // The table as "ID|yyyy-mm-dd|..." lines, ordered by ID.
    std::string Rows(const std::vector<TDateColumn>& columns) {
        std::string select = "select \"ID\"";
        for (const TDateColumn& c : columns) select += ", to_char(\"" + c.Name + "\", 'YYYY-MM-DD')";
        return RunPsql(select + " from " + Table + " order by 1");
    }
    // What the table must hold: every date as the workbook holds it.
    static std::string Expected(const std::vector<TDateColumn>& columns) {
        std::string text;
        for (size_t r = 0; r < columns.front().Dates.size(); ++r) {
            text += std::to_string(r + 1);
            for (const TDateColumn& c : columns) text += "|" + c.Dates[r];
            text += "\n";
        }
        return text;
    }
    std::string Log() const { return ReadTestFile(Dir + "/run.log"); }
};

// Both columns have a day above 12 in their first ten rows and ambiguous days
// after it, also beyond the ten rows the sample reads.
TEST_F(ImportDates, AutoDetectColumnsLandAsTheSheetShowsThem) {
    const std::vector<TDateColumn> columns = {
        {"DM", "dd/mm/yyyy",
         {"2023-04-03", "2023-04-25", "2023-12-11", "2023-01-02", "2023-02-01", "2023-03-04", "2023-05-06",
          "2023-07-08", "2023-09-10", "2023-10-09", "2023-08-07", "2023-06-05"}},
        {"MD", "mm/dd/yyyy",
         {"2023-03-04", "2023-12-25", "2023-02-01", "2023-11-10", "2023-05-06", "2023-07-08", "2023-09-10",
          "2023-10-09", "2023-06-05", "2023-08-07", "2023-01-12", "2023-12-01"}},
    };
    const int status = Import(columns, {"Auto Detect", "Auto Detect"});
    EXPECT_EQ(status, 0) << Log();
    EXPECT_EQ(Rows(columns), Expected(columns)) << Log();
    EXPECT_FALSE(fs::exists(Dir + "/book_bad.csv")) << ReadTestFile(Dir + "/book_bad.csv");
}

// PAID shows the day first and proves it with 25/05/2024; DUE shows the month
// first and its days cannot tell, so its texts go to the server as before.
TEST_F(ImportDates, UnmaskedDayFirstDatesLandRightAndTheLogNamesTheMask) {
    const std::vector<TDateColumn> columns = {
        {"PAID", "dd/mm/yyyy", {"2024-03-04", "2024-05-25", "2024-12-01"}},
        {"DUE", "mm/dd/yyyy", {"2024-04-03", "2024-12-01", "2024-02-01"}},
    };
    const int status = Import(columns, {"", ""});
    const std::string log = Log();
    EXPECT_EQ(status, 0) << log;
    EXPECT_EQ(Rows(columns), Expected(columns)) << log;
    EXPECT_NE(log.find("Field PAID has no date format; its sample rows show the day first (25/05/2024), so its "
                       "dates are read with the format DD/MM/YYYY."),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("Field DUE"), std::string::npos) << log;
}

} // namespace
