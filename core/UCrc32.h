// The CRC-32 (reflected polynomial 0xEDB88320, as ZIP and our own checked files
// use) of buffers of any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The largest piece handed to zlib at once: its length type (uInt) is 32 bits,
// while a buffer may be larger.
inline constexpr size_t kCrc32Chunk = size_t(1) << 30;

// The CRC-32 of crc's bytes followed by the size bytes at data (crc is 0 for
// none), read in pieces of at most `chunk` bytes (0 counts as kCrc32Chunk); the
// result does not depend on the piece size.
uint32_t Crc32(uint32_t crc, const void* data, size_t size, size_t chunk = kCrc32Chunk);
inline uint32_t Crc32(uint32_t crc, std::string_view bytes)
{
    return Crc32(crc, bytes.data(), bytes.size());
}
