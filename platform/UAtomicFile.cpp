#include "platform/UAtomicFile.h"
#include "platform/UOutputFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

std::string SysError()
{
    return std::strerror(errno);
}

} // namespace

bool TryReadWholeFile(const std::string& fileName, std::string& data)
{
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        throw std::runtime_error("Cannot open \"" + fileName + "\": " + SysError());
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        std::string why = SysError();
        ::close(fd);
        throw std::runtime_error("Cannot read \"" + fileName + "\": " + why);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("Cannot read \"" + fileName + "\": it is a folder");
    }
    std::string out;
    if (st.st_size > 0)
        out.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            std::string why = SysError();
            ::close(fd);
            throw std::runtime_error("Cannot read \"" + fileName + "\": " + why);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    data.swap(out);
    return true;
}

std::string ReadWholeFile(const std::string& fileName)
{
    std::string data;
    if (!TryReadWholeFile(fileName, data))
        throw std::runtime_error("Cannot open \"" + fileName + "\": " + std::strerror(ENOENT));
    return data;
}

bool WriteFully(int fd, std::string_view data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates a new temporary file beside the target. The kernel applies the
// process's umask to the 0666 asked for, so a new file gets the mode the user's
// own tools would give it, and the umask itself is never touched (changing it,
// even for a moment, races with every other thread that creates files).
static int CreateTempBeside(const std::string& fileName, std::string& tmp, mode_t mode)
{
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t seed = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                    static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&tmp));
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec ts {};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        seed = seed * 6364136223846793005ull + static_cast<uint64_t>(ts.tv_nsec) + 1442695040888963407ull;
        std::string suffix;
        uint64_t v = seed;
        for (int i = 0; i < 8; ++i, v /= 62)
            suffix.push_back(kChars[v % 62]);
        tmp = fileName + ".tmp" + suffix;
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

namespace {

// `exact` < 0: the mode of the file replaced (or the umask's); else that mode.
void WriteAtomic(const std::string& fileName, const std::string& data, bool syncToDisk, int exact)
{
    // The copy is never more open than the file it replaces (nor than the
    // mode asked for), not even for the moment before its mode is set: a
    // reader that opened it then would keep reading what it holds. Only a
    // regular file of this account's lends its mode: a link put at the name
    // (the rename replaces the link, not what it leads to) or another
    // account's file would make the new file as open as a file of its choice.
    struct stat st {};
    const bool existed = exact < 0 && ::lstat(fileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                         st.st_uid == ::geteuid();
    const mode_t mode = exact >= 0 ? (static_cast<mode_t>(exact) & 0700) : existed ? (st.st_mode & 0666) : 0666;
    std::string tmp;
    int fd = CreateTempBeside(fileName, tmp, mode);
    if (fd < 0)
        throw std::runtime_error("Cannot write \"" + fileName + "\": " + SysError());
    auto fail = [&](const std::string& what) {
        std::string why = SysError();
        ::close(fd);
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot write \"" + fileName + "\": " + what + why);
    };
    // Keep the permissions of the file we replace; a new file keeps the mode it
    // was created with; an exact mode is set whatever the umask, before a byte
    // is written.
    if (exact >= 0) {
        if (::fchmod(fd, static_cast<mode_t>(exact)) != 0)
            fail("");
    } else if (existed) {
        ::fchmod(fd, st.st_mode & 07777);
    }
    if (!WriteFully(fd, data))
        fail("");
    if (syncToDisk && ::fsync(fd) != 0)
        fail("");
    if (::close(fd) != 0) {
        std::string why = SysError();
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot write \"" + fileName + "\": " + why);
    }
    if (::rename(tmp.c_str(), fileName.c_str()) != 0) {
        std::string why = SysError();
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot replace \"" + fileName + "\": " + why);
    }
}

} // namespace

void WriteFileAtomic(const std::string& fileName, const std::string& data, bool syncToDisk, bool privateFile)
{
    WriteAtomic(fileName, data, syncToDisk, privateFile ? 0600 : -1);
}

void WriteFileAtomicWithMode(const std::string& fileName, const std::string& data, mode_t mode, bool syncToDisk)
{
    WriteAtomic(fileName, data, syncToDisk, static_cast<int>(mode & 07777));
}

namespace {

// The lock files this process found held past its wait, and since when: one
// holder that is stopped would otherwise cost every later lock of the same
// file the whole wait again, a run many times the wait it says.
std::mutex GStuckLock;
std::map<std::string, std::chrono::steady_clock::time_point> GStuck;

std::string Duration(std::chrono::steady_clock::duration d)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms >= 1000 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms";
}

} // namespace

TFileLock::TFileLock(const std::string& lockFileName, bool exclusive, int waitMs)
{
    std::string why;
    FFd = OpenOutputFile(lockFileName, O_RDWR | O_CREAT, 0600, why);
    if (FFd < 0)
        throw std::runtime_error("Cannot open lock file \"" + lockFileName + "\": " + why);
    const auto start = std::chrono::steady_clock::now();
    auto since = start;
    {
        // Found held past the wait before: waited on only as long as a
        // holder that goes on keeps it.
        std::lock_guard<std::mutex> guard(GStuckLock);
        auto it = GStuck.find(lockFileName);
        if (it != GStuck.end()) {
            since = it->second;
            waitMs = std::min(waitMs, TFileLock::kStuckRetryMs);
        }
    }
    const auto until = start + std::chrono::milliseconds(waitMs);
    auto pause = std::chrono::milliseconds(1);
    while (::flock(FFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
            continue;
        }
        std::string why;
        if (errno == EWOULDBLOCK) {
            const auto now = std::chrono::steady_clock::now();
            // The wait asked for, the first time: what the user set is what is said.
            why = "another process has held it for " +
                  (since == start ? Duration(std::chrono::milliseconds(waitMs)) : "at least " + Duration(now - since)) +
                  " (one that is stopped or hangs; once it goes on or ends, run again)";
            std::lock_guard<std::mutex> guard(GStuckLock);
            GStuck.emplace(lockFileName, since);
        } else {
            why = SysError();
        }
        ::close(FFd);
        FFd = -1;
        throw std::runtime_error("Cannot lock \"" + lockFileName + "\": " + why);
    }
    if (since != start) {
        std::lock_guard<std::mutex> guard(GStuckLock);
        GStuck.erase(lockFileName);
    }
}

TFileLock::~TFileLock()
{
    if (FFd >= 0)
        ::close(FFd); // closing releases the lock
}
