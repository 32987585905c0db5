#include "core/URunLock.h"

#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "platform/MD5Unit.h"
#include "platform/UAtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string CanonicalPath(const std::string& file) {
    std::error_code ec;
    fs::path full = fs::weakly_canonical(fs::absolute(file, ec), ec);
    return ec ? fs::absolute(file).lexically_normal().string() : full.string();
}

std::string Md5Hex(const std::string& text) {
    TMD5Context ctx;
    TMD5::Init(ctx);
    TMD5::Update(ctx, text.data(), text.size());
    TMD5::Final(ctx);
    std::string hex;
    char two[3];
    for (uint8_t b : ctx.Digest) {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

// A file's or folder's device and number, with its birth where the file
// system keeps it: one removed while a run holds it frees its number for the
// next one made, which is another file, not one that run holds.
std::string FileIdentity(const struct statx& st) {
    std::string id = std::to_string(static_cast<unsigned long long>(makedev(st.stx_dev_major, st.stx_dev_minor))) +
                     ":" + std::to_string(static_cast<unsigned long long>(st.stx_ino));
    if (st.stx_mask & STATX_BTIME)
        id += ":" + std::to_string(st.stx_btime.tv_sec) + "." + std::to_string(st.stx_btime.tv_nsec);
    return id;
}

// The byte of the lock file that stands for `key`: 62 bits of its MD5, so
// that two keys meet on one byte only by a chance no run will see.
uint64_t ByteOf(const std::string& key) {
    TMD5Context ctx;
    TMD5::Init(ctx);
    TMD5::Update(ctx, key.data(), key.size());
    TMD5::Final(ctx);
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | ctx.Digest[i];
    return v & ((uint64_t(1) << 62) - 1);
}

// The process's one descriptor of the lock file and how often it holds each
// byte. Byte locks (fcntl) belong to the process: the descriptor stays open
// for its life, since closing any descriptor of the file would drop them all;
// one descriptor serves a folder of thousands of workbooks, each with its
// bad-rows file to lock.
std::mutex GLockMutex;
int GLockFd = -1;
std::map<uint64_t, int> GHeld;

int OpenLockFile() {
    if (GLockFd >= 0) return GLockFd;
    const std::string name = TRunLock::LockFile();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Opened without O_CREAT first: where fs.protected_regular is set, an
        // O_CREAT open of another account's file in a sticky folder is refused.
        int fd = ::open(name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            // Open to every account whatever the umask: another account's
            // run must lock its bytes too.
            if (fd >= 0) (void)::fchmod(fd, 0666);
        }
        if (fd < 0)
            throw std::runtime_error("Cannot open the lock file " + name + ": " + std::strerror(errno));
        GLockFd = fd;
        return fd;
    }
    throw std::runtime_error("Cannot open the lock file " + name + ": it is made and removed again and again");
}

// "123 (sheetlane2 session=a.xlf logfile=a.log)": the process and, where it
// can be read, its command line.
std::string DescribeProcess(pid_t pid) {
    if (pid <= 0) return "(unknown)";
    std::string text = std::to_string(pid);
    std::string cmd;
    if (TryReadWholeFile("/proc/" + text + "/cmdline", cmd) && !cmd.empty()) {
        while (!cmd.empty() && cmd.back() == '\0') cmd.pop_back();
        for (char& c : cmd)
            if (c == '\0') c = ' ';
        // A logon on the command line is nobody else's business.
        for (const char* secret : {"password=", "db2_password="}) {
            for (size_t at = cmd.find(secret); at != std::string::npos; at = cmd.find(secret, at + 1)) {
                const size_t from = at + std::strlen(secret);
                const size_t end = cmd.find(' ', from);
                cmd.replace(from, (end == std::string::npos ? cmd.size() : end) - from, "***");
            }
        }
        if (cmd.size() > 300) cmd = cmd.substr(0, 300) + "...";
        text += " (" + cmd + ")";
    }
    return text;
}

// Takes the byte `at` for this process; false with the holder in `holder`
// when another process holds it. Raises when the lock cannot be tried.
bool TakeByte(uint64_t at, std::string& holder) {
    int& count = GHeld[at];
    if (count > 0) {
        ++count;
        return true;
    }
    const int fd = OpenLockFile();
    for (int attempt = 0;; ++attempt) {
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(at);
        fl.l_len = 1;
        if (::fcntl(fd, F_SETLK, &fl) == 0) {
            count = 1;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EACCES && errno != EAGAIN) {
            const int err = errno;
            GHeld.erase(at);
            throw std::runtime_error("Cannot lock the lock file " + TRunLock::LockFile() + ": " +
                                     std::strerror(err));
        }
        struct flock who {};
        who.l_type = F_WRLCK;
        who.l_whence = SEEK_SET;
        who.l_start = static_cast<off_t>(at);
        who.l_len = 1;
        // Released in between: tried again.
        if (::fcntl(fd, F_GETLK, &who) == 0 && who.l_type == F_UNLCK && attempt < 5) continue;
        GHeld.erase(at);
        holder = DescribeProcess(who.l_type == F_UNLCK ? 0 : who.l_pid);
        return false;
    }
}

void ReleaseByte(uint64_t at) {
    auto it = GHeld.find(at);
    if (it == GHeld.end()) return;
    if (--it->second > 0) return;
    GHeld.erase(it);
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(at);
    fl.l_len = 1;
    (void)::fcntl(GLockFd, F_SETLK, &fl);
}

std::string Capitalized(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 32);
    return text;
}

} // namespace

std::string TRunLock::LockFile() {
    // A /run/lock mounted read-only takes no lock file either: every run on
    // the machine sees it so, and every one locks in /tmp instead.
    struct stat st;
    if (::stat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & 01777) == 01777 &&
        ::access("/run/lock", W_OK) == 0)
        return "/run/lock/sheetlane2.lock";
    return "/tmp/sheetlane2.lock";
}

std::vector<std::string> TRunLock::LockKeys(const std::string& file) {
    std::vector<std::string> keys;
    if (file.empty()) return keys;
    std::error_code ec;
    fs::path p = fs::absolute(file, ec);
    if (ec) p = file;
    // A link is the file it points to, there or not yet: writing through it
    // writes there.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path target = fs::read_symlink(p, ec);
        if (ec) break;
        p = target.is_absolute() ? target : p.parent_path() / target;
    }
    p = p.lexically_normal();
    struct statx st;
    if (::statx(AT_FDCWD, p.c_str(), 0, STATX_TYPE | STATX_INO | STATX_BTIME, &st) == 0) {
        // A device (/dev/null as the log) is no file two runs could mix.
        if (!S_ISREG(st.stx_mode)) return keys;
        keys.push_back("f:" + FileIdentity(st));
    }
    // By its folder and name too: a file not made yet, or made anew (a
    // session saved while it runs, an SQL file replaced), is the same output.
    struct statx dir;
    if (::statx(AT_FDCWD, p.parent_path().c_str(), 0, STATX_INO | STATX_BTIME, &dir) == 0)
        keys.push_back("n:" + FileIdentity(dir) + ":" + p.filename().string());
    // And by its path, whether its folder is there or not: a run that locked
    // a file of a folder not made yet (the fallback folder for bad-rows
    // files) and a run that locks it once another run has made the folder
    // share this lock, as they share the file.
    keys.push_back("p:" + CanonicalPath(p.string()));
    return keys;
}

TRunLock::TRunLock(const std::vector<std::string>& sessions, const std::vector<TLockedFile>& outputs) {
    std::lock_guard<std::mutex> guard(GLockMutex);
    auto take = [&](const std::string& path, const std::string& before, const std::string& after) {
        for (const std::string& key : LockKeys(path)) {
            const uint64_t at = ByteOf(key);
            std::string holder;
            if (!TakeByte(at, holder)) throw TRunLockBusy(before + holder + after, path);
            FHeld.push_back(at);
        }
    };
    try {
        for (const std::string& session : sessions)
            take(session, "The session " + session + " is being run already, by process ",
                 ": this run stops before reading anything.");
        for (const TLockedFile& output : outputs)
            take(output.Path, Capitalized(output.Words) + " is being written by another run at this moment, process ",
                 ": this run stops before writing anything.");
    } catch (...) {
        for (uint64_t at : FHeld) ReleaseByte(at);
        FHeld.clear();
        throw;
    }
}

TRunLock::~TRunLock() {
    std::lock_guard<std::mutex> guard(GLockMutex);
    for (uint64_t at : FHeld) ReleaseByte(at);
}

std::string SessionStateName(const std::string& file) {
    return Md5Hex(CanonicalPath(file));
}
