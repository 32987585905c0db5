/*
 * Computes MD5 digests, in one call through MD5Digest or piecewise through Init, Update and Final.
 * The context carries the state, the message length in bits and a partly filled 64-byte buffer
 * between calls. Update passes each full block to Transform, and Final pads through Update before
 * storing the digest.
 */
#include "platform/MD5Unit.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr uint32_t kS[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                             14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

uint32_t Rotl(uint32_t x, uint32_t c)
{
    // c must lie in 1 to 31, since a shift by 32 is undefined; kS holds 4 to 23.
    return (x << c) | (x >> (32 - c));
}

} // namespace

void TMD5::Transform(uint32_t state[4], const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        const uint8_t* p = block + 4 * i;
        // Words are little-endian whatever the host. The top byte is cast first because 0x80 or
        // more shifted by 24 would not fit a signed int.
        m[i] = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t f, g;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            // Each round visits all 16 words in another order: here i = 16, 17, 18 reads words 1,
            // 6, 11.
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        f = f + a + kK[i] + m[g];
        a = d;
        d = c;
        c = b;
        b = b + Rotl(f, kS[i]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void TMD5::Init(TMD5Context& ctx)
{
    ctx = TMD5Context();
}

void TMD5::Update(TMD5Context& ctx, const void* data, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(data);
    // Bytes already buffered, taken from the bit count before it grows: 70 bytes are 560 bits, so
    // 6 are waiting.
    size_t have = (ctx.Count[0] >> 3) & 63;
    uint64_t bits = (static_cast<uint64_t>(ctx.Count[1]) << 32 | ctx.Count[0]) + static_cast<uint64_t>(count) * 8;
    ctx.Count[0] = static_cast<uint32_t>(bits);
    ctx.Count[1] = static_cast<uint32_t>(bits >> 32);
    while (count > 0) {
        size_t take = std::min<size_t>(64 - have, count);
        std::memcpy(ctx.Buffer + have, p, take);
        have += take;
        p += take;
        count -= take;
        if (have == 64) {
            Transform(ctx.State, ctx.Buffer);
            have = 0;
        }
    }
}

void TMD5::StoreDigest(TMD5Context& ctx)
{
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            ctx.Digest[4 * w + i] = static_cast<uint8_t>((ctx.State[w] >> (8 * i)) & 0xFF);
}

void TMD5::Final(TMD5Context& ctx)
{
    // The length is saved before padding, because Update counts the padding bytes too.
    uint8_t len[8];
    for (int i = 0; i < 4; ++i) {
        len[i] = static_cast<uint8_t>(ctx.Count[0] >> (8 * i));
        len[4 + i] = static_cast<uint8_t>(ctx.Count[1] >> (8 * i));
    }
    static const uint8_t pad[64] = {0x80};
    size_t have = (ctx.Count[0] >> 3) & 63;
    // Padding ends 8 bytes short of a block. With 3 bytes buffered it adds 53; with 60 it adds 60,
    // running into a second block, so at least the 0x80 byte always fits.
    Update(ctx, pad, have < 56 ? 56 - have : 120 - have);
    Update(ctx, len, 8);
    StoreDigest(ctx);
}

std::array<uint8_t, 16> MD5Digest(std::string_view bytes)
{
    TMD5Context ctx;
    TMD5::Update(ctx, bytes.data(), bytes.size());
    TMD5::Final(ctx);
    std::array<uint8_t, 16> out {};
    std::memcpy(out.data(), ctx.Digest, 16);
    return out;
}
