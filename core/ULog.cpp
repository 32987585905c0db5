#include "core/ULog.h"

#include "core/UFileUtil.h"
#include "core/URunLock.h"

#include "core/ULocale.h"
#include "platform/UAtomicFile.h"
#include "platform/UOutputFile.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <strings.h>

namespace {

// Serialises every log-file append of the process; held only around open-write-close.
std::mutex& LogFileLock()
{
    static std::mutex lock;
    return lock;
}

const char* LevelPrefix(uint8_t level)
{
    switch (level) {
    case LOG_INFO: return "[info]\t";
    case LOG_WARN: return "[warn]\t";
    case LOG_ERROR: return "[error]\t";
    case LOG_FATAL: return "[fatal]\t";
    default: return "[debug]\t";
    }
}

void WriteAll(int fd, const std::string& data, const std::string& fileName)
{
    if (!WriteFully(fd, data))
        throw std::runtime_error("Cannot write log file \"" + fileName + "\": " + std::strerror(errno));
}

struct TLoggerEntry {
    std::string Name;
    std::unique_ptr<TLogger> Logger;
};

struct TLogRegistry {
    std::mutex Lock; // lookups may come from a background thread
    std::vector<TLoggerEntry> Loggers;
};

TLogRegistry& Registry()
{
    static TLogRegistry* registry = new TLogRegistry(); // lives to process end, so late loggers stay valid
    return *registry;
}

// A run's log keeps room of its own past its end, taken from the file system
// ahead of the lines that need it: when the disk fills up, the run learns so
// while the log can still take the lines that end it (the last commit's
// resume line above all), instead of losing them.
constexpr off_t kRunLogReserve = 16 * 1024;

struct TRunLogReserves {
    std::mutex Lock;
    std::vector<std::string> Names; // as the run names them
    std::vector<std::string> Short; // the reason the room could not be kept, per name
};

TRunLogReserves& RunLogReserves()
{
    static TRunLogReserves reserves;
    return reserves;
}

void KeepRunLogReserve(int fd, const std::string& fileName, off_t size)
{
    TRunLogReserves& r = RunLogReserves();
    size_t index = 0;
    {
        std::lock_guard<std::mutex> guard(r.Lock);
        while (index < r.Names.size() && r.Names[index] != fileName)
            ++index;
        if (index == r.Names.size() || !r.Short[index].empty())
            return;
    }
    // A file-size limit sets no room aside: the room must be below it (a
    // quarter of a small limit holds the lines that end a run).
    struct rlimit limit {};
    int err = 0;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<rlim_t>(size) + std::min<rlim_t>(kRunLogReserve, limit.rlim_cur / 4) > limit.rlim_cur)
        err = EFBIG;
    else if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, size, kRunLogReserve) == 0)
        return;
    else
        err = errno;
    // A file system that cannot set room aside keeps no reserve; a full one
    // is what the reserve is for.
    if (err != ENOSPC && err != EDQUOT && err != EFBIG)
        return;
    std::lock_guard<std::mutex> guard(r.Lock);
    r.Short[index] = std::strerror(err);
}

} // namespace

std::string LogTimestamp()
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    struct tm tmv {};
    time_t secs = tv.tv_sec;
    localtime_r(&secs, &tmv);
    const std::string& sep = FormatSettings().TimeSeparator;
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d%s%02d%s%02d%s%03d", tmv.tm_year + 1900, tmv.tm_mon + 1,
                  tmv.tm_mday, tmv.tm_hour, sep.c_str(), tmv.tm_min, sep.c_str(), tmv.tm_sec, sep.c_str(),
                  static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

void AppendLogLine(const std::string& fileName, const std::string& text)
{
    if (fileName.empty())
        return;
    std::string line;
    line.reserve(text.size() + 32);
    line += '[';
    line += LogTimestamp();
    line += "] ";
    line += text;
    line += "\r\n";

    std::lock_guard<std::mutex> guard(LogFileLock());
    // Never through a link at its name, nor into a FIFO or device put there;
    // a log named /dev/stderr (or stdout) is the run's own stream.
    std::string why;
    int fd = OpenOutputFile(fileName, O_WRONLY | O_APPEND | O_CREAT, 0644, why, true);
    if (fd < 0)
        throw std::runtime_error("Cannot open log file " + PathForMessage(fileName) + ": " + why);
    // Other processes may append to the same file (batch runs); the advisory lock plus
    // O_APPEND keeps their lines whole.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    const bool sized = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    try {
        WriteAll(fd, line, fileName);
    } catch (...) {
        // The log ends on a whole line: a line the file system took in part
        // (a full disk, a file-size limit) is cut back out, so that the last
        // line a reader finds is one that was written whole.
        if (sized) {
            const int saved = errno;
            while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
            }
            errno = saved;
        }
        ::close(fd);
        throw;
    }
    if (sized)
        KeepRunLogReserve(fd, fileName, st.st_size + static_cast<off_t>(line.size()));
    if (::close(fd) != 0)
        throw std::runtime_error("Cannot close log file \"" + fileName + "\": " + std::strerror(errno));
    // The first line of a log made by this run: a run's lock of it takes it
    // by its identity now, which a hard link made to it later shares.
    if (sized && st.st_size == 0)
        TRunLock::LockMade(fileName);
}

void TFileLogAppender::Append(const std::string& text)
{
    AppendLogLine(FileName, text);
}

void TMemoryLogAppender::Append(const std::string& text)
{
    std::string entry = LogTimestamp();
    entry.reserve(entry.size() + 1 + text.size());
    entry += '\t';
    entry += text;
    std::lock_guard<std::mutex> guard(FLock);
    Lines.push_back(std::move(entry));
    if (MaxChars <= 0)
        return;
    if (Counter < 1000) {
        ++Counter;
        return;
    }
    Counter = 0;
    // Count instead of joining: the debug log checks half a megabyte every 1001 appends.
    size_t total = 0;
    for (const auto& l : Lines)
        total += l.size() + 2;
    const auto budget = static_cast<size_t>(MaxChars);
    if (total <= budget)
        return;
    size_t keep = budget > 6 ? budget - 6 : 0;
    // Drop whole lines from the front, then cut into the first kept one: the joined text
    // becomes "......" + its last (budget - 6) characters without rebuilding every line.
    size_t drop = total - keep;
    size_t first = 0;
    while (first < Lines.size() && drop >= Lines[first].size() + 2) {
        drop -= Lines[first].size() + 2;
        ++first;
    }
    if (first == Lines.size()) {
        Lines.assign(1, "......");
        return;
    }
    const std::string& line = Lines[first];
    size_t from = std::min(drop, line.size()); // a cut inside the CR LF keeps an empty first line
    // Never start inside a UTF-8 sequence: a cut character would make the log invalid text.
    while (from < line.size() && (static_cast<unsigned char>(line[from]) & 0xC0) == 0x80)
        ++from;
    std::string head = "......";
    head.append(line, from, std::string::npos);
    Lines.erase(Lines.begin(), Lines.begin() + static_cast<std::ptrdiff_t>(first));
    Lines[0] = std::move(head);
}

void TMemoryLogAppender::Clear()
{
    std::lock_guard<std::mutex> guard(FLock);
    Lines.clear();
}

std::string TMemoryLogAppender::GetText() const
{
    std::lock_guard<std::mutex> guard(FLock);
    size_t total = 0;
    for (const auto& l : Lines)
        total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (const auto& l : Lines) {
        out += l;
        out += "\r\n";
    }
    return out;
}

void TLogger::AddAppender(TLogAppender* appender)
{
    std::lock_guard<std::mutex> guard(FLock);
    if (appender)
        FAppenders.push_back(appender);
}

void TLogger::RemoveAppender(TLogAppender* appender)
{
    std::lock_guard<std::mutex> guard(FLock);
    // Removes every occurrence: the owner frees the appender right after.
    for (size_t i = FAppenders.size(); i-- > 0;)
        if (FAppenders[i] == appender)
            FAppenders.erase(FAppenders.begin() + static_cast<std::ptrdiff_t>(i));
}

void TLogger::Log(uint8_t level, const std::string& text)
{
    std::vector<TLogAppender*> appenders;
    {
        // Copy: an appender may detach itself or others while we walk.
        std::lock_guard<std::mutex> guard(FLock);
        if (FAppenders.empty())
            return;
        appenders = FAppenders;
    }
    std::string message;
    bool formatted = false;
    for (TLogAppender* a : appenders) {
        if (a->Level > level)
            continue;
        if (!formatted) {
            message = FormatMessage(level, text);
            formatted = true;
        }
        a->Append(message);
    }
}

bool TLogger::Accepts(uint8_t level) const
{
    std::lock_guard<std::mutex> guard(FLock);
    for (const TLogAppender* a : FAppenders)
        if (a->Level <= level)
            return true;
    return false;
}

std::string TLogger::FormatMessage(uint8_t level, const std::string& text)
{
    std::string out = LevelPrefix(level);
    out += text;
    return out;
}

// The debug log is attached when the default logger comes into being, so it records
// every message of that logger from the first one on.
void AttachDebugLogToGlobal(TLogger* global);

TLogger* TLog::GetLogger(std::string_view name)
{
    TLogRegistry& reg = Registry();
    TLogger* created = nullptr;
    {
        std::lock_guard<std::mutex> guard(reg.Lock);
        for (auto& e : reg.Loggers)
            if (e.Name.size() == name.size() && strncasecmp(e.Name.data(), name.data(), name.size()) == 0)
                return e.Logger.get();
        reg.Loggers.push_back({std::string(name), std::make_unique<TLogger>()});
        created = reg.Loggers.back().Logger.get();
    }
    if (name.size() == 6 && strncasecmp(name.data(), "Global", 6) == 0)
        AttachDebugLogToGlobal(created);
    return created;
}

void LogRunNote(uint8_t level, const std::string& text)
{
    TLog::GetGlobalLogger()->Log(level, text);
    try {
        TLog::GetLogger("cmdline")->Log(level, text);
    } catch (const std::exception&) {
    }
}

namespace {

struct TRunLogFiles {
    std::mutex Lock;
    std::vector<std::string> Paths; // absolute, normalised
    uint64_t Version = 0;
};

TRunLogFiles& RunLogFiles()
{
    static TRunLogFiles files;
    return files;
}

std::string NormalisedPath(const std::string& path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec)
        p = path;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
    return (ec ? p.lexically_normal() : canonical).string();
}

} // namespace

void NoteRunLogFile(const std::string& path)
{
    if (path.empty())
        return;
    {
        TRunLogReserves& r = RunLogReserves();
        std::lock_guard<std::mutex> guard(r.Lock);
        if (std::find(r.Names.begin(), r.Names.end(), path) == r.Names.end()) {
            r.Names.push_back(path);
            r.Short.emplace_back();
        }
    }
    std::string normal = NormalisedPath(path);
    TRunLogFiles& files = RunLogFiles();
    std::lock_guard<std::mutex> guard(files.Lock);
    for (const std::string& p : files.Paths)
        if (p == normal)
            return;
    files.Paths.push_back(std::move(normal));
    ++files.Version;
}

bool IsRunLogFile(const std::string& path)
{
    if (path.empty())
        return false;
    const std::string name = std::filesystem::path(path).filename().string();
    TRunLogFiles& files = RunLogFiles();
    {
        // The file names first: most files of a folder are no log of ours,
        // and they are told apart without touching the file system.
        std::lock_guard<std::mutex> guard(files.Lock);
        bool candidate = false;
        for (const std::string& p : files.Paths)
            candidate = candidate || std::filesystem::path(p).filename().string() == name;
        if (!candidate)
            return false;
    }
    const std::string normal = NormalisedPath(path);
    std::lock_guard<std::mutex> guard(files.Lock);
    for (const std::string& p : files.Paths)
        if (p == normal)
            return true;
    return false;
}

uint64_t RunLogFilesVersion()
{
    TRunLogFiles& files = RunLogFiles();
    std::lock_guard<std::mutex> guard(files.Lock);
    return files.Version;
}

std::string RunLogShortOfRoom(const std::string& path)
{
    TRunLogReserves& r = RunLogReserves();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (size_t i = 0; i < r.Names.size(); ++i)
        if (r.Names[i] == path)
            return r.Short[i];
    return std::string();
}

void ReleaseRunLogReserve(const std::string& path)
{
    {
        TRunLogReserves& r = RunLogReserves();
        std::lock_guard<std::mutex> guard(r.Lock);
        if (std::find(r.Names.begin(), r.Names.end(), path) == r.Names.end())
            return;
    }
    std::lock_guard<std::mutex> guard(LogFileLock());
    std::string why;
    const int fd = OpenOutputFile(path, O_WRONLY, 0, why);
    if (fd < 0)
        return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        (void)::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, st.st_size, kRunLogReserve);
    ::close(fd);
}
