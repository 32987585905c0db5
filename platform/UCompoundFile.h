// Read-only access to a compound file (the structured-storage container of .xls
// workbooks and their VBA projects): header, DIFAT, FAT, mini FAT and the directory,
// from a file or from memory, 512- and 4096-byte sectors.
//
// Every number in the file is a claim. Sector ids are checked against the file's
// sector count, chains are walked with a step bound (a cycle is an error), the
// directory is walked by its links with each entry allowed once (colours are not
// trusted), and a stream's bytes are allocated only after its chain proved long
// enough, so no allocation exceeds the file's own size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCompoundFile {
public:
    enum TEntryType : uint8_t { etEmpty = 0, etStorage = 1, etStream = 2, etRoot = 5 };

    struct TEntry {
        std::string Name;  // UTF-8
        TEntryType Type = etEmpty;
        uint64_t Size = 0;
        uint32_t Start = 0;
        int32_t Parent = -1; // storage holding the entry; -1 for the root
    };

    // Signature test on the first bytes of a file or buffer.
    static bool HasSignature(const void* data, size_t size);
    static bool IsCompoundFile(const std::string& path);

    // Reads the whole file and opens it; raises on an unreadable or damaged file.
    void OpenFile(const std::string& path);
    // Opens a copy of the bytes.
    void OpenMemory(const void* data, size_t size);
    // Takes the bytes over.
    void OpenBuffer(std::string bytes);
    // Reads bytes that owner keeps alive (a file read whole), without a copy.
    void OpenShared(std::shared_ptr<const void> owner, std::string_view bytes);
    void Close();

    uint32_t SectorSize() const { return FSectorSize; }
    uint16_t MajorVersion() const { return FMajor; }
    // Entry 0 is the root storage.
    static constexpr int32_t Root = 0;
    int32_t EntryCount() const { return static_cast<int32_t>(FEntries.size()); }
    const TEntry& Entry(int32_t index) const { return FEntries.at(static_cast<size_t>(index)); }
    // The entries directly inside a storage, in directory (tree) order.
    const std::vector<int32_t>& Children(int32_t storage) const;
    // The entry of that name inside the storage, compared case-insensitively as the
    // format does (upper-cased UTF-16); -1 when absent.
    int32_t Find(int32_t storage, std::string_view name) const;
    // A '/'-separated path from the root; -1 when any piece is absent.
    int32_t FindPath(std::string_view path) const;
    // Every stream and storage below the root as "a/b/c", depth first in tree order.
    std::string EntryPath(int32_t index) const;

    // The whole content of a stream entry; raises when its chain is damaged.
    std::string ReadStream(int32_t index) const;
    void ReadStream(int32_t index, std::string& out) const;
    // The stream's bytes where they lie in the file, as pieces in stream order,
    // each a run of sectors that follow one another (one piece for a large
    // stream written in one go); false for a stream in the mini stream, which
    // ReadStream assembles. Raises as ReadStream does for a damaged chain. The
    // views live as long as BytesOwner keeps the file's bytes.
    bool StreamPieces(int32_t index, std::vector<std::string_view>& pieces) const;
    // What keeps the open file's bytes alive, for views that outlive this object.
    const std::shared_ptr<const void>& BytesOwner() const { return FOwner; }

    // Upper-cases UTF-16 units the way the directory compares names.
    static char16_t UpperUnit(char16_t c);

private:
    void Parse();
    [[noreturn]] void Fail(const std::string& why) const;
    const uint8_t* SectorPtr(uint32_t sector) const;
    // Bytes of the sector present in the file (short for a cut last sector).
    size_t SectorBytes(uint32_t sector) const;
    // Follows a FAT chain from start over sectors below limit: exactly `need` sectors
    // when need >= 0 (raising when the chain is shorter), else up to its end. A sector
    // met twice raises.
    std::vector<uint32_t> Chain(const std::vector<uint32_t>& fat, uint32_t limit, uint32_t start, int64_t need,
                                const char* what) const;
    void ReadDirectory(uint32_t dirStart);
    void WalkDirectory();
    // The mini FAT and the root's chain, read on the first mini-stream read.
    void LoadMiniStream() const;

    // Checks a stream entry as every read does; false for an empty stream.
    bool CheckStream(int32_t index, std::string& what) const;

    std::shared_ptr<const void> FOwner; // holds the bytes FBytes views
    std::string_view FBytes;
    uint32_t FSectorSize = 512;
    uint32_t FMiniSectorSize = 64;
    uint32_t FMiniCutoff = 4096;
    uint16_t FMajor = 3;
    uint32_t FSectorCount = 0; // sectors present in the file (a short last one included)
    std::vector<uint32_t> FFat;
    mutable bool FMiniLoaded = false;
    mutable std::vector<uint32_t> FMiniFat;
    mutable std::vector<uint32_t> FMiniStreamSectors; // the root's chain, holding the mini stream
    std::vector<TEntry> FEntries;
    std::vector<std::vector<int32_t>> FChildren;
    std::vector<std::u16string> FUpperNames;
    std::vector<int32_t> FLeft, FRight, FChild;
};
