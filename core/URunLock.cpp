#include "core/URunLock.h"

#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "platform/MD5Unit.h"
#include "platform/UAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string CanonicalPath(const std::string& file) {
    std::error_code ec;
    std::filesystem::path full = std::filesystem::weakly_canonical(std::filesystem::absolute(file, ec), ec);
    return ec ? std::filesystem::absolute(file).lexically_normal().string() : full.string();
}

// The pid the holder wrote into the lock file; empty while it has not written it yet.
std::string HolderPid(int fd) {
    char buf[64] = {};
    const ssize_t n = ::pread(fd, buf, sizeof buf - 1, 0);
    if (n <= 0) return {};
    std::string text(buf, static_cast<size_t>(n));
    text = text.substr(0, text.find('\n'));
    return text.find_first_not_of("0123456789") == std::string::npos ? text : std::string();
}

// The per-user folder "Sheetlane2/<name>", created when missing.
std::string StateFolder(const std::string& name) {
    std::string base;
    try {
        base = GetAppDataSubfolder("Sheetlane2");
    } catch (const std::exception& e) {
        // The system's reason, asked again: the text above has none.
        const std::string config = GetAppDataFolder();
        std::string why;
        if (!config.empty() && ::mkdir((config + "/Sheetlane2").c_str(), 0700) != 0 && errno != EEXIST)
            why = std::strerror(errno);
        throw std::runtime_error(std::string(e.what()) + (why.empty() ? std::string() : ": " + why));
    }
    const std::string folder = base + name;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw std::runtime_error("Cannot create \"" + folder + "\": " + std::strerror(errno));
    return folder;
}

} // namespace

std::string SessionStateFile(const std::string& file, const std::string& subfolder, const std::string& suffix) {
    const std::string path = CanonicalPath(file);
    TMD5Context ctx;
    TMD5::Init(ctx);
    TMD5::Update(ctx, path.data(), path.size());
    TMD5::Final(ctx);
    std::string hex;
    char two[3];
    for (uint8_t b : ctx.Digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return StateFolder(subfolder) + "/" + hex + suffix;
}

std::string TRunLock::LockFileName(const std::string& file) {
    struct stat st;
    if (::stat(file.c_str(), &st) != 0) return SessionStateFile(file, "running", ".lock");
    return StateFolder("running") + "/file-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".lock";
}

namespace {

// Opens and locks `lockFile` for the session `file`: the descriptor, or raises.
int TakeLock(const std::string& lockFile, const std::string& file) {
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("Cannot open the lock file " + PathForMessage(lockFile) + " of the session " + file +
                                 ": " + std::strerror(errno));
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        std::string pid;
        // The holder writes its pid right after taking the lock.
        for (int i = 0; i < 20 && pid.empty() && err == EWOULDBLOCK; ++i) {
            pid = HolderPid(fd);
            if (pid.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        ::close(fd);
        if (err != EWOULDBLOCK)
            throw std::runtime_error("Cannot lock the lock file " + PathForMessage(lockFile) + " of the session " +
                                     file + ": " + std::strerror(err));
        throw std::runtime_error("The session " + file + " is being run already, by process " +
                                 (pid.empty() ? std::string("(unknown)") : pid) + " (lock file " + lockFile +
                                 "): this run stops before reading anything.");
    }
    const std::string text = std::to_string(::getpid()) + "\n" + CanonicalPath(file) + "\n";
    // Should the write fail, the lock holds all the same: only the pid a
    // second run names is missing.
    if (::ftruncate(fd, 0) == 0) (void)WriteFully(fd, text);
    return fd;
}

void ReleaseLock(int fd) {
    if (fd < 0) return;
    // Emptied first, so that the file never names a process that ended.
    (void)::ftruncate(fd, 0);
    ::close(fd); // closing releases the lock
}

} // namespace

TRunLock::TRunLock(const std::string& file) {
    std::string byFile;
    try {
        byFile = LockFileName(file);
    } catch (const std::exception& e) {
        throw std::runtime_error("The session " + file + " can not be locked against a second run at once (" +
                                 e.what() + "): this run stops before reading anything.");
    }
    FFd = TakeLock(byFile, file);
    const std::string byPath = SessionStateFile(file, "running", ".lock");
    if (byPath == byFile) return;
    try {
        FPathFd = TakeLock(byPath, file);
    } catch (...) {
        ReleaseLock(FFd);
        FFd = -1;
        throw;
    }
}

TRunLock::~TRunLock() {
    ReleaseLock(FPathFd);
    ReleaseLock(FFd);
}
