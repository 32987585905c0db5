#include "platform/UFileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace {

// Closes the descriptor on every way out.
struct TFd {
    int Fd;
    ~TFd()
    {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

std::shared_ptr<const TFileBytes> TFileBytes::Open(const std::string& path)
{
    TFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.Fd < 0)
        throw std::runtime_error("Can not open file \"" + path + "\"");
    std::shared_ptr<TFileBytes> bytes(new TFileBytes());
    struct stat st {};
    if (::fstat(fd.Fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        const auto size = static_cast<size_t>(st.st_size);
        // Populated at once: the reader touches every page, and one call is far
        // cheaper than a fault per page.
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.Fd, 0);
        if (map != MAP_FAILED) {
            bytes->FMap = map;
            bytes->FData = static_cast<const char*>(map);
            bytes->FSize = size;
            return bytes;
        }
    }
    // Not mappable: read to the end, however long the file turns out to be.
    std::string& copy = bytes->FCopy;
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        copy.reserve(static_cast<size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd.Fd, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("Can not read file \"" + path + "\"");
        }
        copy.append(buf, static_cast<size_t>(n));
    }
    bytes->FData = copy.data();
    bytes->FSize = copy.size();
    return bytes;
}

TFileBytes::~TFileBytes()
{
    if (FMap)
        ::munmap(FMap, FSize);
}
