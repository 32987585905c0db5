#include "platform/UOutputFile.h"

#include "platform/UAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether an account other than this one (and root) can add or replace names
// in the folder that holds `path`.
bool OthersMayWriteFolder(const std::string& path)
{
    struct stat d {};
    if (::stat(FolderOf(path).c_str(), &d) != 0)
        return true;
    if (d.st_uid != ::geteuid() && d.st_uid != 0)
        return true;
    return (d.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

std::string KindText(mode_t m)
{
    if (S_ISLNK(m))
        return "it is a symbolic link, which is not followed";
    if (S_ISDIR(m))
        return "it is a folder";
    if (S_ISFIFO(m))
        return "it is a FIFO (a named pipe)";
    if (S_ISCHR(m) || S_ISBLK(m))
        return "it is a device";
    if (S_ISSOCK(m))
        return "it is a socket";
    return "it is not a regular file";
}

// A regular file with another name too that is not plainly this account's
// own: another account's file, or one in a folder others can write, where the
// second name may have been put to lead the run into a file it never named.
std::string ForeignLinkText(const struct stat& st, const std::string& path)
{
    if (st.st_nlink <= 1)
        return {};
    const bool foreign = st.st_uid != ::geteuid();
    if (!foreign && !OthersMayWriteFolder(path))
        return {};
    return "it is a file with " + std::to_string(static_cast<unsigned long long>(st.st_nlink)) +
           " names (hard links)" + (foreign ? " that is another account's" : " in a folder other accounts can write") +
           ", which is not written into";
}

// A copy of the process's standard output or error when `path` leads to the
// very pipe, terminal, device or file it is (a log named /dev/stdout of a run
// whose output goes to a file, as a scheduled job's does); -1 otherwise.
int StdStreamAt(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat s {};
        if (::fstat(stream, &s) == 0 && s.st_dev == st.st_dev && s.st_ino == st.st_ino)
            return ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
    }
    return -1;
}

// The null device, as a log named /dev/null is: a run whose log is thrown
// away writes nothing anywhere, so it is no place a link could lead it.
bool IsNullDevice(const struct stat& st)
{
    struct stat null {};
    return S_ISCHR(st.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           st.st_rdev == null.st_rdev;
}

} // namespace

std::string NotAnOutputFile(const std::string& path, bool stdStream)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    if (!S_ISREG(st.st_mode)) {
        if (stdStream && IsNullDevice(st))
            return {};
        if (stdStream) {
            const int fd = StdStreamAt(path);
            if (fd >= 0) {
                ::close(fd);
                return {};
            }
        }
        return KindText(st.st_mode);
    }
    return ForeignLinkText(st, path);
}

int OpenOutputFile(const std::string& path, int flags, mode_t mode, std::string& why, bool stdStream)
{
    why.clear();
    const bool create = (flags & O_CREAT) != 0;
    const bool excl = create && (flags & O_EXCL) != 0;
    const bool trunc = (flags & O_TRUNC) != 0;
    // Non-blocking while it is opened: a FIFO at the name never holds the run.
    const int base = (flags & (O_ACCMODE | O_APPEND)) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    bool made = false;
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (!excl) {
            fd = ::open(path.c_str(), base);
            if (fd >= 0 || errno != ENOENT || !create)
                break;
        }
        fd = ::open(path.c_str(), base | O_CREAT | O_EXCL, mode);
        if (fd >= 0) {
            made = true;
            break;
        }
        // Made by another between the two opens: opened as it is then.
        if (errno != EEXIST || excl)
            break;
    }
    if (fd < 0) {
        const int err = errno;
        if (stdStream) {
            const int s = StdStreamAt(path);
            if (s >= 0)
                return s;
        }
        why = NotAnOutputFile(path);
        if (why.empty())
            why = std::strerror(err);
        errno = err;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        why = std::strerror(err);
        errno = err;
        return -1;
    }
    const bool discarded = stdStream && IsNullDevice(st);
    if (!discarded && (!S_ISREG(st.st_mode) || (!made && !ForeignLinkText(st, path).empty()))) {
        ::close(fd);
        if (stdStream && !S_ISREG(st.st_mode)) {
            const int s = StdStreamAt(path);
            if (s >= 0)
                return s;
        }
        why = S_ISREG(st.st_mode) ? ForeignLinkText(st, path) : KindText(st.st_mode);
        errno = EPERM;
        return -1;
    }
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl != -1)
        (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    if (trunc && !made && !discarded && st.st_size > 0) {
        int rc;
        while ((rc = ::ftruncate(fd, 0)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int err = errno;
            ::close(fd);
            why = std::strerror(err);
            errno = err;
            return -1;
        }
    }
    return fd;
}

std::FILE* OpenOutputStream(const std::string& path, int flags, mode_t mode, const char* stdioMode, std::string& why)
{
    const int fd = OpenOutputFile(path, flags, mode, why);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, stdioMode);
    if (!f) {
        const int err = errno;
        ::close(fd);
        why = std::strerror(err);
        errno = err;
    }
    return f;
}

void WriteOutputFile(const std::string& path, std::string_view data, mode_t mode, bool fresh)
{
    std::string why;
    const int fd = OpenOutputFile(path, O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC), mode, why);
    if (fd < 0)
        throw std::runtime_error("Can not write " + path + ": " + why);
    if (!WriteFully(fd, data)) {
        const std::string err = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("Can not write " + path + ": " + err);
    }
    if (::close(fd) != 0)
        throw std::runtime_error("Can not write " + path + ": " + std::strerror(errno));
}

std::string OutputRefusal(const std::string& path)
{
    std::string kind = NotAnOutputFile(path);
    if (!kind.empty())
        return kind;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        // Opened for writing and closed again: that changes nothing in it.
        const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return std::strerror(errno);
        ::close(fd);
        return {};
    }
    if (errno != ENOENT)
        return std::strerror(errno);
    const std::string folder = FolderOf(path);
    struct stat d {};
    if (::stat(folder.c_str(), &d) != 0)
        return std::strerror(errno);
    if (!S_ISDIR(d.st_mode))
        return std::strerror(ENOTDIR);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return std::strerror(errno);
    return {};
}
