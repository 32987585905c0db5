/*
 * Feeds a buffer to zlib piece by piece, carrying the running checksum from each call into the
 * next.
 */
#include "core/UCrc32.h"

#include <algorithm>

#include <zlib.h>

uint32_t Crc32(uint32_t crc, const void* data, size_t size, size_t chunk)
{
    if (chunk == 0 || chunk > kCrc32Chunk)
        chunk = kCrc32Chunk;
    const auto* p = static_cast<const Bytef*>(data);
    uLong value = crc;
    // An empty buffer skips the loop, so crc comes back unchanged.
    while (size > 0) {
        const size_t n = std::min(size, chunk);
        value = crc32(value, p, static_cast<uInt>(n));
        p += n;
        size -= n;
    }
    return static_cast<uint32_t>(value);
}
