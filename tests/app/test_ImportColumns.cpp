// Command-line imports against the test server where the question is which
// source column lands in which field, and how a row reaches a table that
// already holds rows: a header that names two columns alike takes the column
// the session chose (or refuses the item when it cannot tell which), and an
// upsert updates the rows it matches and inserts the others.
#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

// Writes book.xlsx in `dir`: sheet "Data" with the given Python rows.
void MakeBook(const std::string& dir, const std::string& rows) {
    const std::string py = "import xlsxwriter\n"
                           "wb = xlsxwriter.Workbook('" + dir + "/book.xlsx')\n"
                           "ws = wb.add_worksheet('Data')\n"
                           "for r, row in enumerate(" + rows + "):\n"
                           "    ws.write_row(r, 0, row)\n"
                           "wb.close()\n";
    RunPython(dir + "/book", py);
}

class ImportColumns : public TProgramDbTest {
protected:
    ImportColumns() : TProgramDbTest("SL2IC") {}
    // Runs the session text (section "Load" follows) and returns the exit status.
    int Run(const std::string& load, const std::string& env = "") {
        WriteTestFile(Dir + "/run.xlf", "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
                                        "SourceFile=book.xlsx\r\nSheet=Data\r\nDestSchema=" + Schema->Name() +
                                        "\r\nDestTable=T\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n" + load);
        fs::remove(Dir + "/run.log");
        fs::remove(Dir + "/book_bad.csv");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const std::string cmd = "cd " + Quote(Dir) + " && " + env + " exec " + Quote(kExe) +
                                " session=run.xlf logfile=run.log db2_server=sl2test db2_protocol=Standard"
                                " db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
        return ExitStatus(std::system(cmd.c_str()));
    }
    std::string Log() const { return fs::exists(Dir + "/run.log") ? ReadTestFile(Dir + "/run.log") : ""; }
    std::string Rows() const { return RunPsql("select * from " + Table + " order by 1"); }
};

// The field map chose columns by position; the header names two of them
// alike. The chosen column lands, also when the first row is data and its
// values repeat; a session whose stored column does not carry the repeated
// name is refused with the name and the columns it could mean.
TEST_F(ImportColumns, RepeatedColumnNameTakesTheChosenColumnOrRefusesTheItem) {
    RunPsql("create table " + Schema->Q("T") + " (\"ID\" integer primary key, \"AMOUNT\" integer)");
    const std::string withHeader = "[['ID', 'AMOUNT', 'AMOUNT'], [1, 10, 100], [2, 20, 200]]";
    const std::string noHeader = "[[1, 7, 7], [2, 20, 200], [3, 30, 300]]";
    struct Case {
        const char* name;
        const std::string* rows;
        const char* header;
        const char* columns;
        const char* names;
        int status;
        const char* table;
        const char* logged;
    } cases[] = {
        {"header, third column chosen", &withHeader, "-1", "1|3", "ID|AMOUNT", 0, "1|100\n2|200\n", nullptr},
        {"header, second column chosen", &withHeader, "-1", "1|2", "ID|AMOUNT", 0, "1|10\n2|20\n", nullptr},
        {"no header, first-row values repeat", &noHeader, "0", "1|3", "1|7", 0, "1|7\n2|200\n3|300\n", nullptr},
        {"stored column carries another name", &withHeader, "-1", "2|1", "ID|AMOUNT", 2, "",
         "Selected column \"AMOUNT\" occurs more than once in the source"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunPsql("delete from " + Schema->Q("T"));
        MakeBook(Dir, *c.rows);
        const int status = Run(std::string("Header=") + c.header + "\r\nLoadType=0\r\nMapColumns=1\r\nColumns=" +
                               c.columns + "\r\nSelectedColumnNames=" + c.names +
                               "\r\nDestFields=ID*INTEGER**|AMOUNT*INTEGER**\r\n");
        EXPECT_EQ(status, c.status) << Log();
        EXPECT_EQ(Rows(), c.table);
        if (c.logged) {
            const std::string log = Log();
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
            EXPECT_NE(log.find("(columns 2 and 3), and the session's column 1 is none of them"), std::string::npos)
                << log;
        }
    }
}

// An upsert into a table that holds rows: the rows whose key matches are
// updated, the others inserted, and nothing is rejected, whether the rows go
// to the server in arrays or one by one.
TEST_F(ImportColumns, UpsertUpdatesMatchingRowsAndInsertsTheOthers) {
    RunPsql("create table " + Schema->Q("T") + " (\"ID\" integer primary key, \"V\" varchar(10))");
    MakeBook(Dir, "[['ID', 'V'], [2, 'new2'], [3, 'new3'], [4, 'new4'], [5, 'new5']]");
    for (const char* env : {"", "SL2_PARAM_ARRAYS=0"}) {
        SCOPED_TRACE(*env ? env : "arrays");
        RunPsql("delete from " + Schema->Q("T") + "; insert into " + Schema->Q("T") +
                " values (1, 'old1'), (2, 'old2'), (3, 'old3')");
        const int status = Run("Header=-1\r\nLoadType=3\r\nUpdateKey=ID\r\nDestFields=ID*INTEGER**|V*VARCHAR(10)**\r\n",
                               env);
        EXPECT_EQ(status, 0) << Log();
        EXPECT_EQ(Rows(), "1|old1\n2|new2\n3|new3\n4|new4\n5|new5\n");
        EXPECT_FALSE(fs::exists(Dir + "/book_bad.csv"));
    }
}

} // namespace
