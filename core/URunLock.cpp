#include "core/URunLock.h"

#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "platform/MD5Unit.h"
#include "platform/UAtomicFile.h"
#include "platform/UOutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <sys/resource.h>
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
// Where the file system keeps no birth, a file's number alone names it: the
// process keeps a descriptor (O_PATH) of each file and folder it locks so,
// and a number held open is given to no other file while the lock stands (a
// session saved by an editor, a new file renamed over the old, would else
// free it for an unrelated session made next). By the byte it pins.
std::map<uint64_t, int> GPinned;
// The locks of this process, for the files a run makes after it locked them.
std::vector<TRunLock*> GLocks;

// A key of a file, with a descriptor that keeps the file's number from being
// given to another (-1: none needed, the key holds the file's birth).
struct TKey {
    std::string Text;
    int Pin = -1;
};

// Closes the descriptors no lock took over.
struct TKeys {
    std::vector<TKey> List;
    TKeys() = default;
    TKeys(TKeys&& other) noexcept : List(std::move(other.List)) { other.List.clear(); }
    TKeys(const TKeys&) = delete;
    TKeys& operator=(const TKeys&) = delete;
    ~TKeys() {
        for (TKey& key : List)
            if (key.Pin >= 0) ::close(key.Pin);
    }
};

// Whether one more descriptor may be kept to pin a number: a folder of
// thousands of workbooks whose bad-rows files are there already must leave
// the run room to open its workbooks. A quarter of the limit is the most the
// pins take; a file not pinned is still locked by its number.
bool RoomToPin() {
    static const size_t limit = [] {
        struct rlimit rl {};
        if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return size_t(0);
        return static_cast<size_t>(std::min<rlim_t>(rl.rlim_cur, 1 << 20)) / 4;
    }();
    return GPinned.size() < limit;
}

// The identity of what `fd` is open on, or of `path` when fd is -1.
bool Identify(int fd, const std::string& path, struct statx& st) {
    const unsigned mask = STATX_TYPE | STATX_INO | STATX_BTIME;
    return fd >= 0 ? ::statx(fd, "", AT_EMPTY_PATH, mask, &st) == 0
                   : ::statx(AT_FDCWD, path.c_str(), 0, mask, &st) == 0;
}

int OpenLockFile() {
    if (GLockFd >= 0) return GLockFd;
    const std::string name = TRunLock::LockFile();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Opened without O_CREAT first (where fs.protected_regular is set, an
        // O_CREAT open of another account's file in a sticky folder is
        // refused), never through a link, only a regular file.
        std::string why;
        int fd = OpenOutputFile(name, O_RDWR, 0, why);
        if (fd < 0 && errno == ENOENT) {
            fd = OpenOutputFile(name, O_RDWR | O_CREAT | O_EXCL, 0666, why);
            if (fd < 0 && errno == EEXIST) continue;
            // Open to every account whatever the umask: another account's
            // run must lock its bytes too.
            if (fd >= 0) (void)::fchmod(fd, 0666);
        }
        if (fd < 0) {
            // Made by another account without the mode every account needs:
            // say whose it is, for that account or root to mend.
            struct stat st {};
            if (errno == EACCES && ::lstat(name.c_str(), &st) == 0) {
                struct passwd pw {};
                struct passwd* found = nullptr;
                char buf[1024];
                char mode[8];
                std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
                why += " (it is the account " +
                       (::getpwuid_r(st.st_uid, &pw, buf, sizeof buf, &found) == 0 && found
                            ? std::string(found->pw_name)
                            : "with uid " + std::to_string(st.st_uid)) +
                       "'s, with mode " + mode + ", where the runs of every account must open it for writing: 0666)";
            }
            throw std::runtime_error("Cannot open the lock file " + name + ": " + why);
        }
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
    // The lock file is every account's: a holder of another account is named
    // by its account too, so that the user knows whom to ask.
    std::string status;
    if (TryReadWholeFile("/proc/" + std::to_string(pid) + "/status", status)) {
        const size_t at = status.find("\nUid:");
        if (at != std::string::npos) {
            const uid_t uid = static_cast<uid_t>(std::strtoul(status.c_str() + at + 5, nullptr, 10));
            if (uid != ::getuid()) {
                struct passwd pw {};
                struct passwd* found = nullptr;
                char buf[1024];
                text += " of the account " + (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found
                                                  ? std::string(found->pw_name)
                                                  : "with uid " + std::to_string(uid));
            }
        }
    }
    return text;
}

// Takes the byte `at` for this process; false with the holder in `holder`
// when another process holds it. Raises when the lock cannot be tried, and
// when the holder locks more than the one byte a run locks (a process that is
// no run, of any account, locking the shared file over all runs' bytes).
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
        if (who.l_type != F_UNLCK && who.l_len != 1)
            throw std::runtime_error("The lock file " + TRunLock::LockFile() + ", which the runs of every account share, " +
                                   "is locked " + (who.l_len == 0 && who.l_start == 0 ? std::string("whole")
                                                                                      : "over " + std::to_string(who.l_len) + " bytes") +
                                   " by process " + holder +
                                   ", which no run of this program does (a run locks single bytes): no run can start "
                                   "until that process lets it go. This run stops before writing anything.");
        return false;
    }
}

void ReleaseByte(uint64_t at) {
    auto it = GHeld.find(at);
    if (it == GHeld.end()) return;
    if (--it->second > 0) return;
    GHeld.erase(it);
    if (auto pin = GPinned.find(at); pin != GPinned.end()) {
        ::close(pin->second);
        GPinned.erase(pin);
    }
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

namespace {

// The keys of `file` (TRunLock::LockKeys); with `pin`, each key that names a
// file or folder by its number alone (no birth kept) comes with a descriptor
// of it, opened before it is identified, so that the number held is the file's.
TKeys KeysOf(const std::string& file, bool pin) {
    TKeys keys;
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
    auto identified = [&](const fs::path& what, bool folder, std::string& id) {
        int fd = pin && RoomToPin() ? ::open(what.c_str(), O_PATH | O_CLOEXEC | (folder ? O_DIRECTORY : 0)) : -1;
        struct statx st;
        if (!Identify(fd, what.string(), st)) {
            if (fd >= 0) ::close(fd);
            return -2;
        }
        // A device (/dev/null as the log) is no file two runs could mix.
        if (!folder && !S_ISREG(st.stx_mode)) {
            if (fd >= 0) ::close(fd);
            return -3;
        }
        id = FileIdentity(st);
        if (fd >= 0 && (st.stx_mask & STATX_BTIME)) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    };
    std::string id;
    const int filePin = identified(p, false, id);
    if (filePin == -3) return keys;
    if (filePin != -2) keys.List.push_back({"f:" + id, filePin});
    // By its folder and name too: a file not made yet, or made anew (a
    // session saved while it runs, an SQL file replaced), is the same output.
    const int folderPin = identified(p.parent_path(), true, id);
    if (folderPin >= -1) keys.List.push_back({"n:" + id + ":" + p.filename().string(), folderPin});
    // And by its path, whether its folder is there or not: a run that locked
    // a file of a folder not made yet (the fallback folder for bad-rows
    // files) and a run that locks it once another run has made the folder
    // share this lock, as they share the file.
    keys.List.push_back({"p:" + CanonicalPath(p.string()), -1});
    return keys;
}

// Takes the byte of `key` for this process, keeping its descriptor when it
// is the first hold; false with the holder when another process holds it.
bool TakeKey(TKey& key, uint64_t& at, std::string& holder) {
    at = ByteOf(key.Text);
    if (!TakeByte(at, holder)) return false;
    if (key.Pin >= 0 && GPinned.emplace(at, key.Pin).second) key.Pin = -1;
    return true;
}

} // namespace

std::vector<std::string> TRunLock::LockKeys(const std::string& file) {
    std::vector<std::string> texts;
    for (const TKey& key : KeysOf(file, false).List) texts.push_back(key.Text);
    return texts;
}

TRunLock::TRunLock(const std::vector<std::string>& sessions, const std::vector<TLockedFile>& outputs) {
    std::lock_guard<std::mutex> guard(GLockMutex);
    auto take = [&](const std::string& path, const std::string& before, const std::string& after,
                    const std::string* words) {
        TKeys keys = KeysOf(path, true);
        for (TKey& key : keys.List) {
            uint64_t at = 0;
            std::string holder;
            if (!TakeKey(key, at, holder)) throw TRunLockBusy(before + holder + after, path);
            FHeld.push_back(at);
            if (words && key.Text[0] != 'f') FOutputs.emplace(at, *words);
        }
    };
    try {
        for (const std::string& session : sessions)
            take(session, "The session " + session + " is being run already, by process ",
                 ": this run stops before reading anything.", nullptr);
        for (const TLockedFile& output : outputs)
            take(output.Path, Capitalized(output.Words) + " is being written by another run at this moment, process ",
                 ": this run stops before writing anything.", &output.Words);
    } catch (...) {
        for (uint64_t at : FHeld) ReleaseByte(at);
        FHeld.clear();
        throw;
    }
    GLocks.push_back(this);
}

TRunLock::~TRunLock() {
    std::lock_guard<std::mutex> guard(GLockMutex);
    GLocks.erase(std::remove(GLocks.begin(), GLocks.end(), this), GLocks.end());
    for (uint64_t at : FHeld) ReleaseByte(at);
}

void TRunLock::LockMade(const std::string& file) {
    std::lock_guard<std::mutex> guard(GLockMutex);
    if (GLocks.empty() || file.empty()) return;
    TKeys keys = KeysOf(file, true);
    // One of this process's outputs: a lock of it holds its folder-and-name
    // or its path key.
    for (TRunLock* lock : GLocks) {
        const std::string* words = nullptr;
        for (const TKey& key : keys.List) {
            if (key.Text[0] == 'f') continue;
            auto it = lock->FOutputs.find(ByteOf(key.Text));
            if (it != lock->FOutputs.end()) words = &it->second;
        }
        if (!words) continue;
        // Now the file is there, by its number too: a hard link made to it
        // later reaches this lock under any name.
        for (TKey& key : keys.List) {
            if (key.Text[0] != 'f') continue;
            uint64_t at = 0;
            std::string holder;
            if (!TakeKey(key, at, holder))
                throw TRunLockBusy(Capitalized(*words) + " is being written by another run at this moment, process " +
                                       holder + ": this run stops writing it.",
                                   file);
            lock->FHeld.push_back(at);
        }
        return;
    }
}

std::string SessionStateName(const std::string& file) {
    return Md5Hex(CanonicalPath(file));
}
