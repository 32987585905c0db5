// MD4 message digest (RFC 1320): the identifier of a stored picture.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class TMD4Hash {
public:
    void Init();
    // Both raise "Hash not initialized" before Init; Final wipes the state.
    void Update(const void* bytes, size_t count);
    std::array<uint8_t, 16> Final();
    static std::array<uint8_t, 16> Digest(const void* bytes, size_t count);

private:
    void Transform(const uint8_t block[64]);
    uint32_t FState[4] = {};
    uint64_t FCount = 0; // bytes
    uint8_t FBuffer[64] = {};
    bool FInitialized = false;
};
