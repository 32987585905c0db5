// A hand-built compound file of 512-byte sectors for tests: sector 0 the FAT,
// then the directory, then each stream's sectors in order.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace cfbtest {

// Turns a list of directory entries into the bytes of a compound file, held in memory. Build first
// lays out the FAT chains and stream bodies, then writes the header, FAT sector and directory
// through the little-endian Put helpers. The directory step relies on the start sectors gathered
// in the first pass.
constexpr uint32_t kEnd = 0xFFFFFFFE, kFree = 0xFFFFFFFF, kFatSect = 0xFFFFFFFD, kNone = 0xFFFFFFFF;

// Overwrites bytes in place, low byte first; the buffer must already reach off + 2.
inline void Put16(std::string& b, size_t off, uint16_t v)
{
    b[off] = static_cast<char>(v);
    b[off + 1] = static_cast<char>(v >> 8);
}

inline void Put32(std::string& b, size_t off, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[off + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}

struct TDir {
    std::string Name;
    uint8_t Type; // 1 storage, 2 stream, 5 root
    // Indexes into the vector given to Build, written unchanged, so the caller shapes the sibling
    // tree.
    uint32_t Left = kNone, Right = kNone, Child = kNone;
    std::string Data; // streams: at least 4096 bytes (outside the mini stream)
};

// A 512-byte-sector file: sector 0 the FAT, then the directory, then each stream's
// sectors in order. Offsets of FAT entry i: 512 + 4 * i.
struct TBuilt {
    std::string Bytes;
    std::vector<uint32_t> StreamStart; // per directory entry (kEnd when none)
};

inline TBuilt Build(const std::vector<TDir>& dirs)
{
    const size_t ss = 512;
    // Four 128-byte entries fill a sector, so 5 entries give (5 + 3) / 4 = 2 sectors.
    size_t dirSectors = (dirs.size() + 3) / 4;
    std::vector<uint32_t> fat(128, kFree);
    fat[0] = kFatSect;
    for (size_t k = 0; k < dirSectors; ++k)
        fat[1 + k] = k + 1 < dirSectors ? static_cast<uint32_t>(2 + k) : kEnd;
    uint32_t next = static_cast<uint32_t>(1 + dirSectors);
    TBuilt out;
    std::string body;
    for (const TDir& d : dirs) {
        if (d.Data.empty()) {
            out.StreamStart.push_back(kEnd);
            continue;
        }
        // Rounds up: 4096 bytes take 8 sectors, 4097 take 9.
        size_t n = (d.Data.size() + ss - 1) / ss;
        out.StreamStart.push_back(next);
        for (size_t k = 0; k < n; ++k)
            fat[next + k] = k + 1 < n ? static_cast<uint32_t>(next + k + 1) : kEnd;
        std::string padded = d.Data;
        padded.resize(n * ss, '\0');
        body += padded;
        next += static_cast<uint32_t>(n);
    }
    if (next > 128)
        throw std::runtime_error("test file too large");
    // The header comes before sector 0 and has no sector number, so sector n starts at byte 512 *
    // (n + 1).
    std::string b(ss, '\0');
    const char sig[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::memcpy(b.data(), sig, 8);
    Put16(b, 24, 0x3E);
    Put16(b, 26, 3);
    Put16(b, 28, 0xFFFE);
    Put16(b, 30, 9);
    Put16(b, 32, 6);
    Put32(b, 44, 1);
    Put32(b, 48, 1);
    Put32(b, 56, 4096);
    Put32(b, 60, kEnd);
    Put32(b, 68, kEnd);
    // The 109 slots fill the header to byte 512; only the first names a FAT sector, sector 0.
    for (int i = 0; i < 109; ++i)
        Put32(b, 76 + 4 * static_cast<size_t>(i), i == 0 ? 0 : kFree);
    std::string fatSector(ss, '\0');
    for (size_t i = 0; i < 128; ++i)
        Put32(fatSector, 4 * i, fat[i]);
    std::string dir(dirSectors * ss, '\0');
    for (size_t i = 0; i < dirs.size(); ++i) {
        size_t o = i * 128;
        const TDir& d = dirs[i];
        // Widens each byte to a UTF-16 unit; the unsigned cast keeps bytes from 0x80 up from being
        // sign-extended.
        for (size_t c = 0; c < d.Name.size() && c < 31; ++c)
            Put16(dir, o + 2 * c, static_cast<uint8_t>(d.Name[c]));
        Put16(dir, o + 64, static_cast<uint16_t>(2 * (d.Name.size() + 1)));
        dir[o + 66] = static_cast<char>(d.Type);
        Put32(dir, o + 68, d.Left);
        Put32(dir, o + 72, d.Right);
        Put32(dir, o + 76, d.Child);
        Put32(dir, o + 116, out.StreamStart[i]);
        Put32(dir, o + 120, static_cast<uint32_t>(d.Data.size()));
    }
    // Zero would be a link to entry 0, so the unused slots of the last sector need explicit kNone
    // links.
    for (size_t i = dirs.size(); i < dirSectors * 4; ++i) {
        Put32(dir, i * 128 + 68, kNone);
        Put32(dir, i * 128 + 72, kNone);
        Put32(dir, i * 128 + 76, kNone);
    }
    out.Bytes = b + fatSector + dir + body;
    return out;
}

} // namespace cfbtest
