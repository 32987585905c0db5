// The spreadsheet reader's own ZIP reader: directory from the central
// directory (ZIP64 included) or, when the end record is missing, from a scan
// of the local headers; entries are inflated on the fly and their CRC-32 and
// size are checked when they have been read to the end.
// It also writes archives for the package writer: entries deflated (an empty
// one stored), then the central directory and the end record; no ZIP64.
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

// The write stream of an entry being written: deflates what it is given
// (zlib level 1, raw deflate) into the archive stream and counts the bytes
// and their CRC-32. Made by TXLSZipArchive::CreateFile, finished by CloseFile.
class TCompressionStream : public TXpgStream {
public:
    explicit TCompressionStream(TXpgStream& target);
    ~TCompressionStream() override;
    TCompressionStream(const TCompressionStream&) = delete;
    TCompressionStream& operator=(const TCompressionStream&) = delete;
    // Raises: the stream is only written.
    size_t Read(void* buffer, size_t count) override;
    void Write(const void* buffer, size_t count) override;
    // Only to where it stands: the bytes are deflated as they come.
    void Seek(uint64_t position) override;
    uint64_t Position() const override { return FCount; }
    uint64_t Size() const override { return FCount; }
    // Ends the deflate stream; writing afterwards raises.
    void Finish();
    uint64_t Count() const { return FCount; }
    uint32_t Crc() const { return FCrc; }

private:
    void Deflate(int flush);
    TXpgStream& FTarget;
    struct TState;
    std::unique_ptr<TState> FState;
    uint64_t FCount = 0;
    uint32_t FCrc = 0;
    bool FFinished = false;
};

class TXLSZipArchive {
public:
    TXLSZipArchive() = default;
    // Closes; a failure to finish an archive being written is lost here:
    // call Close to see it.
    ~TXLSZipArchive();
    TXLSZipArchive(const TXLSZipArchive&) = delete;
    TXLSZipArchive& operator=(const TXLSZipArchive&) = delete;

    // Reads the directory of the archive in the stream (not owned).
    void OpenRead(TXpgStream& stream);
    // Writing ends with the central directory and the end record (an entry
    // still being written is finished first); then the archive is closed,
    // also when that fails.
    void Close();
    // 0 closed, 1 reading, 2 writing.
    uint8_t Mode() const { return FMode; }

    // Starts writing an archive into the stream (not owned, empty).
    void OpenWrite(TXpgStream& stream);
    // Adds an entry with the source's bytes from its position to its end:
    // deflated, or stored when there are none.
    void AddFile(const std::string& name, TXpgStream& source);
    // Starts an entry whose bytes the caller writes into the returned stream
    // (owned by the archive) and finishes with CloseFile. One at a time.
    TCompressionStream& CreateFile(const std::string& name);
    void CloseFile(TXpgStream& stream);
    // The name an entry added as `name` gets: "\" taken as "/", a drive
    // ("C:/") and a server and share ("//server/share/") dropped, and without
    // StorePaths the folders too.
    std::string WriteName(const std::string& name) const;
    // Names keep their folders (true at creation).
    bool StorePaths = true;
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
    void CheckWriting(const char* what) const;
    TXLSZipEntryInfo BeginEntry(const std::string& name, uint16_t method, uint64_t size);
    void EndEntry(TXLSZipEntryInfo info, uint32_t crc, uint64_t count);
    void FinishActive();
    void WriteDirectory();
    void ReadCentralDirectory(uint64_t eocdPos);
    void ScanLocalHeaders();
    void AddEntry(TXLSZipEntryInfo info);

    TXpgStream* FStream = nullptr;
    uint64_t FSize = 0;
    bool FScanned = false;
    uint8_t FMode = 0;
    uint64_t FEndOfData = 0;               // writing: where the next entry starts
    std::unique_ptr<TCompressionStream> FActive; // writing: the entry of CreateFile
    TXLSZipEntryInfo FActiveInfo;
    std::string FBroken;                   // writing: why the archive can not be finished
    std::vector<std::unique_ptr<TXLSZipFile>> FItems;
    std::unordered_map<std::string, int> FIndex; // lower-case name -> first index
};
