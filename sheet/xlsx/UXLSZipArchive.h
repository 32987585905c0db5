// The spreadsheet reader's own ZIP reader: directory from the central
// directory (ZIP64 included) or, when the end record is missing, from a scan
// of the local headers; entries are inflated on the fly and their CRC-32 and
// size are checked when they have been read to the end.
#pragma once

#include "sheet/xlsx/UXpgStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TXLSZipArchive;

struct TXLSZipEntryInfo {
    std::string Name;          // UTF-8
    uint16_t Flags = 0;
    uint16_t Method = 0;
    uint32_t DosDateTime = 0;
    uint32_t Crc32 = 0;
    uint64_t CompressedSize = 0;
    uint64_t UncompressedSize = 0;
    uint64_t LocalHeaderOffset = 0;
    uint64_t DataOffset = 0;   // first byte of the entry's data
    uint32_t ExternalAttributes = 0;
};

// One entry of an open archive.
class TXLSZipFile {
public:
    TXLSZipFile(TXLSZipArchive* owner, TXLSZipEntryInfo info) : FOwner(owner), FInfo(std::move(info)) {}
    const std::string& GetFileName() const { return FInfo.Name; }
    const TXLSZipEntryInfo& Info() const { return FInfo; }
    bool Encrypted() const { return FInfo.Flags & 1; }
    bool IsDirectory() const { return (FInfo.ExternalAttributes & 16) || (!FInfo.Name.empty() && FInfo.Name.back() == '/'); }
    uint64_t Size() const { return FInfo.UncompressedSize; }
    // A read stream of the entry's uncompressed bytes. Raises for encrypted
    // entries and unknown methods. Reads fill the buffer completely until the
    // entry ends; the CRC-32 and size are verified at the end.
    std::unique_ptr<TXpgStream> Open() const;
    // The same stream with the inflating done on a thread of its own, ahead of
    // the reads, for a large deflated entry read from start to end (a
    // worksheet): the reader gets the same bytes, errors and end as from
    // Open, at the same reads. Inflates in place when there is one core only
    // or the system refuses the thread.
    std::unique_ptr<TXpgStream> OpenAhead() const;
    // Compressed size from which OpenAhead inflates on a thread.
    static constexpr uint64_t kAheadMinSize = 256 * 1024;
    // Appends the whole entry to out.
    void ExtractToString(std::string& out) const;
    std::string Extract() const
    {
        std::string s;
        ExtractToString(s);
        return s;
    }

private:
    TXLSZipArchive* FOwner;
    TXLSZipEntryInfo FInfo;
};

class TXLSZipArchive {
public:
    TXLSZipArchive() = default;
    ~TXLSZipArchive() { Close(); }
    TXLSZipArchive(const TXLSZipArchive&) = delete;
    TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

    // Reads the directory of the archive in the stream (not owned).
    void OpenRead(TXpgStream& stream);
    void Close();
    int GetCount() const { return int(FItems.size()); }
    const TXLSZipFile& GetItems(int i) const { return *FItems.at(size_t(i)); }
    // Index of the entry with that name, ignoring ASCII case; -1 when none.
    int IndexOf(const std::string& name) const;
    TXpgStream* Stream() const { return FStream; }
    // True when the directory came from a scan of local headers.
    bool Scanned() const { return FScanned; }

    // Largest entry that Extract will hold in memory.
    static constexpr uint64_t kMaxExtractSize = uint64_t(1) << 32;

private:
    bool FindEndOfCentralDirectory(uint64_t& pos);
    void ReadCentralDirectory(uint64_t eocdPos);
    void ScanLocalHeaders();
    void AddEntry(TXLSZipEntryInfo info);

    TXpgStream* FStream = nullptr;
    uint64_t FSize = 0;
    bool FScanned = false;
    std::vector<std::unique_ptr<TXLSZipFile>> FItems;
    std::unordered_map<std::string, int> FIndex; // lower-case name -> first index
};

// CRC-32 (reflected polynomial 0xEDB88320) of a buffer, continuing crc.
uint32_t XpgCrc32(uint32_t crc, const void* data, size_t len);
