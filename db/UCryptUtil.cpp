#include "db/UCryptUtil.h"
#include "platform/UEncoding.h"

#include "db/DESUnit.h"
#include "platform/MD5Unit.h"

#include <stdexcept>

namespace {

const char kKeyLiteral[] = "70592";

std::array<uint8_t, 8> KeyBytes(const std::string& key)
{
    std::array<uint8_t, 8> out {};
    for (size_t i = 0; i < 8 && i < key.size(); ++i)
        out[i] = static_cast<uint8_t>(key[i]);
    return out;
}

const std::string& PasswordKey()
{
    static const std::string key = MD5HexOfString(kKeyLiteral);
    return key;
}

} // namespace

std::string MD5HexOfString(const std::string& text)
{
    // The stored format digests the UTF-16LE bytes but only as many bytes as there are
    // characters. The key literal is ASCII, so one byte per character counts here.
    std::string utf16;
    for (unsigned char c : text) {
        utf16 += static_cast<char>(c);
        utf16 += '\0';
    }
    utf16.resize(text.size());
    std::array<uint8_t, 16> digest = MD5Digest(utf16);
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : digest) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::string DESEncryptToHex(const std::string& plain, const std::string& key)
{
    if (!plain.empty() && plain.back() == '\0')
        throw std::runtime_error("Error: the last char is NULL char.");
    TDESCipher des(KeyBytes(key));
    std::string padded = plain;
    while (padded.size() % 8 != 0)
        padded += '\0';
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(padded.size() * 2);
    for (size_t off = 0; off < padded.size(); off += 8) {
        uint8_t out[8];
        des.EncryptBlock(reinterpret_cast<const uint8_t*>(padded.data() + off), out);
        for (uint8_t b : out) {
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
    }
    return hex;
}

std::string DESDecryptFromHex(const std::string& hex, const std::string& key)
{
    auto digit = HexDigitValue;
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int h = digit(hex[i]), l = digit(hex[i + 1]);
        if (h < 0 || l < 0)
            throw std::runtime_error("Error: not a Hex String");
        bytes += static_cast<char>(h * 16 + l);
    }
    TDESCipher des(KeyBytes(key));
    std::string out;
    for (size_t off = 0; off + 8 <= bytes.size(); off += 8) {
        uint8_t block[8];
        des.DecryptBlock(reinterpret_cast<const uint8_t*>(bytes.data() + off), block);
        out.append(reinterpret_cast<const char*>(block), 8);
    }
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

std::string EncryptPassword(const std::string& password)
{
    return DESEncryptToHex(password, PasswordKey());
}

std::string DecryptPassword(const std::string& hexText)
{
    return DESDecryptFromHex(hexText, PasswordKey());
}
