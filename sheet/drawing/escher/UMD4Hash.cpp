/*
 * Computes a 16-byte MD4 digest over input that may arrive in pieces of any size. Init loads the
 * starting state, Update hands whole 64-byte blocks to Transform and keeps a shorter rest in
 * FBuffer, and Final pads through Update before wiping the object. FCount is the running byte
 * total, and its value modulo 64 also tells how much of FBuffer is filled. Digest makes the three
 * calls in that order on a local object.
 */
#include "sheet/drawing/escher/UMD4Hash.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {
inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
} // namespace

void TMD4Hash::Init()
{
    FState[0] = 0x67452301;
    FState[1] = 0xEFCDAB89;
    FState[2] = 0x98BADCFE;
    FState[3] = 0x10325476;
    FCount = 0;
    std::memset(FBuffer, 0, sizeof FBuffer);
    FInitialized = true;
}

void TMD4Hash::Transform(const uint8_t block[64])
{
    uint32_t x[16];
    // Words are assembled low byte first by shifts, so the result does not depend on the byte
    // order of the machine.
    for (int i = 0; i < 16; ++i)
        x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) | (uint32_t(block[4 * i + 2]) << 16) |
               (uint32_t(block[4 * i + 3]) << 24);
    uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    static const int r1[4] = {3, 7, 11, 19}, r2[4] = {3, 5, 9, 13}, r3[4] = {3, 9, 11, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = a + F(b, c, d) + x[i];
        // The registers swap roles after each step; after 16 steps each is back in its own place,
        // as the additions to FState need.
        a = d, d = c, c = b, b = Rotl(t, r1[i % 4]);
    }
    static const int o2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = a + G(b, c, d) + x[o2[i]] + 0x5A827999u;
        a = d, d = c, c = b, b = Rotl(t, r2[i % 4]);
    }
    static const int o3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = a + H(b, c, d) + x[o3[i]] + 0x6ED9EBA1u;
        a = d, d = c, c = b, b = Rotl(t, r3[i % 4]);
    }
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

void TMD4Hash::Update(const void* bytes, size_t count)
{
    if (!FInitialized)
        throw std::runtime_error("Hash not initialized");
    const auto* p = static_cast<const uint8_t*>(bytes);
    size_t have = size_t(FCount % 64);
    FCount += count;
    if (have) {
        const size_t take = std::min(count, 64 - have);
        std::memcpy(FBuffer + have, p, take);
        p += take;
        count -= take;
        if (have + take < 64)
            return;
        Transform(FBuffer);
    }
    for (; count >= 64; p += 64, count -= 64)
        Transform(p);
    // FBuffer holds nothing pending here, so the rest starts at offset 0.
    if (count)
        std::memcpy(FBuffer, p, count);
}

std::array<uint8_t, 16> TMD4Hash::Final()
{
    if (!FInitialized)
        throw std::runtime_error("Hash not initialized");
    // Taken before padding, because Update raises FCount for the padding bytes too.
    const uint64_t bits = FCount * 8;
    static const uint8_t pad[64] = {0x80};
    const size_t have = size_t(FCount % 64);
    // Fills up to 56 bytes modulo 64, leaving 8 for the length. With 3 bytes pending it adds 53;
    // with 56 pending it adds 64, since the 0x80 byte must go in.
    Update(pad, have < 56 ? 56 - have : 120 - have);
    uint8_t len[8];
    for (int i = 0; i < 8; ++i)
        len[i] = uint8_t(bits >> (8 * i));
    Update(len, 8);
    std::array<uint8_t, 16> out{};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k)
            out[size_t(4 * i + k)] = uint8_t(FState[i] >> (8 * k));
    std::memset(FState, 0, sizeof FState);
    std::memset(FBuffer, 0, sizeof FBuffer);
    FCount = 0;
    FInitialized = false;
    return out;
}

std::array<uint8_t, 16> TMD4Hash::Digest(const void* bytes, size_t count)
{
    TMD4Hash h;
    h.Init();
    h.Update(bytes, count);
    return h.Final();
}
