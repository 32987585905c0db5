/*
 * Turns a FILEPASS record and a password into a key, then decrypts workbook bytes by their stream
 * offset. CheckFilePass classifies the record, picks a password and hands both to the stream's
 * SetPassword. VerifyRC4Password tests a password and yields the 16-byte key base. TXLSKeyStream
 * takes such a base through SetKeyBase, which must come before Apply, and derives the block keys
 * from it. RC4 is written twice here and both forms must give the same bytes: TRC4 runs one state,
 * LoadBlock steps four together.
 */
#include "sheet/xls/XLSDecrypt5.h"

#include "platform/MD5Unit.h"
#include "platform/UEncoding.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/XLSStream5.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

const char* const kXLSDefaultPassword = "VelvetSweatshop";

namespace {

constexpr int32_t kErrUnknownEncryption = 1002;
constexpr int32_t kErrPasswordMissing = 1003;
constexpr int32_t kErrPasswordWrong = 1004;

// Reads two bytes, low byte first, without a bounds check: the caller must have tested the size.
uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Reports to the manager, then raises whatever the manager did with it.
[[noreturn]] void ReportAndRaise(TXc12Manager& manager, int32_t code, const std::string& detail)
{
    std::string msg = "E" + std::to_string(code) + ": " + TXLSErrorManager::ErrorCodeText(code, detail);
    // The manager may have no error object; the exception is then the sole report.
    if (TXLSErrorManager* errors = manager.Errors())
        errors->Error(detail, code);
    throw std::runtime_error(msg);
}

} // namespace

void TRC4::Init(const uint8_t* key, size_t keyLen)
{
    for (int k = 0; k < 256; ++k)
        S[k] = static_cast<uint8_t>(k);
    // The key repeated over the 256 steps, without a division per step.
    uint8_t expanded[256];
    // keyLen must be at least 1, as the loop advances by it. The last copy is cut to the room
    // left: a 16-byte key fits exactly 16 times, while a 5-byte key is copied 51 times and then
    // adds its first byte once more.
    for (size_t k = 0; k < 256; k += keyLen)
        std::memcpy(expanded + k, key, std::min<size_t>(keyLen, 256 - k));
    uint8_t j = 0;
    for (int k = 0; k < 256; ++k) {
        j = static_cast<uint8_t>(j + S[k] + expanded[k]);
        std::swap(S[k], S[j]);
    }
    I = 0;
    J = 0;
}

void TRC4::Crypt(uint8_t* data, size_t count)
{
    uint8_t i = I, j = J;
    for (size_t k = 0; k < count; ++k) {
        i = static_cast<uint8_t>(i + 1);
        uint8_t si = S[i];
        j = static_cast<uint8_t>(j + si);
        uint8_t sj = S[j];
        S[i] = sj;
        S[j] = si;
        data[k] ^= S[static_cast<uint8_t>(si + sj)];
    }
    I = i;
    J = j;
}

void TRC4::Skip(size_t count)
{
    uint8_t scratch[256];
    while (count > 0) {
        size_t n = std::min(count, sizeof(scratch));
        Crypt(scratch, n);
        count -= n;
    }
}

void DeriveKeyBase(std::string_view passwordUtf8, const uint8_t salt[16], uint8_t h1[16])
{
    std::u16string units = Xc12Utf8ToUtf16(passwordUtf8);
    // The limit counts UTF-16 units, so a character stored as a surrogate pair takes two of the
    // 31.
    if (units.size() > 31)
        units.resize(31);
    std::string bytes;
    for (char16_t u : units) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
    }
    std::array<uint8_t, 16> h0 = MD5Digest(bytes);
    // 16 rounds of 5 hash bytes and 16 salt bytes: 16 * 21 = 336.
    uint8_t seq[336];
    for (int k = 0; k < 16; ++k) {
        std::memcpy(seq + 21 * k, h0.data(), 5);
        std::memcpy(seq + 21 * k + 5, salt, 16);
    }
    std::array<uint8_t, 16> d = MD5Digest(std::string_view(reinterpret_cast<const char*>(seq), sizeof(seq)));
    std::memcpy(h1, d.data(), 16);
}

namespace {

// The 16-byte RC4 key of one 1024-byte block. MD5 of 9 bytes fits one padded
// block: one transform per key.
void BlockKey(const uint8_t h1[16], uint32_t block, uint8_t key[16])
{
    uint8_t buf[64] = {};
    std::memcpy(buf, h1, 5);
    buf[5] = static_cast<uint8_t>(block);
    buf[6] = static_cast<uint8_t>(block >> 8);
    buf[7] = static_cast<uint8_t>(block >> 16);
    buf[8] = static_cast<uint8_t>(block >> 24);
    buf[9] = 0x80;
    // MD5 closes its last block with the message length in bits, low byte first, in bytes 56 to
    // 63. 9 * 8 = 72 fits the first of them and the zeroed buffer supplies the rest; the 0x80 at
    // byte 9 is the end mark that must follow the message.
    buf[56] = 9 * 8;
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    TMD5::Transform(state, buf);
    // The digest is the state words written lowest byte first on every machine, hence shifts and
    // not a plain copy.
    for (int w = 0; w < 4; ++w)
        for (int i = 0; i < 4; ++i)
            key[4 * w + i] = static_cast<uint8_t>(state[w] >> (8 * i));
}

} // namespace

TRC4 MakeBlockKey(const uint8_t h1[16], uint32_t block)
{
    uint8_t key[16];
    BlockKey(h1, block, key);
    TRC4 rc4;
    rc4.Init(key, sizeof(key));
    return rc4;
}

bool VerifyRC4Password(std::string_view passwordUtf8, const uint8_t salt[16], const uint8_t verifier[16],
                       const uint8_t verifierHash[16], uint8_t h1[16])
{
    DeriveKeyBase(passwordUtf8, salt, h1);
    // Verifier and hash are one continuous piece of block 0: the first uses key-stream bytes 0 to
    // 15, the second bytes 16 to 31. Both must therefore go through the same rc4 in this order. h1
    // is filled even when the result is false.
    TRC4 rc4 = MakeBlockKey(h1, 0);
    uint8_t v[16], h[16];
    std::memcpy(v, verifier, 16);
    std::memcpy(h, verifierHash, 16);
    rc4.Crypt(v, 16);
    rc4.Crypt(h, 16);
    std::array<uint8_t, 16> d = MD5Digest(std::string_view(reinterpret_cast<const char*>(v), 16));
    return std::memcmp(d.data(), h, 16) == 0;
}

void TXLSKeyStream::SetKeyBase(const uint8_t h1[16])
{
    std::memcpy(FKeyBase, h1, 16);
    // Drops the loaded group; otherwise Apply would go on using key bytes made from the former
    // base.
    FBlock = -1;
}

void TXLSKeyStream::LoadBlock(uint64_t block)
{
    // The key streams of 4 consecutive blocks at once: each RC4 state is one long chain
    // of dependent steps, so stepping four side by side keeps the processor busy. The
    // states are 16-bit and the output 32-bit words, so no store can alias a state.
    static_assert(kGroup == 4, "the stepping below is written for 4 blocks");
    // Groups start at multiples of 4: block 6 gives first = 4 and loads blocks 4 to 7.
    const uint64_t first = block - block % kGroup;
    uint16_t S[kGroup][256];
    for (int g = 0; g < kGroup; ++g) {
        uint8_t key[16];
        BlockKey(FKeyBase, static_cast<uint32_t>(first + uint64_t(g)), key);
        uint16_t* st = S[g];
        for (uint32_t k = 0; k < 256; ++k)
            st[k] = static_cast<uint16_t>(k);
        uint32_t j = 0;
        for (uint32_t k = 0; k < 256; ++k) {
            const uint16_t sk = st[k];
            // The same key schedule as TRC4::Init: k & 15 repeats the 16-byte key, and & 0xFF does
            // the wrapping that uint8_t does there.
            j = (j + sk + key[k & 15]) & 0xFF;
            st[k] = st[j];
            st[j] = sk;
        }
    }
    uint32_t out[kGroup][256];
    uint32_t j0 = 0, j1 = 0, j2 = 0, j3 = 0;
    uint16_t *s0 = S[0], *s1 = S[1], *s2 = S[2], *s3 = S[3];
    auto step = [](uint16_t* st, uint32_t i, uint32_t& j) -> uint32_t {
        const uint16_t si = st[i];
        j = (j + si) & 0xFF;
        const uint16_t sj = st[j];
        st[i] = sj;
        st[j] = si;
        return st[(si + sj) & 0xFF];
    };
    for (uint32_t w = 0; w < 256; ++w) {
        uint32_t a = 0, b = 0, c = 0, d = 0;
        for (uint32_t q = 0; q < 4; ++q) {
            // RC4 raises i before using it, hence the + 1: the first byte uses i = 1, and w = 63
            // with q = 3 gives 256, which wraps to 0. All four states share i; each has its own j.
            const uint32_t i = (4 * w + q + 1) & 0xFF;
            a |= step(s0, i, j0) << (8 * q);
            b |= step(s1, i, j1) << (8 * q);
            c |= step(s2, i, j2) << (8 * q);
            d |= step(s3, i, j3) << (8 * q);
        }
        out[0][w] = a;
        out[1][w] = b;
        out[2][w] = c;
        out[3][w] = d;
    }
    // Each word holds its 4 key bytes lowest first: on a little-endian machine
    // the words already are the byte stream.
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(sizeof(out) == sizeof(FBytes), "one word per 4 key bytes");
        std::memcpy(FBytes, out, sizeof(FBytes));
    } else {
        for (int g = 0; g < kGroup; ++g)
            for (uint32_t w = 0; w < 256; ++w) {
                const uint32_t v = out[g][w];
                FBytes[g][4 * w] = static_cast<uint8_t>(v);
                FBytes[g][4 * w + 1] = static_cast<uint8_t>(v >> 8);
                FBytes[g][4 * w + 2] = static_cast<uint8_t>(v >> 16);
                FBytes[g][4 * w + 3] = static_cast<uint8_t>(v >> 24);
            }
    }
    FBlock = static_cast<int64_t>(first);
}

void TXLSKeyStream::Apply(uint8_t* data, size_t count, uint64_t offset)
{
    while (count > 0) {
        uint64_t block = offset / 1024;
        // With FBlock = 4, blocks 4 to 7 are served from memory, while a step back to block 3
        // loads 0 to 3 again.
        if (FBlock < 0 || block < uint64_t(FBlock) || block >= uint64_t(FBlock) + kGroup)
            LoadBlock(block);
        size_t in = static_cast<size_t>(offset % 1024);
        // Each pass stops at the block's end. For offset 1020 and count 10, the first pass takes 4
        // bytes from block 0 and the second takes 6 from the start of block 1.
        size_t n = std::min(count, 1024 - in);
        const uint8_t* ks = FBytes[block - uint64_t(FBlock)] + in;
        size_t k = 0;
        // memcpy allows the 8-byte XOR at any alignment of data and of the position in the block.
        // The loop after it handles the last 0 to 7 bytes.
        for (; k + 8 <= n; k += 8) {
            uint64_t a, b;
            std::memcpy(&a, data + k, 8);
            std::memcpy(&b, ks + k, 8);
            a ^= b;
            std::memcpy(data + k, &a, 8);
        }
        for (; k < n; ++k)
            data[k] ^= ks[k];
        data += n;
        count -= n;
        offset += n;
    }
}

TFilePassKind ClassifyFilePass(const uint8_t* data, size_t size, TExcelVersion version, std::string& description)
{
    // Decided before the data is looked at, so for these versions even an empty record counts as
    // XOR.
    if (version != xvExcel97) {
        description = "The file uses the XOR obfuscation of Excel 5.0 and older, which cannot be decrypted.";
        return fpkXor;
    }
    if (size < 2) {
        description = "Its FILEPASS record is too short to name an encryption.";
        return fpkUnknown;
    }
    uint16_t type = Le16(data);
    if (type == 0) {
        description = "The file uses XOR obfuscation, which cannot be decrypted; only RC4 encryption can.";
        return fpkXor;
    }
    if (type != 1 || size < 6) {
        description = "Its FILEPASS record names encryption type " + std::to_string(type) + ", which is unknown.";
        return fpkUnknown;
    }
    uint16_t major = Le16(data + 2), minor = Le16(data + 4);
    std::string ver = std::to_string(major) + "." + std::to_string(minor);
    if (major == 1 && minor == 1) {
        // 54 is 6 bytes of type and version plus 16 each for salt, verifier and verifier hash. The
        // test makes fpkRC4 a promise that all of them are present.
        if (size < 54) {
            description = "Its RC4 FILEPASS record is cut short (" + std::to_string(size) + " of 54 bytes).";
            return fpkUnknown;
        }
        description = "RC4 encryption, version 1.1.";
        return fpkRC4;
    }
    if (major >= 2 && major <= 4 && minor == 2) {
        description = "The file uses RC4 CryptoAPI encryption (version " + ver +
                      "), which cannot be decrypted; only RC4 encryption of version 1.1 can.";
        return fpkCryptoAPI;
    }
    description = "The file uses an RC4 encryption of version " + ver + ", which is unknown.";
    return fpkUnknown;
}

std::string CheckFilePass(TXLSStream& stream, TXc12Manager& manager, const uint8_t* data, size_t size)
{
    std::string description;
    if (ClassifyFilePass(data, size, stream.FileVersion(), description) != fpkRC4)
        ReportAndRaise(manager, kErrUnknownEncryption, ". " + description);
    // The default password is tried just when there is neither a password nor a handler. If it
    // fails, the error is "missing" and not "wrong", since nobody supplied one.
    if (manager.Password.empty() && !manager.OnPassword) {
        if (stream.SetPassword(data, size, kXLSDefaultPassword))
            return kXLSDefaultPassword;
        ReportAndRaise(manager, kErrPasswordMissing, "");
    }
    std::string password = manager.Password;
    // The handler runs even when a password is already set, and is passed the local variable. If
    // that is empty afterwards, the load ends with 1003; the default is not tried on this path.
    if (manager.OnPassword)
        manager.OnPassword(manager.Filename, password);
    if (password.empty())
        ReportAndRaise(manager, kErrPasswordMissing, "");
    if (!stream.SetPassword(data, size, password))
        ReportAndRaise(manager, kErrPasswordWrong, "");
    return password;
}
