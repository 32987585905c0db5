#include "platform/UAtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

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

void WriteFileAtomic(const std::string& fileName, const std::string& data, bool syncToDisk)
{
    std::string tmp = fileName + ".tmpXXXXXX";
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("Cannot write \"" + fileName + "\": " + SysError());
    auto fail = [&](const std::string& what) {
        std::string why = SysError();
        ::close(fd);
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot write \"" + fileName + "\": " + what + why);
    };
    // Keep the permissions of the file we replace; a new file gets the usual 0644 under umask.
    struct stat st {};
    if (::stat(fileName.c_str(), &st) == 0) {
        ::fchmod(fd, st.st_mode & 07777);
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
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

TFileLock::TFileLock(const std::string& lockFileName, bool exclusive)
{
    FFd = ::open(lockFileName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0)
        throw std::runtime_error("Cannot open lock file \"" + lockFileName + "\": " + SysError());
    while (::flock(FFd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
        if (errno == EINTR)
            continue;
        std::string why = SysError();
        ::close(FFd);
        throw std::runtime_error("Cannot lock \"" + lockFileName + "\": " + why);
    }
}

TFileLock::~TFileLock()
{
    if (FFd >= 0)
        ::close(FFd); // closing releases the lock
}
