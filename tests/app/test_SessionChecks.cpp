// A session that cannot do what it says fails before the table is touched:
// the program as a user starts it, against the test database, with the
// table's rows compared through psql before and after. Also: paths relative
// to another working directory, a log file naming the workbook, and hostile
// table and column names.
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "core/URunLock.h"
#include "engine/UMoveJournal.h"
#include "db/UDB2TableCreator.h"
#include "db/UDB2Registration.h"
#include "db/UTableInfo.h"
#include "db/UUniConnection.h"
#include "db/UUniSqlExecutor.h"

namespace {

namespace fs = std::filesystem;

const std::string kData = std::string(SL2_TEST_DATA_DIR) + "/app/";
const char* const kFields = "ID*INTEGER**|NAME*VARCHAR(40)**N/A|AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|"
                            "DAY*DATE*yyyy-mm-dd*|SHIPPED*DATE*dd.mm.yyyy*";

struct TRun {
    int Status = -1;
    std::string Log;
    std::string Err;
};

// Runs the program in `cwd` with the arguments (each quoted here) and the
// test database's logon; the log read from `logFile` (relative to `cwd`).
TRun RunArgs(const std::string& cwd, const std::vector<std::string>& args, const std::string& logFile) {
    // SL2_TEST_PROGRAM runs the cases against another build (an earlier one, to compare).
    const char* other = std::getenv("SL2_TEST_PROGRAM");
    const std::string exe = other && *other ? other : std::string(SL2_BIN_DIR) + "/sheetlane2";
    const char* user = std::getenv("SL2_TEST_PGUSER");
    const std::string err = cwd + "/stderr.txt";
    std::string cmd = "cd '" + cwd + "' && '" + exe + "'";
    for (const std::string& arg : args) cmd += " '" + arg + "'";
    cmd += std::string(" db2_server=sl2test db2_protocol=Standard db2_username=") + (user ? user : "") +
           " db2_password= >/dev/null 2>'" + err + "'";
    TRun run;
    const int rc = std::system(cmd.c_str());
    run.Status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    const std::string log = fs::path(logFile).is_absolute() ? logFile : cwd + "/" + logFile;
    if (!logFile.empty() && fs::is_regular_file(log)) run.Log = ReadTestFile(log);
    run.Err = ReadTestFile(err);
    fs::remove(err);
    return run;
}

// Runs the program in `cwd` with the session and the test database's logon.
TRun RunProgram(const std::string& cwd, const std::string& session, const std::string& logFile) {
    return RunArgs(cwd, {"session=" + session, "logfile=" + logFile}, logFile);
}

// The session text: the keys every case shares, each overridable or removable
// (a value of nullptr drops the key).
std::string SessionText(const std::string& schema, const std::vector<std::pair<std::string, const char*>>& keys) {
    std::vector<std::pair<std::string, std::string>> all = {
        {"ConvertType", "ExcelToTable"}, {"SourceType", "Excel"},  {"DestType", "Table"},
        {"SourceFile", "xw.xlsx"},       {"Sheet", "Good"},        {"Header", "-1"},
        {"DestSchema", schema},          {"DestTable", "T"},       {"LoadType", "0"},
        {"DestFields", kFields},         {"LoadRowsType", "All"},  {"ErrorsToAllow", "0"},
    };
    for (const auto& [key, value] : keys) {
        bool found = false;
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it->first == key) {
                found = true;
                if (value) it->second = value;
                else all.erase(it);
                break;
            }
        if (!found && value) all.emplace_back(key, value);
    }
    std::string text = "[Load]\r\n";
    for (const auto& [key, value] : all) text += key + "=" + value + "\r\n";
    return text;
}

class SessionChecks : public ::testing::Test {
protected:
    void SetUp() override {
        if (TestOdbcString().empty()) return;
        Schema = std::make_unique<TScratchSchema>("SL2CHK");
        Dir = MakeSessionTestDir();
        fs::copy_file(kData + "xw.xlsx", Dir + "/xw.xlsx");
    }
    void TearDown() override {
        if (!Dir.empty()) fs::remove_all(Dir);
    }
    // The table with two rows of its own, which no failing session may touch.
    void ResetTable() {
        RunPsql("drop table if exists " + Schema->Q("T") + "; create table " + Schema->Q("T") +
                " (\"ID\" integer, \"NAME\" varchar(40), \"AMOUNT\" decimal(12,2), \"QTY\" integer, \"DAY\" date,"
                " \"SHIPPED\" date); insert into " + Schema->Q("T") +
                " values (1, 'kept', 1.50, 7, '2020-01-02', '2020-03-04'), (900, 'also kept', null, null, null, null);");
    }
    std::string Contents() {
        return RunPsql("select count(*) from " + Schema->Q("T") + "; select * from " + Schema->Q("T") + " order by 1;");
    }

    std::unique_ptr<TScratchSchema> Schema;
    std::string Dir;
};

TEST_F(SessionChecks, FailingSessionsLeaveTheTableAlone) {
    SL2_REQUIRE_TEST_DB();
    const std::string columns = "; the columns of table " + Schema->Name() +
                                ".T are: ID, NAME, AMOUNT, QTY, DAY, SHIPPED. The table was not changed.";
    const std::string session = Dir + "/s.xlf";
    auto valueError = [&](const char* key, const char* value, const std::string& allowed) {
        return "Session file \"" + session + "\", section [Load], key \"" + key + "\": the value \"" + value +
               "\" cannot be used; allowed: " + allowed + ".";
    };
    const std::string where = "Session \"" + session + "\", section [Load]: ";
    struct TCase {
        const char* Name;
        std::vector<std::pair<std::string, const char*>> Keys;
        std::string Message;
        bool KeyedOnly = false; // Update and Upsert only
    };
    const std::string misspelt = std::string(kFields).replace(std::string(kFields).find("NAME"), 4, "NAEM");
    const std::string lower = std::string(kFields).replace(std::string(kFields).find("NAME"), 4, "name");
    const std::string twice = std::string(kFields) + "|NAME*VARCHAR(40)**";
    const std::string surplus = std::string(kFields) + "|EXTRA*INTEGER**";
    const std::string noId = std::string(kFields).substr(std::string(kFields).find('|') + 1);
    // A mask part the tool does not know, and the database's FF3 misspelt.
    const std::string month = std::string(kFields).replace(std::string(kFields).find("yyyy-mm-dd"), 10, "dd month yyyy");
    const std::string fraction = std::string(kFields).replace(std::string(kFields).find("yyyy-mm-dd"), 10,
                                                              "yyyy-mm-dd hh24:mi:ss.fff3");
    const TCase cases[] = {
        {"misspelt field", {{"DestFields", misspelt.c_str()}},
         where + "the field \"NAEM\" of the field map (key \"DestFields\") is no column of the table" + columns},
        {"lower-case field", {{"DestFields", lower.c_str()}},
         where + "the field \"name\" of the field map (key \"DestFields\") is no column of the table (the column is "
                 "spelt \"NAME\")" + columns},
        {"duplicate field", {{"DestFields", twice.c_str()}},
         where + "the field map (key \"DestFields\") names 7 fields, more than the 6 columns of the table" + columns},
        {"surplus field", {{"DestFields", surplus.c_str()}},
         where + "the field map (key \"DestFields\") names 7 fields, more than the 6 columns of the table" + columns},
        {"duplicate within the column count", {{"DestFields", "ID*INTEGER**|NAME*VARCHAR(40)**|NAME*VARCHAR(40)**"}},
         where + "the field \"NAME\" stands twice in the field map (key \"DestFields\")" + columns},
        {"key not mapped", {{"DestFields", noId.c_str()}},
         where + "the %LOADTYPE% key \"ID\" (key \"UpdateKey\") is not one of the mapped fields" + columns, true},
        {"unknown date-mask part", {{"DestFields", month.c_str()}},
         "Session \"" + session + "\", section [Load], field \"DAY\" (key \"DestFields\"): The date format \"dd month "
         "yyyy\" has the part \"month\", which is no date format part; a date format is made of yyyy, yy, mm, mon, dd, "
         "dy, hh24, hh, mi, ss, f to fffffffff (or FF1 to FF9), AM, TZR, GMT and UTC, with separators between them. "
         "The table was not changed."},
        {"digit after a fraction", {{"DestFields", fraction.c_str()}}, "has the part \"fff3\", which is no date"},
        // An SQL file in an encoding the writer does not know.
        {"unknown SQL file encoding", {{"SaveToSqlFile", "out.sql"}, {"SqlToSqlEncoding", "UTF-16"}},
         "Session \"" + session + "\", section [Load], key \"SqlToSqlEncoding\": the SQL file's encoding \"UTF-16\" is "
         "none the writer knows; it knows UTF-8, UTF-8 + BOM, ANSI, Unicode (UTF-16 little-endian) and Unicode Big "
         "Endian, in any letter case; UTF-8 also as UTF8, utf_8 and the like."},
        {"load type as a word", {{"LoadType", "Replace"}},
         valueError("LoadType", "Replace", "0 (Append), 1 (Replace), 2 (Update) or 3 (Upsert)")},
        {"header as a word", {{"Header", "true"}},
         valueError("Header", "true", "an integer, 0 for no and any other integer (1 or -1) for yes")},
        {"negative rows to skip", {{"LoadRowsType", "Part"}, {"LoadRows", "3"}, {"SkipRows", "-3"}},
         valueError("SkipRows", "-3", "a row count from 0 to 2147483647")},
        {"no source file", {{"SourceFile", nullptr}}, "The session names no source file: its key \"SourceFile\" is empty."},
        {"no destination table", {{"DestTable", nullptr}}, where + "the key \"DestTable\" names no destination table."},
    };
    struct TMode { const char* Name; const char* LoadType; const char* Key; };
    for (const TMode mode : {TMode{"Append", "0", nullptr}, TMode{"Replace", "1", nullptr}, TMode{"Update", "2", "ID"}}) {
        for (const TCase& c : cases) {
            if (c.KeyedOnly && !mode.Key) continue;
            SCOPED_TRACE(std::string(mode.Name) + ": " + c.Name);
            ResetTable();
            const std::string before = Contents();
            auto keys = c.Keys;
            if (std::none_of(keys.begin(), keys.end(), [](const auto& k) { return k.first == "LoadType"; }))
                keys.emplace_back("LoadType", mode.LoadType);
            if (mode.Key) keys.emplace_back("UpdateKey", mode.Key);
            WriteTestFile(session, SessionText(Schema->Name(), keys));
            fs::remove(Dir + "/s.log");
            const TRun run = RunProgram(Dir, session, "s.log");
            std::string message = c.Message;
            if (auto at = message.find("%LOADTYPE%"); at != std::string::npos) message.replace(at, 10, mode.Name);
            EXPECT_EQ(run.Status, 2) << run.Log;
            EXPECT_NE(run.Log.find(message), std::string::npos) << "want: " << message << "\nlog:\n" << run.Log;
            EXPECT_EQ(Contents(), before);
        }
    }

    // 32,770 fields: refused by count, no crash in the driver.
    ResetTable();
    const std::string before = Contents();
    std::string many = kFields;
    for (int i = 6; i < 32770; ++i) many += "|F" + std::to_string(i) + "*INTEGER**";
    WriteTestFile(session, SessionText(Schema->Name(), {{"LoadType", "1"}, {"DestFields", many.c_str()}}));
    const TRun run = RunProgram(Dir, session, "s.log");
    EXPECT_EQ(run.Status, 2);
    EXPECT_NE(run.Log.find("names 32770 fields, more than the 6 columns of the table"), std::string::npos);
    EXPECT_EQ(Contents(), before);

    // The same session with its mistakes mended imports (Replace empties first).
    WriteTestFile(session, SessionText(Schema->Name(), {{"LoadType", "1"}}));
    const TRun good = RunProgram(Dir, session, "s.log");
    EXPECT_EQ(good.Status, 0) << good.Log;
    EXPECT_EQ(RunPsql("select count(*), min(\"ID\"), max(\"ID\") from " + Schema->Q("T")), "25|1|25\n");
}

TEST_F(SessionChecks, RelativePathsAndTheLogFileGuard) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    const std::string session = Dir + "/s.xlf";
    WriteTestFile(session, SessionText(Schema->Name(), {}));
    // Started from another folder: the relative workbook path resolves there, and
    // the message says where it looked and from which working directory.
    const std::string elsewhere = Dir + "/elsewhere";
    fs::create_directories(elsewhere);
    const std::string cwd = fs::canonical(elsewhere).string();
    const TRun run = RunProgram(elsewhere, session, "s.log");
    EXPECT_EQ(run.Status, 2) << run.Log;
    EXPECT_NE(run.Log.find("Can not find file: xw.xlsx (tried " + cwd + "/xw.xlsx, relative to the working directory " +
                           cwd + ")"),
              std::string::npos)
        << run.Log;
    EXPECT_EQ(Contents(), before);

    // A SQL file or a log file that cannot be written says the same (a file
    // stands where their folder should be).
    WriteTestFile(Dir + "/blocked", "a file, not a folder\n");
    WriteTestFile(session, SessionText(Schema->Name(), {{"SaveToSqlFile", "blocked/out.sql"}}));
    const TRun sql = RunProgram(Dir, session, "s.log");
    EXPECT_EQ(sql.Status, 2) << sql.Log;
    const std::string dir = fs::canonical(Dir).string();
    EXPECT_NE(sql.Log.find("Can not create file blocked/out.sql (tried " + dir + "/blocked/out.sql, relative to the "
                           "working directory " + dir + "): "),
              std::string::npos)
        << sql.Log;
    const TRun log = RunProgram(Dir, session, "blocked/s.log");
    EXPECT_EQ(log.Status, 2);
    EXPECT_NE(log.Err.find("Can not write log file blocked/s.log (tried " + dir + "/blocked/s.log, relative to the "
                           "working directory " + dir + "):"),
              std::string::npos)
        << log.Err;
    WriteTestFile(session, SessionText(Schema->Name(), {}));
    EXPECT_EQ(Contents(), before);

    // logfile= naming the workbook is refused before a byte is written to it.
    const std::string bytes = ReadTestFile(Dir + "/xw.xlsx");
    for (const std::string& log : {std::string("xw.xlsx"), Dir + "/xw.xlsx", std::string("./xw.xlsx")}) {
        SCOPED_TRACE(log);
        const TRun refused = RunProgram(Dir, session, log);
        EXPECT_EQ(refused.Status, 2);
        EXPECT_NE(refused.Err.find("logfile=" + log + " names the source file xw.xlsx of session " + session +
                                   ": the run log may not be written into it. Nothing was imported."),
                  std::string::npos)
            << refused.Err;
        EXPECT_EQ(ReadTestFile(Dir + "/xw.xlsx"), bytes);
    }
    EXPECT_EQ(Contents(), before);

    // SaveToSqlFile naming an input of the run (the workbook, the session
    // file, a folder's later workbook) or the run log is refused the same
    // way, before a byte is written: the file keeps its bytes and no ".bak"
    // stands beside it.
    fs::create_directories(Dir + "/in");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
    const std::string folder = SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                           {"DestType", nullptr}, {"SourceFile", nullptr}}) +
                               "DataFolder=in\r\nFilter=*.xlsx\r\n";
    struct {
        std::string sql;
        bool inFolder;
        std::string names;
    } outputs[] = {
        {"xw.xlsx", false, "the source file xw.xlsx of session " + session},
        {Dir + "/xw.xlsx", false, "the source file xw.xlsx of session " + session},
        {"s.xlf", false, "the session file " + session},
        {"s.log", false, "the run log s.log"},
        {"in/b.xlsx", true, "the source file in/b.xlsx of session " + Dir + "/f.xln"},
    };
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.sql);
        const std::string file = fs::path(o.sql).is_absolute() ? o.sql : Dir + "/" + o.sql;
        const std::string text = o.inFolder ? folder + "SaveToSqlFile=" + o.sql + "\r\n"
                                            : SessionText(Schema->Name(), {{"SaveToSqlFile", o.sql.c_str()}});
        const std::string run = o.inFolder ? Dir + "/f.xln" : session;
        WriteTestFile(run, text);
        fs::remove(Dir + "/s.log");
        const std::string kept = o.sql == "s.log" ? std::string() : ReadTestFile(file);
        const TRun refused = RunProgram(Dir, run, "s.log");
        EXPECT_EQ(refused.Status, 2) << refused.Log;
        EXPECT_NE(refused.Log.find("SaveToSqlFile=" + o.sql + " names " + o.names +
                                   ": the SQL file may not be written into it. Nothing was imported."),
                  std::string::npos)
            << refused.Log;
        if (o.sql != "s.log") EXPECT_EQ(ReadTestFile(file), kept);
        EXPECT_FALSE(fs::exists(file + ".bak"));
        EXPECT_EQ(refused.Log.find("Start Convert"), std::string::npos) << refused.Log;
    }
    EXPECT_EQ(Contents(), before);
}

// Every file under the folder with its bytes (links as "-> target"), but
// the files named in `skip` and the program's own settings ("config", the
// test's home).
std::map<std::string, std::string> Snapshot(const std::string& dir, const std::set<std::string>& skip = {}) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = fs::relative(e.path(), dir).string();
        if (skip.count(name) || name == "stderr.txt" || name.rfind("config", 0) == 0) continue;
        if (e.is_symlink()) files[name] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) files[name] = ReadTestFile(e.path().string());
        else files[name] = "(folder)";
    }
    return files;
}

// The names of the files that differ between two snapshots ("" when none).
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, bytes] : before)
        if (!after.count(name) || after.at(name) != bytes) names += name + " ";
    for (const auto& [name, bytes] : after)
        if (!before.count(name)) names += name + " (new) ";
    return names;
}

const std::string kRefused = " may not be written into it. Nothing was imported.";

// The outputs of a run that name its inputs, on each road: refused with exit
// status 2 before anything is written. Every file keeps its bytes and no file
// is renamed or added (no ".bak", no dated copy); only the log, where it is
// not itself the file refused, says why.
TEST_F(SessionChecks, NoOutputNamesAnInputOnAnyRoad) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    const std::string year = [] {
        std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        return std::to_string(local.tm_year + 1900);
    }();
    fs::create_directories(Dir + "/in");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/" + year + ".xlsx");
    WriteTestFile(Dir + "/xw_bad.csv", "\xEF\xBB\xBF\"an earlier run's rejected row\"\r\n");
    WriteTestFile(Dir + "/s.xlf", SessionText(Schema->Name(), {}));
    WriteTestFile(Dir + "/list.txt", Dir + "/s.xlf\n");
    WriteTestFile(Dir + "/s.sql", "select 1 from sysibm.sysdummy1;\n");
    const std::string folder = SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                           {"DestType", nullptr}, {"SourceFile", nullptr}}) +
                               "DataFolder=in\r\nFilter=*.xlsx\r\n";
    WriteTestFile(Dir + "/f.xln", folder);
    WriteTestFile(Dir + "/bad.xlf", SessionText(Schema->Name(), {{"SaveToSqlFile", "xw_bad.csv"}}));
    const std::string yearly = year + ".xlsx";
    WriteTestFile(Dir + "/y.xlf",
                  SessionText(Schema->Name(), {{"SourceFile", yearly.c_str()}, {"SaveToSqlFile", "#yyyy#.xlsx"}}));
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        std::string Said;
        bool InLog; // the log is no input: the refusal is in it too
    } cases[] = {
        {"logfile= names a workbook of the folder", {"session=f.xln", "logfile=in/b.xlsx"},
         "logfile=in/b.xlsx names the source file in/b.xlsx of session f.xln: the run log", false},
        {"logfile= names the workspace list", {"workspace=list.txt", "logfile=list.txt"},
         "logfile=list.txt names the workspace list list.txt: the run log", false},
        {"logfile= names the sql= script", {"sql=s.sql", "logfile=s.sql"},
         "logfile=s.sql names the SQL script s.sql: the run log", false},
        {"SaveToSqlFile names the bad-rows file", {"session=bad.xlf", "logfile=r.log"},
         "SaveToSqlFile=xw_bad.csv names the bad-rows file xw_bad.csv of the source file xw.xlsx of session bad.xlf: "
         "the SQL file",
         true},
        {"SaveToSqlFile fills in to the workbook", {"session=y.xlf", "logfile=r.log"},
         "SaveToSqlFile=#yyyy#.xlsx (" + yearly + ") names the source file " + yearly + " of session y.xlf: the SQL file",
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove(Dir + "/r.log");
        const auto files = Snapshot(Dir, {"r.log"});
        const TRun run = RunArgs(Dir, c.Args, "r.log");
        EXPECT_EQ(run.Status, 2) << run.Err << run.Log;
        EXPECT_NE(run.Err.find(c.Said + kRefused), std::string::npos) << run.Err;
        EXPECT_EQ(run.Log.find(c.Said) != std::string::npos, c.InLog) << run.Log;
        EXPECT_EQ(run.Log.find("Start Convert"), std::string::npos) << run.Log;
        EXPECT_EQ(Changed(files, Snapshot(Dir, {"r.log"})), "");
    }
    EXPECT_EQ(Contents(), before);
}

// Every file a run writes, on each road and for both kinds of session,
// against every input and every other output. A name the user gives (the
// log, the SQL file) meets the other file named literally, relatively with
// "..", through a symbolic link and through a hard link; a file whose name
// the program makes (a bad-rows or commit file, the SQL file's ".bak", a
// move's target or temporary, the move journal) meets it through a link
// standing at that name. Each is refused with exit status 2 and no file
// changes, the log too when it is the output refused.
TEST_F(SessionChecks, EveryPairOfFilesThroughEveryKindOfName) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    enum TForm { Literal, Relative, Symlink, Hardlink };
    const char* const forms[] = {"literally", "relatively", "through a symbolic link", "through a hard link"};
    // "@journal" stands for the folder session's move journal.
    struct TPair {
        const char* Road;    // "session", "workspace" or "sql"
        const char* Session; // "s.xlf" (one workbook) or "f.xln" (a folder, moving its workbooks)
        const char* Output;  // "logfile", "SaveToSqlFile", or the file the program names
        const char* Target;  // the file it meets
    } pairs[] = {
        // The log against every input and every other output.
        {"session", "s.xlf", "logfile", "xw.xlsx"},
        {"session", "s.xlf", "logfile", "s.xlf"},
        {"workspace", "s.xlf", "logfile", "list.txt"},
        {"sql", "s.xlf", "logfile", "s.sql"},
        {"session", "f.xln", "logfile", "in/a.xlsx"},
        {"workspace", "f.xln", "logfile", "f.xln"},
        {"session", "s.xlf", "logfile", "out.sql"},
        {"session", "s.xlf", "logfile", "out.sql.bak"},
        {"session", "s.xlf", "logfile", "xw_bad.csv"},
        {"session", "s.xlf", "logfile", "xw_bad_commit.csv"},
        {"workspace", "s.xlf", "logfile", "xw_bad_commit.csv"},
        {"session", "f.xln", "logfile", "in/a_bad.csv"},
        {"session", "f.xln", "logfile", "in/a_bad_commit.csv"},
        {"session", "f.xln", "logfile", "done/a.xlsx"},
        {"session", "f.xln", "logfile", "done/.a.xlsx.moving"},
        {"session", "f.xln", "logfile", "@journal"},
        // The SQL file.
        {"session", "s.xlf", "SaveToSqlFile", "xw.xlsx"},
        {"session", "s.xlf", "SaveToSqlFile", "s.xlf"},
        {"workspace", "s.xlf", "SaveToSqlFile", "list.txt"},
        {"session", "s.xlf", "SaveToSqlFile", "r.log"},
        {"session", "s.xlf", "SaveToSqlFile", "xw_bad.csv"},
        {"session", "s.xlf", "SaveToSqlFile", "xw_bad_commit.csv"},
        {"session", "f.xln", "SaveToSqlFile", "in/a.xlsx"},
        {"session", "f.xln", "SaveToSqlFile", "in/a_bad_commit.csv"},
        {"session", "f.xln", "SaveToSqlFile", "done/a.xlsx"},
        {"session", "f.xln", "SaveToSqlFile", "done/.a.xlsx.moving"},
        {"session", "f.xln", "SaveToSqlFile", "@journal"},
        // The files whose names the program makes.
        {"session", "s.xlf", "xw_bad.csv", "xw.xlsx"},
        {"session", "s.xlf", "xw_bad.csv", "s.xlf"},
        {"workspace", "s.xlf", "xw_bad.csv", "list.txt"},
        {"session", "s.xlf", "xw_bad.csv", "r.log"},
        {"session", "s.xlf", "xw_bad_commit.csv", "xw.xlsx"},
        {"session", "s.xlf", "xw_bad_commit.csv", "s.xlf"},
        {"workspace", "s.xlf", "xw_bad_commit.csv", "list.txt"},
        {"session", "s.xlf", "xw_bad_commit.csv", "r.log"},
        {"session", "s.xlf", "xw_bad_commit.csv", "out.sql"},
        {"session", "s.xlf", "out.sql.bak", "xw.xlsx"},
        {"session", "s.xlf", "out.sql.bak", "r.log"},
        {"session", "f.xln", "in/a_bad_commit.csv", "f.xln"},
        {"session", "f.xln", "done/a.xlsx", "in/a.xlsx"},
        {"session", "f.xln", "done/a.xlsx", "f.xln"},
        {"session", "f.xln", "done/a.xlsx", "r.log"},
        {"session", "f.xln", "done/.a.xlsx.moving", "f.xln"},
        {"session", "f.xln", "done/.a.xlsx.moving", "r.log"},
        {"session", "f.xln", "done/.a.xlsx.moving", "out.sql"},
        {"session", "f.xln", "@journal", "in/a.xlsx"},
        {"workspace", "f.xln", "@journal", "list.txt"},
        {"session", "f.xln", "@journal", "r.log"},
    };
    int n = 0;
    for (const TPair& pair : pairs)
        for (TForm form : {Literal, Relative, Symlink, Hardlink}) {
            const std::string output = pair.Output, target = pair.Target, road = pair.Road;
            const bool named = output == "logfile" || output == "SaveToSqlFile";
            if (!named && (form == Literal || form == Relative)) continue;
            SCOPED_TRACE(road + " " + pair.Session + ": " + output + ", " + target + " " + forms[form]);
            const std::string dir = Dir + "/pair" + std::to_string(++n);
            fs::create_directories(dir + "/sub");
            fs::create_directories(dir + "/in");
            fs::create_directories(dir + "/done");
            fs::copy_file(Dir + "/xw.xlsx", dir + "/xw.xlsx");
            fs::copy_file(Dir + "/xw.xlsx", dir + "/in/a.xlsx");
            WriteTestFile(dir + "/list.txt", dir + "/" + pair.Session + "\n");
            WriteTestFile(dir + "/s.sql", "select 1 from sysibm.sysdummy1;\n");
            WriteTestFile(dir + "/r.log", "an earlier run's log\n");
            WriteTestFile(dir + "/out.sql", "-- an earlier run's SQL file\r\n");
            // The session files first: the journal is named after the folder session's.
            std::string sql = "out.sql";
            auto write = [&] {
                const char* sqlKey = sql.c_str();
                WriteTestFile(dir + "/s.xlf", SessionText(Schema->Name(), {{"SaveToSqlFile", sqlKey}}));
                WriteTestFile(dir + "/f.xln",
                              SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                           {"DestType", nullptr}, {"SourceFile", nullptr},
                                                           {"SaveToSqlFile", sqlKey}}) +
                                  "DataFolder=in\r\nFilter=*.xlsx\r\nMoveFiles=1\r\nMoveToFolder=done\r\n");
            };
            write();
            const std::string journal = TMoveJournal(dir + "/f.xln", dir + "/in").FileName();
            auto path = [&](const std::string& key) { return key == "@journal" ? journal : dir + "/" + key; };
            // The file met is there (an earlier run's, where the run writes it): a hard link needs it.
            if (!fs::exists(path(target))) WriteTestFile(path(target), "an earlier run's " + target + "\n");
            std::string name; // the name the user gives
            if (named) {
                if (form == Literal) name = target == "@journal" ? journal : target;
                else if (form == Relative) name = "sub/../" + fs::relative(path(target), dir).string();
                else name = "other-name";
            } else {
                name = path(output);
                fs::remove(name);
            }
            if (form == Symlink) fs::create_symlink(path(target), named ? dir + "/" + name : name);
            if (form == Hardlink) fs::create_hard_link(path(target), named ? dir + "/" + name : name);
            if (output == "SaveToSqlFile") {
                sql = name;
                write();
            }
            const std::string log = output == "logfile" ? name : "r.log";
            const std::string run = road == "session" ? "session=" + std::string(pair.Session)
                                    : road == "workspace" ? std::string("workspace=list.txt")
                                                          : std::string("sql=s.sql");
            // The log is written when another output is the one refused: a
            // name the user gives that meets the log, not one the program made.
            // (Of two names the user gives, the SQL file is refused: the log,
            // named as the earlier SQL file, says why.)
            const bool logWritten =
                output == "logfile" ? target == "out.sql" : !(!named && target == "r.log");
            std::set<std::string> written;
            if (logWritten) written = {log};
            if (logWritten && (log == name || target == "r.log")) written.insert({name, target});
            const auto files = Snapshot(dir, written);
            const std::string journalBytes = fs::exists(journal) ? ReadTestFile(journal) : "(none)";
            const TRun result = RunArgs(dir, {run, "logfile=" + log}, log);
            if (std::getenv("SL2_TEST_VERBOSE"))
                std::printf("%s %s | %s | %s | %s | %d | %s\n", pair.Road, pair.Session, pair.Output, pair.Target,
                            forms[form], result.Status, result.Err.substr(0, result.Err.find('\n')).c_str());
            EXPECT_EQ(result.Status, 2) << result.Err << result.Log;
            EXPECT_NE(result.Err.find(kRefused), std::string::npos) << result.Err;
            EXPECT_EQ(Changed(files, Snapshot(dir, written)), "");
            EXPECT_EQ(fs::exists(journal) ? ReadTestFile(journal) : "(none)", journalBytes);
            EXPECT_EQ(result.Log.find("Start Convert"), std::string::npos) << result.Log;
            fs::remove(journal);
        }
    EXPECT_EQ(Contents(), before);
}

// The log named as the commit file of a workbook with refused rows (each
// commit of a unit with refused rows removes and writes that file): refused
// with exit status 2 before anything is written, the log included.
TEST_F(SessionChecks, TheLogNamedAsTheCommitFileIsRefused) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    fs::create_directories(Dir + "/in");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
    WriteTestFile(Dir + "/s.xlf", SessionText(Schema->Name(), {{"Sheet", "Bad"}}));
    WriteTestFile(Dir + "/f.xln", SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                              {"DestType", nullptr}, {"SourceFile", nullptr},
                                                              {"Sheet", "Bad"}}) +
                                      "DataFolder=in\r\nFilter=*.xlsx\r\n");
    WriteTestFile(Dir + "/list.txt", Dir + "/s.xlf\n");
    struct TCase {
        const char* Run;
        const char* Log;
        const char* Earlier; // an earlier run's commit file, or nullptr
        std::string Said;
    } cases[] = {
        {"session=s.xlf", "xw_bad_commit.csv", nullptr,
         "logfile=xw_bad_commit.csv names the commit file xw_bad_commit.csv of the source file xw.xlsx of session "
         "s.xlf"},
        {"session=s.xlf", "xw_bad_commit.csv", "Sheetlane2 commit file\t0\t1\t2\txw.xlsx\r\n",
         "logfile=xw_bad_commit.csv names the commit file xw_bad_commit.csv of the source file xw.xlsx of session "
         "s.xlf"},
        {"workspace=list.txt", "sub/../xw_bad_commit.csv", nullptr,
         "logfile=sub/../xw_bad_commit.csv names the commit file xw_bad_commit.csv of the source file xw.xlsx of "
         "session " + Dir + "/s.xlf"},
        {"session=f.xln", "in/a_bad_commit.csv", nullptr,
         "logfile=in/a_bad_commit.csv names the commit file in/a_bad_commit.csv of the source file in/a.xlsx of "
         "session f.xln"},
    };
    fs::create_directories(Dir + "/sub");
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Run) + " logfile=" + c.Log);
        const std::string log = fs::path(Dir + "/" + c.Log).lexically_normal().string();
        fs::remove(log);
        if (c.Earlier) WriteTestFile(log, c.Earlier);
        const auto files = Snapshot(Dir);
        const TRun run = RunArgs(Dir, {c.Run, std::string("logfile=") + c.Log}, c.Log);
        EXPECT_EQ(run.Status, 2) << run.Err << run.Log;
        EXPECT_NE(run.Err.find(c.Said + ": the run log" + kRefused), std::string::npos) << run.Err;
        EXPECT_EQ(Changed(files, Snapshot(Dir)), "");
        EXPECT_EQ(Contents(), before);
        fs::remove(log);
    }
}

// A folder session whose log lies in its data folder, under the filter "*.*":
// every run imports the workbooks alone, never its log (nor another name of
// it, a hard or symbolic link), nor the session's own Log File there.
TEST_F(SessionChecks, AFolderNeverTakesItsOwnLogForAWorkbook) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    fs::create_directories(Dir + "/in");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
    WriteTestFile(Dir + "/in/window.log", "[2026-01-02 03:04:05:678] an earlier window run's log\r\n");
    WriteTestFile(Dir + "/f.xln", SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                              {"DestType", nullptr}, {"SourceFile", nullptr},
                                                              {"LogFile", "in/window.log"}}) +
                                      "DataFolder=in\r\nFilter=*.*\r\n");
    const std::string rows = RunPsql("select count(*) from " + Schema->Q("T"));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        if (i == 2) {
            fs::create_hard_link(Dir + "/in/run.log", Dir + "/in/again.log");
            fs::create_symlink("run.log", Dir + "/in/link.log");
        }
        const TRun run = RunProgram(Dir, "f.xln", "in/run.log");
        EXPECT_EQ(run.Status, 0) << run.Err << run.Log;
        size_t said = 0;
        for (size_t at = run.Log.find("Succeeded 2 files"); at != std::string::npos;
             at = run.Log.find("Succeeded 2 files", at + 1))
            ++said;
        EXPECT_EQ(said, static_cast<size_t>(i)) << run.Log;
        EXPECT_EQ(run.Log.find(kRefused), std::string::npos) << run.Log;
    }
    EXPECT_NE(RunPsql("select count(*) from " + Schema->Q("T")), rows);
}

// A folder session saved in its own data folder, under the filter "*.*",
// with the copy its last save kept (".bak"), the copy a save was writing
// (".saving") and a hard link to it: every run, into the table or into the
// SQL file, takes the workbooks alone.
TEST_F(SessionChecks, AFolderNeverTakesItsOwnSessionFileForAWorkbook) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    fs::create_directories(Dir + "/in");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
    for (const char* sql : {"", "out.sql"}) {
        SCOPED_TRACE(*sql ? "into the SQL file" : "into the table");
        const std::string text = SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                              {"DestType", nullptr}, {"SourceFile", nullptr}}) +
                                 "DataFolder=in\r\nFilter=*.*\r\n" + (*sql ? "SaveToSqlFile=out.sql\r\n" : "");
        WriteTestFile(Dir + "/in/f.xln", text);
        WriteTestFile(Dir + "/in/f.xln.bak", text);
        WriteTestFile(Dir + "/in/f.xln.saving", text);
        fs::remove(Dir + "/in/hard.xln");
        fs::create_hard_link(Dir + "/in/f.xln", Dir + "/in/hard.xln");
        const TRun run = RunProgram(Dir, "in/f.xln", "f.log");
        EXPECT_EQ(run.Status, 0) << run.Err << run.Log;
        EXPECT_NE(run.Log.find("Succeeded 2 "), std::string::npos) << run.Log;
        EXPECT_EQ(run.Log.find("f.xln.bak"), std::string::npos) << run.Log;
    }
}

// A workspace list saved in a folder session's data folder, beside the other
// session it lists and the session= that gives its logon, with the copies
// their saves kept (".bak", ".saving") and other names of them (links):
// under a filter that takes them, or one that takes every file, the
// folder's items are its workbooks alone.
TEST_F(SessionChecks, AFolderNeverTakesItsWorkspaceOrTheWorkspacesOtherSessionsForWorkbooks) {
    SL2_REQUIRE_TEST_DB();
    fs::create_directories(Dir + "/in");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
    fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
    const std::string one = SessionText(Schema->Name(), {});
    WriteTestFile(Dir + "/in/ws.txt", "in/f.xln\r\nin/one.xlf\r\n");
    WriteTestFile(Dir + "/in/logon.xlf", one);
    WriteTestFile(Dir + "/in/one.xlf", one);
    for (const char* copy : {".bak", ".saving"})
        for (const char* file : {"ws.txt", "logon.xlf", "one.xlf"})
            fs::copy_file(Dir + "/in/" + file, Dir + "/in/" + file + copy);
    // Other names of the list and of a session: a hard and a symbolic link.
    fs::create_hard_link(Dir + "/in/ws.txt", Dir + "/in/again.txt");
    fs::create_symlink("one.xlf", Dir + "/in/link.xlf");
    const struct {
        const char* Filter;
        int Books; // workbooks the folder session imports
    } cases[] = {{"*.*", 2}, {"*", 2}, {"*.xlsx", 2}, {"*.xls*", 2}, {"*.xlf", 0}, {"*.txt", 0}, {"*.bak", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter);
        ResetTable();
        const std::string folder = SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                                {"DestType", nullptr}, {"SourceFile", nullptr}}) +
                                   "DataFolder=in\r\nFilter=" + c.Filter + "\r\n";
        WriteTestFile(Dir + "/in/f.xln", folder);
        WriteTestFile(Dir + "/in/f.xln.bak", folder);
        fs::remove(Dir + "/w.log");
        const TRun run = RunArgs(Dir, {"session=in/logon.xlf", "workspace=in/ws.txt", "logfile=w.log"}, "w.log");
        EXPECT_EQ(run.Status, 0) << run.Err << run.Log;
        // A folder of no workbook gives no account of files.
        if (c.Books > 0)
            EXPECT_NE(run.Log.find("] Succeeded " + std::to_string(c.Books) + " files\r\n"), std::string::npos)
                << run.Log;
        else
            EXPECT_EQ(run.Log.find(" files\r\n"), std::string::npos) << run.Log;
        EXPECT_EQ(run.Log.find("Failed (partly) files:"), std::string::npos) << run.Log;
    }
}

// A folder session whose SQL file lies in its own folder, under the filter
// "*.*": every run takes the workbooks alone, never the SQL file of an
// earlier run, its ".bak" or a copy of another date.
TEST_F(SessionChecks, FolderSkipsItsOwnSqlFile) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    struct TCase {
        const char* Sql;
        const char* Earlier; // a copy an earlier run left, or ""
        int Runs;
    } cases[] = {{"in/out.sql", "", 3}, {"in/out_#yyyy##mm#.sql", "in/out_199901.sql", 2}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Sql);
        fs::remove_all(Dir + "/in");
        fs::create_directories(Dir + "/in");
        fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
        fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
        if (*c.Earlier) WriteTestFile(Dir + "/" + c.Earlier, "insert into T values (1);\r\n");
        const std::string bytes = ReadTestFile(Dir + "/in/a.xlsx");
        WriteTestFile(Dir + "/f.xln", SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                                   {"DestType", nullptr}, {"SourceFile", nullptr}}) +
                                          "DataFolder=in\r\nFilter=*.*\r\nSaveToSqlFile=" + c.Sql + "\r\n");
        for (int i = 1; i <= c.Runs; ++i) {
            SCOPED_TRACE(i);
            fs::remove(Dir + "/f.log");
            const TRun run = RunProgram(Dir, "f.xln", "f.log");
            EXPECT_EQ(run.Status, 0) << run.Err << run.Log;
            EXPECT_NE(run.Log.find("Succeeded 2 "), std::string::npos) << run.Log;
        }
        EXPECT_EQ(ReadTestFile(Dir + "/in/a.xlsx"), bytes);
        EXPECT_EQ(ReadTestFile(Dir + "/in/b.xlsx"), bytes);
        if (*c.Earlier) EXPECT_EQ(ReadTestFile(Dir + "/" + c.Earlier), "insert into T values (1);\r\n");
        if (c.Runs > 2) EXPECT_TRUE(fs::exists(Dir + "/" + c.Sql + ".bak"));
    }
    EXPECT_EQ(Contents(), before);
}

// A folder session: a first file that is no workbook fails only its own item,
// an empty folder imports nothing and succeeds, a missing folder fails naming it.
TEST_F(SessionChecks, FolderSessions) {
    SL2_REQUIRE_TEST_DB();
    const std::string cwd = fs::canonical(Dir).string();
    fs::create_directories(Dir + "/mixed");
    WriteTestFile(Dir + "/mixed/a.xlsx", "not a workbook\n");
    fs::copy_file(kData + "xw.xlsx", Dir + "/mixed/b.xlsx");
    fs::create_directories(Dir + "/empty");
    struct TCase {
        const char* Folder;
        int Status;
        std::string Said;
        const char* Count;
    } cases[] = {
        {"mixed", 2, "Can not read file \"mixed/a.xlsx\" as Excel file: The file is not a workbook", "25\n"},
        {"empty", 0, "Folder empty (tried " + cwd + "/empty, relative to the working directory " + cwd +
                         "): no workbook matches the filter \"*.xlsx\"; nothing to import.", "0\n"},
        {"missing", 2, "The folder missing (tried " + cwd + "/missing, relative to the working directory " + cwd +
                           ") of the session's key \"DataFolder\" does not exist or is no folder.", "0\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Folder);
        RunPsql("drop table if exists " + Schema->Q("T") + "; create table " + Schema->Q("T") +
                " (\"ID\" integer, \"NAME\" varchar(40), \"AMOUNT\" decimal(12,2), \"QTY\" integer, \"DAY\" date,"
                " \"SHIPPED\" date);");
        std::string text = SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                        {"DestType", nullptr}, {"SourceFile", nullptr}});
        text += std::string("DataFolder=") + c.Folder + "\r\nFilter=*.xlsx\r\n";
        WriteTestFile(Dir + "/f.xln", text);
        fs::remove(Dir + "/f.log");
        const TRun run = RunProgram(Dir, Dir + "/f.xln", "f.log");
        EXPECT_EQ(run.Status, c.Status) << run.Log;
        EXPECT_NE(run.Log.find(c.Said), std::string::npos) << run.Log;
        EXPECT_EQ(RunPsql("select count(*) from " + Schema->Q("T")), c.Count) << run.Log;
    }
}

// A table and a column whose names hold quotes and SQL: created, written and
// emptied as names, never run as statements.
TEST_F(SessionChecks, HostileNamesStayNames) {
    SL2_REQUIRE_TEST_DB();
    RegisterDB2DatabaseRoles();
    const std::string hostile = "x (\"A\") values (1); drop table \"" + Schema->Name() + "\".\"VICTIM\"; --";
    RunPsql("create table " + Schema->Q("VICTIM") + " (\"V\" integer); insert into " + Schema->Q("VICTIM") + " values (7);");

    // Created by the table creator.
    auto connection = ConnectTestDb();
    TUniSqlExecutor executor;
    executor.SetConnection(connection.get());
    TDB2TableCreator creator;
    TTableInfo info;
    info.Schema = Schema->Name();
    info.Table = hostile;
    for (const char* name : {"ID", "a\"b", "AMOUNT", "QTY", "DAY", "SHIPPED"}) info.FieldNames.push_back(name);
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"ID", "integer"}, {"a\"b", "varchar(40)"}, {"AMOUNT", "decimal(12, 2)"}, {"QTY", "integer"},
             {"DAY", "date"}, {"SHIPPED", "date"}})
        info.Types.SetValue(name, type);
    info.PrimaryKeys.SetValue("ID", TTableInfo::FlagText(true));
    info.IndexColumns.SetValue("IX \"Q\"", "a\"b");
    info.IndexKinds.SetValue("IX \"Q\"", "NON_UNIQUE");
    creator.SetTableInfo(&info);
    creator.SetSqlExecutor(&executor);
    ASSERT_TRUE(creator.Execute()) << creator.GetSqlText();

    auto quoted = [&](const std::string& name) {
        std::string q = "\"";
        for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        return q + "\"";
    };
    const std::string table = "\"" + Schema->Name() + "\"." + quoted(hostile);
    EXPECT_EQ(RunPsql("select count(*) from pg_indexes where schemaname = '" + Schema->Name() + "'"), "2\n");

    // Written by an Append session, then emptied and written again by a Replace one.
    const std::string fields = "ID*INTEGER**|a\"b*VARCHAR(40)**N/A|AMOUNT*DECIMAL(12,2)**|QTY*INTEGER**|"
                               "DAY*DATE*yyyy-mm-dd*|SHIPPED*DATE*dd.mm.yyyy*";
    const std::string session = Dir + "/h.xlf";
    for (const char* loadType : {"0", "1"}) {
        SCOPED_TRACE(loadType);
        WriteTestFile(session, SessionText(Schema->Name(), {{"DestTable", hostile.c_str()}, {"LoadType", loadType},
                                                            {"DestFields", fields.c_str()}}));
        const TRun run = RunProgram(Dir, session, "h.log");
        EXPECT_EQ(run.Status, 0) << run.Log;
        EXPECT_EQ(RunPsql("select count(*), count(distinct \"ID\") from " + table), "25|25\n") << run.Log;
        EXPECT_EQ(RunPsql("select \"a\"\"b\" from " + table + " where \"ID\" = 12"), "Fjord \"North\"\n");
    }
    EXPECT_EQ(RunPsql("select * from " + Schema->Q("VICTIM")), "7\n");
}

// Every file this program writes into a data folder (any session's move
// journal and its temporary, a commit file's next copy left by a kill, a
// move's temporary, another run's log, bad-rows and commit files), under the
// filter "*.*" or the default one, moving or not, the folder's subfolders
// too: never an item. Each session runs three times, importing its two
// workbooks alone each time.
TEST_F(SessionChecks, NoFileThisProgramWritesIsAWorkbook) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string other = "0123456789abcdef0123456789abcdef";
    auto fill = [&](const std::string& folder) {
        fs::create_directories(folder);
        WriteTestFile(folder + "/.sheetlane2-moves-" + other + ".txt", "/elsewhere/x.xlsx\t1:2\r\n");
        WriteTestFile(folder + "/.sheetlane2-moves-" + other + ".txt.tmp", "/elsewhere/x.xlsx\t1:2\r\n");
        WriteTestFile(folder + "/a_bad_commit.csv.new", "\"cut short");
        WriteTestFile(folder + "/a_bad.csv", "\xEF\xBB\xBF\"ID\"\r\n");
        WriteTestFile(folder + "/.z.xlsx.moving", "PK\x03\x04 half a copy");
        WriteTestFile(folder + "/other.log", "[2026-01-02 03:04:05:678] Start Convert\r\n");
        WriteTestFile(folder + "/other.txt", "[2026-01-02 03:04:05.678] another run's log\r\n");
    };
    struct TCase {
        const char* Name;
        std::string Keys;
        int Items; // items of each run after the first (moved ones are gone)
    } cases[] = {
        {"Filter=*.*", "Filter=*.*\r\nMoveFiles=0\r\n", 2},
        {"the default filter", "MoveFiles=0\r\n", 2},
        {"Recursive, a subfolder holding another session's files", "Filter=*.*\r\nRecursive=1\r\nMoveFiles=0\r\n", 2},
        {"moving, its own journal beside another's", "Filter=*.*\r\nMoveFiles=1\r\nMoveToFolder=done\r\n", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Dir + "/in");
        fs::remove_all(Dir + "/done");
        fs::create_directories(Dir + "/done");
        fill(Dir + "/in");
        fill(Dir + "/in/sub");
        fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
        fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/b.xlsx");
        WriteTestFile(Dir + "/f.xln", SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                                  {"DestType", nullptr}, {"SourceFile", nullptr}}) +
                                          "DataFolder=in\r\n" + c.Keys);
        for (int i = 1; i <= 3; ++i) {
            SCOPED_TRACE(i);
            fs::remove(Dir + "/f.log");
            const TRun run = RunProgram(Dir, "f.xln", "f.log");
            EXPECT_EQ(run.Status, 0) << run.Err << run.Log;
            const int items = i == 1 ? 2 : c.Items;
            if (items > 0) EXPECT_NE(run.Log.find("Succeeded " + std::to_string(items) + " files"), std::string::npos) << run.Log;
            EXPECT_EQ(run.Log.find("not a workbook"), std::string::npos) << run.Log;
            EXPECT_EQ(run.Log.find("Can not read file"), std::string::npos) << run.Log;
        }
    }
}

// A user's workbook the filter takes under the name of another workbook's
// bad-rows file (or of its commit file's copy) is an item, not an earlier
// bad-rows file to set aside under a dated name: the run is refused naming
// both, and the workbook keeps its name and bytes.
TEST_F(SessionChecks, AWorkbookNamedAsABadRowsFileIsNoEarlierBadRowsFile) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    for (const char* name : {"a_bad.csv", "a_bad_commit.csv.new"}) {
        SCOPED_TRACE(name);
        fs::remove_all(Dir + "/in");
        fs::create_directories(Dir + "/in");
        fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/a.xlsx");
        fs::copy_file(Dir + "/xw.xlsx", Dir + "/in/" + name);
        WriteTestFile(Dir + "/f.xln", SessionText(Schema->Name(), {{"ConvertType", nullptr}, {"SourceType", nullptr},
                                                                  {"DestType", nullptr}, {"SourceFile", nullptr},
                                                                  {"Sheet", "Bad"}}) +
                                          "DataFolder=in\r\nFilter=a*\r\nMoveFiles=0\r\n");
        fs::remove(Dir + "/f.log");
        const TRun run = RunProgram(Dir, "f.xln", "f.log");
        EXPECT_EQ(run.Status, 2) << run.Err << run.Log;
        EXPECT_NE(run.Err.find(" of the source file in/a.xlsx names the source file in/" + std::string(name)),
                  std::string::npos)
            << run.Err;
        EXPECT_EQ(ReadTestFile(Dir + "/in/" + name), ReadTestFile(Dir + "/xw.xlsx"));
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(Dir + "/in")) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"a.xlsx", name}));
    }
    EXPECT_EQ(Contents(), before);
}

// A session run from a workspace: "session=q.xlf workspace=ws.txt" runs the
// workspace, the session giving the logon; a workspace that lists one
// SQL-file session twice runs it twice, one run after the other, keeping
// the first run's SQL file as ".bak". Two sessions of one SQL file are still
// refused.
TEST_F(SessionChecks, AWorkspaceRunsTheSessionsItListsOneAfterTheOther) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    WriteTestFile(Dir + "/q.xlf", SessionText(Schema->Name(), {{"SaveToSqlFile", "out.sql"}}));
    WriteTestFile(Dir + "/r.xlf", SessionText(Schema->Name(), {{"SaveToSqlFile", "out.sql"}}));
    WriteTestFile(Dir + "/ws.txt", "q.xlf\r\n");
    WriteTestFile(Dir + "/twice.txt", "q.xlf\n" + Dir + "/q.xlf\n");
    WriteTestFile(Dir + "/two.txt", "q.xlf\nr.xlf\n");
    // Saved by an editor with a UTF-8 mark, or as UTF-16: the list is its text.
    WriteTestFile(Dir + "/bom.txt", "\xEF\xBB\xBFq.xlf\r\n");
    std::string utf16 = "\xFF\xFE";
    for (const char ch : std::string("q.xlf\r\n")) utf16 += std::string{ch, '\0'};
    WriteTestFile(Dir + "/u16.txt", utf16);
    // Saved as Windows-1252 ("ANSI"), naming a session saved as "Übersicht.xlf".
    WriteTestFile(Dir + "/\xC3\x9C" "bersicht.xlf", ReadTestFile(Dir + "/q.xlf"));
    WriteTestFile(Dir + "/ansi.txt", "\xDC" "bersicht.xlf\r\n");
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        int Status;
        std::string Said;
        int Runs;
    } cases[] = {
        {"session= and a workspace listing it", {"session=q.xlf", "workspace=ws.txt", "logfile=w.log"}, 0, "", 1},
        {"one session listed twice", {"workspace=twice.txt", "logfile=w.log"}, 0, "", 2},
        {"two sessions of one SQL file", {"workspace=two.txt", "logfile=w.log"}, 2,
         " of session r.xlf names ", 0},
        {"a workspace saved with a UTF-8 mark", {"workspace=bom.txt", "logfile=w.log"}, 0, "", 1},
        {"a workspace saved as UTF-16", {"workspace=u16.txt", "logfile=w.log"}, 0, "", 1},
        {"a workspace saved as Windows-1252", {"workspace=ansi.txt", "logfile=w.log"}, 0, "", 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const char* f : {"w.log", "out.sql", "out.sql.bak"}) fs::remove(Dir + "/" + f);
        const TRun run = RunArgs(Dir, c.Args, "w.log");
        EXPECT_EQ(run.Status, c.Status) << run.Err << run.Log;
        if (!c.Said.empty()) EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find("of session q.xlf names the SQL file out.sql of session q.xlf"), std::string::npos)
            << run.Err;
        EXPECT_EQ(fs::exists(Dir + "/out.sql"), c.Runs > 0) << run.Log;
        EXPECT_EQ(fs::exists(Dir + "/out.sql.bak"), c.Runs > 1) << run.Log;
        if (c.Runs > 0) EXPECT_NE(ReadTestFile(Dir + "/out.sql").find("insert"), std::string::npos);
    }
}

// A count beyond the 32-bit range, or one that is no whole number, refuses
// the session naming the key and value (exit 2), before the table is
// touched: a user's "LoadRows that reaches the last row" never becomes 0 rows.
TEST_F(SessionChecks, ACountBeyondItsRangeRefusesTheSession) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    struct TCase {
        const char* Key;
        const char* Value;
        const char* Allowed;
    } cases[] = {
        {"LoadRows", "9999999999", "an integer from -2147483648 to 2147483647"},
        {"LoadRows", "-2147483649", "an integer from -2147483648 to 2147483647"},
        {"SkipRows", "2147483648", "a row count from 0 to 2147483647"},
        {"LoadRows", "1 000", "an integer from -2147483648 to 2147483647"},
        {"ErrorsToAllow", "99999999999999999999999", "an integer from -2147483648 to 2147483647"},
        {"ErrorsToAllow", "$100000000", "an integer from -2147483648 to 2147483647"},
        // Hexadecimal past the 32-bit range is no count either: not the -1 its bits spell.
        {"LoadRows", "0xFFFFFFFF", "an integer from -2147483648 to 2147483647"},
        {"ErrorsToAllow", "$80000000", "an integer from -2147483648 to 2147483647"},
        {"Header", "0xFFFFFFFF", ""},
        {"LoadType", "9999999999", ""},
        {"Header", "9999999999", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + "=" + c.Value);
        std::vector<std::pair<std::string, const char*>> keys = {{c.Key, c.Value}};
        if (std::string(c.Key) != "ErrorsToAllow") keys.emplace_back("LoadRowsType", "Part");
        WriteTestFile(Dir + "/s.xlf", SessionText(Schema->Name(), keys));
        fs::remove(Dir + "/s.log");
        const TRun run = RunProgram(Dir, "s.xlf", "s.log");
        EXPECT_EQ(run.Status, 2) << run.Err << run.Log;
        const std::string said = "key \"" + std::string(c.Key) + "\": the value \"" + c.Value + "\" cannot be used";
        EXPECT_NE(run.Log.find(said), std::string::npos) << run.Log;
        if (*c.Allowed) EXPECT_NE(run.Log.find(said + "; allowed: " + c.Allowed + "."), std::string::npos) << run.Log;
        EXPECT_EQ(run.Log.find("is not an integer"), std::string::npos) << run.Log;
    }
    EXPECT_EQ(Contents(), before);
}

// A session file saved by an editor as UTF-16 (either byte order, with its
// mark or without) or as UTF-8 with its mark is read as it was written; a
// UTF-16 file cut inside a character is refused naming its encoding.
TEST_F(SessionChecks, SessionFilesInEveryEncodingAnEditorSaves) {
    SL2_REQUIRE_TEST_DB();
    const std::string text = SessionText(Schema->Name(), {});
    auto utf16 = [&](bool big, bool mark) {
        std::string out = mark ? (big ? "\xFE\xFF" : "\xFF\xFE") : "";
        for (char ch : text) {
            out += big ? '\0' : ch;
            out += big ? ch : '\0';
        }
        return out;
    };
    struct TCase {
        const char* Name;
        std::string Bytes;
        int Status;
        const char* Said;
    } cases[] = {
        {"UTF-16 little-endian with its mark", utf16(false, true), 0, "Total Convert Records: 25"},
        {"UTF-16 big-endian with its mark", utf16(true, true), 0, "Total Convert Records: 25"},
        {"UTF-16 little-endian without a mark", utf16(false, false), 0, "Total Convert Records: 25"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + text, 0, "Total Convert Records: 25"},
        {"UTF-16 cut inside a character", utf16(false, true) + "x", 2,
         "is saved as UTF-16 (little-endian) but ends in the middle of a character"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetTable();
        WriteTestFile(Dir + "/s.xlf", c.Bytes);
        fs::remove(Dir + "/s.log");
        const TRun run = RunProgram(Dir, "s.xlf", "s.log");
        EXPECT_EQ(run.Status, c.Status) << run.Err << run.Log;
        EXPECT_NE((run.Log + run.Err).find(c.Said), std::string::npos) << run.Err << run.Log;
        EXPECT_EQ(run.Log.find("names no source file"), std::string::npos) << run.Log;
        EXPECT_EQ(RunPsql("select count(*) > 2 from " + Schema->Q("T")), c.Status == 0 ? "t\n" : "f\n") << run.Log;
        // Saved as it was read: the bytes stay.
        EXPECT_EQ(ReadTestFile(Dir + "/s.xlf"), c.Bytes);
    }
}

} // namespace

namespace {

// Another account shares a folder with root's runs (a drop folder it owns):
// a link it plants at the name of a file the run writes (the bad-rows or
// commit file beside its workbook, the SQL file, the log), or a FIFO there,
// stops root's run before anything is written, naming the file and what
// stands there; the link's target is neither made nor changed, and the table
// is not touched.
TEST_F(SessionChecks, WhatAnotherAccountPutsAtAnOutputsNameStopsTheRun) {
    SL2_REQUIRE_TEST_DB();
    ResetTable();
    const std::string before = Contents();
    const bool root = ::geteuid() == 0;
    const std::string drop = Dir + "/drop";
    const std::string choice = Dir + "/path-of-its-choice"; // /etc/nologin, say
    const std::string roots = Dir + "/roots-file";
    struct TCase {
        const char* Name;
        std::string At;   // what the other account plants
        bool Fifo;
        std::string Said; // the start of the refusal
    } cases[] = {
        {"bad-rows file", drop + "/b_bad.csv", false, "The bad-rows file "},
        {"commit file", drop + "/b_bad_commit.csv", true, "The commit file "},
        {"SQL file", drop + "/out.sql", false, "The SQL file "},
        {"log", drop + "/run.log", false, "The run log "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(drop);
        fs::create_directories(drop);
        fs::copy_file(Dir + "/xw.xlsx", drop + "/b.xlsx");
        WriteTestFile(roots, "root's own file\n");
        WriteTestFile(Dir + "/s.xlf", SessionText(Schema->Name(), {{"SourceFile", "drop/b.xlsx"},
                                                                  {"SaveToSqlFile", std::string(c.Name) == "SQL file"
                                                                                        ? "drop/out.sql"
                                                                                        : nullptr}}));
        if (c.Fifo) ASSERT_EQ(::mkfifo(c.At.c_str(), 0666), 0);
        else fs::create_symlink(std::string(c.Name) == "log" ? roots : choice, c.At);
        if (root) {
            for (const std::string& p : {drop, drop + "/b.xlsx", c.At}) ASSERT_EQ(::lchown(p.c_str(), 65534, 65534), 0);
        }
        const TRun run = RunArgs(Dir, {"session=s.xlf", "logfile=" + std::string(std::string(c.Name) == "log" ? "drop/run.log" : "r.log")},
                                 "r.log");
        EXPECT_EQ(run.Status, 2) << run.Err << run.Log;
        EXPECT_NE(run.Err.find(c.Said), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find(c.Fifo ? ": it is a FIFO (a named pipe). Nothing was imported."
                                      : ": it is a symbolic link, which is not followed. Nothing was imported."),
                  std::string::npos)
            << run.Err;
        EXPECT_FALSE(fs::exists(fs::symlink_status(choice)));
        EXPECT_EQ(ReadTestFile(roots), "root's own file\n");
        EXPECT_EQ(run.Log.find("Start Convert"), std::string::npos) << run.Log;
        fs::remove(Dir + "/r.log");
    }
    EXPECT_EQ(Contents(), before);
}

} // namespace
