// What the end-to-end tests of interrupted imports share: the workbook and
// session they run, the program started in the foreground or the background,
// and the log lines and bad-rows files read back as a user reads them.
#pragma once

#include "support/ProgramRun.h"
#include "support/SessionStandIns.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sl2test {

using Clock = std::chrono::steady_clock;

// A workbook with sheet "Data": header ID, V; row i holds i (a number) and
// vPrefix + "v<i>", unless `ids` gives another text for the ID cell of row i.
inline void MakeBook(const std::string& path, int rows, const std::map<int, std::string>& ids = {},
              const std::string& vPrefix = "") {
    std::string over = "{";
    for (const auto& [row, text] : ids) over += std::to_string(row) + ": '" + text + "',";
    over += "}";
    const std::string py = "import xlsxwriter\n"
                           "over = " + over + "\n"
                           "wb = xlsxwriter.Workbook(" + "'" + path + "', {'constant_memory': True})\n"
                           "ws = wb.add_worksheet('Data')\n"
                           "ws.write_row(0, 0, ['ID', 'V'])\n"
                           "for i in range(1, " + std::to_string(rows) + " + 1):\n"
                           "    v = over.get(i, i)\n"
                           "    (ws.write_string if isinstance(v, str) else ws.write_number)(i, 0, v)\n"
                           "    ws.write_string(i, 1, '" + vPrefix + "v%d' % i)\n"
                           "wb.close()\n";
    RunPython(path, py);
}

inline std::string SessionText(const std::string& schema, const std::string& book, int errorsToAllow) {
    return "[Load]\r\nConvertType=ExcelToTable\r\nSourceType=Excel\r\nDestType=Table\r\n"
           "SourceFile=" + book + "\r\nSheet=Data\r\nHeader=-1\r\n"
           "DestSchema=" + schema + "\r\nDestTable=T\r\nLoadType=0\r\n"
           "DestFields=ID*INTEGER**|V*VARCHAR(20)**\r\nLoadRowsType=All\r\n"
           "ErrorsToAllow=" + std::to_string(errorsToAllow) + "\r\n";
}

// The program with a session, the log file run.log and an argument logon to the DSN.
inline std::string Program(const std::string& session, const std::string& dsn = "sl2test") {
    const char* user = std::getenv("SL2_TEST_PGUSER");
    return Quote(kExe) + " session=" + session + " logfile=run.log db2_server=" + dsn +
           " db2_protocol=Standard db2_username=" + (user ? user : "sl2") + " db2_password=";
}

// The command that runs a session of `dir`.
inline std::string RunCommand(const std::string& dir, const std::string& session, const std::string& dsn = "sl2test",
                       const std::string& env = "") {
    return "cd " + Quote(dir) + " && " + env + " exec " + Program(session, dsn) + " >out.txt 2>err.txt";
}

// A run in the background.
struct TBackgroundRun {
    pid_t Pid = -1;
    explicit TBackgroundRun(const std::string& cmd) {
        Pid = fork();
        if (Pid == 0) {
            // A group of its own: a run under a tracer is killed with the tracer.
            setpgid(0, 0);
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Kills the run and every process it started (SIGKILL).
    void KillGroup() const { kill(-Pid, SIGKILL); }
    // The exit status, or -1 when the run has not ended within the time.
    int Wait(double seconds) {
        const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
        while (Clock::now() < end) {
            int status = 0;
            if (waitpid(Pid, &status, WNOHANG) == Pid) {
                Pid = -1;
                return ExitStatus(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    ~TBackgroundRun() {
        if (Pid > 0) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
        }
    }
};

// Polls `ready` for up to `seconds`.
template <class F>
bool WaitFor(F ready, double seconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(static_cast<int>(seconds * 1000));
    while (Clock::now() < end) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The committed count of the last "Progress: ..." line of a log, -1 when
// none; its SkipRows value goes to *skip.
inline long LastProgressCommitted(const std::string& log, long* skip = nullptr) {
    long last = -1;
    for (const std::string& line : Lines(log)) {
        const size_t p = line.find("] Progress: ");
        if (p == std::string::npos) continue;
        const size_t read = line.find(" rows read, ", p);
        if (read == std::string::npos) continue;
        last = std::atol(line.c_str() + read + 12);
        const size_t s = line.find(", SkipRows=", read);
        if (skip) *skip = s == std::string::npos ? -1 : std::atol(line.c_str() + s + 11);
    }
    return last;
}

inline long Count(const std::string& table) { return std::atol(RunPsql("select count(*) from " + table).c_str()); }

// The SkipRows of the last line of a log that says where to resume (a
// progress line or a commit's line); -1 when no line says it, -2 when the
// last one says that no row is left.
inline long LastResumeSkip(const std::string& log) {
    long skip = -1;
    for (const std::string& line : Lines(log)) {
        if (line.find("] Progress: ") == std::string::npos && line.find("] Committed: ") == std::string::npos) continue;
        const size_t s = line.find(", SkipRows=");
        if (s != std::string::npos) skip = std::atol(line.c_str() + s + 11);
        else if (line.find(", no row is left to import") != std::string::npos) skip = -2;
    }
    return skip;
}

// The session text with `key` set to `value` (replaced, or added at the end).
inline std::string WithKey(std::string session, const std::string& key, const std::string& value) {
    const size_t at = session.find("\r\n" + key + "=");
    if (at == std::string::npos) return session + key + "=" + value + "\r\n";
    const size_t from = at + 2 + key.size() + 1;
    return session.replace(from, session.find("\r\n", from) - from, value);
}

// The session with each key of `pairs` set: "Key=Value, Key=Value", as the
// program's advice to resume a run gives them.
inline std::string WithKeys(std::string session, const std::string& pairs) {
    std::istringstream in(pairs);
    for (std::string pair; std::getline(in, pair, ',');) {
        if (pair.front() == ' ') pair.erase(0, 1);
        const size_t eq = pair.find('=');
        session = WithKey(session, pair.substr(0, eq), pair.substr(eq + 1));
    }
    return session;
}

// The session resumed after `skip` rows, up to the last.
inline std::string Resumed(const std::string& session, long skip) {
    return WithKey(WithKey(WithKey(session, "LoadRowsType", "Part"), "SkipRows", std::to_string(skip)), "LoadRows",
                   "1000000");
}

// The row numbers of the V texts ("v<i>", second column) of a bad-rows file.
inline std::vector<long> BadRowNumbers(const std::string& path) {
    std::vector<long> rows;
    for (const std::string& line : Lines(ReadTestFile(path))) {
        const size_t v = line.find(",\"v");
        if (v != std::string::npos) rows.push_back(std::atol(line.c_str() + v + 3));
    }
    return rows;
}

} // namespace sl2test
