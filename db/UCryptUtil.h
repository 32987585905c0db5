// Stored-password encryption: DES (ECB) with a key derived from a fixed literal,
// written as upper-case hexadecimal. Passwords already stored in settings and session
// files decrypt only with exactly this scheme.
#pragma once

#include <string>

// An empty password gives an empty text; a password ending in a NUL character raises
// "Error: the last char is NULL char.". Characters up to U+00FF are enciphered one byte
// each, as the stored format has them; a password with a character beyond keeps its
// UTF-8 bytes, so that it comes back unchanged.
std::string EncryptPassword(const std::string& password);
// Accepts upper- and lower-case hex; a non-hex pair raises "Error: not a Hex String".
// Trailing NUL characters of the result are removed. Deciphered bytes that are UTF-8
// are taken as such; other bytes are one character each (U+0000 to U+00FF).
std::string DecryptPassword(const std::string& hexText);

// 32 upper-case hex digits of MD5 over the first N bytes of the text's UTF-16LE form,
// N being the number of characters.
std::string MD5HexOfString(const std::string& text);
std::string DESEncryptToHex(const std::string& plain, const std::string& key);
std::string DESDecryptFromHex(const std::string& hex, const std::string& key);
