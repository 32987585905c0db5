/*
 * Counts line breaks in one pass over the raw bytes, read in chunks of 1 MiB, so the file's size
 * does not affect memory use. The detected encoding selects between a byte search and a comparison
 * of byte pairs. A few bytes of state cross from chunk to chunk, for split pairs and for the check
 * of the file's end.
 */
#include "core/UTxtFileLineCounter.h"

#include "core/UCharsetUtil.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

int64_t TTxtFileLineCounter::CountLines(const std::string& fileName)
{
    std::string enc = DetectFileEncoding(fileName);
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const bool utf16 = enc == "Unicode" || enc == "Unicode Big Endian";
    const bool big = enc == "Unicode Big Endian";
    std::vector<char> buf(1 << 20);
    int64_t count = 0;
    int64_t total = 0;
    char last = 0, beforeLast = 0;
    bool havePending = false; // UTF-16: an odd byte carried between reads
    char pending = 0;
    for (;;) {
        ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size_t len = static_cast<size_t>(n);
        if (!utf16) {
            const char* p = buf.data();
            const char* end = p + len;
            // Each search resumes just after the last hit; at the end of the chunk the remaining
            // length is 0 and memchr gives null.
            while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))) != nullptr) {
                ++count;
                ++p;
            }
        } else {
            size_t i = 0;
            // Joins the byte left from the previous read with the first of this one, which keeps
            // the pairs at even file offsets. Otherwise 41 0A 00 41 in little-endian text would
            // seem to hold a line break.
            if (havePending) {
                char a = pending, b = buf[0];
                if (big ? (a == 0 && b == '\n') : (a == '\n' && b == 0))
                    ++count;
                i = 1;
                havePending = false;
            }
            for (; i + 1 < len; i += 2) {
                char a = buf[i], b = buf[i + 1];
                if (big ? (a == 0 && b == '\n') : (a == '\n' && b == 0))
                    ++count;
            }
            if (i < len) {
                pending = buf[i];
                havePending = true;
            }
        }
        if (len >= 2) {
            beforeLast = buf[len - 2];
            last = buf[len - 1];
        } else {
            // A read of a single byte moves the former last byte back by one, so both still
            // describe the file's end.
            beforeLast = last;
            last = buf[0];
        }
        total += static_cast<int64_t>(len);
    }
    ::close(fd);
    if (total == 0)
        return 0;
    // A last line without a line break counts too. The test looks at the file's real
    // last bytes, whatever the chunking.
    if (utf16) {
        bool endsWithBreak = total >= 2 && (big ? (beforeLast == 0 && last == '\n') : (beforeLast == '\n' && last == 0));
        if (!endsWithBreak)
            ++count;
    } else {
        // "a\nb" has one LF and an open last line, so it counts 2; "a\nb\n" also counts 2.
        bool endsWithBreak = last == '\n' || (last == 0 && (total == 1 || beforeLast == '\n'));
        if (!endsWithBreak)
            ++count;
    }
    return count;
}

int64_t GetFileLineCount(const std::string& fileName)
{
    return TTxtFileLineCounter::CountLines(fileName);
}
