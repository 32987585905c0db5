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

// The stored format enciphers one byte per character, the low byte of its
// UTF-16 code, so that a password of ASCII and Latin-1 letters (ä, ß, é) is
// stored as every session file and saved logon of the format holds it. A
// password with a character beyond U+00FF keeps its UTF-8 bytes: one byte
// per character would change it. So does one whose Latin-1 bytes would read
// back as UTF-8 (other characters), and bytes that are no UTF-8 at all.
std::string StoredPasswordBytes(const std::string& password)
{
    if (!IsValidUtf8(password))
        return password;
    std::string latin1;
    latin1.reserve(password.size());
    for (size_t i = 0; i < password.size();) {
        const char32_t cp = NextUtf8CodePoint(password, i);
        if (cp > 0xFF)
            return password;
        latin1 += static_cast<char>(cp);
    }
    if (latin1 != password && IsValidUtf8(latin1))
        return password;
    return latin1;
}

// The reverse: UTF-8 as it stands (ASCII, and what StoredPasswordBytes kept
// as UTF-8), any other bytes one character each, as the format stores them.
std::string PasswordFromStoredBytes(const std::string& bytes)
{
    if (IsValidUtf8(bytes))
        return bytes;
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes)
        AppendUtf8(out, c);
    return out;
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
    return DESEncryptToHex(StoredPasswordBytes(password), PasswordKey());
}

std::string DecryptPassword(const std::string& hexText)
{
    return PasswordFromStoredBytes(DESDecryptFromHex(hexText, PasswordKey()));
}
