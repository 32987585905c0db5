// The ZIP back-end interface of the package container and its one back end,
// over the system's own ZIP archive, for reading and for writing.
#pragma once

#include "sheet/xlsx/UXLSZipArchive.h"

#include <memory>
#include <string>

class TXLSZipArchiveIntf {
public:
    virtual ~TXLSZipArchiveIntf() = default;
    virtual int GetFileCount() const = 0;
    virtual void OpenRead(TXpgStream& stream) = 0;
    virtual int IndexOf(const std::string& name) const = 0;
    // A read stream over the entry's uncompressed bytes; raises when absent.
    virtual std::unique_ptr<TXpgStream> OpenFile(const std::string& name) = 0;
    // The same for an entry read from start to end, inflated ahead of the
    // reads where the back end can.
    virtual std::unique_ptr<TXpgStream> OpenFileAhead(const std::string& name) { return OpenFile(name); }
    // Writing. A new entry named by its full path, or by folder and name;
    // the caller writes its bytes into the returned stream, which stays the
    // back end's, and hands it back to CloseFile.
    virtual TXpgStream& CreateFile(const std::string& path) = 0;
    virtual TXpgStream& CreateFileIn(const std::string& folder, const std::string& name) = 0;
    virtual void CloseFile(TXpgStream& stream) = 0;
    // A new entry with all of the stream's bytes.
    virtual void AddFile(const std::string& path, TXpgStream& stream) = 0;
    virtual void AddFileIn(const std::string& folder, const std::string& name, TXpgStream& stream) = 0;
    // Starts writing an archive into the stream (not owned).
    virtual void OpenWrite(TXpgStream& stream) = 0;
    // Finishes an archive being written, and closes.
    virtual void Close() = 0;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
public:
    int GetFileCount() const override { return FArchive.GetCount(); }
    void OpenRead(TXpgStream& stream) override { FArchive.OpenRead(stream); }
    int IndexOf(const std::string& name) const override { return FArchive.IndexOf(name); }
    std::unique_ptr<TXpgStream> OpenFile(const std::string& name) override;
    std::unique_ptr<TXpgStream> OpenFileAhead(const std::string& name) override;
    TXpgStream& CreateFile(const std::string& path) override;
    TXpgStream& CreateFileIn(const std::string& folder, const std::string& name) override;
    // Raises "Stream is not TCompressionStream" for any stream but the one
    // CreateFile gave.
    void CloseFile(TXpgStream& stream) override;
    void AddFile(const std::string& path, TXpgStream& stream) override;
    void AddFileIn(const std::string& folder, const std::string& name, TXpgStream& stream) override;
    void OpenWrite(TXpgStream& stream) override { FArchive.OpenWrite(stream); }
    void Close() override { FArchive.Close(); }
    TXLSZipArchive& Archive() { return FArchive; }

    // The entry name of a folder and a name: one trailing "/" off the
    // folder, one leading "/" off the name, joined by "/".
    static std::string JoinEntryName(std::string folder, std::string name);
    // A full path split at its last "/" into folder and name; a "/" at the
    // start, or none, leaves the folder empty and the whole path as name.
    static void SplitEntryPath(const std::string& path, std::string& folder, std::string& name);

private:
    TXLSZipArchive FArchive;
};
