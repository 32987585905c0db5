// Byte-order marks and encoding detection of plain-text data files. Encoding names:
// "UTF-8", "Unicode" (UTF-16 LE), "Unicode Big Endian" (UTF-16 BE), "Ansi".
#pragma once

#include <cstdint>
#include <istream>
#include <string>

// EF BB BF, FE FF or FF FE at the start of the file; empty otherwise (and for files
// shorter than 2 bytes or that cannot be read).
std::string ReadFileBOM(const std::string& fileName);
std::string BOMToEncodingName(const std::string& bom);
// For files of 4 bytes or more: zero bytes 0 and 2 mean "Unicode Big Endian", zero bytes
// 1 and 3 "Unicode"; anything else (and shorter files) "UTF-8".
std::string GuessEncodingWithoutBOM(const std::string& fileName);
std::string DetectFileEncoding(const std::string& fileName);
// The byte at the 1-based position (0 when there is none); the stream position is kept.
uint8_t ReadByteAt(std::istream& stream, int64_t position);
