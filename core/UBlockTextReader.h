// Walks a large text file line by line in 4 MiB blocks, so memory stays bounded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TBlockTextReader {
public:
    static constexpr size_t BlockSize = 4194304;

    TBlockTextReader() = default;
    ~TBlockTextReader();
    TBlockTextReader(const TBlockTextReader&) = delete;
    TBlockTextReader& operator=(const TBlockTextReader&) = delete;

    // Opens the file (raises with the name and reason when it cannot) and detects the
    // encoding from its byte-order mark.
    void Open(const std::string& fileName);
    // "UTF-8", "Unicode", "Unicode Big Endian" or "Ansi"; empty or "Auto Detect" takes
    // the byte-order mark's encoding.
    void SetEncoding(const std::string& name);
    // Continues reading at the byte offset (0 skips a byte-order mark).
    void SetPosition(int64_t offset);
    bool HasMoreLines() const;
    // The next line (without its line break) lands in CurrentLine; empty past the end.
    void ReadLine();

    std::string FileName;
    std::string CurrentLine;
    int64_t LinesRead = 0;
    std::string EncodingName;
    std::string Bom;

private:
    void LoadBlock();
    void AddLine(std::string_view raw);
    size_t UnitSize() const { return FUtf16 ? 2 : 1; }

    int FFd = -1;
    int64_t FSize = 0;
    int64_t FPos = 0;
    std::string FCarry; // raw bytes of a line cut by the block end
    std::vector<std::string> FLines;
    size_t FIndex = 0;
    bool FUtf16 = false;
    bool FBigEndian = false;
};
