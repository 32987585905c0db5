// The DES block cipher (FIPS 46), ECB on single 8-byte blocks.
#pragma once

#include <array>
#include <cstdint>

class TDESCipher {
public:
    // The 8 key bytes; the low bit of each is parity and ignored.
    explicit TDESCipher(const std::array<uint8_t, 8>& key);
    void EncryptBlock(const uint8_t in[8], uint8_t out[8]) const;
    void DecryptBlock(const uint8_t in[8], uint8_t out[8]) const;

private:
    uint64_t Crypt(uint64_t block, bool decrypt) const;
    std::array<uint64_t, 16> FSubKeys {}; // 48-bit round keys
};
