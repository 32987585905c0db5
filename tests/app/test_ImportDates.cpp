// Date cells land as the dates they hold: the program as a user starts it,
// against the test database, whose server reads a text nn/nn/yyyy month
// first. A cell that holds a date or a time lands as it holds it whatever the
// field's mask and whatever format shows it, on both roads (rows written by
// the database writer, and statements written to an SQL file run through the
// database), from xlsx, xls and 1904-system workbooks, in one-workbook and
// folder sessions. A mask of the field map still reads the shown text where
// it reads all of it and agrees with the cell on every part it shows; the
// log counts the cells it read otherwise or not at all. "Auto Detect" over
// texts takes a mask only where every sampled text fits it; "Detect Per
// Record" reads each text with its own mask. A date text column without a
// mask takes the day-first mask its first rows prove, and the run's log names
// every mask the run settled on. Number texts with two signs, NaN and the
// infinities are refused on both roads.
#include "support/ProgramRun.h"
#include "engine/UDateMaskNeeds.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include "engine/UDateFormatParser.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// One date column of the workbook: its cells' number format and their dates
// ("yyyy-mm-dd"), row by row; with Texts, text cells showing the dates in that
// format (dd, mm and yyyy only).
struct TDateColumn {
    std::string Name;
    std::string Format;
    std::vector<std::string> Dates;
    bool Texts = false;
};

// The format as a Python strftime format.
std::string PyFormat(std::string f) {
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"yyyy", "%Y"}, {"dd", "%d"}, {"mm", "%m"}})
        for (size_t at = f.find(from); at != std::string::npos; at = f.find(from, at + to.size()))
            f.replace(at, from.size(), to);
    return f;
}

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
            const std::string date = "datetime.datetime.strptime('" + columns[c].Dates[r] + "', '%Y-%m-%d')";
            py += "ws.write_number(" + row + ", 0, " + row + ")\n";
            if (columns[c].Texts)
                py += "ws.write_string(" + row + ", " + col + ", " + date + ".strftime('" + PyFormat(columns[c].Format) +
                      "'))\n";
            else
                py += "ws.write_datetime(" + row + ", " + col + ", " + date + ", f)\n";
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

// PAID's texts show the day first and prove it with 25/05/2024; DUE's date
// cells show the month first and land as they hold their dates, with no note.
TEST_F(ImportDates, UnmaskedDayFirstDatesLandRightAndTheLogNamesTheMask) {
    const std::vector<TDateColumn> columns = {
        {"PAID", "dd/mm/yyyy", {"2024-03-04", "2024-05-25", "2024-12-01"}, true},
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

// ---------------------------------------------------------------------------
// The committed workbooks of tests/data/app/make_dates.py: one case a sheet,
// "ID" and "V" in each.

const std::string kBooks = std::string(SL2_TEST_DATA_DIR) + "/app/";

enum class TRoad { Database, SqlFile };

// One import: the book and sheet, V's type and date format, what the table
// must hold ("ID|V" lines), the exit status, the IDs of the bad rows and a
// text the run's log must hold.
struct TDateCase {
    std::string Book, Sheet, Type, Mask, Rows;
    int Status = 0;
    std::vector<std::string> Bad;
    std::string LogHas, LogAlso;
    int Row = 0;                   // only this data row (1, 2, ...) of the sheet; 0: every row
    std::string Encoding = "UTF-8"; // of the SQL file
    // The SQL file runs through psql with ON_ERROR_STOP: every statement
    // the program wrote must run.
    bool Strict = false;
};

std::string CaseName(const TDateCase& c) {
    return c.Book + " " + c.Sheet + " " + c.Type + " mask \"" + c.Mask + "\"";
}

const char* const kMixedDates = "1|2024-03-04\n2|2024-12-01\n3|2024-01-05\n4|2023-11-10\n5|2024-02-12\n6|2024-07-08\n";
const char* const kMixedStamps = "1|2024-03-04 00:00:00\n2|2024-12-01 00:00:00\n3|2024-01-05 00:00:00\n"
                                 "4|2023-11-10 00:00:00\n5|2024-02-12 00:00:00\n6|2024-07-08 00:00:00\n";
const char* const kDayFirst = "1|2024-03-04\n2|2024-12-01\n3|2024-01-05\n4|2023-11-10\n";
const char* const kTimes = "1|13:14:15\n2|01:02:03\n3|23:59:59\n";
const char* const kStamps = "1|2024-03-04 13:14:15\n2|2024-12-01 08:09:10\n3|2024-01-05 00:00:00\n";

// The cases of every book: date cells under many formats, every day 12 or less.
std::vector<TDateCase> DateCellCases(const std::string& book) {
    return {
        {book, "Mixed", "DATE", "", kMixedDates},
        {book, "Mixed", "DATE", "Auto Detect", kMixedDates},
        {book, "Mixed", "TIMESTAMP", "", kMixedStamps},
        {book, "Mixed", "TIMESTAMP", "Auto Detect", kMixedStamps},
        {book, "DayFirst", "DATE", "", kDayFirst},
        {book, "DayFirst", "DATE", "Auto Detect", kDayFirst},
        // The mask a preview of these cells used to store: it reads 04/03/2024 as 3 April.
        {book, "DayFirst", "DATE", "MM/DD/YYYY", kDayFirst, 0, {},
         "Field V: its date format MM/DD/YYYY reads the shown text of 4 cells that hold a date or time otherwise "
         "or not at all; they were passed on as the cells hold them. The first: \"04/03/2024\" at",
         ", which the format reads as 2024-04-03, holds 2024-03-04."},
        {book, "Stamps", "TIMESTAMP", "Auto Detect", kStamps},
        {book, "Times", "TIME", "", kTimes},
        {book, "Times", "TIME", "Auto Detect", kTimes},
        // A mask without the day cannot carry the cells' days: they land as held.
        {book, "YearMonth", "DATE", "YYYY-MM", "1|2024-03-15\n2|2023-11-30\n"},
    };
}

// Date cells under masks of the field map that read their shown text
// otherwise or not at all: each lands as the cell holds it.
const char* const kForeign = "1|2024-03-04\n2|2024-03-04\n3|2024-03-04\n";
TDateCase ForeignCase(const std::string& book) {
    // d/m/yy, dd.mm.yyyy and mmmm d, yyyy under a month-first mask.
    return {book, "Foreign", "DATE", "mm/dd/yyyy", kForeign, 0, {},
            "Field V: its date format mm/dd/yyyy reads the shown text of 3 cells that hold a date or time otherwise "
            "or not at all; they were passed on as the cells hold them. The first: \"4/3/24\" at",
            ", which the format does not read, holds 2024-03-04."};
}
TDateCase TwoDigitYearCase(const std::string& book) {
    // 1949 and 1930 in the mask's form would land in the 2000s; 2024 reads right.
    return {book, "TwoDigitYears", "DATE", "mm/dd/yy", "1|1949-12-31\n2|1930-01-01\n3|2024-03-04\n", 0, {},
            "Field V: its date format mm/dd/yy reads the shown text of 2 cells that hold a date or time otherwise "
            "or not at all; they were passed on as the cells hold them. The first: \"12/31/49\" at",
            ", which the format reads as 2049-12-31, holds 1949-12-31."};
}
TDateCase MinuteCase(const std::string& book) {
    // One minute shown 01:00.0 is no hour; 13:14:15 reads right.
    return {book, "Minute", "TIME", "hh24:mi:ss", "1|00:01:00\n2|13:14:15\n", 0, {},
            "Field V: its date format hh24:mi:ss reads the shown text of 1 cell that holds a date or time otherwise "
            "or not at all; it was passed on as the cell holds it. The first: \"01:00.0\" at",
            ", which the format reads as 01:00:00, holds 00:01:00."};
}
std::vector<TDateCase> MaskedCellCases(const std::string& book) {
    return {
        ForeignCase(book),
        // A day-first mask over the same cells; the first is read as nothing, the second as it holds (a dot
        // stands for a slash, as the database reads it), the last as no date at all.
        {book, "Foreign", "TIMESTAMP", "dd/mm/yyyy",
         "1|2024-03-04 00:00:00\n2|2024-03-04 00:00:00\n3|2024-03-04 00:00:00\n", 0, {},
         "Field V: its date format dd/mm/yyyy reads the shown text of 2 cells"},
        TwoDigitYearCase(book),
        MinuteCase(book),
    };
}

// Cases of the xlsx book alone: texts, two formats in one column, a duration
// and an empty Boolean cell.
std::vector<TDateCase> TextCases() {
    return {
        {"dates.xlsx", "StampTexts", "TIMESTAMP", "Auto Detect",
         "1|2024-02-29 00:00:00\n2|2024-03-01 00:00:00\n3|2024-03-02 13:14:15\n4|2024-03-03 13:14:00\n", 0, {},
         "Field V is set to \"Auto Detect\"; no one date format fits every text of its sample rows"},
        {"dates.xlsx", "TwoFormats", "DATE", "Auto Detect", "1|2024-02-29\n2|2024-03-01\n"},
        {"dates.xlsx", "Duration", "DATE", "Auto Detect", "1|2024-03-04\n2|2024-12-01\n", 1, {"3"},
         "'36:00' is a duration (an elapsed-time format), not a date"},
        {"dates.xlsx", "Flags", "BOOLEAN", "", "1|true\n2|NULL\n3|false\n"},
        // Each text read with the mask detected for it alone; the date cell as it holds its date.
        {"dates.xlsx", "PerRecord", "DATE", "Detect Per Record",
         "1|2024-03-04\n2|2024-03-05\n3|2024-03-06\n4|2024-03-07\n", 1, {"5"},
         "'no date' is in no date format the tool knows; field V reads each text with the format detected for it"},
        // Serial 0 of the 1900 system shows 1900-01-00: no day.
        {"dates.xlsx", "DayZero", "DATE", "", "2|2024-03-04\n", 1, {"1"},
         "'1900-01-00' holds a time of day without a date"},
        // A sign stands once; NaN and the infinities are no numbers.
        {"dates.xlsx", "Numbers", "DOUBLE PRECISION", "", "1|7\n7|-5\n", 1, {"2", "3", "4", "5", "6"},
         "'+-5' is not a number: it has more than one sign", "'NaN' is not a number a numeric field can hold"},
        {"dates.xlsx", "Numbers", "DECIMAL(12,2)", "", "1|7.00\n7|-5.00\n", 1, {"2", "3", "4", "5", "6"},
         "'--5' is not a number: it has more than one sign", "'NaN' is not a number a numeric field can hold"},
    };
}

// Day 0 of the 1904 system is 1904-01-01; a mask that reads the first cell's
// text reads it, the second lands as it holds its date and time.
std::vector<TDateCase> DayZero1904Cases() {
    return {
        {"dates1904.xlsx", "DayZero", "TIMESTAMP", "", "1|1904-01-01 00:00:00\n2|1904-01-01 12:00:00\n"},
        {"dates1904.xlsx", "DayZero", "DATE", "yyyy-mm-dd", "1|1904-01-01\n2|1904-01-01\n"},
    };
}

// V as text: dates yyyy-mm-dd, timestamps with seconds, times hh:mm:ss, NULL as NULL.
std::string ValueSql(const std::string& type) {
    if (type == "DATE") return "coalesce(to_char(\"V\", 'YYYY-MM-DD'), 'NULL')";
    if (type == "TIMESTAMP") return "coalesce(to_char(\"V\", 'YYYY-MM-DD HH24:MI:SS'), 'NULL')";
    return "coalesce(\"V\"::text, 'NULL')";
}

// A date-time as a field of the type shows it (ValueSql): DATE its date,
// TIMESTAMP its date and time to the second, TIME and TIMESTAMP(6) the time
// with its fraction, trailing zeros dropped.
std::string FieldText(const TDateTimeValue& v, const std::string& type) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", v.Year, v.Month, v.Day, v.Hour, v.Minute,
                  v.Second, v.Millisecond);
    std::string text = buf;
    if (type == "DATE") return text.substr(0, 10);
    if (type == "TIMESTAMP") return text.substr(0, 19);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return type == "TIME" ? text.substr(11) : text;
}

// A committed book by its name, or a book the test made, by its full path.
std::string BookPath(const std::string& book) { return fs::path(book).is_absolute() ? book : kBooks + book; }

class ImportDateCells : public TProgramDbTestOf<::testing::TestWithParam<TRoad>> {
protected:
    ImportDateCells() : TProgramDbTestOf("SL2DC") {}

    // Checks each case with its SQL file run strictly (every statement the
    // program wrote must run), until one stops the test.
    void CheckStrict(std::vector<TDateCase> cases) {
        for (TDateCase& c : cases) {
            c.Strict = true;
            Check(c);
            if (Stopped()) return;
        }
    }

    // Imports the case into a fresh table on this test's road, from the book
    // itself (run.xlf) or from a folder holding `copies` copies of it
    // (run.xln), and checks what landed.
    void Check(const TDateCase& c, int copies = 0) {
        SCOPED_TRACE(CaseName(c) + (copies ? " (folder)" : ""));
        Schema = std::make_unique<TScratchSchema>("SL2DC");
        Table = Schema->Q("T");
        RunPsql("create table " + Table + " (\"ID\" integer, \"V\" " + c.Type + ")");
        const std::string ext = fs::path(c.Book).extension().string();
        fs::remove_all(Dir + "/in");
        for (const char* file : {"/run.log", "/book_bad.csv", "/out.sql", "/book.xlsx", "/book.xls"})
            fs::remove(Dir + file);
        std::string session = "[Load]\r\n";
        if (copies == 0) {
            fs::copy_file(BookPath(c.Book), Dir + "/book" + ext);
            session += "ConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=book" + ext + "\r\n";
        } else {
            fs::create_directory(Dir + "/in");
            for (int i = 0; i < copies; ++i)
                fs::copy_file(BookPath(c.Book), Dir + "/in/book" + std::to_string(i) + ext);
            session += "ConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\nDataFolder=in\r\n"
                       "Recursive=0\r\nFilter=*" + ext + "\r\nMoveFiles=0\r\n";
        }
        session += "Sheet=" + c.Sheet + "\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                   "\r\nDestTable=T\r\nLoadType=0\r\nDestFields=ID*INTEGER**|V*" + c.Type + "*" + c.Mask +
                   "*\r\nErrorsToAllow=0\r\n";
        session += c.Row ? "LoadRowsType=Part\r\nSkipRows=" + std::to_string(c.Row - 1) + "\r\nLoadRows=1\r\n"
                         : std::string("LoadRowsType=All\r\n");
        if (GetParam() == TRoad::SqlFile) session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=" + c.Encoding + "\r\n";
        const int status = RunSession(copies ? "run.xln" : "run.xlf", session, c.Strict);
        const std::string log = ReadTestFile(Dir + "/run.log");
        EXPECT_EQ(status, c.Status) << log;
        std::string expected = c.Rows;
        if (copies > 1) {
            // Each copy's rows, ordered by ID and value.
            std::istringstream in(c.Rows);
            std::vector<std::string> lines;
            for (std::string line; std::getline(in, line);)
                for (int i = 0; i < copies; ++i) lines.push_back(line);
            expected.clear();
            for (const std::string& line : lines) expected += line + "\n";
        }
        EXPECT_EQ(RunPsql("select \"ID\", " + ValueSql(c.Type) + " from " + Table + " order by 1, 2"), expected) << log;
        std::vector<std::string> bad;
        if (copies == 0 && fs::exists(Dir + "/book_bad.csv")) bad = BadRowIds(Dir + "/book_bad.csv");
        if (copies == 0) EXPECT_EQ(bad, c.Bad) << log;
        if (!c.LogHas.empty()) EXPECT_NE(log.find(c.LogHas), std::string::npos) << log;
        if (!c.LogAlso.empty()) EXPECT_NE(log.find(c.LogAlso), std::string::npos) << log;
    }

    // Imports ID and the columns of the book's sheet, each of the type with
    // no mask, into a fresh table on this test's road (the SQL file run
    // through psql, every statement); the program's exit status.
    int ImportColumns(const std::string& book, const std::string& sheet, const std::string& type,
                      const std::vector<std::string>& columns) {
        Schema = std::make_unique<TScratchSchema>("SL2DC");
        Table = Schema->Q("T");
        std::string create = "create table " + Table + " (\"ID\" integer", fields = "ID*INTEGER**";
        for (const std::string& c : columns) {
            create += ", \"" + c + "\" " + type;
            fields += "|" + c + "*" + type + "**";
        }
        RunPsql(create + ")");
        for (const char* file : {"/run.log", "/book_bad.csv", "/out.sql"}) fs::remove(Dir + file);
        const std::string ext = fs::path(book).extension().string();
        fs::remove(Dir + "/book" + ext);
        fs::copy_file(book, Dir + "/book" + ext);
        return RunSession("run.xlf", ColumnsSession("book" + ext, sheet, fields), true);
    }

    // A session importing `sheet` of `source` (in Dir) into the table T with
    // the field map `fields`, on this test's road.
    std::string ColumnsSession(const std::string& source, const std::string& sheet, const std::string& fields) const {
        std::string session = "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=" +
                              source + "\r\nSheet=" + sheet + "\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                              "\r\nDestTable=T\r\nLoadType=0\r\nDestFields=" + fields +
                              "\r\nErrorsToAllow=0\r\nLoadRowsType=All\r\n";
        if (GetParam() == TRoad::SqlFile) session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n";
        return session;
    }

    // Writes the session as `file` in Dir and runs the program on it, then
    // the SQL file it wrote (if any) through psql: `strict`, every statement
    // must run; else past the ones that fail. The program's exit status.
    int RunSession(const std::string& file, const std::string& session, bool strict) {
        WriteTestFile(Dir + "/" + file, session);
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) + " session=" + file +
                                " logfile=run.log db2_server=sl2test db2_protocol=Standard db2_username=" +
                                (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        const int status = ExitStatus(std::system(cmd.c_str()));
        if (GetParam() == TRoad::SqlFile && fs::exists(Dir + "/out.sql")) {
            if (!strict) RunPsql("\\set ON_ERROR_STOP off\n\\i " + Dir + "/out.sql\n");
            else try {
                RunPsql("\\i " + Dir + "/out.sql\n");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the SQL file does not run: " << e.what();
            }
        }
        return status;
    }

    // Imports ID and the named fields ("NAME", "TYPE", "MASK") of the book's
    // sheet into a fresh table on this test's road, with the session lines
    // `load` (LoadType=0 when empty); `rows` rows of IDs 1, 2, ... are in the
    // table first (for an update). The SQL file runs through psql, every
    // statement. Returns the exit status; the table as "ID|v|v..." lines,
    // NULL for NULL, in `landed`, and the bad rows' IDs in `bad`.
    int ImportFields(const std::string& book, const std::string& sheet,
                     const std::vector<std::tuple<std::string, std::string, std::string>>& fields,
                     const std::string& load, int rows, std::string& landed, std::vector<std::string>& bad) {
        Schema = std::make_unique<TScratchSchema>("SL2DC");
        Table = Schema->Q("T");
        std::string create = "create table " + Table + " (\"ID\" integer primary key", list = "ID*INTEGER**",
                    select = "\"ID\"";
        for (const auto& [name, type, mask] : fields) {
            create += ", \"" + name + "\" " + type;
            list += "|" + name + "*" + type + "*" + mask + "*";
            std::string value = ValueSql(type);
            value.replace(value.find("\"V\""), 3, "\"" + name + "\"");
            select += ", " + value;
        }
        RunPsql(create + ")");
        if (rows > 0)
            RunPsql("insert into " + Table + " (\"ID\") select g from generate_series(1, " + std::to_string(rows) +
                    ") g");
        for (const char* file : {"/run.log", "/book_bad.csv", "/out.sql"}) fs::remove(Dir + file);
        const std::string ext = fs::path(book).extension().string();
        fs::remove(Dir + "/book" + ext);
        fs::copy_file(book, Dir + "/book" + ext);
        std::string session = "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\nSourceFile=book" +
                              ext + "\r\nSheet=" + sheet + "\r\nHeader=-1\r\nDestSchema=" + Schema->Name() +
                              "\r\nDestTable=T\r\nDestFields=" + list + "\r\nErrorsToAllow=0\r\nLoadRowsType=All\r\n" +
                              (load.empty() ? std::string("LoadType=0\r\n") : load);
        if (GetParam() == TRoad::SqlFile) session += "SaveToSqlFile=out.sql\r\nSqlToSqlEncoding=UTF-8\r\n";
        WriteTestFile(Dir + "/run.xlf", session);
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && exec " + Quote(kExe) +
                                " session=run.xlf logfile=run.log db2_server=sl2test db2_protocol=Standard db2_username=" +
                                (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        const int status = ExitStatus(std::system(cmd.c_str()));
        if (GetParam() == TRoad::SqlFile) {
            EXPECT_TRUE(fs::exists(Dir + "/out.sql"));
            if (fs::exists(Dir + "/out.sql")) try {
                RunPsql("\\i " + Dir + "/out.sql\n");
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the SQL file does not run: " << e.what();
            }
        }
        landed = RunPsql("select " + select + " from " + Table + " order by 1");
        bad = fs::exists(Dir + "/book_bad.csv") ? BadRowIds(Dir + "/book_bad.csv") : std::vector<std::string>();
        return status;
    }
};

TEST_P(ImportDateCells, DateCellsLandAsTheyHoldThemFromXlsx) {
    for (const TDateCase& c : DateCellCases("dates.xlsx")) {
        Check(c);
        if (Stopped()) return;
    }
}

TEST_P(ImportDateCells, DateCellsLandAsTheyHoldThemFromXlsAnd1904Books) {
    for (const std::string book : {"dates.xls", "dates1904.xlsx"}) {
        const std::vector<TDateCase> cases = DateCellCases(book);
        for (size_t i : {0u, 3u, 5u, 6u, 9u}) {
            Check(cases[i]);
            if (Stopped()) return;
        }
    }
}

// "Auto Detect" never refuses or bends a text it can read, keeps seconds and
// refuses a duration; an empty Boolean cell lands NULL.
TEST_P(ImportDateCells, AutoDetectReadsEveryTextAndRefusesADuration) {
    for (const TDateCase& c : TextCases()) {
        Check(c);
        if (Stopped()) return;
    }
}

// Masks of the field map over date cells: each cell lands as it holds its
// date, whether the mask reads its text otherwise (a month first, a century)
// or not at all; the log counts them once per field.
TEST_P(ImportDateCells, MaskedDateCellsLandAsTheyHoldThem) {
    std::vector<TDateCase> cases = MaskedCellCases("dates.xlsx");
    for (const TDateCase& c : {ForeignCase("dates.xls"), TwoDigitYearCase("dates.xls"), MinuteCase("dates.xls"),
                               TwoDigitYearCase("dates1904.xlsx")})
        cases.push_back(c);
    for (const TDateCase& c : DayZero1904Cases()) cases.push_back(c);
    for (const TDateCase& c : cases) {
        Check(c);
        if (Stopped()) return;
    }
}

TEST_P(ImportDateCells, FolderSessionsLandDateCells) {
    const std::vector<TDateCase> xlsx = DateCellCases("dates.xlsx");
    const std::vector<TDateCase> xls = DateCellCases("dates.xls");
    const std::vector<TDateCase> old = DateCellCases("dates1904.xlsx");
    // "Detect Per Record" in any letter case.
    const TDateCase perRecord{"dates1904.xlsx", "PerRecord", "TIMESTAMP", "detect per record",
                              "1|2024-03-04 00:00:00\n2|2024-03-05 00:00:00\n3|2024-03-06 00:00:00\n"
                              "4|2024-03-07 00:00:00\n", 1};
    // The log's one line per field counts the cells of both workbooks.
    TDateCase dayFirst = xlsx[6], twoDigitYears = TwoDigitYearCase("dates.xls");
    dayFirst.LogHas.replace(dayFirst.LogHas.find("of 4 cells"), 10, "of 8 cells");
    twoDigitYears.LogHas.replace(twoDigitYears.LogHas.find("of 2 cells"), 10, "of 4 cells");
    for (const TDateCase& c : {xlsx[5], dayFirst, xls[0], old[9], twoDigitYears, perRecord}) {
        Check(c, 2);
        if (Stopped()) return;
    }
}

// Cells written as ISO dates (t="d", tests/data/app/make_isodates.py) hold
// their dates whatever their style: General, 0.00 and a date format alike.
TEST_P(ImportDateCells, IsoDateCellsLandAsTheyHoldThem) {
    Check({"isodates.xlsx", "Iso", "TIMESTAMP", "",
           "1|2021-03-04 10:00:00\n2|2024-02-29 00:00:00\n3|1949-12-31 23:59:59\n4|2030-01-01 08:09:10\n"});
}

// A day or time before the first day of the workbook's date system (1900-01-01,
// 1904-01-01) has no serial: the reader keeps the ISO text, says why, and the
// text lands as the date it is, beside the date cells of the same column.
// 1899-12-31 alone is also the text the database writer takes for no date
// (as it takes 1900-01-01): it lands NULL, never as serial 0's "1900-01-00".
TEST_P(ImportDateCells, IsoDatesBeforeTheFirstDayLandAsTheDatesTheyAre) {
    const char* const warn = "[warn]\tWorkbook book.xlsx: Sheet \"Early\", cell B2: the date ";
    for (const TDateCase& c : std::vector<TDateCase>{
             {"isodates.xlsx", "Early", "DATE", "", "1|NULL\n2|1899-12-30\n3|1800-01-01\n4|2024-03-04\n", 0, {},
              warn + std::string("\"1899-12-31\" lies before the first day of the workbook's date system (1900-01-01); "
                                 "it is kept as text"),
              "cell B4: the date \"1800-01-01\" lies before the first day"},
             {"isodates.xlsx", "EarlyStamps", "TIMESTAMP", "",
              "1|1899-12-31 06:30:00\n2|1900-01-01 12:00:00\n3|1066-10-14 09:00:00\n", 0, {},
              "cell B2: the date \"1899-12-31T06:30:00\" lies before the first day"},
             {"isodates1904.xlsx", "Early", "DATE", "", "1|1903-12-31\n2|1904-01-01\n3|2024-03-04\n", 0, {},
              warn + std::string("\"1903-12-31\" lies before the first day of the workbook's date system (1904-01-01)")},
         }) {
        Check(c);
        if (Stopped()) return;
    }
}

// The edges of the mask parts: a fraction and a month name read from a
// cell's shown text, the database's FF3, a zone that is dropped, and texts
// that show fewer digits or parts than their masks ask, which are refused
// naming the mask and the text rather than landing as other dates.
TEST_P(ImportDateCells, MaskPartsReadWhatTheySay) {
    std::vector<TDateCase> cases;
    for (const std::string book : {"dates.xlsx", "dates.xls"}) {
        // 13:14:15.250 shown 13:14:15.250 and 4 March 2024 shown March 04, 2024.
        cases.push_back({book, "Fraction", "TIME", "hh24:mi:ss.fff", "1|13:14:15.25\n"});
        cases.push_back({book, "MonthName", "DATE", "mon dd, yyyy", "1|2024-03-04\n"});
    }
    const std::vector<TDateCase> texts = {
        {"dates.xlsx", "FractionText", "TIME", "hh24:mi:ss.ff3", "1|13:14:15.123\n"},
        {"dates.xlsx", "ZoneText", "TIMESTAMP", "yyyy-mm-dd hh24:mi:ss TZR", "1|2024-03-04 13:14:15\n"},
        {"dates.xlsx", "ShortTexts", "DATE", "dd/mm/yyyy", "1|2024-03-04\n4|2024-03-04\n", 1, {"2", "3"},
         "'1/5/24' does not fit the date format dd/mm/yyyy of field V: the year \"24\" has 2 digits, the format's "
         "yyyy takes 4",
         "'00/01/2024' does not fit the date format dd/mm/yyyy of field V: the day 00 is out of the range 1-31"},
        {"dates.xlsx", "MonText", "DATE", "dd-mon-yyyy", "2|2024-03-04\n", 1, {"1"},
         "'4-Mar-24' does not fit the date format dd-mon-yyyy of field V: the year \"24\" has 2 digits"},
        {"dates.xlsx", "ZeroText", "DATE", "yyyy-mm-dd", "2|2024-03-04\n", 1, {"1"},
         "'0000-00-00' does not fit the date format yyyy-mm-dd of field V: the year 0000 is no year"},
    };
    cases.insert(cases.end(), texts.begin(), texts.end());
    for (const std::string book : {"dates.xlsx", "dates.xls"}) {
        // A fraction the mask shows fewer digits of than the cell holds: the
        // cell lands as it holds it, and the log says what it holds.
        TDateCase c{book, "Fraction", "TIME", "hh24:mi:ss.f", "1|13:14:15.25\n", 0, {},
                    "Field V: its date format hh24:mi:ss.f reads the shown text of 1 cell", ", holds 13:14:15.250."};
        c.Strict = true;
        cases.push_back(c);
    }
    // An hour without AM or PM is the hour it shows: the database reads it so too.
    TDateCase hour{"dates.xlsx", "HourCell", "TIMESTAMP", "yyyy-mm-dd hh:mi:ss", "1|2024-03-04 12:30:00\n"};
    hour.Strict = true;
    cases.push_back(hour);
    // Every mask part the reader knows: what lands is what the reader reads.
    // Texts: the rows of the sheet PartTexts (tests/data/app/make_dates.py).
    struct TPart {
        const char* Text;
        const char* Mask;
        const char* Type;
        const char* Read; // as the field shows it
    };
    const TPart parts[] = {
        {"2024-03-04", "yyyy-mm-dd", "DATE", "2024-03-04"},
        {"3/4/2024", "mm/dd/yyyy", "DATE", "2024-03-04"},
        {"04/03/75", "dd/mm/yy", "DATE", "2075-03-04"},
        {"04 March 2024", "dd mon yyyy", "DATE", "2024-03-04"},
        {"Mon 04/03/2024", "dy dd/mm/yyyy", "DATE", "2024-03-04"},
        {"2024-03-04 13:14:15", "yyyy-mm-dd hh24:mi:ss", "TIMESTAMP", "2024-03-04 13:14:15"},
        {"2024-03-04 12:30:00", "yyyy-mm-dd hh:mi:ss", "TIMESTAMP", "2024-03-04 12:30:00"},
        {"12:30:00", "hh:mi:ss", "TIME", "12:30:00"},
        {"2024-03-04 12:30:00 PM", "yyyy-mm-dd hh:mi:ss AM", "TIMESTAMP", "2024-03-04 12:30:00"},
        {"2024-03-04 12:30:00 AM", "yyyy-mm-dd hh:mi:ss AM", "TIMESTAMP", "2024-03-04 00:30:00"},
        {"01:30 PM", "hh24:mi AM", "TIME", "13:30:00"},
        {"13:14:15.5", "hh24:mi:ss.f", "TIME", "13:14:15.5"},
        {"13:14:15.25", "hh24:mi:ss.ff", "TIME", "13:14:15.25"},
        {"13:14:15.125", "hh24:mi:ss.fff", "TIME", "13:14:15.125"},
        {"2024-03-04 13:14:15.125000", "yyyy-mm-dd hh24:mi:ss.ffffff", "TIMESTAMP(6)", "2024-03-04 13:14:15.125"},
        {"13:14:15.1250000", "hh24:mi:ss.fffffff", "TIME", "13:14:15.125"},
        {"13:14:15.125000000", "HH24:MI:SS.FF9", "TIME", "13:14:15.125"},
        {"13:14:15.5", "hh24:mi:ss.ff3", "TIME", "13:14:15.5"},
        {"2024-03-04 13:14:15 +05:00", "yyyy-mm-dd hh24:mi:ss TZR", "TIMESTAMP", "2024-03-04 13:14:15"},
        {"2024-03-04 13:14:15 GMT", "yyyy-mm-dd hh24:mi:ss GMT", "TIMESTAMP", "2024-03-04 13:14:15"},
        {"2024-03-04T13:14:15Z", "yyyy-mm-ddThh24:mi:ssZ", "TIMESTAMP", "2024-03-04 13:14:15"},
        {"Mar 4 2024 1:30PM", "mon dd yyyy hh:miAM", "TIMESTAMP", "2024-03-04 13:30:00"},
    };
    TDateFormatParser reader;
    for (size_t i = 0; i < std::size(parts); ++i) {
        const TPart& part = parts[i];
        TDateMaskReading reading;
        std::string why;
        ASSERT_TRUE(reader.ReadWithMask(part.Text, part.Mask, reading, why)) << part.Mask << ": " << why;
        EXPECT_EQ(FieldText(reading.Value, part.Type), part.Read) << part.Text << " under " << part.Mask;
        TDateCase c{"dates.xlsx", "PartTexts", part.Type, part.Mask,
                    std::to_string(i + 1) + "|" + part.Read + "\n"};
        c.Row = static_cast<int>(i + 1);
        c.Strict = true;
        cases.push_back(c);
    }
    for (const TDateCase& c : cases) {
        Check(c);
        if (Stopped()) return;
    }
}

// The serial-number masks write what the serial holds, whichever of the
// three was chosen and in any letter case: 43831.5 a date and time, 43831 a
// date, 0.25 a time of day, which no date field takes.
TEST_P(ImportDateCells, SerialMasksWriteWhatTheSerialHolds) {
    const std::string refused = "'0.25' under the date format %MASK% of field V: the serial \"0.25\" is a time of "
                                "day without a date (a serial below 1); the field takes a date";
    std::vector<TDateCase> cases;
    for (const char* mask : {"Excel Date", "Excel Time", "EXCEL DATETIME", "excel date"}) {
        std::string why = refused;
        why.replace(why.find("%MASK%"), 6, mask);
        cases.push_back({"dates.xlsx", "Serials", "TIMESTAMP", mask, "1|2020-01-01 12:00:00\n2|2020-01-01 00:00:00\n",
                         1, {"3"}, why});
    }
    cases.push_back({"dates.xlsx", "Serials", "DATE", "Excel Time", "1|2020-01-01\n2|2020-01-01\n", 1, {"3"},
                     "'0.25' under the date format Excel Time of field V: the serial \"0.25\" is a time of day"});
    cases.push_back({"dates.xlsx", "Serials", "TIME", "Excel Date", "1|12:00:00\n2|00:00:00\n3|06:00:00\n"});
    CheckStrict(cases);
}

// Serials and texts beside the committed books' cases, in a book of the
// test's own (xlsxwriter): texts, numbers shown General, numbers shown with
// 14 decimals and date cells, one sheet a case.
std::string MakeSerialBook(const std::string& dir) {
    const std::string path = dir + "/serials.xlsx";
    RunPython(path, R"(import xlsxwriter
wb = xlsxwriter.Workbook(')" + path + R"(')
fine = wb.add_format({'num_format': '0.00000000000000'})
day = wb.add_format({'num_format': 'yyyy-mm-dd'})
sheets = {
    # A time of day a hair below midnight, as a text and as a number.
    'TimeEnd': ['0.999999999', 0.999999999],
    'DayEnd': ['45355.999999999', 45355.999999999],
    # 12:00:00.5 on 1 January 2020.
    'Fraction': ['43831.50000578703704', (43831.5 + 0.5 / 86400, fine)],
    # The spreadsheet's 1900 calendar, as numbers and as date cells.
    # (A date cell of serial 1 shows 1900-01-01, the text that stands for no
    # date in a date column.)
    'Calendar': [1, 2, 59, 60, 61],
    'CalendarCells': [(2, day), (59, day), (61, day)],
    'Texts': ["Rock'&Roll", "'&start", "end'&", "''&", "&'", "'&'", "a''&b", "&", "'", "x'&'&y"],
}
for name, values in sheets.items():
    ws = wb.add_worksheet(name)
    ws.write_row(0, 0, ['ID', 'V'])
    for r, v in enumerate(values, 1):
        ws.write_number(r, 0, r)
        if isinstance(v, tuple): ws.write_number(r, 1, v[0], v[1])
        elif isinstance(v, str): ws.write_string(r, 1, v)
        else: ws.write_number(r, 1, v)
wb.close()
)");
    return path;
}

// A serial is rounded once, to the microsecond a TIMESTAMP keeps, before it
// is split into day and time: a hair below midnight, short of it at the unit
// its digits carry, stays on its day, and the fraction of a second lands, under
// each of the serial masks. Below 61 the serials follow the spreadsheet's
// 1900 calendar, as date cells do; its 29 February 1900 (60) is refused.
TEST_P(ImportDateCells, SerialsRoundOnceAndNeverWrapPastTheDay) {
    const std::string book = MakeSerialBook(Dir);
    std::vector<TDateCase> cases = {
        {book, "TimeEnd", "TIME", "Excel Time", "1|23:59:59.9999\n2|23:59:59.9999\n"},
        {book, "DayEnd", "TIME", "Excel DateTime", "1|23:59:59.9999\n2|23:59:59.9999\n"},
        {book, "DayEnd", "TIMESTAMP(6)", "Excel DateTime", "1|2024-03-04 23:59:59.9999\n2|2024-03-04 23:59:59.9999\n"},
        {book, "DayEnd", "DATE", "Excel Date", "1|2024-03-04\n2|2024-03-04\n"},
        {book, "Calendar", "DATE", "Excel Date", "1|1900-01-01\n2|1900-01-02\n3|1900-02-28\n5|1900-03-01\n", 1, {"4"},
         "'60' under the date format Excel Date of field V: Spreadsheet serial 60 is 29 February 1900, a day the "
         "spreadsheet's 1900 calendar counts but that never was"},
        {book, "CalendarCells", "DATE", "", "1|1900-01-02\n2|1900-02-28\n3|1900-03-01\n"},
    };
    for (const char* mask : {"Excel Date", "Excel Time", "Excel DateTime"})
        cases.push_back({book, "Fraction", "TIMESTAMP(6)", mask, "1|2020-01-01 12:00:00.5\n2|2020-01-01 12:00:00.5\n"});
    CheckStrict(cases);
}

// A text lands with every character it has through the SQL file as through
// the database: an apostrophe next to an ampersand stays.
TEST_P(ImportDateCells, TextsWithApostrophesAndAmpersandsLandAsTheyAre) {
    TDateCase c{MakeSerialBook(Dir), "Texts", "VARCHAR(40)", "",
                "1|Rock'&Roll\n2|'&start\n3|end'&\n4|''&\n5|&'\n6|'&'\n7|a''&b\n8|&\n9|'\n10|x'&'&y\n"};
    c.Strict = true;
    Check(c);
}

// A mask without a date part gives a date or timestamp field no date: each
// text it reads is refused, as a cell holding a time alone is; a cell that
// holds a date lands as it holds it. A time field takes all three.
TEST_P(ImportDateCells, MasksWithoutADateGiveDateFieldsNone) {
    const std::string text = "'13:14:15' holds no date: the date format hh24:mi:ss of field V reads a time of day "
                             "alone, and the field takes a date";
    const std::string cell = "'13:14:15' holds a time of day without a date; the field V takes a date";
    std::vector<TDateCase> cases = {
        {"dates.xlsx", "TimeOnly", "DATE", "hh24:mi:ss", "3|2024-03-04\n", 1, {"1", "2"}, text, cell},
        {"dates.xlsx", "TimeOnly", "TIMESTAMP", "hh24:mi:ss", "3|2024-03-04 13:14:15\n", 1, {"1", "2"}, text, cell},
        {"dates.xlsx", "TimeOnly", "TIME", "hh24:mi:ss", "1|13:14:15\n2|13:14:15\n3|13:14:15\n"},
    };
    CheckStrict(cases);
}

// ---------------------------------------------------------------------------
// Masks that lack a part the field needs. The workbook is made here
// (XlsxWriter): one sheet a case, "ID" and "V" in each.
void MakeMaskBook(const std::string& path) {
    RunPython(path, "import xlsxwriter, datetime\n"
                    "wb = xlsxwriter.Workbook('" + path + "')\n"
                    "def sheet(name, rows):\n"
                    "    ws = wb.add_worksheet(name)\n"
                    "    ws.write(0, 0, 'ID'); ws.write(0, 1, 'V')\n"
                    "    for i, (value, fmt) in enumerate(rows, start=1):\n"
                    "        ws.write_number(i, 0, i)\n"
                    "        if isinstance(value, str): ws.write_string(i, 1, value)\n"
                    "        else: ws.write_datetime(i, 1, value, wb.add_format({'num_format': fmt}))\n"
                    "d = datetime.datetime\n"
                    // 4 March 2024 shown without its year, and a text of that form.
                    "sheet('NoYear', [(d(2024, 3, 4), 'mm/dd'), ('03/04', None)])\n"
                    "sheet('NoYearName', [(d(2024, 3, 4), 'dd-mmm'), ('04-Mar', None)])\n"
                    // A date and time shown as its time of day alone.
                    "sheet('ShownTime', [(d(2024, 3, 4, 13, 14, 15), 'hh:mm')])\n"
                    "sheet('Minutes', [('13:05:15', None)])\n"
                    "wb.close()\n");
}

// A mask without a year reads no year from a text: each text is refused,
// naming the mask, where the database would make one up; a date cell lands
// the date it holds, as under every other mask.
TEST_P(ImportDateCells, MasksWithoutAYearRefuseTextsAndLandCells) {
    const std::string book = Dir + "/masks.xlsx";
    MakeMaskBook(book);
    if (Stopped()) return;
    const std::string noYear = "'03/04' holds no year: the date format %MASK% of field V reads no year, and the "
                               "field's %WHAT% need one";
    auto why = [&](std::string text, const char* mask, const char* what) {
        text.replace(text.find("%MASK%"), 6, mask);
        text.replace(text.find("%WHAT%"), 6, what);
        return text;
    };
    std::vector<TDateCase> cases = {
        {book, "NoYear", "DATE", "mm/dd", "1|2024-03-04\n", 1, {"2"}, why(noYear, "mm/dd", "dates")},
        {book, "NoYear", "DATE", "dd/mm", "1|2024-03-04\n", 1, {"2"}, why(noYear, "dd/mm", "dates")},
        {book, "NoYear", "TIMESTAMP", "mm/dd", "1|2024-03-04 00:00:00\n", 1, {"2"},
         why(noYear, "mm/dd", "timestamps")},
        {book, "NoYearName", "DATE", "dd-mon", "1|2024-03-04\n", 1, {"2"},
         "'04-Mar' holds no year: the date format dd-mon of field V reads no year, and the field's dates need one"},
        {book, "NoYearName", "TIMESTAMP", "DD-MON", "1|2024-03-04 00:00:00\n", 1, {"2"},
         "'04-Mar' holds no year: the date format DD-MON of field V reads no year"},
    };
    CheckStrict(cases);
}

// A cell that holds a date and a time lands them as it holds them under an
// empty mask and under a mask of its time alone, whatever its format shows.
TEST_P(ImportDateCells, DateAndTimeCellsShownAsTimesLandWhatTheyHold) {
    const std::string book = Dir + "/masks.xlsx";
    MakeMaskBook(book);
    if (Stopped()) return;
    std::vector<TDateCase> cases;
    for (const char* mask : {"", "hh24:mi", "HH24:MI"})
        for (const auto& [type, rows] : {std::pair<const char*, const char*>{"TIMESTAMP", "1|2024-03-04 13:14:15\n"},
                                         {"DATE", "1|2024-03-04\n"},
                                         {"TIME", "1|13:14:15\n"}})
            cases.push_back({book, "ShownTime", type, mask, rows});
    CheckStrict(cases);
}

// ---------------------------------------------------------------------------
// Instants as writers store them: the books of tests/data/app/make_instants.py
// (made here), every whole second of 2024-03-04 and every millisecond of its
// 12:00:00, each in D15, D16 and D17 as writers keeping 15, 16 and 17
// significant digits store it. Each lands the instant its format shows, to
// the millisecond, on its day: a TIMESTAMP the whole instant, a TIME the
// second the instant lies in (as a time goes without a mask), a DATE the day.
void MakeInstantBooks(const std::string& dir) {
    if (fs::exists(dir + "/instants.xls")) return;
    RunPython(dir + "/instants", "import runpy, sys\nsys.argv = ['make_instants.py', '" + dir + "/instants.xlsx', '" +
                                     dir + "/instants.xls']\nrunpy.run_path('" + std::string(SL2_TEST_DATA_DIR) +
                                     "/app/make_instants.py', run_name='__main__')\n");
}

// The values of a column of the instant sheets that do not land as expected:
// their count, then the first of them ("ID=value").
std::string InstantMisses(const std::string& table, const std::string& sheet, const std::string& type,
                          const std::string& column) {
    const bool millis = sheet == "Millis";
    std::string expected;
    if (type == "DATE") expected = "date '2024-03-04'";
    else if (type == "TIME")
        expected = millis ? "time '12:00:00'" : "time '00:00:00' + \"ID\" * interval '1 second'";
    else
        expected = millis ? "timestamp '2024-03-04 12:00:00' + \"ID\" * interval '1 millisecond'"
                          : "timestamp '2024-03-04 00:00:00' + \"ID\" * interval '1 second'";
    const std::string miss = "\"" + column + "\" is distinct from " + expected;
    return RunPsql("select count(*) || coalesce(' ' || min(\"ID\" || '=' || coalesce(\"" + column +
                   "\"::text, 'NULL')), '') from " + table + " where " + miss);
}

TEST_P(ImportDateCells, EveryInstantLandsAsShownWhateverDigitsTheWriterKept) {
    MakeInstantBooks(Dir);
    if (Stopped()) return;
    const std::map<std::string, long> rows = {{"SecondsAM", 43200}, {"SecondsPM", 43200}, {"Millis", 1000}};
    for (const char* ext : {".xlsx", ".xls"})
        for (const char* type : {"TIMESTAMP", "TIME", "DATE"})
            for (const auto& [sheet, count] : rows) {
                SCOPED_TRACE(std::string(ext) + " " + sheet + " " + type);
                const int status = ImportColumns(Dir + "/instants" + ext, sheet, type, {"D15", "D16", "D17"});
                EXPECT_EQ(status, 0) << ReadTestFile(Dir + "/run.log");
                EXPECT_EQ(RunPsql("select count(*) from " + Table), std::to_string(count) + "\n");
                for (const char* column : {"D15", "D16", "D17"})
                    EXPECT_EQ(InstantMisses(Table, sheet, type, column), "0\n") << column;
                if (Stopped()) return;
            }
}

// A date and time a hair below midnight, shown as that midnight, lands on
// the day it shows; the 1900 calendar's 29 February 1900 (serial 60) is
// refused with its reason, and the rows after it land, on both roads and
// from both formats. The books are written here (make_instants.py's
// writers), each cell with exactly the digits given.
TEST_P(ImportDateCells, DayEndAndTheFebruary29Of1900) {
    const std::string py = "import sys\nsys.path.insert(0, '" + std::string(SL2_TEST_DATA_DIR) +
                           "/app')\nimport make_instants as m\n"
                           "books = {'DayEnd': ('yyyy-mm-dd hh:mm:ss', ['V'], [(1, ['45000.99999999999']), "
                           "(2, ['45000.99999999']), (3, ['45355.00018518518'])]),\n"
                           "         'Leap': ('yyyy-mm-dd', ['V'], [(1, ['59']), (2, ['60']), (3, ['60.5']), "
                           "(4, ['61']), (5, ['59.99999999999999']), (6, ['59.99999537']), (7, ['60.99999999'])])}\n"
                           "m.write_xlsx('" + Dir + "/edge.xlsx', books)\nm.write_xls('" + Dir + "/edge.xls', books)\n";
    RunPython(Dir + "/edge", py);
    if (Stopped()) return;
    const std::string leap = "' holds 29 February 1900 (the spreadsheet serial 60), a day the spreadsheet's 1900 "
                             "calendar counts but that never was; the field V takes no such date";
    for (const char* ext : {".xlsx", ".xls"}) {
        const std::string book = Dir + "/edge" + ext;
        std::vector<TDateCase> cases = {
            {book, "DayEnd", "TIMESTAMP(3)", "",
             "1|2023-03-16 00:00:00\n2|2023-03-15 23:59:59.999\n3|2024-03-04 00:00:16\n"},
            // Row 2 (23:59:59.999) is shown 2023-03-16 00:00:00: its DATE and
            // TIME land the day and the second shown, its TIMESTAMP the instant.
            {book, "DayEnd", "DATE", "", "1|2023-03-16\n2|2023-03-16\n3|2024-03-04\n"},
            {book, "DayEnd", "TIME", "", "1|00:00:00\n2|00:00:00\n3|00:00:16\n"},
            // Row 6, 1900-02-28 23:59:59.6, is shown 1900-02-29: no DATE; its
            // TIMESTAMP keeps the instant it holds. Row 7, 1900-02-29
            // 23:59:59.999, is shown 1900-03-01: its DATE lands that day, its
            // TIMESTAMP holds the day that never was.
            {book, "Leap", "DATE", "", "1|1900-02-28\n4|1900-03-01\n7|1900-03-01\n", 1, {"2", "3", "5", "6"},
             "'1900-02-29" + leap},
            {book, "Leap", "TIMESTAMP", "", "1|1900-02-28 00:00:00\n4|1900-03-01 00:00:00\n6|1900-02-28 23:59:59\n", 1,
             {"2", "3", "5", "7"}, leap},
        };
        CheckStrict(cases);
        if (Stopped()) return;
    }
}

// A TIME field keeps whole seconds: it lands the second the cell shows,
// rounded as its format rounds it, on every road and path. Under a format
// with whole seconds, or none, the cell's instant rounds to the second, a
// half up (12:00:00.5 shows 12:00:01, 12:00:00.4996 12:00:00; a system time
// format rounds a half down); under one with a fraction, to that fraction,
// which then is dropped (12:00:00.999 shows 12:00:00.999 under hh:mm:ss.000,
// 12:00:01.0 under hh:mm:ss.0). A date and time shown as the next midnight
// lands 00:00:00, and so does a time of day alone, as a cell of 1 does. A
// TIMESTAMP keeps the millisecond the cell holds. Columns: date-time cells
// (S) under formats with and without seconds or fractions, under masks
// (read from the shown text, held, carried) and without; time-of-day cells
// (T) likewise. A duration (T4) lands the length its format shows, as a
// time of day does: under [h]:mm:ss.000 the second, its fraction dropped.
// One book: xlsx, xls and xlsx in the 1904 system.
TEST_P(ImportDateCells, ATimeLandsTheSecondItsCellShows) {
    const std::vector<std::tuple<std::string, std::string, std::string, std::string>> columns = {
        // name, type, mask, number format
        {"S1", "TIME", "", "h:mm:ss"},
        {"S2", "TIME", "", "h:mm:ss AM/PM"},
        {"S3", "TIME", "", "yyyy-m-d hh:mm:ss"},
        {"S4", "TIME", "", "mm:ss"},
        {"S5", "TIME", "", "hh:mm"},
        {"S6", "TIME", "", "yyyy-mm-dd hh:mm:ss.000"},
        {"S7", "TIME", "", "hh:mm:ss.0"},
        {"S8", "TIME", "hh24:mi:ss", "hh:mm:ss"},
        {"S9", "TIME", "hh24:mi", "hh:mm:ss"},
        {"S10", "TIME", "hh24:mi:ss.ff3", "hh:mm:ss.000"},
        {"S11", "TIME", "", "[$-F400]h:mm:ss AM/PM"},
        {"S12", "TIME", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh:mm:ss"},
        {"S13", "TIMESTAMP(3)", "", "yyyy-m-d hh:mm:ss"},
        {"S14", "TIMESTAMP(3)", "yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh:mm:ss"},
        {"T1", "TIME", "", "hh:mm:ss"},
        {"T2", "TIME", "hh24:mi:ss", "hh:mm:ss"},
        {"T3", "TIME", "", "hh:mm:ss.000"},
        {"T4", "TIME", "", "[h]:mm:ss.000"},
        {"S15", "TIMESTAMP(3)", "", "yyyy-mm-dd hh:mm:ss.000"},
        {"S16", "DATE", "", "yyyy-mm-dd"},
        {"S17", "DATE", "", "yyyy-mm-dd hh:mm:ss"},
    };
    // The S cells' serial and the T cells' (each with exactly these digits),
    // and what lands, column by column. The S13, S14 and S15 stamps are those
    // of the 1900 system; in the 1904 book they lie 1462 days later.
    struct TRow {
        const char* S;
        const char* T;
        const char* Lands;
    };
    const TRow rows[] = {
        // 16:17:36.960: an old writer's value, as a corpus book holds it
        {"12345.6789", "0.6789",
         "16:17:37|16:17:37|16:17:37|16:17:37|16:17:37|16:17:36|16:17:37|16:17:37|16:17:37|16:17:36|16:17:37|16:17:37|"
         "1933-10-18 16:17:36.960|1933-10-18 16:17:36.960|"
         "16:17:37|16:17:37|16:17:36|16:17:36|1933-10-18 16:17:36.960|"
         "1933-10-18 00:00:00.000|1933-10-18 00:00:00.000"},
        // 23:59:58.995
        {"41224.99998836806", "0.99998836806",
         "23:59:59|23:59:59|23:59:59|23:59:59|23:59:59|23:59:58|23:59:59|23:59:59|23:59:59|23:59:58|23:59:59|23:59:59|"
         "2012-11-11 23:59:58.995|2012-11-11 23:59:58.995|"
         "23:59:59|23:59:59|23:59:58|23:59:58|2012-11-11 23:59:58.995|"
         "2012-11-11 00:00:00.000|2012-11-11 00:00:00.000"},
        // 12:00:00.5: a half up, but a half down under the system format
        {"45355.500005787035", "0.500005787037037",
         "12:00:01|12:00:01|12:00:01|12:00:01|12:00:01|12:00:00|12:00:00|12:00:01|12:00:01|12:00:00|12:00:00|12:00:01|"
         "2024-03-04 12:00:00.500|2024-03-04 12:00:00.500|"
         "12:00:01|12:00:01|12:00:00|12:00:00|2024-03-04 12:00:00.500|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
        // 12:00:00.999
        {"45355.5000115625", "0.5000115625",
         "12:00:01|12:00:01|12:00:01|12:00:01|12:00:01|12:00:00|12:00:01|12:00:01|12:00:01|12:00:00|12:00:01|12:00:01|"
         "2024-03-04 12:00:00.999|2024-03-04 12:00:00.999|"
         "12:00:01|12:00:01|12:00:00|12:00:00|2024-03-04 12:00:00.999|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
        // 12:00:00.4996 (12:00:00.500 to the millisecond)
        {"45355.50000578241", "0.5000057824074075",
         "12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|12:00:00|"
         "2024-03-04 12:00:00.500|2024-03-04 12:00:00.500|"
         "12:00:00|12:00:00|12:00:00|12:00:00|2024-03-04 12:00:00.500|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
        // 00:00:16 as a 15-digit writer stores it, a hair below the second
        {"45355.00018518518", "0.00018518518",
         "00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|00:00:16|"
         "2024-03-04 00:00:16.000|2024-03-04 00:00:16.000|"
         "00:00:16|00:00:16|00:00:16|00:00:16|2024-03-04 00:00:16.000|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
        // 23:59:59.594, shown as the next midnight where seconds are whole
        {"45000.9999953", "0.9999953",
         "00:00:00|00:00:00|00:00:00|00:00:00|00:00:00|23:59:59|23:59:59|00:00:00|00:00:00|23:59:59|00:00:00|00:00:00|"
         "2023-03-15 23:59:59.594|2023-03-15 23:59:59.594|"
         "00:00:00|00:00:00|23:59:59|23:59:59|2023-03-15 23:59:59.594|"
         "2023-03-16 00:00:00.000|2023-03-16 00:00:00.000"},
        // 12:00:01.5 (the time alone a hair below the half as stored, which
        // is the half its writer's digits carry: up, as the date and time)
        {"45355.50001736111", "0.5000173611111111",
         "12:00:02|12:00:02|12:00:02|12:00:02|12:00:02|12:00:01|12:00:01|12:00:02|12:00:02|12:00:01|12:00:01|12:00:02|"
         "2024-03-04 12:00:01.500|2024-03-04 12:00:01.500|"
         "12:00:02|12:00:02|12:00:01|12:00:01|2024-03-04 12:00:01.500|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
        // 12:00:00.96: 12:00:01.0 under hh:mm:ss.0
        {"45355.50001111111", "0.5000111111111111",
         "12:00:01|12:00:01|12:00:01|12:00:01|12:00:01|12:00:00|12:00:01|12:00:01|12:00:01|12:00:00|12:00:01|12:00:01|"
         "2024-03-04 12:00:00.960|2024-03-04 12:00:00.960|"
         "12:00:01|12:00:01|12:00:00|12:00:00|2024-03-04 12:00:00.960|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
        // 13:14:15.25
        {"45355.55156539352", "0.5515653935185185",
         "13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|13:14:15|"
         "2024-03-04 13:14:15.250|2024-03-04 13:14:15.250|"
         "13:14:15|13:14:15|13:14:15|13:14:15|2024-03-04 13:14:15.250|"
         "2024-03-04 00:00:00.000|2024-03-04 00:00:00.000"},
    };
    std::string py = "import sys, zipfile\nsys.path.insert(0, '" + std::string(SL2_TEST_DATA_DIR) +
                     "/app')\nimport make_instants as m\nrows = [";
    for (size_t r = 0; r < std::size(rows); ++r) {
        py += "(" + std::to_string(r + 1) + ", [";
        for (const auto& [name, type, mask, format] : columns)
            py += std::string("'") + (name[0] == 'S' ? rows[r].S : rows[r].T) + "', ";
        py += "]), ";
    }
    py += "]\ncols = [";
    for (const auto& [name, type, mask, format] : columns) py += "('" + name + "', '" + format + "'), ";
    py += "]\nbooks = {'Shown': ([f for _, f in cols], [n for n, _ in cols], rows)}\n"
          "m.write_xlsx('" + Dir + "/shown.xlsx', books)\nm.write_xls('" + Dir + "/shown.xls', books)\n"
          "# The same cells in the 1904 date system.\n"
          "with zipfile.ZipFile('" + Dir + "/shown.xlsx') as a, \\\n"
          "        zipfile.ZipFile('" + Dir + "/shown1904.xlsx', 'w') as b:\n"
          "    for n in a.namelist():\n"
          "        data = a.read(n)\n"
          "        if n == 'xl/workbook.xml':\n"
          "            data = data.replace(b'<sheets>', b'<workbookPr date1904=\"1\"/><sheets>')\n"
          "        b.writestr(n, data)\n";
    RunPython(Dir + "/shown", py);
    if (Stopped()) return;
    std::vector<std::tuple<std::string, std::string, std::string>> fields;
    for (const auto& [name, type, mask, format] : columns) fields.emplace_back(name, type, mask);
    for (const char* book : {"shown.xlsx", "shown.xls", "shown1904.xlsx"}) {
        SCOPED_TRACE(book);
        const bool date1904 = std::string(book) == "shown1904.xlsx";
        std::string select = "\"ID\"", expected;
        for (const auto& [name, type, mask, format] : columns)
            select += type == "TIME" ? ", to_char(\"" + name + "\", 'HH24:MI:SS')"
                                     : ", to_char(\"" + name + "\"" + (date1904 ? " - interval '1462 days'" : "") +
                                           ", 'YYYY-MM-DD HH24:MI:SS.MS')";
        for (size_t r = 0; r < std::size(rows); ++r) expected += std::to_string(r + 1) + "|" + rows[r].Lands + "\n";
        std::string landed;
        std::vector<std::string> bad;
        const int status = ImportFields(Dir + "/" + book, "Shown", fields, "", 0, landed, bad);
        const std::string log = ReadTestFile(Dir + "/run.log");
        EXPECT_EQ(status, 0) << log;
        EXPECT_EQ(RunPsql("select " + select + " from " + Table + " order by 1"), expected) << log;
        // A TIME mask reads the shown text, which agrees with the second the
        // field takes: the log names no cell read otherwise.
        for (const char* field : {"Field S8:", "Field S12:", "Field T2:"})
            EXPECT_EQ(log.find(field), std::string::npos) << field << "\n" << log;
        if (Stopped()) return;
    }
}

// A cell at a day's end lands as the whole day does, and what the tool
// writes as NULL in place of a date reaches the log. One book (xlsx and
// xls, make_instants.py's writers, each cell with exactly the digits given),
// each column a case, imported once per road and format, no mask:
//  - a duration ([h]:mm:ss) lands in a TIME column the length its format
//    shows (12:00:00.6 shows 12:00:01); one shown 24:00:00 (0.9999999999,
//    and 23:59:59.999) is refused as a duration of 1 is, never landed as
//    23:59:59;
//  - a time of day (hh:mm:ss) that rounds to midnight lands as a cell of 1
//    does in a TIME column, 00:00:00 (as 1.0000000001 does); below 1 it is
//    a time of day alone, refused in a DATE or TIMESTAMP column as any
//    number below 1 under a time format is; a date and time shown as the
//    next midnight keeps that day in a DATE column;
//  - a date cell holding 1900-01-01 (serial 1), and the placeholder texts,
//    are written as NULL, and the log says so once per field with the count
//    and the first; the words (-, N/A) are no dates and get no line.
TEST_P(ImportDateCells, DayEndsLandAsTheWholeDayAndPlaceholderDatesAreLogged) {
    struct TColumn {
        const char* Name;
        const char* Type;
        const char* Format;
    };
    const TColumn columns[] = {
        {"H", "TIME", "[h]:mm:ss"},
        {"T", "TIME", "hh:mm:ss"},
        {"TS", "TIMESTAMP(3)", "yyyy-mm-dd hh:mm:ss"},
        {"D", "DATE", "yyyy-mm-dd hh:mm:ss"},
        {"DT", "TIME", "yyyy-mm-dd hh:mm:ss"},
        {"TD", "TIMESTAMP", "hh:mm:ss"},
        {"PD", "DATE", "yyyy-mm-dd"},
        {"PT", "TIMESTAMP", "yyyy-mm-dd hh:mm:ss"},
        {"PX", "DATE", "@"},
        {"TDD", "DATE", "hh:mm:ss"},
    };
    // Per row, the cells by column (empty: no cell; 'x...': a text cell)
    // and what lands (NULL: nothing; the row refused when it is in `refused`).
    struct TRow {
        std::map<std::string, std::string> Cells, Lands;
    };
    const std::vector<TRow> rows = {
        {{{"H", "0.9999999999"}}, {}},
        {{{"H", "1"}}, {}},
        {{{"H", "1.0000000001"}}, {}},
        // 12:00:00.6 as a duration shows 12:00:01; 23:59:59.999 as a time of day shows 00:00:00.
        {{{"H", "0.500006944444444"}, {"T", "0.99999999"}}, {{"H", "12:00:01"}, {"T", "00:00:00"}}},
        {{{"T", "0.9999999999"}, {"TS", "45000.99999999999"}, {"D", "45000.99999999999"}, {"DT", "45000.99999999999"}},
         {{"T", "00:00:00"}, {"TS", "2023-03-16 00:00:00"}, {"D", "2023-03-16"}, {"DT", "00:00:00"}}},
        {{{"T", "1"}, {"TS", "45355.5"}, {"D", "45355.5"}, {"DT", "45355.5"}},
         {{"T", "00:00:00"}, {"TS", "2024-03-04 12:00:00"}, {"D", "2024-03-04"}, {"DT", "12:00:00"}}},
        {{{"T", "1.0000000001"}, {"TD", "0.9999999999"}}, {{"T", "00:00:00"}}},
        {{{"T", "2.5"}, {"TD", "1"}}, {{"T", "12:00:00"}}},
        {{{"PD", "1"}, {"PT", "1"}, {"PX", "x1900-01-01"}}, {}},
        {{{"PD", "2"}, {"PT", "1.5"}, {"PX", "x00-00-0000"}},
         {{"PD", "1900-01-02"}, {"PT", "1900-01-01 12:00:00"}}},
        {{{"PD", "1.0000000001"}, {"PX", "x-"}}, {}},
        {{{"PX", "xN/A"}}, {}},
        {{{"H", "0.99999999"}}, {}},
        // Below 1 under a time format: a time of day alone, the midnight it rounds to too.
        {{{"TDD", "0.999999999"}}, {}},
    };
    const std::vector<std::string> refused = {"1", "2", "3", "7", "13", "14"};
    std::string py = "import sys\nsys.path.insert(0, '" + std::string(SL2_TEST_DATA_DIR) +
                     "/app')\nimport make_instants as m, make_dates\nrows = [";
    for (size_t r = 0; r < rows.size(); ++r) {
        py += "(" + std::to_string(r + 1) + ", [";
        for (const TColumn& c : columns) {
            const auto it = rows[r].Cells.find(c.Name);
            if (it == rows[r].Cells.end()) py += "None, ";
            else if (it->second[0] == 'x') py += "make_dates.Text('" + it->second.substr(1) + "'), ";
            else py += "'" + it->second + "', ";
        }
        py += "]), ";
    }
    py += "]\nbooks = {'Ends': ([";
    for (const TColumn& c : columns) py += std::string("'") + c.Format + "', ";
    py += "], [";
    for (const TColumn& c : columns) py += std::string("'") + c.Name + "', ";
    py += "], rows)}\nm.write_xlsx('" + Dir + "/ends.xlsx', books)\nm.write_xls('" + Dir + "/ends.xls', books)\n";
    RunPython(Dir + "/ends", py);
    if (Stopped()) return;
    std::vector<std::tuple<std::string, std::string, std::string>> fields;
    for (const TColumn& c : columns) fields.emplace_back(c.Name, c.Type, "");
    std::string expected;
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string id = std::to_string(r + 1);
        if (std::find(refused.begin(), refused.end(), id) != refused.end()) continue;
        expected += id;
        for (const TColumn& c : columns) {
            const auto it = rows[r].Lands.find(c.Name);
            expected += "|" + (it == rows[r].Lands.end() ? std::string("NULL") : it->second);
        }
        expected += "\n";
    }
    const std::string tail = " (1899-12-31, 1900-01-01 or a zero date such as 00-00-0000) and were written as "
                             "NULL. The first: ";
    for (const char* ext : {".xlsx", ".xls"}) {
        SCOPED_TRACE(ext);
        std::string landed;
        std::vector<std::string> bad;
        const int status = ImportFields(Dir + "/ends" + ext, "Ends", fields, "", 0, landed, bad);
        const std::string log = ReadTestFile(Dir + "/run.log");
        EXPECT_EQ(status, 1) << log;
        EXPECT_EQ(landed, expected) << log;
        EXPECT_EQ(bad, refused) << log;
        for (const std::string& why :
             {std::string("'24:00:00' is a duration (an elapsed-time format), not a time of day; the field H takes a "
                          "time of day"),
              "Field PD: 2 values were dates that stand for no date" + tail + "\"1900-01-01\" at Sheet Ends Row 10.",
              std::string("Field PT: 1 value was a date that stands for no date (1899-12-31, 1900-01-01 or a zero "
                          "date such as 00-00-0000) and was written as NULL. The first: \"1900-01-01 00:00:00\" at "
                          "Sheet Ends Row 10."),
              "Field PX: 2 values were dates that stand for no date" + tail + "\"1900-01-01\" at Sheet Ends Row 10.",
              std::string("Field TD: 1 value was a date that stands for no date (1899-12-31, 1900-01-01 or a zero "
                          "date such as 00-00-0000) and was written as NULL. The first: \"1900-01-01 00:00:00\" at "
                          "Sheet Ends Row 9."),
              std::string("'00:00:00' holds a time of day without a date; the field TD takes a date"),
              std::string("'00:00:00' holds a time of day without a date; the field TDD takes a date")})
            EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;
        if (Stopped()) return;
    }
}

// Date texts whose form a database reads otherwise, or not at all, are read
// by the tool itself, alike on both roads (the SQL file run through psql,
// every statement):
//  - a time field without a mask takes the time of day of a date and time
//    in any form the tool reads (20240304 13:14:15, Mar 4 2024 1:14PM), as
//    it takes a cell's;
//  - 24:00:00, under a mask or none, is the midnight that ends its day: a
//    date and time lands the next day's 00:00:00 in a TIMESTAMP or DATE
//    field, and is refused in a TIME field (it is no time of day), as after
//    9999-12-31, an ISODate text's T24:00:00 alike; parts out of range are
//    refused;
//  - a column's form taken from its first rows (day first, two-digit years,
//    Auto Detect) never bends a text of another form to it: the text lands
//    as it reads in its own form, or is refused with its reason, and a time
//    field refuses a date alone.
TEST_P(ImportDateCells, TextsOfEveryFormLandAsTheToolReadsThem) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> sheets = {
        {"DateTimes", {"20240304 13:14:15", "Mar 4 2024 1:14PM", "2024-03-04 13:14:15.250", "2024-03-04T13:14:15",
                       "03/04/2024 13:14", "13:14:15", "1:30 PM"}},
        {"Hour24", {"24:00:00", "13:14:15"}},
        {"Hour24Dates", {"2024-03-04 24:00:00", "2024-02-29 24:00:00", "2023-12-31 24:00:00", "9999-12-31 24:00:00",
                         "2024-03-04 24:00:01", "2024-03-04 13:14:15"}},
        {"Hour24Dots", {"04.03.2024 24:00", "04.03.2024 23:59"}},
        {"Hour24Packed", {"20240304240000", "20240304131415"}},
        {"OutOfRange", {"2024-03-04 25:00:00", "2024-03-04 13:60:00", "2024-03-04 13:14:60", "2024-13-04 13:14:15",
                        "2024-03-32 13:14:15", "2023-02-29 13:14:15", "2024-02-29 13:14:15"}},
        {"DayFirstTime", {"25/05/2024", "2024-02-29", "13:14:15", "26/05/2024 08:09:10"}},
        {"ShortYears", {"24-03-04", "2024-03-04", "25-12-31"}},
        {"TimeFirst", {"13:14:15", "25/05/2024 10:11:12", "2024-03-04", "04/03/2024"}},
        {"MonthNames", {"25 May 2024", "2024-03-04", "Mar 4 2024 1:14PM"}},
        {"IsoHour24", {"ISODate(\"2024-03-04T24:00:00.000Z\")", "ISODate(\"2024-03-04T13:14:15.250Z\")"}},
        {"AutoTimes", {"13:14:15", "08:09:10", "01:02:03", "10:11:12", "11:12:13", "12:13:14", "14:15:16",
                       "15:16:17", "16:17:18", "17:18:19", "2024-03-04 13:14:15", "12:00", "2024-02-29"}},
    };
    const std::string book = Dir + "/forms.xlsx";
    std::string py = "import xlsxwriter\nwb = xlsxwriter.Workbook('" + book + "')\n";
    for (const auto& [name, texts] : sheets) {
        py += "ws = wb.add_worksheet('" + name + "')\nws.write(0, 0, 'ID')\nws.write(0, 1, 'V')\n";
        for (size_t r = 0; r < texts.size(); ++r)
            py += "ws.write(" + std::to_string(r + 1) + ", 0, " + std::to_string(r + 1) + ")\nws.write_string(" +
                  std::to_string(r + 1) + ", 1, '" + texts[r] + "')\n";
    }
    RunPython(book, py + "wb.close()\n");
    if (Stopped()) return;
    const std::string hour24 = "shows 24:00:00, the midnight that ends a day, which is no time of day";
    const std::vector<TDateCase> cases = {
        {book, "DateTimes", "TIME", "",
         "1|13:14:15\n2|13:14:00\n3|13:14:15.25\n4|13:14:15\n5|13:14:00\n6|13:14:15\n7|13:30:00\n"},
        {book, "DateTimes", "DATE", "", "1|2024-03-04\n2|2024-03-04\n3|2024-03-04\n4|2024-03-04\n5|2024-03-04\n", 1,
         {"6", "7"}},
        {book, "DateTimes", "TIMESTAMP", "",
         "1|2024-03-04 13:14:15\n2|2024-03-04 13:14:00\n3|2024-03-04 13:14:15\n4|2024-03-04 13:14:15\n"
         "5|2024-03-04 13:14:00\n", 1, {"6", "7"}},
        {book, "Hour24", "TIME", "hh24:mi:ss", "2|13:14:15\n", 1, {"1"}, "'24:00:00' " + hour24},
        {book, "Hour24", "TIME", "", "2|13:14:15\n", 1, {"1"}, "'24:00:00' " + hour24},
        {book, "Hour24Dates", "TIMESTAMP", "yyyy-mm-dd hh24:mi:ss",
         "1|2024-03-05 00:00:00\n2|2024-03-01 00:00:00\n3|2024-01-01 00:00:00\n6|2024-03-04 13:14:15\n", 1, {"4", "5"},
         "'9999-12-31 24:00:00' shows 24:00:00 of 9999-12-31, the midnight after the last day a date can hold"},
        {book, "Hour24Dates", "DATE", "yyyy-mm-dd hh24:mi:ss", "1|2024-03-05\n2|2024-03-01\n3|2024-01-01\n6|2024-03-04\n",
         1, {"4", "5"}},
        {book, "Hour24Dates", "TIME", "yyyy-mm-dd hh24:mi:ss", "6|13:14:15\n", 1, {"1", "2", "3", "4", "5"},
         "'2024-03-04 24:00:00' " + hour24},
        {book, "Hour24Dates", "TIMESTAMP", "",
         "1|2024-03-05 00:00:00\n2|2024-03-01 00:00:00\n3|2024-01-01 00:00:00\n6|2024-03-04 13:14:15\n", 1, {"4", "5"}},
        {book, "Hour24Dates", "DATE", "", "1|2024-03-05\n2|2024-03-01\n3|2024-01-01\n6|2024-03-04\n", 1, {"4", "5"}},
        {book, "Hour24Dates", "TIME", "", "6|13:14:15\n", 1, {"1", "2", "3", "4", "5"}},
        {book, "Hour24Dots", "TIMESTAMP", "dd.mm.yyyy hh24:mi", "1|2024-03-05 00:00:00\n2|2024-03-04 23:59:00\n"},
        {book, "Hour24Packed", "TIMESTAMP", "yyyymmddhh24miss", "1|2024-03-05 00:00:00\n2|2024-03-04 13:14:15\n"},
        {book, "OutOfRange", "TIMESTAMP", "yyyy-mm-dd hh24:mi:ss", "7|2024-02-29 13:14:15\n", 1,
         {"1", "2", "3", "4", "5", "6"}},
        {book, "OutOfRange", "TIME", "yyyy-mm-dd hh24:mi:ss", "7|13:14:15\n", 1, {"1", "2", "3", "4", "5", "6"}},
        {book, "OutOfRange", "DATE", "yyyy-mm-dd hh24:mi:ss", "7|2024-02-29\n", 1, {"1", "2", "3", "4", "5", "6"}},
        {book, "DayFirstTime", "TIME", "", "3|13:14:15\n4|08:09:10\n", 1, {"1", "2"},
         "'2024-02-29' does not fit the date format DD/MM/YYYY that field V took from its sample rows: it holds a "
         "date without a time of day"},
        {book, "DayFirstTime", "DATE", "", "1|2024-05-25\n2|2024-02-29\n4|2024-05-26\n", 1, {"3"}},
        {book, "DayFirstTime", "TIMESTAMP", "",
         "1|2024-05-25 00:00:00\n2|2024-02-29 00:00:00\n4|2024-05-26 08:09:10\n", 1, {"3"}},
        // The form dd-mm-yy that the first rows show gives no century: its texts are refused as without a format.
        {book, "ShortYears", "DATE", "", "2|2024-03-04\n", 1, {"1", "3"},
         "'24-03-04' gives its year in two digits, which databases read in different centuries; field V has no date "
         "format (its sample rows show the form DD-MM-YY): give it one, or the year in four digits"},
        {book, "ShortYears", "TIMESTAMP", "", "2|2024-03-04 00:00:00\n", 1, {"1", "3"}},
        {book, "ShortYears", "TIME", "", "", 1, {"1", "2", "3"}},
        {book, "TimeFirst", "TIME", "", "1|13:14:15\n2|10:11:12\n", 1, {"3", "4"}},
        {book, "TimeFirst", "DATE", "", "2|2024-05-25\n3|2024-03-04\n4|2024-03-04\n", 1, {"1"}},
        {book, "TimeFirst", "TIMESTAMP", "", "2|2024-05-25 10:11:12\n3|2024-03-04 00:00:00\n4|2024-03-04 00:00:00\n", 1,
         {"1"}},
        {book, "MonthNames", "DATE", "", "1|2024-05-25\n2|2024-03-04\n3|2024-03-04\n"},
        {book, "MonthNames", "TIME", "", "3|13:14:00\n", 1, {"1", "2"}},
        {book, "MonthNames", "TIMESTAMP", "", "1|2024-05-25 00:00:00\n2|2024-03-04 00:00:00\n3|2024-03-04 13:14:00\n"},
        {book, "IsoHour24", "TIMESTAMP", "ISODate", "1|2024-03-05 00:00:00\n2|2024-03-04 13:14:15\n"},
        {book, "IsoHour24", "TIME", "ISODate", "2|13:14:15.25\n", 1, {"1"}, hour24},
        {book, "AutoTimes", "TIME", "Auto Detect",
         "1|13:14:15\n2|08:09:10\n3|01:02:03\n4|10:11:12\n5|11:12:13\n6|12:13:14\n7|14:15:16\n8|15:16:17\n"
         "9|16:17:18\n10|17:18:19\n11|13:14:15\n12|12:00:00\n", 1, {"13"}},
    };
    CheckStrict(cases);
}

// The Python that writes the xlsx `book` with one sheet per (name, texts)
// pair of the Python list `sheets`: IDs in column A, the texts in column B
// as texts, under the heading V; `before` runs first.
std::string TextSheetsPython(const std::string& book, const std::string& sheets, const std::string& before = "") {
    return "import xlsxwriter\nwb = xlsxwriter.Workbook('" + book + "')\n" + before + "for name, texts in " + sheets +
           ":\n"
           "    ws = wb.add_worksheet(name)\n"
           "    for r, v in enumerate(['V'] + texts):\n"
           "        ws.write_string(r, 1, v)\n        ws.write(r, 0, r if r else 'ID')\nwb.close()\n";
}

// A text without a mask whose fraction of a second is longer than the reading
// keeps lands as the tool read it, the fraction in the text's own digits (cut
// to the column's): a zone after it is dropped (+0200 never reaches the
// statement, where psql stopped at it), and a TIME column gets the time of
// day alone, whatever the text's form.
TEST_P(ImportDateCells, LongFractionsLandAsReadWithoutTheirZone) {
    const std::string book = Dir + "/fractions.xlsx";
    RunPython(book, TextSheetsPython(book, "[('Zones', ['2024-01-01 00:00:00', '2024-03-04 13:14:15.1234567+0200',\n"
                                           "  '2024-03-04 13:14:15.1234567 -05:00', '2024-03-04T13:14:15.1234567Z',\n"
                                           "  '2024-03-04 13:14:15.1234567'])]"));
    if (Stopped()) return;
    std::string stamps = "1|2024-01-01 00:00:00\n", times = "1|00:00:00\n", dates = "1|2024-01-01\n";
    for (int id = 2; id <= 5; ++id) {
        stamps += std::to_string(id) + "|2024-03-04 13:14:15.123456\n";
        times += std::to_string(id) + "|13:14:15.123456\n"; // cut by the tool as a TIMESTAMP's, not rounded by the server
        dates += std::to_string(id) + "|2024-03-04\n";
    }
    CheckStrict({
        {book, "Zones", "TIMESTAMP(6)", "", stamps},
        {book, "Zones", "TIME", "", times},
        {book, "Zones", "DATE", "", dates},
    });
}

// The texts users write, on both roads and run through the test server:
// a date joined with a time in the forms the docs list, month names with
// dashes, a zone dropped in every form, a fraction past the millisecond kept
// whatever the first rows were, a TIME's fraction cut to what the column
// keeps (the server would round 23:59:59.9 in a TIME(0) to 24:00:00), a
// two-digit year refused where the first rows gave the format and read in
// the 2000s, with a warning, where Auto Detect chose it.
TEST_P(ImportDateCells, TextsOfTheListedFormsLandAsTheyRead) {
    const std::string book = Dir + "/listed.xlsx";
    RunPython(book, TextSheetsPython(book, "[('Joined', ['04.03.2024 09:05', '4.3.2024 9:05', '03/04/2024 1:14 PM',\n"
                                           "  'Mar 4 2024 13:14:15', '2024/03/04 13:14:15.5', '2024-03-04T13:14:15+02:00',\n"
                                           "  '2024-03-04 13:14:15.1234567+0200', '23:59:59.9']),\n"
                                           " ('Names', ['04-Mar-2024', '4-MAR-2024', '5 Jan 2024']),\n"
                                           " ('DayFirst', ['25/05/2024', '2024-02-29 13:14:15.123456', '26/05/2024 23:59:59.9']),\n"
                                           " ('ShortDayFirst', ['25/05/99', '01/02/98', '13/11/97', '04/07/01']),\n"
                                           " ('AutoShort', ['4/5/99', '12/31/98'])]"));
    if (Stopped()) return;
    const std::string twoDigits = "'25/05/99' gives its year in two digits, which databases read in different "
                                  "centuries; field V has no date format (its sample rows show the form DD/MM/YY)";
    CheckStrict({
        {book, "Joined", "TIMESTAMP(6)", "",
         "1|2024-03-04 09:05:00\n2|2024-03-04 09:05:00\n3|2024-03-04 13:14:00\n4|2024-03-04 13:14:15\n"
         "5|2024-03-04 13:14:15.5\n6|2024-03-04 13:14:15\n7|2024-03-04 13:14:15.123456\n", 1, {"8"}},
        {book, "Joined", "TIME(0)", "",
         "1|09:05:00\n2|09:05:00\n3|13:14:00\n4|13:14:15\n5|13:14:15\n6|13:14:15\n7|13:14:15\n8|23:59:59\n"},
        {book, "Names", "DATE", "", "1|2024-03-04\n2|2024-03-04\n3|2024-01-05\n"},
        {book, "DayFirst", "TIMESTAMP(6)", "",
         "1|2024-05-25 00:00:00\n2|2024-02-29 13:14:15.123456\n3|2024-05-26 23:59:59.9\n"},
        {book, "DayFirst", "TIME(0)", "", "2|13:14:15\n3|23:59:59\n", 1, {"1"}},
        {book, "ShortDayFirst", "DATE", "", "", 1, {"1", "2", "3", "4"}, twoDigits},
        {book, "AutoShort", "DATE", "Auto Detect", "1|2099-04-05\n2|2098-12-31\n", 0, {},
         "[warn]\tField V is set to \"Auto Detect\", and the date format MM/DD/YY it took from its sample rows gives "
         "the year in two digits: 2 texts were read in the years 2000 to 2099",
         "The first: \"4/5/99\" at Sheet AutoShort Row 2, read as 2099-04-05."},
    });
}

// A cell's number shown by its format as the midnight after 9999-12-31 names
// no instant a date can hold beside its shown day or second: under a date
// format the sheet shows the number, and a DATE, TIME or TIMESTAMP field
// refuses it as it refuses a serial beyond that day; under a time format a
// DATE or TIME field refuses it, with the reason, and a TIMESTAMP keeps the
// instant the cell holds. The day before stays whole, and an earlier day's
// next midnight moves the day as always. xlsx and xls, 1900 and 1904 books.
TEST_P(ImportDateCells, TheMidnightAfterTheLastDayIsRefused) {
    // sheet: (format, serials of the 1900 system)
    const std::string py =
        "import sys, struct\nsys.path.insert(0, '" + std::string(SL2_TEST_DATA_DIR) +
        "/app')\nimport make_instants as m\n"
        "sheets = {'EndDT': ('yyyy-mm-dd hh:mm:ss', ['2958465.9999999', '2958465.5', '45000.9999953']),\n"
        "          'EndT': ('hh:mm:ss', ['2958465.9999999', '45000.9999953']),\n"
        "          'EndD': ('yyyy-mm-dd', ['2958465.99999999', '2958465.4'])}\n"
        "def books(shift):\n"
        "    return {n: (f, ['V'], [(i + 1, [repr(float(v) - shift)]) for i, v in enumerate(vs)])\n"
        "            for n, (f, vs) in sheets.items()}\n"
        "m.write_xlsx('" + Dir + "/end.xlsx', books(0))\nm.write_xls('" + Dir + "/end.xls', books(0))\n"
        "m.write_xlsx('" + Dir + "/end1904.xlsx', books(1462))\n"
        "import zipfile, os\n"
        "os.rename('" + Dir + "/end1904.xlsx', '" + Dir + "/plain1904.xlsx')\n"
        "with zipfile.ZipFile('" + Dir + "/plain1904.xlsx') as a, zipfile.ZipFile('" + Dir + "/end1904.xlsx', 'w') as b:\n"
        "    for n in a.namelist():\n"
        "        data = a.read(n)\n"
        "        if n == 'xl/workbook.xml':\n"
        "            data = data.replace(b'<sheets>', b'<workbookPr date1904=\"1\"/><sheets>')\n"
        "        b.writestr(n, data)\n"
        "rec = m.make_dates.rec\n"
        "m.make_dates.rec = lambda kind, data=b'': rec(kind, struct.pack('<H', 1) if kind == 0x22 else data)\n"
        "m.write_xls('" + Dir + "/end1904.xls', books(1462))\n";
    RunPython(Dir + "/end", py);
    if (Stopped()) return;
    const std::string past = "which its format shows as the midnight after 9999-12-31, the last day a date can hold";
    // A format that shows the day shows the number: the tool's own reason on
    // both roads (the server's refusal of the number, or "is a number", before).
    const std::string shown = "holds 9999-12-31 23:59:59.991, which its format rounds past 9999-12-31, the last day "
                              "a date can hold, so the sheet shows its number; the field V takes no such date";
    const std::string shownD = "which its format rounds past 9999-12-31, the last day a date can hold, so the sheet "
                               "shows its number";
    for (const char* name : {"end.xlsx", "end.xls", "end1904.xlsx", "end1904.xls"}) {
        const std::string book = Dir + "/" + name;
        CheckStrict({
            {book, "EndDT", "DATE", "", "2|9999-12-31\n3|2023-03-16\n", 1, {"1"}, shown},
            {book, "EndDT", "TIME", "", "2|12:00:00\n3|00:00:00\n", 1, {"1"}, shown},
            {book, "EndDT", "TIMESTAMP", "", "2|9999-12-31 12:00:00\n3|2023-03-15 23:59:59\n", 1, {"1"}, shown},
            {book, "EndDT", "TIMESTAMP", "yyyy-mm-dd hh24:mi:ss", "2|9999-12-31 12:00:00\n3|2023-03-15 23:59:59\n", 1,
             {"1"}, shown},
            {book, "EndT", "DATE", "", "2|2023-03-16\n", 1, {"1"}, past},
            {book, "EndT", "TIME", "", "2|00:00:00\n", 1, {"1"}, past},
            {book, "EndT", "TIMESTAMP", "", "1|9999-12-31 23:59:59\n2|2023-03-15 23:59:59\n"},
            {book, "EndD", "DATE", "", "2|9999-12-31\n", 1, {"1"}, shownD},
            {book, "EndD", "TIME", "", "2|09:36:00\n", 1, {"1"}, shownD},
            {book, "EndD", "TIMESTAMP", "", "2|9999-12-31 09:36:00\n", 1, {"1"}, shownD},
        });
        if (Stopped()) return;
    }
}

// A duration's half second rounds up under every elapsed-time format, as a
// time of day's does, whatever digits its writer kept (59.5 seconds is
// 0.0006886574074074074 from a 17-digit writer, a hair below the half as
// read): a TIME field lands the second the sheet shows, and the shown text
// (sheetdump --as-shown, the text the tool reads) agrees with it. Under a
// format with a fraction the half tenth rounds up too, and the shown
// fraction is dropped. xlsx and xls.
TEST_P(ImportDateCells, DurationHalvesRoundUpAsTheSheetShowsThem) {
    const std::string py =
        "import sys\nsys.path.insert(0, '" + std::string(SL2_TEST_DATA_DIR) +
        "/app')\nimport make_instants as m\n"
        "rows = []\n"
        "for s in (59.5, 3599.5, 45000.5, 1.95):\n"
        "    for n in (15, 16, 17):\n"
        "        v = '%.*g' % (n, s / 86400)\n"
        "        rows.append((len(rows) + 1, [v] * 5))\n"
        "books = {'Ties': (['[mm]:ss', '[h]:mm:ss', '[ss]', 'h:mm:ss', '[mm]:ss.0'], ['M', 'H', 'S', 'T', 'F'], rows)}\n"
        "m.write_xlsx('" + Dir + "/ties.xlsx', books)\nm.write_xls('" + Dir + "/ties.xls', books)\n";
    RunPython(Dir + "/ties", py);
    if (Stopped()) return;
    const char* const lands[] = {"00:01:00|00:01:00|00:01:00|00:01:00|00:00:59",
                                 "01:00:00|01:00:00|01:00:00|01:00:00|00:59:59",
                                 "12:30:01|12:30:01|12:30:01|12:30:01|12:30:00",
                                 "00:00:02|00:00:02|00:00:02|00:00:02|00:00:02"};
    std::string expected;
    for (int r = 0; r < 12; ++r) expected += std::to_string(r + 1) + "|" + lands[r / 3] + "\n";
    std::vector<std::tuple<std::string, std::string, std::string>> fields;
    for (const char* name : {"M", "H", "S", "T", "F"}) fields.emplace_back(name, "TIME", "");
    for (const char* name : {"ties.xlsx", "ties.xls"}) {
        SCOPED_TRACE(name);
        std::string landed;
        std::vector<std::string> bad;
        const int status = ImportFields(Dir + "/" + name, "Ties", fields, "", 0, landed, bad);
        const std::string log = ReadTestFile(Dir + "/run.log");
        EXPECT_EQ(status, 0) << log;
        EXPECT_EQ(landed, expected) << log;
        // The texts as shown, read as the second each shows (a fraction dropped).
        const std::string shownDir = Dir + "/shown";
        fs::remove_all(shownDir);
        fs::create_directories(shownDir);
        ASSERT_EQ(std::system((Quote(std::string(SL2_BIN_DIR) + "/sheetdump") + " --as-shown " +
                               Quote(Dir + "/" + name) + " " + Quote(shownDir) + " >/dev/null").c_str()),
                  0);
        std::istringstream csv(ReadTestFile(shownDir + "/" + name + ".0.csv"));
        std::string line, shown;
        std::getline(csv, line); // ID,M,H,S,T,F
        while (std::getline(csv, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> cells(1);
            for (const char ch : line) {
                if (ch == ',') cells.emplace_back();
                else cells.back() += ch;
            }
            ASSERT_EQ(cells.size(), 6u) << line;
            shown += cells[0];
            for (size_t c = 1; c < cells.size(); ++c) {
                // [mm]:ss, [h]:mm:ss, [ss], h:mm:ss, [mm]:ss.0: the seconds shown.
                long long seconds = 0, part = 0;
                for (const char ch : cells[c].substr(0, cells[c].find('.')) + ":") {
                    if (ch == ':') seconds = seconds * 60 + part, part = 0;
                    else part = part * 10 + (ch - '0');
                }
                char buf[16];
                std::snprintf(buf, sizeof buf, "|%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
                shown += buf;
            }
            shown += "\n";
        }
        EXPECT_EQ(shown, expected);
        if (Stopped()) return;
    }
}

// With no mask, texts of the day-first form prove the order even beside a
// text of another form: 05/01/2024 lands as 5 January, and so does
// 05-01-2024, written with other separators; the year-first text lands as it
// reads. A text in no date form among the sampled ones overturns nothing: it
// is refused with its reason, as is a later text that shows the month first.
// Where the sample proves both orders (sheet Both), the column has no mask:
// the database reads 05/25/2024, and refuses 25/05/2024 on both roads.
TEST_P(ImportDateCells, ATextOfAnotherFormDoesNotOverturnTheDayFirstOrder) {
    const std::string book = Dir + "/order.xlsx";
    RunPython(book, TextSheetsPython(book, "[('Texts', ['25/05/2024', '05/01/2024', '2024-02-03', '07/02/2024', "
                                           "'05-01-2024', 'soon', '08.02.2024', '03/04/2024', '04/03/2024', "
                                           "'01/01/2024', '05/25/2024', '09-02-2024']), "
                                           "('Both', ['25/05/2024', '05/25/2024', '04/03/2024'])]"));
    if (Stopped()) return;
    std::vector<TDateCase> cases;
    for (const char* type : {"DATE", "TIMESTAMP"}) {
        const std::string time = std::string(type) == "DATE" ? "" : " 00:00:00";
        std::string rows;
        for (const auto& [id, date] : std::vector<std::pair<int, const char*>>{
                 {1, "2024-05-25"}, {2, "2024-01-05"}, {3, "2024-02-03"}, {4, "2024-02-07"}, {5, "2024-01-05"},
                 {7, "2024-02-08"}, {8, "2024-04-03"}, {9, "2024-03-04"}, {10, "2024-01-01"}, {12, "2024-02-09"}})
            rows += std::to_string(id) + "|" + date + time + "\n";
        TDateCase c{book, "Texts", type, "", rows, 1, {"6", "11"},
                    "its sample rows show the day first (25/05/2024), so its dates are read with the format DD/MM/YYYY",
                    "'05/25/2024' does not fit the date format DD/MM/YYYY that field V took from its sample rows: it "
                    "shows the month first, where the field's texts show the day first"};
        c.Strict = true;
        Check(c);
        if (Stopped()) return;
        EXPECT_NE(ReadTestFile(Dir + "/run.log").find("'soon' does not fit the date format DD/MM/YYYY"),
                  std::string::npos);
    }
    TDateCase both{book, "Both", "DATE", "", "2|2024-05-25\n3|2024-04-03\n", 1, {"1"}};
    both.Strict = true;
    Check(both);
    EXPECT_EQ(ReadTestFile(Dir + "/run.log").find("show the day first"), std::string::npos);
}

// A text that does not fit the date format a column took from its sample rows
// (proved day first, or under Auto Detect) is read in its own form, as a text
// of a column without a format: a year of two digits is refused as there,
// never landed in a century of the tool's choosing (04.03.24 read year first
// as 2004-03-24, 4/5/99 as 2099).
TEST_P(ImportDateCells, TwoDigitYearsBesideAFormatTakenFromTheSampleAreRefused) {
    const std::string book = Dir + "/years.xlsx";
    RunPython(book, TextSheetsPython(book,
                                     "[('Dotted', ['25.05.2024'] + later), ('Slashed', ['25/05/2024'] + later),\n"
                                     " ('Auto', ['2024-03-%02d' % d for d in range(1, 11)] + later)]",
                                     "later = ['04.03.24', '4/5/99', '24.03.04', '04-03-24', '04.03.2024']\n"));
    if (Stopped()) return;
    std::string auto10;
    for (int d = 1; d <= 10; ++d) auto10 += std::to_string(d) + "|2024-03-" + (d < 10 ? "0" : "") + std::to_string(d) + "\n";
    const std::string twoDigits = "'04.03.24' gives its year in two digits, which databases read in different centuries";
    CheckStrict({
        {book, "Dotted", "DATE", "", "1|2024-05-25\n6|2024-03-04\n", 1, {"2", "3", "4", "5"}, twoDigits,
         "'4/5/99' gives its year in two digits"},
        {book, "Slashed", "DATE", "", "1|2024-05-25\n6|2024-03-04\n", 1, {"2", "3", "4", "5"}, twoDigits},
        {book, "Auto", "DATE", "Auto Detect", auto10 + "15|2024-03-04\n", 1, {"11", "12", "13", "14"}, twoDigits},
        {book, "Dotted", "TIMESTAMP", "", "1|2024-05-25 00:00:00\n6|2024-03-04 00:00:00\n", 1, {"2", "3", "4", "5"},
         twoDigits},
    });
}

// Date, time and timestamp columns without a mask send their texts to the
// database as they are. A value the database cannot read (a number, among
// them a serial beyond 9999-12-31 or below 0 that a date format shows as a
// number, a word, a day where a database reads the month, a day the month
// lacks) is refused by the tool, with its reason, on both roads: psql runs
// the whole SQL file and both roads land the same rows, under every load
// type, from xlsx, xls and 1904 books. Each
// row of a book fills the one column of its case and type, so that a
// refused value costs only its own row.
struct TPlainCase {
    const char* Value;  // the cell's number, or with Text its text
    const char* Format; // the number's format
    const char* Lands[3]; // in DATE, TIMESTAMP, TIME: as ValueSql shows it; "" refused
    bool Text = false;
    const char* Mask = ""; // the columns' date format
};

TEST_P(ImportDateCells, ValuesTheDatabaseCannotReadAreRefusedOnBothRoads) {
    const char* const types[] = {"DATE", "TIMESTAMP", "TIME"};
    // The first rows (the sample the run reads before it writes) hold cells
    // only: no text of theirs proves a column day first.
    const std::vector<TPlainCase> xlsx = {
        {"45355", "yyyy-mm-dd", {"2024-03-04", "2024-03-04 00:00:00", "00:00:00"}},
        {"2958466", "yyyy-mm-dd", {"", "", ""}},
        {"-5", "yyyy-mm-dd", {"", "", ""}},
        {"3000000.5", "yyyy-mm-dd hh:mm", {"", "", ""}},
        {"45000", "@", {"", "", ""}},
        {"45000.5", "", {"", "", ""}, true},
        {"0.25", "", {"", "", ""}, true},
        {"NULL", "", {"", "", ""}, true},
        {"NA", "", {"", "", ""}, true},
        {"nan", "", {"", "", ""}, true},
        {"25/05/2024", "", {"", "", ""}, true},
        // The European form, day first, as DB2 reads it.
        {"25.05.2024", "", {"2024-05-25", "2024-05-25 00:00:00", ""}, true},
        {"04.03.2024", "", {"2024-03-04", "2024-03-04 00:00:00", ""}, true},
        {"04.03.2024 13:14:15", "", {"2024-03-04", "2024-03-04 13:14:15", "13:14:15"}, true},
        {"2024-02-30", "", {"", "", ""}, true},
        {"05/01/2024", "", {"2024-05-01", "2024-05-01 00:00:00", ""}, true},
        {"13:14:15", "", {"", "", "13:14:15"}, true},
        {"2024-03-04 13:14:15", "", {"2024-03-04", "2024-03-04 13:14:15", "13:14:15"}, true},
        {"null", "", {"NULL", "NULL", "NULL"}, true},
        {"1900-01-01", "", {"NULL", "NULL", "NULL"}, true},
        // Under a mask too, a day the month lacks is refused before the
        // database sees it.
        {"2024-02-30", "", {"", "", ""}, true, "yyyy-mm-dd"},
        {"31/04/2024", "", {"", "", ""}, true, "dd/mm/yyyy"},
        {"29/02/2024", "", {"2024-02-29", "2024-02-29 00:00:00", ""}, true, "dd/mm/yyyy"},
    };
    const std::vector<TPlainCase> xls = {
        {"45355", "yyyy-mm-dd", {"2024-03-04", "2024-03-04 00:00:00", "00:00:00"}},
        {"2958466", "yyyy-mm-dd", {"", "", ""}},
        {"-5", "yyyy-mm-dd", {"", "", ""}},
        {"3000000.5", "yyyy-mm-dd hh:mm", {"", "", ""}},
        {"45000", "@", {"", "", ""}},
        {"0.5", "hh:mm:ss", {"", "", "12:00:00"}},
    };
    // The 1904 system: day 0 is 1904-01-01, 2957004 is 10000-01-01.
    const std::vector<TPlainCase> old = {
        {"0", "yyyy-mm-dd", {"1904-01-01", "1904-01-01 00:00:00", "00:00:00"}},
        {"2957004", "yyyy-mm-dd", {"", "", ""}},
        {"2957003.5", "yyyy-mm-dd hh:mm", {"9999-12-31", "9999-12-31 12:00:00", "12:00:00"}},
        {"-1", "yyyy-mm-dd", {"", "", ""}},
    };
    // Case c in type t: row c * 3 + t + 1, column C<c>_<t>.
    auto columnsOf = [&](const std::vector<TPlainCase>& cases) {
        std::vector<std::tuple<std::string, std::string, std::string>> fields;
        for (size_t c = 0; c < cases.size(); ++c)
            for (size_t t = 0; t < 3; ++t)
                fields.emplace_back("C" + std::to_string(c) + "_" + std::to_string(t), types[t], cases[c].Mask);
        return fields;
    };
    auto pyBook = [&](const std::vector<TPlainCase>& cases) {
        std::string py = "[";
        for (size_t c = 0; c < cases.size(); ++c)
            py += std::string("(") + (cases[c].Text ? "True" : "False") + ", '" + cases[c].Value + "', '" +
                  cases[c].Format + "'),";
        return py + "]";
    };
    const std::string xlsxBook = Dir + "/plain.xlsx", xlsBook = Dir + "/plain.xls", oldBook = Dir + "/plain1904.xlsx";
    RunPython(Dir + "/plain",
              "import sys, xlsxwriter\nsys.path.insert(0, '" + std::string(SL2_TEST_DATA_DIR) +
                  "/app')\nimport make_instants as m\n"
                  "def xlsx(path, cases, old):\n"
                  "    wb = xlsxwriter.Workbook(path, {'date_1904': old})\n"
                  "    ws = wb.add_worksheet('Cases')\n"
                  "    ws.write(0, 0, 'ID')\n"
                  "    for c, (text, value, fmt) in enumerate(cases):\n"
                  "        f = wb.add_format({'num_format': fmt}) if fmt else None\n"
                  "        for t in range(3):\n"
                  "            col, row = c * 3 + t + 1, c * 3 + t + 1\n"
                  "            ws.write(0, col, 'C%d_%d' % (c, t))\n"
                  "            ws.write_number(row, 0, row)\n"
                  "            if text: ws.write_string(row, col, value)\n"
                  "            else: ws.write_number(row, col, float(value), f)\n"
                  "    wb.close()\n"
                  "xlsx('" + xlsxBook + "', " + pyBook(xlsx) + ", False)\n"
                  "xlsx('" + oldBook + "', " + pyBook(old) + ", True)\n"
                  "cases = " + pyBook(xls) + "\n"
                  "n = len(cases) * 3\n"
                  "rows = [(r + 1, [cases[c][1] if c * 3 + t == r else None for c in range(len(cases)) for t in range(3)])\n"
                  "        for r in range(n)]\n"
                  "m.write_xls('" + xlsBook + "', {'Cases': ([f for (_, _, f) in cases for t in range(3)], "
                  "['C%d_%d' % (c, t) for c in range(len(cases)) for t in range(3)], rows)})\n");
    if (Stopped()) return;
    // Each book's rows: the own column's value ("NULL" where none landed)
    // and the bad rows, against the cases.
    auto check = [&](const std::string& name, const std::vector<TPlainCase>& cases, const std::string& book,
                     const std::string& load, int prefilled) {
        SCOPED_TRACE(name);
        std::string landed;
        std::vector<std::string> bad;
        const int status = ImportFields(book, "Cases", columnsOf(cases), load, prefilled, landed, bad);
        const std::string log = ReadTestFile(Dir + "/run.log");
        std::map<int, std::string> own;
        std::istringstream in(landed);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> cells(1);
            for (const char ch : line) {
                if (ch == '|') cells.emplace_back();
                else cells.back() += ch;
            }
            EXPECT_EQ(cells.size(), cases.size() * 3 + 1) << line;
            const int row = std::stoi(cells[0]);
            if (static_cast<size_t>(row) < cells.size()) own[row] = cells[static_cast<size_t>(row)];
        }
        std::vector<std::string> expectedBad;
        for (size_t c = 0; c < cases.size(); ++c)
            for (size_t t = 0; t < 3; ++t) {
                const int row = static_cast<int>(c * 3 + t + 1);
                const std::string lands = cases[c].Lands[t];
                SCOPED_TRACE(std::string(cases[c].Value) + " into " + types[t]);
                if (lands.empty()) expectedBad.push_back(std::to_string(row));
                const std::string got = own.count(row) ? own[row] : "(no row)";
                EXPECT_EQ(got, lands.empty() ? (prefilled ? "NULL" : "(no row)") : lands) << log;
            }
        EXPECT_EQ(bad, expectedBad) << log;
        EXPECT_EQ(status, 1) << log;
        return log;
    };
    const std::string log = check("xlsx", xlsx, xlsxBook, "", 0);
    // Why each row was refused, in the log, whichever road it took.
    for (const char* why : {"'2958466' is no date a database reads: it is a number",
                            "'NULL' is no date a database reads: it is in no date or time form a database reads",
                            "'25/05/2024' is no timestamp a database reads: it shows the day first, where a "
                            "database reads nn/nn/yyyy month first (25 is no month); field C10_1 has no date format",
                            "'2024-02-30' is no date a database reads: February 2024 has no day 30",
                            "'13:14:15' is no date a database reads: it holds a time of day without a date"})
        EXPECT_NE(log.find(why), std::string::npos) << why << "\n" << log;
    if (Stopped()) return;
    check("xls", xls, xlsBook, "", 0);
    check("1904", old, oldBook, "", 0);
    // The other load types write other statements (the database road binds
    // the same values into each, the SQL file holds other literals).
    check("replace", xlsx, xlsxBook, "LoadType=1\r\n", 0);
    check("update", xlsx, xlsxBook, "LoadType=2\r\nUpdateKey=ID\r\n", static_cast<int>(xlsx.size() * 3));
    check("upsert", xlsx, xlsxBook, "LoadType=3\r\nUpdateKey=ID\r\n", 0);
}

// Minutes written as a month (mm) between time parts, right next to one or
// after the hour: the session is refused before the table is touched, naming
// "mi".
TEST_P(ImportDateCells, MonthBetweenTimePartsRefusesTheSession) {
    const std::string book = Dir + "/masks.xlsx";
    MakeMaskBook(book);
    if (Stopped()) return;
    for (const auto& [type, mask, place] :
         {std::tuple<const char*, const char*, const char*>{"TIME", "hh24:mm:ss", "between time parts"},
          {"TIME", "HH24:MM", "between time parts"},
          {"TIME", "mm:ss", "between time parts"},
          {"TIMESTAMP", "yyyy-mm-dd hh24:mm:ss", "between time parts"},
          // Without a separator, or after the hour across a blank or another
          // separator: only minutes or a second month.
          {"TIMESTAMP", "yyyymmdd hh24mm", "right next to a time part"},
          {"TIME", "hh24mm", "right next to a time part"},
          {"TIME", "hh24 mm", "after the hour"},
          {"TIME", "hh24-mm", "after the hour"}}) {
        const std::string month = std::string(mask).find("MM") != std::string::npos ? "MM" : "mm";
        Check({book, "Minutes", type, mask, "", 2, {},
               "field \"V\" (key \"DestFields\"): the date format \"" + std::string(mask) + "\" has \"" + month +
                   "\" " + place + ", where it reads a month; minutes are \"mi\". The table was not changed."});
        if (Stopped()) return;
    }
}

// For every mask part the reader knows, a mask without it, over a date cell,
// a date-and-time cell, a time cell and a text, into DATE, TIME, TIMESTAMP
// and VARCHAR: one workbook and one run a road. Each row of the sheet fills
// one column of the table, so that a refused value costs only its own row.
// No value lands that the cell or text does not hold: a cell lands what it
// holds (a time alone no date), a text what the mask reads of it, the parts
// finer than it shows at their start (yyyy-mm the month's first day), and a
// text whose mask skips a part the field needs is refused.
TEST_P(ImportDateCells, MasksLackingAPartLandNothingTheValueDoesNotHold) {
    struct TMask {
        const char* Mask;
        const char* Format; // the cells' number format, showing what the mask reads
        const char* Py;     // the text of 2024-03-04 13:14:15 the mask reads
        bool Reads = true;  // the mask reads its text at all
    };
    const TMask masks[] = {
        {"yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh:mm:ss", "%Y-%m-%d %H:%M:%S"},
        {"mm-dd hh24:mi:ss", "mm-dd hh:mm:ss", "%m-%d %H:%M:%S"},          // no yyyy
        {"dd/mm", "dd/mm", "%d/%m"},                                        // dd/mm/yy without yy
        {"yyyy-dd hh24:mi:ss", "yyyy-dd hh:mm:ss", "%Y-%d %H:%M:%S"},      // no mm
        {"dd yyyy", "dd yyyy", "%d %Y"},                                    // dd mon yyyy without mon
        {"dd-mon", "dd-mmm", "%d-%b"},                                      // dd-mon-yyyy without yyyy
        {"yyyy-mm hh24:mi:ss", "yyyy-mm hh:mm:ss", "%Y-%m %H:%M:%S"},      // no dd
        {"dd/mm/yyyy", "dd/mm/yyyy", "%d/%m/%Y"},                           // dy dd/mm/yyyy without dy
        {"yyyy-mm-dd mi:ss", "yyyy-mm-dd mm:ss", "%Y-%m-%d %M:%S"},        // no hh24
        {"mi:ss AM", "mm:ss AM/PM", "%M:%S %p", false},                     // hh:mi:ss AM without hh
        {"yyyy-mm-dd hh24:ss", "yyyy-mm-dd hh:ss", "%Y-%m-%d %H:%S"},      // no mi
        {"yyyy-mm-dd hh24:mi", "yyyy-mm-dd hh:mm", "%Y-%m-%d %H:%M"},      // no ss
        {"hh24:mi:ss", "hh:mm:ss", "%H:%M:%S"},                             // no date, no fff
        {"hh:mi", "hh:mm", "%H:%M", false},                                 // hh:mi AM without AM: 13 is no hh
        {"yyyy-mm-dd", "yyyy-mm-dd", "%Y-%m-%d"},                           // no time, no TZR
        {"mm/dd hh24:mi", "mm/dd hh:mm", "%m/%d %H:%M"},
    };
    const char* const types[] = {"DATE", "TIME", "TIMESTAMP", "VARCHAR(40)"};
    const char* const kinds[] = {"date cell", "date-time cell", "time cell", "text"};
    const size_t nm = std::size(masks), nt = std::size(types), nk = std::size(kinds);
    // Row ((m * nk) + k) * nt + t + 1 holds kind k under mask m in column C<m>_<t>.
    std::string py = "import xlsxwriter, datetime\n"
                     "wb = xlsxwriter.Workbook('" + Dir + "/book.xlsx')\n"
                     "ws = wb.add_worksheet('Data')\n"
                     "ws.write(0, 0, 'ID')\n"
                     "held = [datetime.datetime(2024, 3, 4), datetime.datetime(2024, 3, 4, 13, 14, 15), "
                     "datetime.time(13, 14, 15)]\n"
                     "texts = open('" + Dir + "/shown.txt', 'w')\n";
    for (size_t m = 0; m < nm; ++m) {
        py += "f = wb.add_format({'num_format': '" + std::string(masks[m].Format) + "'})\n";
        for (size_t t = 0; t < nt; ++t) {
            const std::string col = std::to_string(m * nt + t + 1);
            py += "ws.write(0, " + col + ", 'C" + std::to_string(m) + "_" + std::to_string(t) + "')\n";
            for (size_t k = 0; k < nk; ++k) {
                const std::string row = std::to_string((m * nk + k) * nt + t + 1);
                py += "ws.write_number(" + row + ", 0, " + row + ")\n";
                py += k < 3 ? "ws.write_datetime(" + row + ", " + col + ", held[" + std::to_string(k) + "], f)\n"
                            : "ws.write_string(" + row + ", " + col + ", held[1].strftime('" + masks[m].Py + "'))\n";
            }
        }
        py += "texts.write(held[1].strftime('" + std::string(masks[m].Py) + "') + '\\n')\n";
    }
    py += "wb.close()\n";
    RunPython(Dir + "/book.xlsx", py);
    if (Stopped()) return;
    std::vector<std::string> textOf;
    {
        std::istringstream in(ReadTestFile(Dir + "/shown.txt"));
        for (std::string line; std::getline(in, line);) textOf.push_back(line);
    }
    ASSERT_EQ(textOf.size(), nm);

    std::string create = "create table " + Table + " (\"ID\" integer", fields = "ID*INTEGER**", select = "\"ID\"";
    for (size_t m = 0; m < nm; ++m)
        for (size_t t = 0; t < nt; ++t) {
            const std::string name = "C" + std::to_string(m) + "_" + std::to_string(t);
            const std::string type = types[t];
            create += ", \"" + name + "\" " + type;
            fields += "|" + name + "*" + type + "*" + masks[m].Mask + "*";
            std::string value = ValueSql(type == "VARCHAR(40)" ? "VARCHAR" : type);
            value.replace(value.find("\"V\""), 3, "\"" + name + "\"");
            select += ", " + value;
        }
    RunPsql(create + ")");
    const int status = RunSession("run.xlf", ColumnsSession("book.xlsx", "Data", fields), true);
    if (GetParam() == TRoad::SqlFile) ASSERT_TRUE(fs::exists(Dir + "/out.sql"));
    const std::string log = ReadTestFile(Dir + "/run.log");
    EXPECT_EQ(status, 1) << log;
    // landed[row] = the value in the row's own column ("NULL": refused or none).
    std::map<int, std::string> landed;
    {
        std::istringstream in(RunPsql("select " + select + " from " + Table + " order by 1"));
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> cells(1);
            for (const char ch : line) {
                if (ch == '|') cells.emplace_back();
                else cells.back() += ch;
            }
            ASSERT_EQ(cells.size(), nm * nt + 1) << line;
            const int row = std::stoi(cells[0]);
            const size_t r = static_cast<size_t>(row - 1);
            const size_t m = r / (nk * nt), t = r % nt;
            landed[row] = cells[m * nt + t + 1];
        }
    }

    // What a value of the kind holds, part by part (year, month, day, hour,
    // minute, second); -1 where it holds none.
    const int source[] = {2024, 3, 4, 13, 14, 15};
    std::string table = "mask | " + std::string("DATE TIME TIMESTAMP VARCHAR, for each of: ") +
                        "date cell, date-time cell, time cell, text\n";
    for (size_t m = 0; m < nm; ++m) {
        const TMask& mask = masks[m];
        std::vector<TDateMaskPart> parts = SplitDateMask(mask.Mask);
        bool shown[6] = {};
        for (const TDateMaskPart& p : parts) {
            using K = TDateMaskPart;
            switch (p.Kind) {
            case K::Year4: case K::Year2: shown[0] = true; break;
            case K::Month: case K::MonthName: shown[1] = true; break;
            case K::Day: shown[2] = true; break;
            case K::Hour24: case K::Hour12: shown[3] = true; break;
            case K::Minute: shown[4] = true; break;
            case K::Second: shown[5] = true; break;
            default: break;
            }
        }
        table += mask.Mask;
        for (size_t k = 0; k < nk; ++k) {
            table += " |";
            for (size_t t = 0; t < nt; ++t) {
                const int row = static_cast<int>((m * nk + k) * nt + t + 1);
                const std::string got = landed.count(row) ? landed[row] : "(refused)";
                table += (t ? ", " : " ") + got;
                const std::string type = types[t];
                SCOPED_TRACE(std::string(mask.Mask) + ", " + kinds[k] + " into " + type + ": " + got);
                if (type == "VARCHAR(40)") {
                    // The shown text, as it is.
                    if (k == 3) EXPECT_EQ(got, textOf[m]);
                    else EXPECT_NE(got, "(refused)");
                    continue;
                }
                const bool dateField = type != "TIME", timeField = type != "DATE";
                if (k < 3) {
                    // A cell lands what it holds; a time alone gives a date field nothing.
                    TDateTimeValue v;
                    if (k != 2) v.Year = 2024, v.Month = 3, v.Day = 4;
                    if (k != 0) v.Hour = 13, v.Minute = 14, v.Second = 15;
                    if (k == 2 && dateField) EXPECT_EQ(got, "(refused)");
                    else EXPECT_EQ(got, FieldText(v, type));
                    continue;
                }
                // A text: the field's parts from the coarsest; a part the
                // mask does not show lands at its start, and only below the
                // finest part it shows.
                const int first = dateField ? 0 : 3, last = timeField ? 5 : 2;
                int finest = -1;
                for (int p = first; p <= last; ++p)
                    if (shown[p]) finest = p;
                bool holds = mask.Reads && finest >= 0;
                for (int p = first; p <= finest; ++p) holds = holds && shown[p];
                // A timestamp needs the date.
                if (type == "TIMESTAMP") holds = holds && shown[0];
                if (!holds) {
                    EXPECT_EQ(got, "(refused)");
                    continue;
                }
                TDateTimeValue v;
                int* at[] = {&v.Year, &v.Month, &v.Day, &v.Hour, &v.Minute, &v.Second};
                for (int p = 0; p < 6; ++p) *at[p] = shown[p] ? source[p] : (p == 1 || p == 2 ? 1 : 0);
                EXPECT_EQ(got, FieldText(v, type));
            }
        }
        table += "\n";
    }
    std::cout << table;
}

// The SQL file's encoding by any spelling of UTF-8: a file psql reads.
TEST_P(ImportDateCells, SqlFileEncodingNamesOfUtf8) {
    if (GetParam() != TRoad::SqlFile) GTEST_SKIP() << "the SQL file's own key";
    for (const char* name : {"UTF8", "utf-8", "Utf-8", "utf_8"}) {
        TDateCase c{"dates.xlsx", "DayFirst", "DATE", "", kDayFirst};
        c.Encoding = name;
        c.Strict = true;
        Check(c);
        if (Stopped()) return;
        // UTF-8 without a mark: the file starts with its first line's text.
        const std::string sql = ReadTestFile(Dir + "/out.sql");
        EXPECT_EQ(sql.substr(0, 3), "-- ") << name;
        EXPECT_NE(sql.find("\ninsert "), std::string::npos) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRoads, ImportDateCells, ::testing::Values(TRoad::Database, TRoad::SqlFile),
                         [](const ::testing::TestParamInfo<TRoad>& info) {
                             return info.param == TRoad::Database ? "Database" : "SqlFile";
                         });

} // namespace
