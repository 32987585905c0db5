#include "platform/UFileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
    const bool sized = ::fstat(fd.Fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    // Read into a buffer that is not zeroed first: the reader parses in place, and
    // a read copy keeps the bytes ours if the file is cut or rewritten meanwhile
    // (a mapping would then fault the whole process).
    size_t capacity = sized ? static_cast<size_t>(st.st_size) : 65536;
    std::unique_ptr<char[]> data(new char[capacity]);
    size_t size = 0;
    for (;;) {
        if (size == capacity) {
            // Full: a few bytes more tell the end of the file from a file larger
            // than it said (or one that said nothing), so that a file read whole
            // is neither copied nor given a buffer twice its size.
            char probe[512];
            ssize_t more;
            do
                more = ::read(fd.Fd, probe, sizeof probe);
            while (more < 0 && errno == EINTR);
            if (more < 0)
                throw std::runtime_error("Can not read file \"" + path + "\"");
            if (more == 0)
                break;
            std::unique_ptr<char[]> larger(new char[capacity * 2]);
            std::memcpy(larger.get(), data.get(), size);
            std::memcpy(larger.get() + size, probe, size_t(more));
            data = std::move(larger);
            capacity *= 2;
            size += size_t(more);
            continue;
        }
        const ssize_t n = ::read(fd.Fd, data.get() + size, capacity - size);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("Can not read file \"" + path + "\"");
        }
        size += static_cast<size_t>(n);
    }
    bytes->FOwned = std::move(data);
    bytes->FData = size ? bytes->FOwned.get() : "";
    bytes->FSize = size;
    return bytes;
}

TFileBytes::~TFileBytes() = default;
