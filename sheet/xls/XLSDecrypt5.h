// RC4 decryption of BIFF8 workbooks (Office binary document RC4 encryption: MD5 key
// derivation, re-keyed every 1024 bytes of the workbook stream) and the FILEPASS
// check that the record loop calls when it meets that record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "sheet/model/Xc12Utils5.h"

class TXLSStream;
class TXc12Manager;

// RC4 as published: the key schedule repeats the key over 256 steps; encryption and
// decryption are the same XOR with the key stream.
struct TRC4 {
    uint8_t S[256];
    uint8_t I = 0, J = 0;
    void Init(const uint8_t* key, size_t keyLen);
    // XORs the next count key-stream bytes into data.
    void Crypt(uint8_t* data, size_t count);
    void Skip(size_t count);
};

// The key base of a password and salt: H1 = MD5 of 16 times (first 5 bytes of
// MD5(password as UTF-16LE, at most 31 characters), salt).
void DeriveKeyBase(std::string_view passwordUtf8, const uint8_t salt[16], uint8_t h1[16]);
// The RC4 state of one 1024-byte block: the key is MD5(first 5 bytes of H1, block as
// u32 little-endian).
TRC4 MakeBlockKey(const uint8_t h1[16], uint32_t block);
// True when the password opens an RC4 FILEPASS (salt, verifier, verifier hash); h1
// receives the key base.
bool VerifyRC4Password(std::string_view passwordUtf8, const uint8_t salt[16], const uint8_t verifier[16],
                       const uint8_t verifierHash[16], uint8_t h1[16]);

// The key stream indexed by stream offset: byte k is XORed with byte k mod 1024 of the
// key stream of block k div 1024. Any order of calls works; the block last used is kept.
class TXLSKeyStream {
public:
    void SetKeyBase(const uint8_t h1[16]);
    // XORs the key stream at stream offsets [offset, offset + count) into data.
    void Apply(uint8_t* data, size_t count, uint64_t offset);
    const uint8_t* KeyBase() const { return FKeyBase; }
    // First block of the key-stream group in memory (-1: none yet).
    int64_t CurrentBlock() const { return FBlock; }

private:
    static constexpr int kGroup = 4;
    // Loads the group of kGroup blocks that holds the block.
    void LoadBlock(uint64_t block);
    uint8_t FKeyBase[16] = {};
    int64_t FBlock = -1; // first block of the loaded group
    alignas(8) uint8_t FBytes[kGroup][1024] = {};
};

// What a FILEPASS record holds.
enum TFilePassKind : uint8_t { fpkXor, fpkRC4, fpkCryptoAPI, fpkUnknown };
// Classifies FILEPASS data; description names what was found, as a sentence.
TFilePassKind ClassifyFilePass(const uint8_t* data, size_t size, TExcelVersion version, std::string& description);

// The MS-OFFCRYPTO default password, used when the manager has neither a password
// nor a password event.
extern const char* const kXLSDefaultPassword;

// Handles a FILEPASS record (0x002F) met by the record loop at the stream's current
// position (right after the record). RC4 of version 1.1 with a password that verifies
// switches the stream's decryption on and returns the password in use. Anything else
// is reported to the manager's error manager (1002 unknown encryption, with a
// sentence naming it; 1003 password missing; 1004 wrong password) and then raised in
// any case: a load must not go on over data it cannot decrypt, even when a handler
// takes the error.
std::string CheckFilePass(TXLSStream& stream, TXc12Manager& manager, const uint8_t* data, size_t size);
