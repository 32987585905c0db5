// Counts the lines of a text file without decoding it.
#pragma once

#include <cstdint>
#include <string>

class TTxtFileLineCounter {
public:
    // LF bytes (or 0A 00 / 00 0A pairs at even offsets for UTF-16), plus one for a last
    // line without line break; 0 for an empty file or one that cannot be read.
    static int64_t CountLines(const std::string& fileName);
};

int64_t GetFileLineCount(const std::string& fileName);
