// INI files with the private-profile semantics that session files were written for:
// names match ignoring case, values are trimmed and lose one pair of surrounding quotes,
// an existing key keeps its place, new keys go to the end of their section and new
// sections to the end of the file, and every line we do not own is kept as it was.
// Each write goes to disk at once (atomically), so several objects on one file agree.
#pragma once

#include "platform/UFileId.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TIniFile {
public:
    explicit TIniFile(std::string fileName);
    virtual ~TIniFile() = default;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FFileName; }

    // The value, trimmed and with one matching pair of surrounding ' or " removed;
    // the default when the file, the section or the key is missing.
    virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
    // Writes "key=value" (creating the file, the section or the key as needed).
    // A line break in the value, or a section or key name the format cannot hold,
    // raises and leaves the file unchanged.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Decimal, "$hex" or "0xhex"; the default when missing or not a 32-bit integer.
    int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
    void WriteInteger(const std::string& section, const std::string& key, int32_t value);
    // Any non-zero integer is true; written as "1" or "0".
    bool ReadBool(const std::string& section, const std::string& key, bool def);
    void WriteBool(const std::string& section, const std::string& key, bool value);

    // Key names of a section in file order (the first of duplicate keys only).
    std::vector<std::string> ReadSection(const std::string& section);
    void ReadSection(const std::string& section, std::vector<std::string>& keys) { keys = ReadSection(section); }
    // Section names in file order.
    std::vector<std::string> ReadSections();
    void ReadSections(std::vector<std::string>& sections) { sections = ReadSections(); }
    // "key=value" for each key of the section (value as ReadString gives it).
    std::vector<std::string> ReadSectionValues(const std::string& section);
    void ReadSectionValues(const std::string& section, std::vector<std::string>& lines) { lines = ReadSectionValues(section); }

    bool SectionExists(const std::string& section);
    bool ValueExists(const std::string& section, const std::string& key);
    // Removes the section header with all its lines up to the next section.
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);
    // Writes are immediate; kept for callers that flush explicitly.
    void UpdateFile() {}
    // The file holds a stored password: every write leaves it the user's alone
    // (0600), whatever its earlier mode and the umask, from before the value is
    // in it.
    void SetPrivate(bool on) { FPrivate = on; }

private:
    void Refresh();            // reloads when the file changed on disk
    void Save();               // writes FLines atomically
    int FindSection(const std::string& section) const;            // header line index or -1
    int SectionEnd(int header) const;                             // index of the next header or size
    int FindKey(int header, const std::string& key, std::string* value) const;
    TFileId StatFile() const;

    std::string FFileName;
    std::recursive_mutex FLock;
    std::vector<std::string> FLines;
    bool FBom = false;
    // The file's text is UTF-16 (a session saved so by a Windows editor): it
    // is read as such and written back as such, byte-order mark and all.
    enum class TUtf16 { No, Little, Big } FUtf16 = TUtf16::No;
    std::string FEol = "\r\n";
    TFileId FLoaded;
    bool FHaveLoaded = false;
    bool FPrivate = false;
};

// The text of an INI file's bytes as UTF-8: UTF-8 (its byte-order mark
// dropped, `bom` set) or Windows-1252, or UTF-16 with or without its mark
// (`utf16` 1 little-endian, 2 big-endian). Raises, naming the file and its
// encoding, for UTF-16 that ends in the middle of a character.
std::string DecodeIniBytes(const std::string& fileName, std::string data, bool& bom, int& utf16);
// The whole text of the INI file as DecodeIniBytes gives it; "" when it cannot be read.
std::string ReadIniText(const std::string& fileName);

// Parses an INI integer the way the readers have always done: optional sign, decimal,
// "$" or "0x" hexadecimal; false when the text is not a 32-bit integer.
bool ParseIniInteger(const std::string& text, int32_t& value);
