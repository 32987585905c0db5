/*
 * Copies the result of one stat call into a comparable record; any failure leaves the defaults.
 */
#include "platform/UFileId.h"

#include <sys/stat.h>

TFileId FileIdOf(const std::string& path) {
    TFileId id;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return id;
    id.Exists = true;
    id.Regular = S_ISREG(st.st_mode);
    id.Dev = static_cast<uint64_t>(st.st_dev);
    id.Ino = static_cast<uint64_t>(st.st_ino);
    id.Size = static_cast<uint64_t>(st.st_size);
    // Widened before multiplying: 1 s and 500000000 ns give 1500000000.
    id.MtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return id;
}
