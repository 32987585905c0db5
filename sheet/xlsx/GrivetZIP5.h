// The ZIP back-end interface of the package container and its one back end,
// over the system's own ZIP reader.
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
    virtual void Close() = 0;
};

class TXLSZipArchiveIntfXLS : public TXLSZipArchiveIntf {
public:
    int GetFileCount() const override { return FArchive.GetCount(); }
    void OpenRead(TXpgStream& stream) override { FArchive.OpenRead(stream); }
    int IndexOf(const std::string& name) const override { return FArchive.IndexOf(name); }
    std::unique_ptr<TXpgStream> OpenFile(const std::string& name) override;
    std::unique_ptr<TXpgStream> OpenFileAhead(const std::string& name) override;
    void Close() override { FArchive.Close(); }
    TXLSZipArchive& Archive() { return FArchive; }

private:
    TXLSZipArchive FArchive;
};
