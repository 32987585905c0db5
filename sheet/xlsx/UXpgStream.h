// Seekable byte streams that the XML reader, the ZIP archive and the package
// layer read from, and that the ZIP writer writes into. Small on purpose:
// read, write, seek, size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

class TXpgStream {
public:
    virtual ~TXpgStream() = default;
    // Reads up to count bytes; returns the number read (0 at the end).
    virtual size_t Read(void* buffer, size_t count) = 0;
    // Moves to an absolute position; raises when the position is outside the stream.
    virtual void Seek(uint64_t position) = 0;
    virtual uint64_t Position() const = 0;
    virtual uint64_t Size() const = 0;
    // The most bytes the stream can hold: its size, or for a stream whose
    // size is a claim (a package entry's) what its data can make at most.
    virtual uint64_t SizeBound() const { return Size(); }
    // Writes count bytes at the position (over what is there, growing the
    // stream past its end). Read-only streams raise "Not implemented, write".
    virtual void Write(const void* buffer, size_t count);
    // A stream held in memory hands out its remaining bytes (and counts them
    // as read) so that a reader can scan them in place; false otherwise.
    virtual bool DirectView(std::string_view& rest) { return false; }
    // The name of what the stream reads (a package entry's name), for
    // messages; empty when it has none.
    virtual std::string Name() const { return std::string(); }
    // Reads exactly count bytes or raises with what was being read.
    void ReadExact(void* buffer, size_t count, const char* what);
};

// A stream over bytes in memory: owning (Data) or viewing (external span).
class TXpgMemoryStream : public TXpgStream {
public:
    TXpgMemoryStream() = default;
    explicit TXpgMemoryStream(std::string data) : FData(std::move(data)), FView(FData) {}
    // Views bytes that the caller keeps alive.
    static TXpgMemoryStream View(std::string_view bytes);
    size_t Read(void* buffer, size_t count) override;
    void Seek(uint64_t position) override;
    uint64_t Position() const override { return FPos; }
    uint64_t Size() const override { return FView.size(); }
    bool DirectView(std::string_view& rest) override
    {
        rest = FView.substr(size_t(FPos));
        FPos = FView.size();
        return true;
    }
    void Write(const void* buffer, size_t count) override;
    void Append(const void* bytes, size_t count);
    std::string_view Bytes() const { return FView; }
    // Takes the owned bytes out (empties the stream).
    std::string TakeData();

    TXpgMemoryStream(const TXpgMemoryStream&) = delete;
    TXpgMemoryStream& operator=(const TXpgMemoryStream&) = delete;
    TXpgMemoryStream(TXpgMemoryStream&& other) noexcept;
    TXpgMemoryStream& operator=(TXpgMemoryStream&& other) noexcept;

private:
    std::string FData;
    std::string_view FView;
    bool FOwns = true;
    uint64_t FPos = 0;
};

// A read-only stream over a file, buffered by stdio.
class TXpgFileStream : public TXpgStream {
public:
    explicit TXpgFileStream(const std::string& fileName);
    ~TXpgFileStream() override;
    size_t Read(void* buffer, size_t count) override;
    void Seek(uint64_t position) override;
    uint64_t Position() const override { return FPos; }
    uint64_t Size() const override { return FSize; }
    TXpgFileStream(const TXpgFileStream&) = delete;
    TXpgFileStream& operator=(const TXpgFileStream&) = delete;

private:
    std::FILE* FFile = nullptr;
    std::string FName;
    uint64_t FSize = 0;
    uint64_t FPos = 0;
};

// Reads a whole file into a string; raises with the file name and OS text.
std::string XpgReadFile(const std::string& fileName);

// Appends the rest of the stream (from its position) to out, in pieces, so
// that what is held follows the bytes that are there: a package entry's size
// is the file's own claim and is never allocated up front. False, with out
// unchanged, when the stream says or turns out to hold more than limit bytes;
// declared then gets what it said (0 when it said less and held more).
bool XpgReadRest(TXpgStream& stream, uint64_t limit, std::string& out, uint64_t& declared);
