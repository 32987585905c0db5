// The MD5 digest (RFC 1321): the stored-password key of the logon options and the
// key derivation of RC4-encrypted workbooks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// MD5 working state: bit count (low word first), the four state words, the block
// being filled and the digest area. TMD5 keeps no state of its own.
struct TMD5Context {
    uint32_t Count[2] = {0, 0};
    uint32_t State[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    uint8_t Buffer[64] = {};
    uint8_t Digest[16] = {};
};

struct TMD5 {
    static void Init(TMD5Context& ctx);
    // Adds bytes, transforming each full 64-byte block.
    static void Update(TMD5Context& ctx, const void* data, size_t count);
    // Appends the padding and bit length, then stores the state into ctx.Digest.
    static void Final(TMD5Context& ctx);
    // Stores the state words little-endian into ctx.Digest without padding.
    static void StoreDigest(TMD5Context& ctx);
    // One compression of a 64-byte block into state.
    static void Transform(uint32_t state[4], const uint8_t block[64]);
};

std::array<uint8_t, 16> MD5Digest(std::string_view bytes);
