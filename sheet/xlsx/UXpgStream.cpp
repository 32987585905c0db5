/*
 * Byte streams over memory and over a file, with helpers that read an exact count or everything
 * left. A memory stream either owns its bytes in FData or borrows the caller's, and reads go
 * through FView in both cases. FView must therefore be set again after each change to FData, and
 * borrowed bytes must outlive their use by the stream. A Read that returns 0 means the end:
 * ReadExact raises on it, XpgReadRest finishes.
 */
#include "sheet/xlsx/UXpgStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

void TXpgStream::ReadExact(void* buffer, size_t count, const char* what)
{
    size_t done = 0;
    auto* out = static_cast<char*>(buffer);
    while (done < count) {
        // Read may deliver fewer bytes than asked for, so the loop goes on behind those already
        // stored.
        size_t n = Read(out + done, count - done);
        if (n == 0)
            throw std::runtime_error(std::string("Unexpected end of data while reading ") + what + " at offset " +
                                     std::to_string(Position()) + " (" + std::to_string(count - done) +
                                     " bytes missing)");
        done += n;
    }
}

void TXpgStream::Write(const void*, size_t) { throw std::runtime_error("Not implemented, write"); }

TXpgMemoryStream TXpgMemoryStream::View(std::string_view bytes)
{
    TXpgMemoryStream s;
    s.FView = bytes;
    s.FOwns = false;
    return s;
}

TXpgMemoryStream::TXpgMemoryStream(TXpgMemoryStream&& other) noexcept { *this = std::move(other); }

TXpgMemoryStream& TXpgMemoryStream::operator=(TXpgMemoryStream&& other) noexcept
{
    if (this != &other) {
        FOwns = other.FOwns;
        FPos = other.FPos;
        if (FOwns) {
            FData = std::move(other.FData);
            // The view is taken anew from this object's string, because a short string keeps its
            // bytes inside the object and the old view would point into other.
            FView = FData;
        } else {
            FData.clear();
            FView = other.FView;
        }
        other.FData.clear();
        other.FView = {};
        other.FPos = 0;
    }
    return *this;
}

size_t TXpgMemoryStream::Read(void* buffer, size_t count)
{
    // This check also keeps the subtraction below from wrapping around.
    if (FPos >= FView.size())
        return 0;
    size_t n = std::min<uint64_t>(count, FView.size() - FPos);
    std::memcpy(buffer, FView.data() + FPos, n);
    FPos += n;
    return n;
}

void TXpgMemoryStream::Seek(uint64_t position)
{
    if (position > FView.size())
        throw std::runtime_error("Seek to " + std::to_string(position) + " beyond the end of a " +
                                 std::to_string(FView.size()) + "-byte memory stream");
    FPos = position;
}

void TXpgMemoryStream::Write(const void* buffer, size_t count)
{
    if (count == 0)
        return;
    // The first write copies borrowed bytes, so the caller's memory is never changed.
    if (!FOwns) {
        FData.assign(FView);
        FOwns = true;
    }
    // Bytes are overwritten in place and the data grows only past its end: 5 bytes written at
    // position 8 of 10 replace two and extend the size to 13.
    if (FPos + count > FData.size())
        FData.resize(size_t(FPos + count));
    std::memcpy(FData.data() + FPos, buffer, count);
    FView = FData;
    FPos += count;
}

void TXpgMemoryStream::Append(const void* bytes, size_t count)
{
    if (!FOwns) {
        FData.assign(FView);
        FOwns = true;
    }
    // Adds at the end and leaves FPos alone, so reading can go on where it was.
    FData.append(static_cast<const char*>(bytes), count);
    FView = FData;
}

std::string TXpgMemoryStream::TakeData()
{
    std::string out = FOwns ? std::move(FData) : std::string(FView);
    FData.clear();
    FView = {};
    FOwns = true;
    FPos = 0;
    return out;
}

TXpgFileStream::TXpgFileStream(const std::string& fileName) : FName(fileName)
{
    FFile = std::fopen(fileName.c_str(), "rb");
    if (!FFile)
        throw std::runtime_error("Can not open file \"" + fileName + "\": " + std::strerror(errno));
    if (std::fseek(FFile, 0, SEEK_END) != 0) {
        // The destructor does not run for a constructor that throws, so the file is closed here.
        std::fclose(FFile);
        throw std::runtime_error("Can not seek in file \"" + fileName + "\": " + std::strerror(errno));
    }
    long size = std::ftell(FFile);
    std::fseek(FFile, 0, SEEK_SET);
    // ftell reports failure as -1, which is kept as size 0.
    FSize = size < 0 ? 0 : static_cast<uint64_t>(size);
}

TXpgFileStream::~TXpgFileStream()
{
    if (FFile)
        std::fclose(FFile);
}

size_t TXpgFileStream::Read(void* buffer, size_t count)
{
    size_t n = std::fread(buffer, 1, count, FFile);
    // A short count can mean the end of the file or an error; only ferror tells them apart.
    if (n < count && std::ferror(FFile))
        throw std::runtime_error("Error reading file \"" + FName + "\" at offset " + std::to_string(FPos) + ": " +
                                 std::strerror(errno));
    FPos += n;
    return n;
}

void TXpgFileStream::Seek(uint64_t position)
{
    if (position > FSize)
        throw std::runtime_error("Seek to " + std::to_string(position) + " beyond the end of file \"" + FName + "\"");
    if (std::fseek(FFile, static_cast<long>(position), SEEK_SET) != 0)
        throw std::runtime_error("Can not seek in file \"" + FName + "\": " + std::strerror(errno));
    FPos = position;
}

std::string XpgReadFile(const std::string& fileName)
{
    TXpgFileStream f(fileName);
    std::string out(f.Size(), '\0');
    f.ReadExact(out.data(), out.size(), fileName.c_str());
    return out;
}

bool XpgReadRest(TXpgStream& stream, uint64_t limit, std::string& out, uint64_t& declared)
{
    const uint64_t size = stream.Size(), at = stream.Position();
    // declared stays non-zero only when the announced size itself is refused: with size 150,
    // position 20 and limit 100 it is 130. A refusal further down leaves it 0.
    declared = size > at ? size - at : 0;
    if (declared > limit)
        return false;
    declared = 0;
    const size_t start = out.size();
    std::string_view view;
    if (stream.DirectView(view)) {
        if (view.size() > limit)
            return false;
        out.append(view);
        return true;
    }
    // A first piece of room for what is said to come, at most 1 MiB; the
    // rest grows with what is read.
    out.reserve(start + size_t(std::min<uint64_t>(size > at ? size - at : 0, uint64_t(1) << 20)));
    char buf[65536];
    for (;;) {
        const size_t n = stream.Read(buf, sizeof buf);
        if (n == 0)
            return true;
        // Only bytes added by this call count against the limit. With limit 100000, a piece of
        // 65536 fits, and 40000 more would make 105536, so out is cut back to what it held on
        // entry. The stream stays advanced.
        if (out.size() - start + n > limit) {
            out.resize(start);
            return false;
        }
        out.append(buf, n);
    }
}
