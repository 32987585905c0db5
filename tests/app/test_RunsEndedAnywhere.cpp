// Runs ended at moments drawn from a fixed seed, on every road and load type,
// then taken up again as the README tells a user to: read the log's last
// resume line; when it names a unit in flight ("Committing"), compare the
// table's count (or the SQL file's last unit line) with the one figure it
// gives and take the values it gives for that case; run the kept SQL file and
// the new one through psql. Whatever the moment, every good row must land
// once and every refused row must be in exactly one bad-rows file.
//
// The moments: a kill -9 at any time; a kill while the database holds a
// unit's COMMIT (a deferred trigger that sleeps), also of a workbook's last
// unit (the table then holds every row the run read); a kill inside a move of a
// folder session's workbook (the move's system calls slowed under strace); a
// file-size limit that ends an SQL-file run inside a write; a log on a small
// file system of its own that fills up, which ends the run; a kill between the
// moment a unit's refused rows reach the bad-rows file and the moment its line
// is in the log (the writes of the bad-rows file slowed under strace); a
// bad-rows file whose file system takes no row (its writes failed under
// strace), which ends the run. CI runs a few
// moments per road; SL2_ENDED_RUN_MOMENTS=N runs N per road and load type,
// SL2_ENDED_RUN_SEED another seed and SL2_ENDED_RUN_PROGRAM another build's
// program (to compare builds).
#include "support/ImportRuns.h"
#include "support/ProgramRun.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace sl2test;

namespace {

namespace fs = std::filesystem;

enum class TRoad { Database, SqlFile, Folder };
enum class TMoment { Anywhere, InCommit, InLastCommit, InMove, FileSizeLimit, LogFull, InBadRows, BadFileFull, BadAndCommitFull };

const char* RoadName(TRoad r) { return r == TRoad::Database ? "database" : r == TRoad::SqlFile ? "SQL file" : "folder"; }
const char* MomentName(TMoment m) {
    switch (m) {
    case TMoment::Anywhere: return "kill -9";
    case TMoment::InCommit: return "kill -9 inside a COMMIT";
    case TMoment::InLastCommit: return "kill -9 inside the last unit's COMMIT";
    case TMoment::InMove: return "kill -9 inside a move";
    case TMoment::FileSizeLimit: return "file-size limit";
    case TMoment::LogFull: return "log file system full";
    case TMoment::InBadRows: return "kill -9 after refused rows, before their line";
    case TMoment::BadFileFull: return "bad-rows file full";
    case TMoment::BadAndCommitFull: return "bad-rows and commit files full";
    }
    return "";
}
const char* LoadTypeName(int t) {
    static const char* names[] = {"Append", "Replace", "Update", "Upsert"};
    return names[t];
}

// What the session imports: every row of its workbooks, a window of rows
// (SkipRows=500, LoadRows=2000 of a 3,700-row workbook, or of each workbook
// of a folder), or every row into a table that holds 3,000 rows already
// (for a Replace, which empties it).
enum class TShape { Plain, Window, FullTable };
const char* ShapeName(TShape s) { return s == TShape::Window ? ", window" : s == TShape::FullTable ? ", full table" : ""; }

struct TEndedRun {
    TRoad Road;
    int LoadType;
    TMoment Moment;
    double At;     // where in the run, 0 to 1 (refused rows written first, for InBadRows)
    int OtherFs;   // a folder session moves to another file system
    TShape Shape = TShape::Plain;
    std::string Name() const {
        std::ostringstream s;
        s << RoadName(Road) << ", " << LoadTypeName(LoadType) << ShapeName(Shape) << ", " << MomentName(Moment)
          << " at " << At << (OtherFs ? ", moved to another file system" : "");
        return s.str();
    }
};

// The program the runs start: this build's, or another build's (to compare them).
std::string Program() {
    const char* other = std::getenv("SL2_ENDED_RUN_PROGRAM");
    return other && *other ? std::string(other) : kExe;
}

// True once the background run has ended (its status in *status).
bool Ended(TBackgroundRun& run, int* status = nullptr) {
    if (run.Pid <= 0) return true;
    int st = 0;
    if (waitpid(run.Pid, &st, WNOHANG) != run.Pid) return false;
    run.Pid = -1;
    if (status) *status = ExitStatus(st);
    return true;
}

int EnvInt(const char* name, int fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::atoi(v) : fallback;
}

// The moments of this run. CI takes one for each road and load type but
// Update and Upsert of a folder, with the moment kinds in turn; a manual run
// takes SL2_ENDED_RUN_MOMENTS of every kind that applies, drawn at random.
std::vector<TEndedRun> Moments() {
    std::mt19937 rng(static_cast<unsigned>(EnvInt("SL2_ENDED_RUN_SEED", 75)));
    std::uniform_real_distribution<double> at(0.0, 1.0);
    const int n = EnvInt("SL2_ENDED_RUN_MOMENTS", 0);
    std::vector<TEndedRun> out;
    const std::map<TRoad, std::vector<TMoment>> kinds = {
        {TRoad::Database, {TMoment::Anywhere, TMoment::InLastCommit, TMoment::InCommit, TMoment::LogFull}},
        {TRoad::SqlFile, {TMoment::Anywhere, TMoment::FileSizeLimit, TMoment::LogFull}},
        {TRoad::Folder, {TMoment::Anywhere, TMoment::InMove, TMoment::InCommit, TMoment::LogFull}},
    };
    // SL2_ENDED_RUN_SHAPES=plain,window,full: the sessions a manual run
    // takes (a window and a full table with Append and Replace, or Replace
    // alone for a full table); plain by default.
    const char* shapes = std::getenv("SL2_ENDED_RUN_SHAPES");
    std::vector<TShape> shapeList;
    if (!shapes || !*shapes || std::strstr(shapes, "plain")) shapeList.push_back(TShape::Plain);
    if (shapes && std::strstr(shapes, "window")) shapeList.push_back(TShape::Window);
    if (shapes && std::strstr(shapes, "full")) shapeList.push_back(TShape::FullTable);
    // Round by round, so that the first moments of a long run cover every road and load type.
    for (int i = 0; i < std::max(n, 1); ++i)
        for (TShape shape : shapeList)
        for (TRoad road : {TRoad::Database, TRoad::SqlFile, TRoad::Folder}) {
            // SL2_ENDED_RUN_ROADS=folder (or database, sql) runs the moments of those roads alone.
            const char* roads = std::getenv("SL2_ENDED_RUN_ROADS");
            const char* word = road == TRoad::Database ? "database" : road == TRoad::SqlFile ? "sql" : "folder";
            if (roads && *roads && !std::strstr(roads, word)) continue;
            const auto& k = kinds.at(road);
            for (int type = 0; type < 4; ++type) {
                if (shape != TShape::Plain && (type > 1 || (shape == TShape::FullTable && type != 1) ||
                                               (shape == TShape::FullTable && road == TRoad::Folder)))
                    continue;
                if (n <= 0) {
                    if (road == TRoad::Folder && type >= 2) continue;
                    out.push_back({road, type, k[static_cast<size_t>(type) % k.size()], at(rng), type == 1, shape});
                    continue;
                }
                const TMoment m = k[std::uniform_int_distribution<size_t>(0, k.size() - 1)(rng)];
                const TEndedRun run{road, type, m, at(rng), static_cast<int>(rng() % 2), shape};
                // SL2_ENDED_RUN_FOLDER_TYPES=0,1 runs a folder's Append and Replace alone.
                const char* folderTypes = std::getenv("SL2_ENDED_RUN_FOLDER_TYPES");
                if (road == TRoad::Folder && folderTypes && *folderTypes &&
                    !std::strchr(folderTypes, static_cast<char>('0' + type)))
                    continue;
                out.push_back(run);
            }
        }
    return out;
}

// The values a line gives to resume with: "SkipRows=K[, LoadRows=L][ with LoadType=0 (Append)]".
struct TResumeValues {
    long Skip = 0;
    long Load = -1;        // -1: none given (a LoadRows that reaches the last row)
    bool Append = false;   // "with LoadType=0 (Append)"
};
// The values at `at` (the "SkipRows=" of them), up to `end`.
TResumeValues ValuesAt(const std::string& line, size_t at, size_t end) {
    TResumeValues v;
    v.Skip = std::atol(line.c_str() + at + 9);
    const size_t load = line.find(", LoadRows=", at);
    if (load != std::string::npos && load < end && load < line.find(' ', at + 9) + 1)
        v.Load = std::atol(line.c_str() + load + 11);
    const size_t append = line.find("with LoadType=0 (Append)", at);
    v.Append = append != std::string::npos && append < end;
    return v;
}

// The last line of a log that says where to resume, as a user reads it.
struct TResumeLine {
    bool Found = false;
    bool Done = false;     // "no row is left to import"
    long Committed = 0;    // its N
    long Skip = 0;
    long Load = -1;        // its LoadRows (a window), -1: none
    bool Append = false;   // "with LoadType=0 (Append)"
    std::string Book;      // the workbook it is about, in a folder session
    long InAll = -1;       // a folder run's rows committed in all ("this run has committed N rows in all")
    // A "Committing" line: the unit in flight. Once it lands the table (or
    // the SQL file's last unit line) counts Holds rows, and After resumes
    // after it; AfterDone when no row is left after it (AfterReadsNone: a
    // run with After reads none and puts the unit's refused rows in the
    // bad-rows file).
    bool Committing = false;
    long Holds = -1;
    TResumeValues After;
    bool AfterDone = false;
    bool AfterReadsNone = false;
};

// A "Committing rows X to Y (at most)[ of BOOK] (VALUES resumes ... before them)...; once they land, ..." line.
bool ParseCommitting(const std::string& line, size_t c, TResumeLine& r) {
    const size_t open = line.find(" (SkipRows=", c);
    if (open == std::string::npos) return false;
    r = TResumeLine();
    r.Found = true;
    r.Committing = true;
    const size_t of = line.find(" (at most) of ", c);
    if (of != std::string::npos && of < open) {
        r.Book = line.substr(of + 14, open - of - 14);
        r.Book = r.Book.substr(0, r.Book.find(" sheet: "));
    }
    const size_t before = line.find("before them)", open);
    const TResumeValues v = ValuesAt(line, open + 2, before);
    r.Skip = v.Skip;
    r.Load = v.Load;
    r.Append = v.Append;
    const size_t a = line.find("this run has committed ", c);
    r.InAll = a == std::string::npos ? -1 : std::atol(line.c_str() + a + 23);
    const size_t land = line.find("; once they land, ", c);
    if (land == std::string::npos) return true; // written by key: resumed before them
    size_t h = line.find(" holds ", land);
    const size_t counts = line.find(" counts ", land);
    if (counts != std::string::npos && (h == std::string::npos || counts < h)) h = counts + 1;
    if (h != std::string::npos && std::isdigit(static_cast<unsigned char>(line[h + 7])))
        r.Holds = std::atol(line.c_str() + h + 7);
    const size_t left = line.find("is left to import after them", land);
    if (left != std::string::npos) {
        r.AfterDone = true;
        const size_t skip = line.find(": SkipRows=", left);
        if (skip != std::string::npos) {
            r.AfterReadsNone = true;
            r.After = ValuesAt(line, skip + 2, std::string::npos);
        }
        return true;
    }
    const size_t skip = line.find("SkipRows=", land);
    if (skip != std::string::npos) r.After = ValuesAt(line, skip, std::string::npos);
    return true;
}

// A folder run's "Committing rows X to Y (at most) of BOOK (SkipRows=K ...)"
// line after the last "Committed" line: the unit in flight when it ended.
struct TCommittingLine {
    bool Found = false;
    std::string Book;
    long Skip = 0;   // resumes the workbook alone before the unit
    long InAll = 0;  // the run's rows committed before the unit
    bool Append = false;
};

long InAllOf(const std::string& line) {
    const size_t a = line.find("; this run has committed ");
    return a == std::string::npos ? -1 : std::atol(line.c_str() + a + 25);
}

TCommittingLine LastCommittingLine(const std::string& log) {
    TCommittingLine last;
    for (const std::string& line : Lines(log)) {
        if (line.find("] Committed: ") != std::string::npos) {
            last = TCommittingLine();
            continue;
        }
        const size_t c = line.find("] Committing rows ");
        if (c == std::string::npos) continue;
        TCommittingLine r;
        r.Found = true;
        const size_t of = line.find(" (at most) of ", c);
        const size_t end = line.find(" (SkipRows=", of);
        if (of == std::string::npos || end == std::string::npos) continue;
        r.Book = line.substr(of + 14, end - of - 14);
        r.Book = r.Book.substr(0, r.Book.find(" sheet: "));
        r.Skip = std::atol(line.c_str() + end + 11);
        r.InAll = InAllOf(line);
        r.Append = line.find("with LoadType=0 (Append)") != std::string::npos;
        last = r;
    }
    return last;
}

TResumeLine LastResumeLine(const std::string& log) {
    TResumeLine last;
    for (const std::string& line : Lines(log)) {
        const size_t unit = line.find("] Committing rows ");
        if (unit != std::string::npos) {
            TResumeLine r;
            if (ParseCommitting(line, unit, r)) last = r;
            continue;
        }
        const size_t c = line.find("] Committed: ");
        const size_t p = line.find("] Progress: ");
        if (c == std::string::npos && p == std::string::npos) continue;
        TResumeLine r;
        r.Found = true;
        if (c != std::string::npos) {
            r.Committed = std::atol(line.c_str() + c + 13);
            const size_t of = line.find(" rows of ", c);
            if (of != std::string::npos) {
                const size_t end = line.find(", ", of + 9);
                r.Book = line.substr(of + 9, end - of - 9);
                r.Book = r.Book.substr(0, r.Book.find(" sheet: "));
            }
        } else {
            const size_t read = line.find(" rows read, ", p);
            if (read == std::string::npos) continue;
            r.Committed = std::atol(line.c_str() + read + 12);
            const size_t res = line.find(" resumes ", p);
            const size_t at = line.find(" at the first row", p);
            if (res != std::string::npos && at != std::string::npos && at > res + 9) {
                r.Book = line.substr(res + 9, at - res - 9);
                r.Book = r.Book.substr(0, r.Book.find(" sheet: "));
            }
        }
        const size_t s = line.find("SkipRows=");
        if (s != std::string::npos) {
            const TResumeValues v = ValuesAt(line, s, std::string::npos);
            r.Skip = v.Skip;
            r.Load = v.Load;
        } else if (line.find("no row is left to import") != std::string::npos) {
            r.Done = true;
        } else {
            continue;
        }
        r.Append = line.find("with LoadType=0 (Append)") != std::string::npos;
        r.InAll = InAllOf(line);
        last = r;
    }
    return last;
}

// The rows the last whole unit line of an SQL file counts ("rows in this file: R"); 0 without one.
long LastUnitLineRows(const std::string& path) {
    const std::string mark = "-- Sheetlane2: a whole unit ends here; rows in this file: ";
    long rows = 0;
    std::error_code ec;
    if (!fs::exists(path, ec)) return 0;
    const std::string text = ReadTestFile(path);
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
        if (text.find('\n', at) != std::string::npos) rows = std::atol(text.c_str() + at + mark.size());
    return rows;
}

// The second-column texts ("v<i>", with the workbook's prefix) of a bad-rows file.
std::vector<std::string> BadRowTexts(const std::string& path) {
    std::vector<std::string> out;
    bool header = true;
    for (const std::string& line : Lines(ReadTestFile(path))) {
        if (header) {
            header = false;
            continue;
        }
        const size_t a = line.find(",\"");
        if (a == std::string::npos) continue;
        out.push_back(line.substr(a + 2, line.find('"', a + 2) - a - 2));
    }
    return out;
}

// What one ended run left once its steps were followed.
struct TOutcome {
    long Twice = 0;        // good rows in the table more than once (or rows a Replace kept)
    long Missing = 0;      // good rows not in the table (or not updated)
    long BadNone = 0;      // refused rows in no bad-rows file
    long BadTwice = 0;     // refused rows in two or more
    int PsqlFailures = 0;  // SQL files psql stopped in
    long PastWindow = 0;   // rows outside the session's window in the table or a bad-rows file
};

class RunsEndedAnywhere : public TProgramDbTest {
protected:
    RunsEndedAnywhere() : TProgramDbTest("SL2ER") {}

    // Rows of one workbook; every 13th row's ID is no number, so the tool refuses it.
    // Its last row is imported: a kill in its last unit's COMMIT leaves no row to read.
    static constexpr int kRows = 2599;
    static constexpr int kFolderRows = 650;
    static constexpr int kRefusedEvery = 13;

    std::string S() const { return "\"" + Schema->Name() + "\""; }

    std::map<int, std::string> Refused(int rows) const {
        std::map<int, std::string> r;
        for (int i = kRefusedEvery; i <= rows; i += kRefusedEvery) r[i] = "x";
        return r;
    }

    // The books of a run: "" (book.xlsx) or a, b and c in in/.
    std::vector<std::string> Prefixes(TRoad road) const {
        return road == TRoad::Folder ? std::vector<std::string>{"a", "b", "c"} : std::vector<std::string>{""};
    }
    int RowsOf(TRoad road) const { return road == TRoad::Folder ? kFolderRows : kRows; }

    // A window session reads rows 501 to 2500 of each workbook of 3,700 rows.
    static constexpr int kWindowSkip = 500;
    static constexpr int kWindowLoad = 2000;
    static constexpr int kWindowRows = 3700;
    // The rows of a workbook the session reads (the first and the last), and all it has.
    int FirstRead(const TEndedRun& c) const { return c.Shape == TShape::Window ? kWindowSkip + 1 : 1; }
    int LastRead(const TEndedRun& c) const {
        return c.Shape == TShape::Window ? kWindowSkip + kWindowLoad : RowsOf(c.Road);
    }
    int RowsOf(const TEndedRun& c) const { return c.Shape == TShape::Window ? kWindowRows : RowsOf(c.Road); }
    // The good rows of a workbook the session reads.
    int GoodRead(const TEndedRun& c) const {
        return (LastRead(c) - FirstRead(c) + 1) - (LastRead(c) / kRefusedEvery - (FirstRead(c) - 1) / kRefusedEvery);
    }
    // The rows the table holds before the run: 3,000 for a full table.
    int PreRows(const TEndedRun& c) const { return c.Shape == TShape::FullTable ? 3000 : 5; }

    void MakeBooks() {
        MakeBook(Dir + "/book.xlsx", kRows, Refused(kRows));
        fs::create_directories(Dir + "/books");
        for (const char* p : {"a", "b", "c"})
            MakeBook(Dir + "/books/" + p + ".xlsx", kFolderRows, Refused(kFolderRows), p);
    }
    // The workbooks of a window session, only when one runs.
    void MakeWindowBooks() {
        if (fs::exists(Dir + "/window/book.xlsx")) return;
        fs::create_directories(Dir + "/window");
        MakeBook(Dir + "/window/book.xlsx", kWindowRows, Refused(kWindowRows));
        for (const char* p : {"a", "b", "c"})
            MakeBook(Dir + "/window/" + p + ".xlsx", kWindowRows, Refused(kWindowRows), p);
    }

    std::string Session(const TEndedRun& c) const {
        std::string s;
        if (c.Road == TRoad::Folder) {
            s = "[Load]\r\nConvertType=ExcelSetToTable\r\nSourceType=ExcelSet\r\nDestType=Table\r\n"
                "DataFolder=" + Work + "/in\r\nFilter=*.xlsx\r\nRecursive=0\r\nMoveFiles=1\r\n"
                "MoveToFolder=" + MoveTo + "\r\nSheet=Data\r\nHeader=-1\r\n"
                "DestSchema=" + Schema->Name() + "\r\nDestTable=T\r\nLoadType=0\r\n"
                "DestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\nErrorsToAllow=0\r\n";
        } else {
            s = SessionText(Schema->Name(), Work + "/book.xlsx", 0);
            if (c.Road == TRoad::SqlFile) s += "SaveToSqlFile=out.sql\r\n";
        }
        s = WithKey(s, "LoadType", std::to_string(c.LoadType));
        if (c.LoadType >= 2) s = WithKey(s, "UpdateKey", "V");
        if (c.Shape == TShape::Window)
            s = WithKeys(s, "LoadRowsType=Part, SkipRows=" + std::to_string(kWindowSkip) +
                                ", LoadRows=" + std::to_string(kWindowLoad));
        return s;
    }

    // The table as the run finds it: rows that a Replace empties, keys that
    // an Update changes, half of them for an Upsert.
    void PrepareTable(const TEndedRun& c) {
        RunPsql("drop table if exists " + Table + " cascade; create table " + Table +
                " (\"ID\" integer, \"V\" varchar(20))");
        if (c.LoadType <= 1) {
            RunPsql("insert into " + Table + " select 0, 'pre' || i from generate_series(1, " +
                    std::to_string(PreRows(c)) + ") i");
            return;
        }
        for (const std::string& p : Prefixes(c.Road))
            RunPsql("insert into " + Table + " select -1, '" + p + "v' || i from generate_series(1, " +
                    std::to_string(RowsOf(c)) + ") i where i % " + std::to_string(kRefusedEvery) +
                    " <> 0" + (c.LoadType == 3 ? " and i % 2 = 0" : ""));
    }

    // Each insert waits a millisecond, so that a run lasts long enough to be ended inside.
    void SlowInserts() {
        RunPsql("create or replace function " + S() + ".slow() returns trigger language plpgsql as $$ begin "
                "perform pg_sleep(0.001); return new; end $$;"
                "create trigger slow before insert or update on " + Table + " for each row execute function " +
                S() + ".slow();");
    }
    void DropSlowInserts() { RunPsql("drop trigger if exists slow on " + Table); }

    // A deferred trigger that holds the COMMIT of the unit writing the row with `key` for a while.
    void HoldCommitOf(const std::string& key) {
        RunPsql("create or replace function " + S() + ".hold() returns trigger language plpgsql as $$ begin "
                "if new.\"V\" = '" + key + "' then perform set_config('application_name', '" + HoldName() +
                "', true); perform pg_sleep(1.5); end if; return null; end $$;"
                "create constraint trigger hold after insert or update on " + Table +
                " deferrable initially deferred for each row execute function " + S() + ".hold();");
    }
    // The held COMMIT is told apart from other tests' by its session's name.
    std::string HoldName() const { return "sl2 hold " + Schema->Name(); }
    bool CommitHeld() const {
        return std::atol(RunPsql("select count(*) from pg_stat_activity where wait_event = 'PgSleep' and "
                                 "application_name = '" + HoldName() + "'").c_str()) > 0;
    }

    // `tracer`: a program that runs the tool (strace).
    std::string Command(const std::string& session, const std::string& wrap = "", const std::string& tracer = "") const {
        const char* user = std::getenv("SL2_TEST_PGUSER");
        return "cd " + Quote(Work) + " && XDG_CONFIG_HOME=" + Quote(Work + "/config") + " && export XDG_CONFIG_HOME && " +
               wrap + " exec " + tracer + " " + Quote(Program()) + " session=" + session + " logfile=" + LogName + " db2_server=sl2test db2_protocol=Standard "
               "db2_username=" + (user ? user : "sl2") + " db2_password= >out.txt 2>err.txt";
    }

    // The process id of the program a run started (strace's child when traced).
    static pid_t ProgramOf(pid_t pid, bool traced) {
        if (!traced) return pid;
        std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        pid_t child = -1;
        in >> child;
        return child;
    }
    // True while a thread of `pid` is inside one of the given system calls.
    static bool InSyscall(pid_t pid, const std::set<long>& calls) {
        std::error_code ec;
        for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
            std::ifstream in(t.path() / "syscall");
            long nr = -1;
            if (in >> nr && calls.count(nr)) return true;
        }
        return false;
    }

    // The run's log, as the runs name it (relative to Work).
    std::string LogName = "run.log";
    std::string ReadLog() const { return ReadTestFile(Work + "/" + LogName); }

    // Runs `session` once more, to its end.
    int RunToEnd(const std::string& session) {
        WriteTestFile(Work + "/run.xlf", session);
        fs::remove(Work + "/run.log");
        const int rc = ExitStatus(std::system(Command("run.xlf").c_str()));
        Logs += ReadLog();
        return rc;
    }

    int RunPsqlFile(const std::string& path) {
        const char* port = std::getenv("SL2_TEST_PGPORT");
        const char* host = std::getenv("SL2_TEST_PGHOST");
        const char* user = std::getenv("SL2_TEST_PGUSER");
        const char* db = std::getenv("SL2_TEST_PGDATABASE");
        const std::string cmd = std::string("psql -X -q -v ON_ERROR_STOP=1") + (host ? " -h " + Quote(host) : "") +
                                (port ? " -p " + Quote(port) : "") + (user ? " -U " + Quote(user) : "") +
                                (db ? " -d " + Quote(db) : "") + " -f " + Quote(path) + " >/dev/null 2>>" +
                                Quote(Work + "/psql.err");
        return ExitStatus(std::system(cmd.c_str()));
    }

    // The run's workbooks, into its folder (a folder session's into in/).
    void CopyBooks(const TEndedRun& c) const {
        for (const std::string& p : Prefixes(c.Road)) {
            const std::string name = (p.empty() ? "book" : p) + std::string(".xlsx");
            fs::copy_file(Dir + "/" + (c.Shape == TShape::Window ? "window/" : p.empty() ? "" : "books/") + name,
                          Work + "/" + (c.Road == TRoad::Folder ? "in/" : "") + name);
        }
    }

    // Ends one run at its moment and follows the README's steps; returns what is left.
    TOutcome EndAndTakeUp(const TEndedRun& c, std::mt19937& rng);
    TOutcome Check(const TEndedRun& c);

    std::string Work;   // the run's folder
    std::string MoveTo; // where a folder session moves its workbooks
    std::string Logs;   // every run's log, for the failure message
};

TOutcome RunsEndedAnywhere::EndAndTakeUp(const TEndedRun& c, std::mt19937& rng) {
    TOutcome o;
    PrepareTable(c);
    const std::string session = Session(c);
    CopyBooks(c);
    const int good = GoodRead(c);
    const long goodAll = static_cast<long>(good) * static_cast<long>(Prefixes(c.Road).size());
    if (c.Road != TRoad::SqlFile) SlowInserts();
    std::string held;
    if (c.Moment == TMoment::InCommit || c.Moment == TMoment::InLastCommit) {
        // A row of a unit drawn from the run's units (or from a workbook's
        // last unit, whose commit leaves no row to read); its COMMIT is held.
        const std::string p = Prefixes(c.Road)[static_cast<size_t>(c.At * 3) % Prefixes(c.Road).size()];
        // A window's last unit begins near its row 1584 (its first unit
        // holds 1,000 good rows).
        const int from = c.Moment != TMoment::InLastCommit ? FirstRead(c)
                         : c.Shape == TShape::Window   ? 1600
                                                       : (RowsOf(c.Road) - 1) / 1000 * 1000 + 1;
        int row = from + static_cast<int>(c.At * (LastRead(c) - from));
        if (row % kRefusedEvery == 0) ++row;
        held = p + "v" + std::to_string(row);
        HoldCommitOf(held);
    }
    WriteTestFile(Work + "/run.xlf", session);

    // The run, ended at its moment.
    bool traced = false;
    std::string wrap, tracer;
    std::vector<std::string> badFiles;
    const bool strace = std::system("strace -V >/dev/null 2>&1") == 0;
    if (c.Moment == TMoment::InMove && !strace) {
        std::printf("[ moment ] strace is not installed: a kill at any time in place of one inside a move\n");
    } else if (c.Moment == TMoment::InMove) {
        // The moves (renames, and the copies to another file system) take half a second each.
        // The tracer runs the program (after `exec`), so that its moves are the ones slowed.
        traced = true;
        tracer = "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2,copy_file_range,sendfile,link,linkat "
                 "-e inject=rename,renameat,renameat2,copy_file_range,sendfile,link,linkat:delay_enter=500000";
    } else if (c.Moment == TMoment::InBadRows) {
        // Every write of a bad-rows file takes 30 ms, past its end: the
        // run is killed while one is held, a row in the file and its line not
        // yet in the log.
        traced = true;
        tracer = "strace -f -qq -o /dev/null";
        for (const std::string& p : Prefixes(c.Road)) {
            badFiles.push_back(Work + (c.Road == TRoad::Folder ? "/in/" : "/") + (p.empty() ? "book" : p) + "_bad.csv");
            tracer += " -P " + Quote(badFiles.back());
        }
        tracer += " -e trace=write,pwrite64,writev -e inject=write,pwrite64,writev:delay_exit=30000";
    } else if (c.Moment == TMoment::BadFileFull || c.Moment == TMoment::BadAndCommitFull) {
        // The bad-rows files take their mark and header, and then no row, as
        // on a file system that fills up: the run ends at its first refused row.
        // With the commit files' copies on that file system too, none of
        // them takes a byte.
        traced = true;
        tracer = "strace -f -qq -o /dev/null";
        for (const std::string& p : Prefixes(c.Road)) {
            const std::string bad = Work + (c.Road == TRoad::Folder ? "/in/" : "/") + (p.empty() ? "book" : p) + "_bad";
            tracer += " -P " + Quote(bad + ".csv");
            if (c.Moment == TMoment::BadAndCommitFull) tracer += " -P " + Quote(bad + "_commit.csv.new");
        }
        tracer += " -e trace=write,pwrite64,writev -e inject=write,pwrite64,writev:error=ENOSPC:when=2+";
        // The leak check does not work under a tracer, and would fail a run that ends by itself.
        wrap = "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 && export ASAN_OPTIONS &&";
    } else if (c.Moment == TMoment::FileSizeLimit) {
        // No file may grow past the limit: the SQL file (about 55 bytes a row) meets it first.
        const long kib = 8 + static_cast<long>(c.At * (55.0 * (LastRead(c) - FirstRead(c) + 1) / 1024.0));
        wrap = "ulimit -f " + std::to_string(kib * 2) + " && trap '' XFSZ &&";
    }
    // The log on a file system of its own, with room for a share of the
    // run's lines (a line per refused row, about 150 bytes, and the room the
    // log keeps for its last lines): the run ends once it is nearly full.
    struct TLogFs {
        std::string Dir;
        bool Mounted = false;
        void Unmount() {
            if (Mounted) std::system(("umount " + Quote(Dir)).c_str());
            Mounted = false;
        }
        ~TLogFs() { Unmount(); }
    } logFs{Work + "/logfs"};
    if (c.Moment == TMoment::LogFull) {
        fs::create_directories(logFs.Dir);
        const long kib = 20 + static_cast<long>(c.At * (150.0 * goodAll / kRefusedEvery / 1024.0));
        logFs.Mounted = std::system(("mount -t tmpfs -o size=" + std::to_string(kib) + "k tmpfs " +
                                     Quote(logFs.Dir) + " 2>/dev/null").c_str()) == 0;
        // Named there (a link at the log's name is not followed).
        if (logFs.Mounted)
            LogName = "logfs/run.log";
        else
            std::printf("[ moment ] no tmpfs can be mounted here: the run goes to its end\n");
    }
    bool killedInCommit = false;
    {
        TBackgroundRun run(Command("run.xlf", wrap, tracer));
        bool killed = false;
        if (c.Moment == TMoment::InCommit || c.Moment == TMoment::InLastCommit) {
            if (WaitFor([&] { return CommitHeld(); }, 120)) {
                kill(ProgramOf(run.Pid, traced), SIGKILL);
                killed = true;
                // The kill met the COMMIT only when the database holds it
                // still: one whose sleep ended as the test looked has
                // answered the run, which may have logged its line and
                // ended, leaving nothing for the guard to refuse.
                killedInCommit = CommitHeld();
            }
        } else if (c.Moment == TMoment::InMove && traced) {
            // The move of the workbook drawn: the n-th move met.
            const int nth = static_cast<int>(c.At * 3);
            int seen = 0;
            bool in = false;
            const std::set<long> moves = {82, 264, 316, 326, 40, 86, 265};
            const auto end = Clock::now() + std::chrono::seconds(120);
            while (Clock::now() < end && !Ended(run)) {
                const pid_t prog = ProgramOf(run.Pid, traced);
                const bool now = prog > 0 && InSyscall(prog, moves);
                if (now && !in && seen++ == nth) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 300));
                    kill(prog, SIGKILL);
                    killed = true;
                    break;
                }
                in = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } else if (c.Moment == TMoment::InBadRows) {
            // Once the bad-rows files hold more rows than At, inside a write of one.
            const auto rowsIn = [&] {
                size_t n = 0;
                for (const std::string& f : badFiles)
                    if (fs::exists(f)) n += BadRowTexts(f).size();
                return n;
            };
            const auto end = Clock::now() + std::chrono::seconds(120);
            while (Clock::now() < end && !Ended(run)) {
                const pid_t prog = ProgramOf(run.Pid, traced);
                if (prog > 0 && InSyscall(prog, {1, 18, 20}) && rowsIn() > static_cast<size_t>(c.At)) {
                    kill(prog, SIGKILL);
                    killed = true;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            if (!killed) ADD_FAILURE() << "no write of a bad-rows file was met: " << c.Name();
            run.KillGroup();
        } else if (c.Moment == TMoment::Anywhere || c.Moment == TMoment::InMove) {
            // Once this share of the rows is written (in the table, or in the
            // SQL file), and a little later.
            const long atRows = static_cast<long>(c.At * goodAll);
            const auto written = [&] {
                if (c.Road != TRoad::SqlFile)
                    return std::atol(RunPsql("select count(*) from " + Table + " where \"ID\" > 0").c_str()) >= atRows;
                std::error_code ec;
                const auto size = fs::file_size(Work + "/out.sql", ec);
                return !ec && static_cast<long>(size) >= atRows * 55;
            };
            const auto end = Clock::now() + std::chrono::seconds(120);
            while (Clock::now() < end && !written() && !Ended(run))
                std::this_thread::sleep_for(std::chrono::milliseconds(c.Road == TRoad::SqlFile ? 1 : 50));
            std::this_thread::sleep_for(std::chrono::milliseconds(rng() % (c.Road == TRoad::SqlFile ? 20 : 400)));
            if (!Ended(run)) kill(run.Pid, SIGKILL);
            killed = true;
        }
        if (run.Pid > 0) {
            const int rc = run.Wait(c.Moment == TMoment::LogFull ? 300 : 120);
            // A refused row the bad-rows file does not take ends the run as a failure.
            if (c.Moment == TMoment::BadFileFull || c.Moment == TMoment::BadAndCommitFull)
                EXPECT_EQ(rc, 2) << ReadLog() << ReadTestFile(Work + "/err.txt");
            // A log that fills up ends the run as a failure; one with room
            // enough holds the run's whole account.
            if (c.Moment == TMoment::LogFull && logFs.Mounted && rc != 2)
                EXPECT_NE(ReadLog().find("] End Convert"), std::string::npos) << rc << ReadTestFile(Work + "/err.txt");
        }
        // A run may end before the move drawn: its end is a moment too.
        if (!killed && (c.Moment == TMoment::InCommit || c.Moment == TMoment::InLastCommit)) ADD_FAILURE() << "the COMMIT was never held: " << c.Name();
    }
    DropSlowInserts();
    RunPsql("drop trigger if exists hold on " + Table);
    // A held COMMIT goes on in the database after the kill: the user looks after it.
    WaitFor([&] { return !CommitHeld(); }, 30);
    const std::string log = ReadLog();
    Logs += log;
    if (logFs.Mounted) {
        // Whole lines only: the last one is the one to resume from.
        EXPECT_TRUE(log.size() >= 2 && log.compare(log.size() - 2, 2, "\r\n") == 0) << log;
        fs::remove(Work + "/" + LogName);
        LogName = "run.log";
        logFs.Unmount();
    }

    // The README's steps: the log's last line that says where to resume.
    const TResumeLine line = LastResumeLine(log);
    // A "Committing" line names the unit in flight: it landed when the table
    // (on the SQL-file road, the SQL file's last unit line) counts the rows
    // the line says it holds once they land.
    bool landed = false;
    if (line.Committing && line.Holds >= 0) {
        const long holds = c.Road == TRoad::SqlFile ? LastUnitLineRows(Work + "/out.sql")
                                                    : std::atol(RunPsql("select count(*) from " + Table).c_str());
        landed = holds == line.Holds;
    }
    bool done = line.Done;
    TResumeValues values{line.Skip, line.Load, line.Append};
    if (landed) {
        done = line.AfterDone && !line.AfterReadsNone;
        values = line.After;
    }
    // A user who runs an Update or Upsert killed inside a COMMIT again as it
    // stands is refused by the workbook's commit file, which says to resume
    // at the unit's first row: the step taken below.
    if (c.Road == TRoad::Database && c.LoadType >= 2 && killedInCommit) {
        EXPECT_EQ(RunToEnd(session), 2) << c.Name() << "\n" << Logs;
        const std::string said = ReadLog();
        EXPECT_NE(said.find("resumes at the unit's first row"), std::string::npos) << said;
        EXPECT_EQ(said.find("find the last row"), std::string::npos) << said;
    }
    // The session resumed with the line's values (a folder's workbook alone).
    auto resumed = [&](const TResumeValues& v) {
        std::string again = WithKeys(session, "LoadRowsType=Part, SkipRows=" + std::to_string(v.Skip) +
                                                  ", LoadRows=" + std::to_string(v.Load >= 0 ? v.Load : 1000000));
        if (v.Append) again = WithKey(again, "LoadType", "0");
        if (c.Road == TRoad::Folder)
            again = WithKey(WithKey(again, "Filter", fs::path(line.Book).filename().string()), "Recursive", "0");
        return again;
    };
    if (c.Road == TRoad::Folder && c.LoadType == 1) {
        // A Replace session moves its workbooks only once the whole run went
        // through: its next run replaces the table with all of them.
        EXPECT_LE(RunToEnd(session), 1) << c.Name() << "\n" << Logs;
    } else if (c.Road == TRoad::Database || c.Road == TRoad::Folder) {
        // No line: nothing committed; the session runs again as it stands.
        std::string again = session;
        bool resumeAlone = false;
        if (line.Found && !done) {
            again = resumed(values);
            resumeAlone = c.Road == TRoad::Folder;
        } else if (line.Found && c.Road == TRoad::Database) {
            again.clear();
        } else if (landed && c.Road == TRoad::Folder) {
            // Its last unit landed without its line: nothing is left of it
            // but its move, by hand.
            fs::copy_file(line.Book, MoveTo + "/" + fs::path(line.Book).filename().string());
            fs::remove(line.Book);
        }
        if (!again.empty()) EXPECT_LE(RunToEnd(again), 1) << c.Name() << "\n" << Logs;
        // A folder session then runs as it stands, for the workbooks not yet imported.
        if (resumeAlone) EXPECT_LE(RunToEnd(session), 1) << c.Name() << "\n" << Logs;
    } else {
        // The SQL file: resumed from the line (or run again without one), the
        // killed run's file kept as .bak (cut back to its last whole unit by
        // the resumed run); the .bak runs first, then the new file.
        std::vector<std::string> sqlFiles;
        if (!line.Found || !done) {
            EXPECT_LE(RunToEnd(line.Found ? resumed(values) : session), 1) << c.Name() << "\n" << Logs;
            if (fs::exists(Work + "/out.sql.bak")) sqlFiles.push_back(Work + "/out.sql.bak");
        }
        sqlFiles.push_back(Work + "/out.sql");
        for (const std::string& f : sqlFiles)
            if (RunPsqlFile(f) != 0) ++o.PsqlFailures;
    }
    const TOutcome checked = Check(c);
    o.Twice = checked.Twice;
    o.Missing = checked.Missing;
    o.BadNone = checked.BadNone;
    o.BadTwice = checked.BadTwice;
    o.PastWindow = checked.PastWindow;
    return o;
}

TOutcome RunsEndedAnywhere::Check(const TEndedRun& c) {
    TOutcome o;
    // Every bad-rows file the runs left: beside the workbook, dated copies of
    // earlier runs' files, those of a folder's moved workbooks. A commit file
    // left behind is none: its rows wait for a run that may never come.
    std::map<std::string, int> bad;
    for (const std::string& root : {Work, MoveTo}) {
        if (root.empty() || (root != Work && root.rfind(Work, 0) == 0) || !fs::exists(root)) continue;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.path().filename().string().find("_bad") != std::string::npos && e.path().extension() == ".csv" &&
                e.path().stem().string().find("_bad_commit") == std::string::npos)
                for (const std::string& v : BadRowTexts(e.path().string())) ++bad[v];
    }
    // The table's rows: a good row is there with its own ID (an Update's
    // and an Upsert's rows held -1 before), or, written nowhere else, in a
    // bad-rows file; once in all.
    std::map<std::string, int> table;
    for (const std::string& row : Lines(RunPsql("select \"V\" || '|' || \"ID\" from " + Table)))
        if (!row.empty()) ++table[row];
    for (const std::string& p : Prefixes(c.Road))
        for (int i = 1; i <= RowsOf(c); ++i) {
            const std::string key = p + "v" + std::to_string(i);
            const auto b = bad.find(key);
            const int inBad = b == bad.end() ? 0 : b->second;
            // Rows outside the session's window are read by no run.
            if (i < FirstRead(c) || i > LastRead(c)) {
                const auto t = table.find(key + "|" + std::to_string(i));
                o.PastWindow += (t == table.end() ? 0 : t->second) + inBad;
                continue;
            }
            if (i % kRefusedEvery == 0) {
                if (inBad == 0) ++o.BadNone;
                if (inBad > 1) ++o.BadTwice;
                continue;
            }
            const auto t = table.find(key + "|" + std::to_string(i));
            const int n = (t == table.end() ? 0 : t->second) + inBad;
            if (n == 0) ++o.Missing;
            if (n > 1) o.Twice += n - 1;
        }
    // The rows the table held before: an Append keeps them, a Replace removes them.
    const long pre = std::atol(RunPsql("select count(*) from " + Table + " where \"V\" like 'pre%'").c_str());
    if (c.LoadType == 0) o.Missing += PreRows(c) - pre;
    if (c.LoadType == 1) o.Twice += pre;
    return o;
}

// Refused rows written to the bad-rows file, the run killed before their
// line is in the log: the resume from the line before reads them again, and
// a folder session that empties the table runs again whole.
TEST_F(RunsEndedAnywhere, RefusedRowsKilledBeforeTheirLineAreInOneBadFile) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    MakeBooks();
    std::mt19937 rng(7);
    const std::vector<TEndedRun> cases = {
        {TRoad::Database, 0, TMoment::InBadRows, 1, 0},
        {TRoad::SqlFile, 0, TMoment::InBadRows, 80, 0},
        {TRoad::Folder, 0, TMoment::InBadRows, 10, 0},
        // b's rows, a's all written: the next run imports a and b again.
        {TRoad::Folder, 1, TMoment::InBadRows, 60, 0},
        {TRoad::Folder, 1, TMoment::InCommit, 0.929658, 0},
    };
    int n = 0;
    for (const TEndedRun& c : cases) {
        SCOPED_TRACE(c.Name());
        Work = Dir + "/run" + std::to_string(n++);
        fs::create_directories(Work + "/in");
        MoveTo = Work + "/done";
        fs::create_directories(MoveTo);
        Logs.clear();
        const TOutcome o = EndAndTakeUp(c, rng);
        EXPECT_LE(o.Twice, c.Road == TRoad::SqlFile ? 1000 : 0) << Logs;
        EXPECT_EQ(o.Missing, 0) << Logs;
        EXPECT_EQ(o.BadNone, 0) << Logs;
        EXPECT_EQ(o.BadTwice, 0) << Logs;
        EXPECT_EQ(o.PsqlFailures, 0) << ReadTestFile(Work + "/psql.err") << Logs;
        std::printf("[ moment ] %s: twice %ld, missing %ld, refused in no bad file %ld, in two %ld, psql failed %d\n",
                    c.Name().c_str(), o.Twice, o.Missing, o.BadNone, o.BadTwice, o.PsqlFailures);
        std::fflush(stdout);
        if (!HasFailure()) fs::remove_all(Work);
    }
}

// Runs each case and follows the README's steps; every row must land once
// and every refused row be in one bad-rows file.
#define SL2_RUN_CASES(cases)                                                                                       \
    do {                                                                                                            \
        std::mt19937 rng(7);                                                                                        \
        int n = 0;                                                                                                  \
        for (const TEndedRun& c : cases) {                                                                          \
            SCOPED_TRACE(c.Name());                                                                                 \
            Work = Dir + "/run" + std::to_string(n++);                                                              \
            fs::create_directories(Work + "/in");                                                                   \
            MoveTo = Work + "/done";                                                                                \
            fs::create_directories(MoveTo);                                                                         \
            Logs.clear();                                                                                           \
            if (c.Shape == TShape::Window) MakeWindowBooks();                                                       \
            const TOutcome o = EndAndTakeUp(c, rng);                                                                \
            EXPECT_EQ(o.Twice, 0) << Logs;                                                                          \
            EXPECT_EQ(o.Missing, 0) << Logs;                                                                        \
            EXPECT_EQ(o.BadNone, 0) << Logs;                                                                        \
            EXPECT_EQ(o.BadTwice, 0) << Logs;                                                                       \
            EXPECT_EQ(o.PsqlFailures, 0) << ReadTestFile(Work + "/psql.err") << Logs;                              \
            EXPECT_EQ(o.PastWindow, 0) << Logs;                                                                     \
            std::printf("[ moment ] %s: twice %ld, missing %ld, refused in no bad file %ld, in two %ld, psql "    \
                        "failed %d, past the window %ld\n",                                                         \
                        c.Name().c_str(), o.Twice, o.Missing, o.BadNone, o.BadTwice, o.PsqlFailures, o.PastWindow); \
            std::fflush(stdout);                                                                                    \
            if (!HasFailure()) fs::remove_all(Work);                                                                \
        }                                                                                                           \
    } while (0)

// Killed inside a unit's COMMIT, which lands: the "Committing" line before
// it names the count the table holds once it lands and the values that
// resume after it, so that one count of the table takes the run up, with no
// SkipRows, LoadRows or "rows before the run" for the user to work out.
// - A window (SkipRows=500, LoadRows=2000 of 3,700 rows) in its last unit:
//   nothing is left after it but its 71 refused rows, which a run that reads
//   none puts in the bad-rows file.
// - The same window in its first unit, which has no "Committed" line before it.
// - A folder session with that window, in b's first unit: its rows are
//   counted from the sheet's start, as the SkipRows beside them.
// - A Replace over a table that held 3,000 rows, in its second unit: the
//   count is the table's, which the run emptied.
TEST_F(RunsEndedAnywhere, TheCommittingLineTakesUpAUnitThatLandedByOneCount) {
    MakeBooks();
    MakeWindowBooks();
    const struct {
        const char* Name;
        TEndedRun Run;
        std::vector<std::string> Says; // the killed run's log
    } cases[] = {
        {"window, last unit",
         {TRoad::Database, 0, TMoment::InLastCommit, 0.5, 0, TShape::Window},
         {"] Committing rows 1584 to 2500 (at most) (SkipRows=1583, LoadRows=917 resumes before them); once they "
          "land, the table holds 1851 rows, and no row is left to import after them: SkipRows=2500, LoadRows=0 "
          "reads none and puts the rows refused in them in the bad-rows file\r\n"}},
        {"window, first unit",
         {TRoad::Database, 0, TMoment::InCommit, 0.05, 0, TShape::Window},
         {"] Committing rows 501 to 1583 (at most) (SkipRows=500, LoadRows=2000 resumes before them); once they "
          "land, the table holds 1005 rows, and SkipRows=1583, LoadRows=917 resumes after them\r\n"}},
        {"folder with a window, b's first unit",
         {TRoad::Folder, 0, TMoment::InCommit, 0.4, 0, TShape::Window},
         {"] Committing rows 501 to 1583 (at most) of ", "b.xlsx sheet: Data (SkipRows=500, LoadRows=2000 resumes it alone "
          "before them); this run has committed 1846 rows in all before them; once they land, the table holds "
          "2851 rows, and SkipRows=1583, LoadRows=917 resumes it alone after them\r\n"}},
        {"Replace over a full table, second unit",
         {TRoad::Database, 1, TMoment::InCommit, 0.55, 0, TShape::FullTable},
         {"] Committing rows 1084 to 2166 (at most) (SkipRows=1083 with LoadType=0 (Append) resumes before them); "
          "once they land, the table holds 2000 rows, and SkipRows=2166 with LoadType=0 (Append) resumes after "
          "them\r\n"}},
    };
    std::mt19937 rng(7);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Work = Dir + "/landed" + std::to_string(n++);
        fs::create_directories(Work + "/in");
        MoveTo = Work + "/done";
        fs::create_directories(MoveTo);
        Logs.clear();
        const TOutcome o = EndAndTakeUp(c.Run, rng);
        const std::string killed = Logs.substr(0, Logs.find("] Start Convert", Logs.rfind("] Committing rows ")));
        for (const std::string& text : c.Says) EXPECT_NE(killed.find(text), std::string::npos) << text << "\n" << Logs;
        // The landed unit's refused rows reach the bad-rows file by the run
        // resumed after it, which reads none of them again.
        EXPECT_EQ(Logs.find("reads the other"), std::string::npos) << Logs;
        EXPECT_EQ(o.Twice, 0) << Logs;
        EXPECT_EQ(o.Missing, 0) << Logs;
        EXPECT_EQ(o.BadNone, 0) << Logs;
        EXPECT_EQ(o.BadTwice, 0) << Logs;
        EXPECT_EQ(o.PastWindow, 0) << Logs;
        if (!HasFailure()) fs::remove_all(Work);
    }
}

// A folder session (MoveFiles, Append) killed inside the COMMIT of b's unit,
// a done and moved: the log's last lines name b's rows in flight and the
// run's rows in all, so that the count compared is the table's whole; the
// unit landed, and b is resumed after its last row in the table.
TEST_F(RunsEndedAnywhere, FolderKilledInsideALaterWorkbooksCommitResumesAfterIt) {
    MakeBooks();
    const std::vector<TEndedRun> cases = {{TRoad::Folder, 0, TMoment::InCommit, 0.4, 0}};
    SL2_RUN_CASES(cases);
}

// A session killed inside a later unit's COMMIT, then run again as it
// stands: the workbook of that unit is not imported again, and the rows that
// landed stay as they are.
// - A folder session (MoveFiles, Append) killed in b's unit, a done and
//   moved: it stops at b, whose commit file lists rows of that unit; c is
//   imported and moved all the same.
// - A one-workbook session: the error points to its last "Committing" line
//   and the count it names, not to a row to find by its key.
TEST_F(RunsEndedAnywhere, ASessionRunAgainAsItStandsAfterAKillInsideACommitImportsNothingTwice) {
    MakeBooks();
    const struct {
        const char* Name;
        TEndedRun Run;
        const char* Held;          // the row whose unit's COMMIT is held and killed in
        const char* Rows;          // the rows of the workbook killed in
        const char* Committing;    // the workbook (in in/) the log's last "Committing" line names; nullptr: none checked
        std::vector<std::string> Says, SaysNot; // the log of the run again
        std::vector<std::string> Kept, Gone;    // files in the run's folder after it
    } cases[] = {
        {"folder",
         {TRoad::Folder, 0, TMoment::InCommit, 0.4, 0},
         "bv261",
         "\"V\" like 'bv%'",
         "b.xlsx",
         {"is not imported again from its first row"},
         {},
         {"in/b.xlsx"},
         {"in/c.xlsx"}},
        {"one workbook",
         {TRoad::Database, 0, TMoment::InCommit, 0.5, 0},
         "v1500",
         "\"ID\" > 0",
         nullptr,
         {"is not imported again from its first row", "take it up from the run's last \"Committing\" line: when the "
          "table holds the rows that line says it holds once they land"},
         {"find the last row", " for it:"},
         {"book.xlsx"},
         {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Work = Dir + "/asis" + std::to_string(n++);
        MoveTo = Work + "/done";
        fs::create_directories(c.Run.Road == TRoad::Folder ? MoveTo : Work);
        if (c.Run.Road == TRoad::Folder) fs::create_directories(Work + "/in");
        Logs.clear();
        PrepareTable(c.Run);
        CopyBooks(c.Run);
        SlowInserts();
        HoldCommitOf(c.Held);
        WriteTestFile(Work + "/run.xlf", Session(c.Run));
        {
            TBackgroundRun run(Command("run.xlf"));
            ASSERT_TRUE(WaitFor([&] { return CommitHeld(); }, 120));
            kill(run.Pid, SIGKILL);
            run.Wait(60);
        }
        DropSlowInserts();
        RunPsql("drop trigger if exists hold on " + Table);
        WaitFor([&] { return !CommitHeld(); }, 30);
        if (c.Committing) {
            const std::string log = ReadLog();
            const TCommittingLine unit = LastCommittingLine(log);
            ASSERT_TRUE(unit.Found) << log;
            EXPECT_EQ(unit.Book, Work + "/in/" + c.Committing) << log;
            EXPECT_EQ(unit.Skip, 0) << log;
            EXPECT_EQ(unit.InAll, 600) << log;
        }
        const std::string rows = "select count(*) from " + Table + " where " + c.Rows;
        const long landed = std::atol(RunPsql(rows).c_str());
        EXPECT_GT(landed, 0);
        EXPECT_EQ(RunToEnd(Session(c.Run)), 2) << Logs;
        EXPECT_EQ(std::atol(RunPsql(rows).c_str()), landed) << Logs;
        const std::string log = ReadLog();
        for (const std::string& text : c.Says) EXPECT_NE(log.find(text), std::string::npos) << text << "\n" << log;
        for (const std::string& text : c.SaysNot) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
        for (const std::string& file : c.Kept) EXPECT_TRUE(fs::exists(Work + "/" + file)) << file;
        for (const std::string& file : c.Gone)
            EXPECT_FALSE(fs::exists(Work + "/" + file)) << file << " is imported and moved all the same";
    }
}

// An Update or Upsert killed inside a unit's COMMIT (the unit lands, no line
// follows it), then run again as it stands: the workbook's commit file
// refuses it (exit status 2), and the log says to resume at the unit's first
// row, never after the last row the table holds (an Update's table holds
// every key from the start, so that row is the workbook's last). Taken up as
// the log says, every update is applied once and each refused row is in one
// bad-rows file.
// - An Update killed in its first unit: its "Committing" line's SkipRows=0.
// - An Upsert killed in a middle unit: its "Committing" line's SkipRows.
// - A folder session's Update killed in b's unit: b resumed alone from its
//   last "Committing" line, then the session as it stands.
TEST_F(RunsEndedAnywhere, AnUpdateKilledInsideACommitResumesAtTheUnitsFirstRow) {
    MakeBooks();
    const struct {
        const char* Name;
        TEndedRun Run;
        const char* Held; // the row whose unit's COMMIT is held and killed in
    } cases[] = {
        {"Update, first unit", {TRoad::Database, 2, TMoment::InCommit, 0, 0}, "v500"},
        {"Upsert, middle unit", {TRoad::Database, 3, TMoment::InCommit, 0, 0}, "v1500"},
        {"folder Update, b's unit", {TRoad::Folder, 2, TMoment::InCommit, 0, 0}, "bv261"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Work = Dir + "/update" + std::to_string(n++);
        MoveTo = Work + "/done";
        fs::create_directories(MoveTo);
        fs::create_directories(Work + "/in");
        Logs.clear();
        PrepareTable(c.Run);
        CopyBooks(c.Run);
        SlowInserts();
        HoldCommitOf(c.Held);
        const std::string session = Session(c.Run);
        WriteTestFile(Work + "/run.xlf", session);
        {
            TBackgroundRun run(Command("run.xlf"));
            ASSERT_TRUE(WaitFor([&] { return CommitHeld(); }, 120));
            kill(run.Pid, SIGKILL);
            run.Wait(60);
        }
        DropSlowInserts();
        RunPsql("drop trigger if exists hold on " + Table);
        WaitFor([&] { return !CommitHeld(); }, 30);
        const std::string killed = ReadLog();
        Logs += killed;
        // As it stands: refused, with the advice to resume at the unit's first row.
        EXPECT_EQ(RunToEnd(session), 2) << Logs;
        const std::string said = ReadLog();
        EXPECT_NE(said.find("resumes at the unit's first row"), std::string::npos) << said;
        EXPECT_EQ(said.find("find the last row"), std::string::npos) << said;
        EXPECT_EQ(said.find("with, "), std::string::npos) << "the advice reads as a sentence\n" << said;
        // As the log says.
        if (c.Run.Road == TRoad::Folder) {
            const TCommittingLine unit = LastCommittingLine(killed);
            ASSERT_TRUE(unit.Found) << killed;
            EXPECT_EQ(unit.Book, Work + "/in/b.xlsx");
            EXPECT_LE(RunToEnd(WithKey(WithKey(Resumed(session, unit.Skip), "Filter", "b.xlsx"), "Recursive", "0")), 1)
                << Logs;
            EXPECT_LE(RunToEnd(session), 1) << Logs;
        } else {
            // The "Committing" line of a unit written by key names no count:
            // it resumes before the unit (at row 1 in the first one).
            const TResumeLine line = LastResumeLine(killed);
            EXPECT_TRUE(line.Committing) << killed;
            EXPECT_EQ(line.Holds, -1) << killed;
            if (std::string(c.Held) == "v500") EXPECT_EQ(line.Skip, 0) << killed;
            EXPECT_LE(RunToEnd(Resumed(session, line.Skip)), 1) << Logs;
        }
        const TOutcome o = Check(c.Run);
        EXPECT_EQ(o.Twice, 0) << Logs;
        EXPECT_EQ(o.Missing, 0) << "updates not applied\n" << Logs;
        EXPECT_EQ(o.BadNone, 0) << Logs;
        EXPECT_EQ(o.BadTwice, 0) << Logs;
        if (!HasFailure()) fs::remove_all(Work);
    }
}

// A bad-rows file that takes no row (its file system full) ends the run at
// the unit of the first refused row: the rows it refused are kept in the
// commit file and the last line resumes after the rows committed; resumed
// from it, every row lands once and each refused row is in one bad-rows file.
TEST_F(RunsEndedAnywhere, FullBadRowsFileEndsTheRunWithATrueResumeLine) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    MakeBooks();
    const std::vector<TEndedRun> cases = {
        {TRoad::Database, 0, TMoment::BadFileFull, 0, 0}, {TRoad::Database, 1, TMoment::BadFileFull, 0, 0},
        {TRoad::SqlFile, 0, TMoment::BadFileFull, 0, 0},  {TRoad::SqlFile, 1, TMoment::BadFileFull, 0, 0},
        {TRoad::Folder, 0, TMoment::BadFileFull, 0, 0},
    };
    SL2_RUN_CASES(cases);
}

// The commit files on that full file system too: the unit whose refused rows
// they cannot keep is not committed (nor written into the SQL file), and the
// run ends there with a last line that resumes at its first row. (The
// database road's is in ImportFailures, on a device that is always full.)
TEST_F(RunsEndedAnywhere, FullBadRowsAndCommitFilesHoldTheUnitBackAndResumeOnce) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    MakeBooks();
    const std::vector<TEndedRun> cases = {
        {TRoad::SqlFile, 0, TMoment::BadAndCommitFull, 0, 0},
        {TRoad::SqlFile, 1, TMoment::BadAndCommitFull, 0, 0},
        {TRoad::Folder, 0, TMoment::BadAndCommitFull, 0, 0},
    };
    SL2_RUN_CASES(cases);
}

TEST_F(RunsEndedAnywhere, EveryRowLandsOnceWhenTheREADMEsStepsAreFollowed) {
    MakeBooks();
    std::mt19937 rng(static_cast<unsigned>(EnvInt("SL2_ENDED_RUN_SEED", 75)) + 1);
    // The figures of every road and load type, for a manual run with many moments.
    std::map<std::string, TOutcome> sums;
    std::map<std::string, int> runs;
    int n = 0;
    // SL2_ENDED_RUN_SHARD=i/n runs every n-th moment from the i-th (0-based), for runs side by side.
    int shard = 0, shards = 1;
    if (const char* v = std::getenv("SL2_ENDED_RUN_SHARD")) std::sscanf(v, "%d/%d", &shard, &shards);
    int index = -1;
    for (const TEndedRun& c : Moments()) {
        if (++index % shards != shard) continue;
        SCOPED_TRACE(c.Name());
        Work = Dir + "/run" + std::to_string(n++);
        fs::create_directories(Work + "/in");
        MoveTo = c.OtherFs ? "/dev/shm/sl2-ended-" + std::to_string(getpid()) + "-" + std::to_string(n) : Work + "/done";
        fs::create_directories(MoveTo);
        Logs.clear();
        fs::remove(Work + "/psql.err");
        if (c.Shape == TShape::Window) MakeWindowBooks();
        const TOutcome o = EndAndTakeUp(c, rng);
        const std::string key = std::string(RoadName(c.Road)) + " " + LoadTypeName(c.LoadType) + ShapeName(c.Shape);
        TOutcome& s = sums[key];
        s.Twice += o.Twice > 0;
        s.Missing += o.Missing > 0;
        s.BadNone += o.BadNone > 0;
        s.BadTwice += o.BadTwice > 0;
        s.PsqlFailures += o.PsqlFailures > 0;
        s.PastWindow += o.PastWindow > 0;
        ++runs[key];
        // Every line the log gives is true: also the unit an SQL file holds
        // in the moment before its line is named before it is written.
        EXPECT_EQ(o.Twice, 0) << Logs;
        EXPECT_EQ(o.Missing, 0) << Logs;
        EXPECT_EQ(o.BadNone, 0) << Logs;
        EXPECT_EQ(o.BadTwice, 0) << Logs;
        EXPECT_EQ(o.PsqlFailures, 0) << ReadTestFile(Work + "/psql.err") << Logs;
        EXPECT_EQ(o.PastWindow, 0) << Logs;
        std::printf("[ moment ] %s: twice %ld, missing %ld, refused in no bad file %ld, in two %ld, psql failed %d, "
                    "past the window %ld\n",
                    c.Name().c_str(), o.Twice, o.Missing, o.BadNone, o.BadTwice, o.PsqlFailures, o.PastWindow);
        std::fflush(stdout);
        if (c.OtherFs) fs::remove_all(MoveTo);
        if (!HasFailure()) fs::remove_all(Work);
    }
    std::printf("[ totals ] road, load type: moments | with rows twice | rows missing | refused in no bad file | "
                "in two | psql failed | past the window\n");
    for (const auto& [key, s] : sums)
        std::printf("[ totals ] %s: %d | %ld | %ld | %ld | %ld | %d | %ld\n", key.c_str(), runs[key], s.Twice,
                    s.Missing, s.BadNone, s.BadTwice, s.PsqlFailures, s.PastWindow);
}

} // namespace
