#include "sheet/xlsx/UXLSZipArchive.h"

#include "core/UCrc32.h"
#include "core/UThreadUtil.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

constexpr uint32_t kSigLocal = 0x04034B50;
constexpr uint32_t kSigCentral = 0x02014B50;
constexpr uint32_t kSigEnd = 0x06054B50;
constexpr uint32_t kSigEnd64 = 0x06064B50;
constexpr uint32_t kSigEnd64Locator = 0x07064B50;
constexpr uint32_t kSigDescriptor = 0x08074B50;

inline uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t U32(const unsigned char* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline uint64_t U64(const unsigned char* p) { return uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32); }

// Code page 437, the ZIP default for names without the UTF-8 flag: the upper half.
const uint16_t kCp437[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string DecodeName(const std::string& raw, uint16_t flags)
{
    if (flags & 0x0800)
        return raw; // bit 11: the name is UTF-8 already
    std::string out;
    out.reserve(raw.size());
    for (unsigned char c : raw) {
        if (c < 0x80) {
            out += char(c);
            continue;
        }
        uint16_t cp = kCp437[c - 0x80];
        if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// The lookup key of an entry name: case-blind, and with the backslashes that
// some Windows tools write as folder separators taken as slashes.
std::string EntryKey(std::string s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
    return Lower(std::move(s));
}

// Takes the 64-bit values of the ZIP64 extra field for the fields that hold 0xFFFFFFFF.
void ApplyZip64Extra(const std::string& extra, uint64_t& usize, uint64_t& csize, uint64_t* offset)
{
    size_t i = 0;
    while (i + 4 <= extra.size()) {
        auto* p = reinterpret_cast<const unsigned char*>(extra.data() + i);
        uint16_t id = U16(p), len = U16(p + 2);
        if (i + 4 + len > extra.size())
            return;
        if (id == 0x0001) {
            const unsigned char* q = p + 4;
            const unsigned char* qe = q + len;
            if (usize == 0xFFFFFFFFu && q + 8 <= qe) { usize = U64(q); q += 8; }
            if (csize == 0xFFFFFFFFu && q + 8 <= qe) { csize = U64(q); q += 8; }
            if (offset && *offset == 0xFFFFFFFFu && q + 8 <= qe) { *offset = U64(q); q += 8; }
            return;
        }
        i += 4 + len;
    }
}

[[noreturn]] void NotZip(const std::string& detail)
{
    throw std::runtime_error("File is not a valid ZIP file: " + detail);
}

// Inflates a deflated entry on a thread of its own, ahead of its reader, and
// hands the reader what the entry stream would have given it inflating in
// place, call for call. The compressed bytes are read on the reader's thread
// (the archive stream is not shared with another thread) in the same pieces
// as in place, and queued for the inflater.
//
// In place, a read fails or meets the end of the data in the call that needs
// bytes past the point where the deflate stream breaks off or ends, or in the
// call that ends exactly there when zlib sees it without room for output (a
// bad code, a bad block header, the last block's end). The inflater records
// that point, what happens there and whether it shows with no room left (by
// running its last inflate call once more from a copy of the state before it,
// with exactly the room up to the point); the reader's side applies it to the
// reads it is asked for.
class TInflateAhead {
public:
    // False when the system refuses the thread: the caller inflates in place.
    bool Start(const TXLSZipEntryInfo& info)
    {
        FInfo = info;
        std::vector<std::thread> pool;
        if (!TryStartThread(pool, [this] { ProduceOrGiveUp(); }))
            return false;
        FThread = std::move(pool.front());
        return true;
    }
    ~TInflateAhead()
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FStop = true;
        }
        FToProducer.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    // The in-place inflate of `count` bytes from `pos`: bytes given, `done`
    // set at the end of the data; raises what inflating in place raises.
    // `fallBack` set (nothing given): reading the archive failed ahead, the
    // caller inflates in place from here on.
    size_t Read(TXpgStream& archive, unsigned char* out, size_t count, uint64_t pos, bool& done, bool& fallBack)
    {
        if (FFailure)
            std::rethrow_exception(FFailure); // in place, a broken deflate stream stays broken
        const uint64_t end = pos + count;
        size_t copied = 0;
        for (;;) {
            while (copied < count && FCurOff < FCurLen) {
                const size_t n = std::min(count - copied, FCurLen - FCurOff);
                std::memcpy(out + copied, FCur.get() + FCurOff, n);
                copied += n;
                FCurOff += n;
            }
            std::unique_lock<std::mutex> lk(FLock);
            if (copied < count && FCurOff == FCurLen && !FOut.empty()) {
                if (FCur)
                    FFree.push_back(std::move(FCur));
                FCur = std::move(FOut.front().Data);
                FCurLen = FOut.front().Size;
                FCurOff = 0;
                FOut.pop_front();
                lk.unlock();
                FToProducer.notify_one();
                continue;
            }
            const uint64_t reach = pos + copied;
            if (FInputFails) {
                fallBack = true;
                return 0;
            }
            if (FEventKnown && FEventAt <= end && reach == FEventAt) {
                if (FEventAt < end || FEventEager) {
                    if (FEventEnd) {
                        done = true;
                        return copied;
                    }
                    FFailure = FEventError ? FEventError
                                           : std::make_exception_ptr(std::runtime_error(FEventMessage));
                    std::rethrow_exception(FFailure);
                }
                return copied;
            }
            if (copied == count && (FPushed > end || (FEventKnown && FEventAt > end)))
                return copied;
            if (FeedLocked(lk, archive))
                continue;
            FToReader.wait(lk);
        }
    }

    // The CRC-32 of everything inflated (all of it once the end is met).
    uint32_t Crc() const { return FCrc; }

    // Reads compressed pieces ahead while fewer than kAheadIn bytes wait.
    void Feed(TXpgStream& archive)
    {
        std::unique_lock<std::mutex> lk(FLock);
        while (FeedLocked(lk, archive)) {
        }
    }

private:
    static constexpr size_t kInChunk = 65536;   // the pieces the in-place stream reads
    static constexpr size_t kAheadIn = 16 * kInChunk;
    static constexpr size_t kBlock = 262144;
    static constexpr size_t kMaxBlocks = 4;

    struct TIn {
        std::unique_ptr<unsigned char[]> Data;
        size_t Size = 0;
        std::exception_ptr Error;
    };
    struct TOut {
        std::unique_ptr<unsigned char[]> Data;
        size_t Size = 0;
    };

    // Reads one compressed piece when the inflater may want it; false when
    // there is nothing (more) to read now. Called with the lock held; drops it
    // while reading.
    bool FeedLocked(std::unique_lock<std::mutex>& lk, TXpgStream& archive)
    {
        if (FInEnd || FInQueued >= kAheadIn || FEventKnown)
            return false;
        const uint64_t left = FInfo.CompressedSize - FInRead;
        TIn piece;
        lk.unlock();
        try {
            const size_t n = size_t(std::min<uint64_t>(kInChunk, left));
            piece.Data.reset(new unsigned char[n]);
            archive.Seek(FInfo.DataOffset + FInRead);
            piece.Size = archive.Read(piece.Data.get(), n);
            if (piece.Size == 0)
                throw std::runtime_error("ZIP entry \"" + FInfo.Name + "\" is cut off: the archive ends inside its data");
        } catch (...) {
            piece.Error = std::current_exception();
            piece.Size = 0;
        }
        lk.lock();
        if (piece.Error) {
            // Where in-place reads meet a failing read of the archive depends
            // on where zlib stopped pulling input and where each read ends:
            // the reader goes back to inflating in place (Read's fallBack).
            FInputFails = true;
            FInEnd = true;
            return false;
        }
        FInRead += piece.Size;
        if (piece.Error || FInRead >= FInfo.CompressedSize)
            FInEnd = true;
        FInQueued += piece.Size;
        FIn.push_back(std::move(piece));
        FToProducer.notify_one();
        return true;
    }

    // zlib's memory for the inflater and its copies: the state and window
    // that each copy takes are used again rather than freed and allocated
    // once per inflate call. Used on the inflater's thread only.
    struct TZPool {
        std::vector<void*> All;  // every block, freed with the pool (also when inflating stops early)
        std::vector<void*> Free; // blocks with their size in front
        ~TZPool()
        {
            for (void* p : All)
                std::free(p);
        }
        static voidpf Alloc(voidpf opaque, uInt items, uInt size)
        {
            auto* pool = static_cast<TZPool*>(opaque);
            const size_t n = size_t(items) * size;
            for (size_t i = 0; i < pool->Free.size(); ++i) {
                if (*static_cast<size_t*>(pool->Free[i]) == n) {
                    void* p = pool->Free[i];
                    pool->Free.erase(pool->Free.begin() + std::ptrdiff_t(i));
                    return static_cast<char*>(p) + kHead;
                }
            }
            pool->All.reserve(pool->All.size() + 1);
            void* p = std::malloc(n + kHead);
            if (!p)
                return Z_NULL;
            pool->All.push_back(p);
            *static_cast<size_t*>(p) = n;
            return static_cast<char*>(p) + kHead;
        }
        static void Release(voidpf opaque, voidpf address)
        {
            static_cast<TZPool*>(opaque)->Free.push_back(static_cast<char*>(address) - kHead);
        }
        static constexpr size_t kHead = alignof(std::max_align_t);
    };

    // An inflater that fails in itself (no memory) hands the work back to
    // the reader, who inflates in place from where it is.
    void ProduceOrGiveUp()
    {
        try {
            Produce();
        } catch (...) {
            {
                std::lock_guard<std::mutex> g(FLock);
                FInputFails = true;
            }
            FToReader.notify_one();
        }
    }

    void Produce()
    {
        TZPool pool;
        z_stream z{};
        z.zalloc = &TZPool::Alloc;
        z.zfree = &TZPool::Release;
        z.opaque = &pool;
        z_stream snap{};
        bool snapOpen = false;
        if (inflateInit2(&z, -15) != Z_OK) {
            Finish(0, false, false, "Can not start inflating ZIP entry \"" + FInfo.Name + "\"", nullptr, 0);
            return;
        }
        uint64_t produced = 0, inUsed = 0;
        uint32_t crc = 0;
        TIn piece;
        std::unique_ptr<unsigned char[]> block;
        size_t blockLen = 0;
        bool end = false, eager = false;
        std::string message;
        std::exception_ptr error;
        for (;;) {
            if (z.avail_in == 0 && inUsed < FInfo.CompressedSize) {
                std::unique_lock<std::mutex> lk(FLock);
                FToReader.notify_one(); // a reader waiting for output may have to read input first
                FToProducer.wait(lk, [this] { return FStop || !FIn.empty(); });
                if (FStop)
                    break;
                piece = std::move(FIn.front());
                FIn.pop_front();
                FInQueued -= piece.Size;
                lk.unlock();
                if (piece.Error) {
                    error = piece.Error;
                    break;
                }
                inUsed += piece.Size;
                z.next_in = piece.Data.get();
                z.avail_in = uInt(piece.Size);
            }
            if (!block || blockLen == kBlock) {
                if (block && !Push(block, blockLen))
                    break;
                block = NewBlock();
                blockLen = 0;
            }
            if (snapOpen)
                inflateEnd(&snap);
            snapOpen = inflateCopy(&snap, &z) == Z_OK;
            unsigned char* const from = block.get() + blockLen;
            z.next_out = from;
            z.avail_out = uInt(kBlock - blockLen);
            const int rc = inflate(&z, Z_NO_FLUSH);
            const size_t n = size_t(z.next_out - from);
            crc = uint32_t(crc32(crc, from, uInt(n)));
            blockLen += n;
            produced += n;
            if (rc == Z_STREAM_END) {
                end = true;
                eager = snapOpen && Replay(snap, n, Z_STREAM_END);
                break;
            }
            if (rc == Z_BUF_ERROR) {
                if (z.avail_in == 0 && inUsed >= FInfo.CompressedSize) {
                    message = "ZIP entry \"" + FInfo.Name +
                              "\" is cut off: its compressed data ends before the deflate stream does";
                    break;
                }
                continue;
            }
            if (rc != Z_OK) {
                message = "ZIP entry \"" + FInfo.Name + "\" holds damaged compressed data (" +
                          (z.msg ? z.msg : "inflate error") + ")";
                eager = snapOpen && Replay(snap, n, rc);
                break;
            }
        }
        if (snapOpen)
            inflateEnd(&snap);
        inflateEnd(&z);
        if (block && blockLen && !Push(block, blockLen))
            return;
        Finish(produced, end, eager, message, error, crc);
    }

    // Whether the last inflate call, given room for exactly its `n` bytes,
    // meets the same outcome `rc` in that call (zlib goes on decoding after
    // the output is full until it needs room or input).
    bool Replay(z_stream& snap, size_t n, int rc)
    {
        if (n == 0)
            return false; // the call that filled up to here was the one before: it met nothing
        std::unique_ptr<unsigned char[]> scratch(new unsigned char[n]);
        snap.next_out = scratch.get();
        snap.avail_out = uInt(n);
        return inflate(&snap, Z_NO_FLUSH) == rc;
    }

    std::unique_ptr<unsigned char[]> NewBlock()
    {
        std::lock_guard<std::mutex> g(FLock);
        if (!FFree.empty()) {
            auto b = std::move(FFree.back());
            FFree.pop_back();
            return b;
        }
        return std::unique_ptr<unsigned char[]>(new unsigned char[kBlock]);
    }

    // Queues a full block for the reader; false when told to stop.
    bool Push(std::unique_ptr<unsigned char[]>& block, size_t len)
    {
        std::unique_lock<std::mutex> lk(FLock);
        FToProducer.wait(lk, [this] { return FStop || FOut.size() < kMaxBlocks; });
        if (FStop)
            return false;
        FOut.push_back({std::move(block), len});
        FPushed += len;
        lk.unlock();
        FToReader.notify_one();
        return true;
    }

    void Finish(uint64_t at, bool end, bool eager, const std::string& message, std::exception_ptr error, uint32_t crc)
    {
        {
            std::lock_guard<std::mutex> g(FLock);
            FCrc = crc;
            FEventAt = at;
            FEventEnd = end;
            FEventEager = eager;
            FEventMessage = message;
            FEventError = error;
            FEventKnown = true;
        }
        FToReader.notify_one();
    }

    TXLSZipEntryInfo FInfo;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FToProducer, FToReader;
    bool FStop = false;
    // compressed pieces (read on the reader's thread)
    std::deque<TIn> FIn;
    size_t FInQueued = 0;
    uint64_t FInRead = 0;
    bool FInEnd = false;
    bool FInputFails = false; // or the inflater failed in itself: inflate in place
    // inflated blocks
    std::deque<TOut> FOut;
    std::vector<std::unique_ptr<unsigned char[]>> FFree;
    uint64_t FPushed = 0;
    // where the data breaks off or ends, and what happens there
    bool FEventKnown = false;
    uint64_t FEventAt = 0;
    bool FEventEnd = false;
    bool FEventEager = false;
    std::string FEventMessage;
    std::exception_ptr FEventError;
    uint32_t FCrc = 0;
    // the reader's side
    std::unique_ptr<unsigned char[]> FCur;
    size_t FCurLen = 0, FCurOff = 0;
    std::exception_ptr FFailure;
};

// Reads an entry's data: stored bytes or raw inflate, with CRC and size checks.
class TZipEntryStream : public TXpgStream {
public:
    // `ahead`: inflate on a thread of its own when the system gives one.
    TZipEntryStream(TXpgStream& archive, const TXLSZipEntryInfo& info, bool ahead = false) : FArchive(archive), FInfo(info)
    {
        if (info.Method == 8) {
            std::memset(&FZ, 0, sizeof FZ);
            if (inflateInit2(&FZ, -15) != Z_OK)
                throw std::runtime_error("Can not start inflating ZIP entry \"" + info.Name + "\"");
            FZOpen = true;
            FIn.reset(new unsigned char[kInChunk]);
            if (ahead) {
                FAhead = std::make_unique<TInflateAhead>();
                if (FAhead->Start(info))
                    FAhead->Feed(FArchive);
                else
                    FAhead.reset();
            }
        }
    }
    ~TZipEntryStream() override
    {
        if (FZOpen)
            inflateEnd(&FZ);
    }
    size_t Read(void* buffer, size_t count) override
    {
        auto* out = static_cast<unsigned char*>(buffer);
        size_t done = 0;
        while (done < count && !FDone) {
            size_t n = 0;
            if (FInfo.Method != 8) {
                n = ReadStored(out + done, count - done);
            } else if (FAhead) {
                bool fallBack = false;
                n = FAhead->Read(FArchive, out + done, count - done, FPos, FDone, fallBack);
                if (fallBack) {
                    InflateInPlaceFromHere();
                    n = ReadInflated(out + done, count - done);
                }
            } else {
                n = ReadInflated(out + done, count - done);
            }
            if (n == 0)
                break;
            if (!FAhead)
                FCrc = Crc32(FCrc, out + done, n);
            done += n;
            FPos += n;
            if (FPos > FInfo.UncompressedSize)
                Fail("holds more data than its declared size of " + std::to_string(FInfo.UncompressedSize) + " bytes");
        }
        if (FDone && !FChecked) {
            FChecked = true;
            if (FPos != FInfo.UncompressedSize)
                Fail("ends after " + std::to_string(FPos) + " of its declared " + std::to_string(FInfo.UncompressedSize) +
                     " bytes");
            if ((FAhead ? FAhead->Crc() : FCrc) != FInfo.Crc32)
                Fail("has a wrong CRC-32 (the data is damaged)");
        }
        if (FAhead && !FDone)
            FAhead->Feed(FArchive); // keep the inflater in input while the caller works
        return done;
    }
    void Seek(uint64_t position) override
    {
        if (position == FPos)
            return;
        if (position > FInfo.UncompressedSize)
            throw std::runtime_error("Seek beyond the end of ZIP entry \"" + FInfo.Name + "\"");
        if (position < FPos)
            Restart();
        unsigned char skip[4096];
        while (FPos < position) {
            size_t n = Read(skip, size_t(std::min<uint64_t>(sizeof skip, position - FPos)));
            if (n == 0)
                Fail("ends early");
        }
    }
    uint64_t Position() const override { return FPos; }
    uint64_t Size() const override { return FInfo.UncompressedSize; }
    // Deflate makes at most 1032 bytes of one (its longest match per bit pair).
    uint64_t SizeBound() const override
    {
        const uint64_t c = FInfo.CompressedSize;
        const uint64_t most = FInfo.Method == 0 ? c : c > (UINT64_MAX - 1024) / 1032 ? UINT64_MAX : c * 1032 + 1024;
        return std::min(FInfo.UncompressedSize, most);
    }
    std::string Name() const override { return FInfo.Name; }

private:
    static constexpr size_t kInChunk = 65536;

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("ZIP entry \"" + FInfo.Name + "\" " + what);
    }

    // Leaves inflating ahead for inflating in place at the same position: the
    // bytes given so far are inflated again (they raise nothing: they were
    // given once), then reads go on as in place.
    void InflateInPlaceFromHere()
    {
        const uint64_t at = FPos;
        Restart();
        unsigned char skip[4096];
        while (FPos < at) {
            if (Read(skip, size_t(std::min<uint64_t>(sizeof skip, at - FPos))) == 0)
                Fail("ends early");
        }
    }

    void Restart()
    {
        FAhead.reset(); // reading again from the start inflates in place
        FPos = 0;
        FInUsed = 0;
        FCrc = 0;
        FDone = FChecked = false;
        if (FZOpen) {
            inflateReset(&FZ);
            FZ.avail_in = 0;
        }
    }

    size_t ReadStored(unsigned char* out, size_t count)
    {
        uint64_t left = FInfo.CompressedSize - FInUsed;
        if (left == 0) {
            FDone = true;
            return 0;
        }
        size_t n = size_t(std::min<uint64_t>(count, left));
        FArchive.Seek(FInfo.DataOffset + FInUsed);
        size_t got = FArchive.Read(out, n);
        if (got == 0)
            Fail("is cut off: the archive ends inside its data");
        FInUsed += got;
        if (FInUsed == FInfo.CompressedSize)
            FDone = true;
        return got;
    }

    size_t ReadInflated(unsigned char* out, size_t count)
    {
        FZ.next_out = out;
        FZ.avail_out = uInt(std::min<size_t>(count, 1u << 30));
        while (FZ.avail_out > 0) {
            if (FZ.avail_in == 0) {
                uint64_t left = FInfo.CompressedSize - FInUsed;
                if (left > 0) {
                    size_t n = size_t(std::min<uint64_t>(kInChunk, left));
                    FArchive.Seek(FInfo.DataOffset + FInUsed);
                    size_t got = FArchive.Read(FIn.get(), n);
                    if (got == 0)
                        Fail("is cut off: the archive ends inside its data");
                    FInUsed += got;
                    FZ.next_in = FIn.get();
                    FZ.avail_in = uInt(got);
                }
            }
            int rc = inflate(&FZ, Z_NO_FLUSH);
            if (rc == Z_STREAM_END) {
                FDone = true;
                break;
            }
            if (rc == Z_BUF_ERROR) {
                if (FZ.avail_in == 0 && FInUsed >= FInfo.CompressedSize)
                    Fail("is cut off: its compressed data ends before the deflate stream does");
                continue;
            }
            if (rc != Z_OK)
                Fail(std::string("holds damaged compressed data (") + (FZ.msg ? FZ.msg : "inflate error") + ")");
        }
        return size_t(FZ.next_out - out);
    }

    TXpgStream& FArchive;
    TXLSZipEntryInfo FInfo;
    std::unique_ptr<TInflateAhead> FAhead;
    z_stream FZ{};
    bool FZOpen = false;
    std::unique_ptr<unsigned char[]> FIn;
    uint64_t FInUsed = 0;
    uint64_t FPos = 0;
    uint32_t FCrc = 0;
    bool FDone = false;
    bool FChecked = false;
};

} // namespace

std::unique_ptr<TXpgStream> TXLSZipFile::Open() const
{
    if (FInfo.Flags & 1)
        throw std::runtime_error("ZIP entry \"" + FInfo.Name +
                                 "\" is encrypted; encrypted packages must be decrypted before they can be read");
    if (FInfo.Method != 0 && FInfo.Method != 8)
        throw std::runtime_error("ZIP entry \"" + FInfo.Name + "\" uses compression method " + std::to_string(FInfo.Method) +
                                 ", which can not be read (only stored and deflated entries are supported)");
    if (FInfo.Method == 0 && FInfo.CompressedSize != FInfo.UncompressedSize)
        throw std::runtime_error("ZIP entry \"" + FInfo.Name + "\" is stored but its sizes differ (" +
                                 std::to_string(FInfo.CompressedSize) + " and " + std::to_string(FInfo.UncompressedSize) + ")");
    return std::make_unique<TZipEntryStream>(*FOwner->Stream(), FInfo);
}

std::unique_ptr<TXpgStream> TXLSZipFile::OpenAhead() const
{
    // A small entry inflates faster than a thread starts; one core gains nothing.
    static const bool cores = UsableCores() > 1;
    if (FInfo.Method != 8 || FInfo.Flags & 1 || FInfo.CompressedSize < kAheadMinSize || !cores)
        return Open();
    return std::make_unique<TZipEntryStream>(*FOwner->Stream(), FInfo, true);
}

void TXLSZipFile::ExtractToString(std::string& out) const
{
    if (FInfo.UncompressedSize > TXLSZipArchive::kMaxExtractSize)
        throw std::runtime_error("ZIP entry \"" + FInfo.Name + "\" declares " + std::to_string(FInfo.UncompressedSize) +
                                 " bytes, more than can be read into memory");
    auto s = Open();
    // Reserve what the data can hold at most, never just the declared size.
    uint64_t cap = FInfo.Method == 0 ? FInfo.CompressedSize : FInfo.CompressedSize * 1032 + 1024;
    out.reserve(out.size() + size_t(std::min<uint64_t>({FInfo.UncompressedSize, cap, uint64_t(64) << 20})));
    char buf[65536];
    for (;;) {
        size_t n = s->Read(buf, sizeof buf);
        if (n == 0)
            break;
        out.append(buf, n);
    }
}

TXLSZipArchive::~TXLSZipArchive()
{
    try {
        Close();
    } catch (...) {
        // A destructor can not report; Close was the place to see it.
    }
}

void TXLSZipArchive::Close()
{
    struct TReset {
        TXLSZipArchive& A;
        ~TReset()
        {
            A.FActive.reset();
            A.FItems.clear();
            A.FIndex.clear();
            A.FStream = nullptr;
            A.FSize = 0;
            A.FScanned = false;
            A.FMode = 0;
            A.FEndOfData = 0;
            A.FBroken.clear();
        }
    } reset{*this};
    if (FMode == 2) {
        if (!FBroken.empty())
            throw std::runtime_error("The ZIP archive can not be finished: " + FBroken);
        FinishActive();
        WriteDirectory();
    }
}

int TXLSZipArchive::IndexOf(const std::string& name) const
{
    auto it = FIndex.find(EntryKey(name));
    return it == FIndex.end() ? -1 : it->second;
}

void TXLSZipArchive::AddEntry(TXLSZipEntryInfo info)
{
    int index = int(FItems.size());
    // Part names are unique (ignoring case): with two entries of one name a
    // reader could not tell which one the package means, and other readers
    // pick differently, so the package is refused. Folders do no harm.
    if (!FIndex.emplace(EntryKey(info.Name), index).second && !info.Name.empty() && info.Name.back() != '/' &&
        info.Name.back() != '\\')
        throw std::runtime_error("The package holds two entries named \"" + info.Name +
                                 "\" (part names must be unique)");
    FItems.push_back(std::make_unique<TXLSZipFile>(this, std::move(info)));
}

bool TXLSZipArchive::FindEndOfCentralDirectory(uint64_t& pos)
{
    if (FSize < 22)
        return false;
    // The end record is within the last 22 + 65535 bytes (its comment is at most 65535).
    uint64_t window = std::min<uint64_t>(FSize, 22 + 65535);
    std::string buf(size_t(window), '\0');
    FStream->Seek(FSize - window);
    FStream->ReadExact(buf.data(), buf.size(), "the ZIP end record");
    auto* b = reinterpret_cast<const unsigned char*>(buf.data());
    for (size_t i = size_t(window) - 22 + 1; i-- > 0;) {
        if (b[i] == 'P' && U32(b + i) == kSigEnd) {
            // The comment length must reach the end of the file (or stay inside it).
            uint16_t commentLen = U16(b + i + 20);
            if (i + 22 + commentLen <= window) {
                pos = FSize - window + i;
                return true;
            }
        }
    }
    return false;
}

void TXLSZipArchive::OpenRead(TXpgStream& stream)
{
    Close();
    FStream = &stream;
    FSize = stream.Size();
    FMode = 1;
    try {
        uint64_t eocd = 0;
        if (FindEndOfCentralDirectory(eocd))
            ReadCentralDirectory(eocd);
        else
            ScanLocalHeaders();
    } catch (...) {
        Close();
        throw;
    }
}

void TXLSZipArchive::ReadCentralDirectory(uint64_t eocdPos)
{
    unsigned char e[22];
    FStream->Seek(eocdPos);
    FStream->ReadExact(e, 22, "the ZIP end record");
    if (U16(e + 4) != 0 || U16(e + 6) != 0)
        throw std::runtime_error("Multi-disk ZIP archives are not supported");
    uint64_t total = U16(e + 10);
    uint64_t cdSize = U32(e + 12);
    uint64_t cdOffset = U32(e + 16);
    // ZIP64: a locator right before the end record points to the 64-bit end record.
    if (eocdPos >= 20) {
        unsigned char loc[20];
        FStream->Seek(eocdPos - 20);
        FStream->ReadExact(loc, 20, "the ZIP64 locator");
        if (U32(loc) == kSigEnd64Locator) {
            uint64_t e64 = U64(loc + 8);
            unsigned char r[56];
            if (e64 + 56 > FSize)
                NotZip("the ZIP64 end record lies outside the file");
            FStream->Seek(e64);
            FStream->ReadExact(r, 56, "the ZIP64 end record");
            if (U32(r) != kSigEnd64)
                NotZip("no ZIP64 end record where its locator points");
            total = U64(r + 32);
            cdSize = U64(r + 40);
            cdOffset = U64(r + 48);
        }
    }
    if (cdOffset > FSize || cdSize > FSize - cdOffset)
        NotZip("the central directory (offset " + std::to_string(cdOffset) + ", " + std::to_string(cdSize) +
               " bytes) lies outside the " + std::to_string(FSize) + "-byte file");
    // Every central header takes at least 46 bytes: a larger count is a lie.
    if (total > cdSize / 46)
        NotZip("the end record announces " + std::to_string(total) + " entries in a " + std::to_string(cdSize) +
               "-byte central directory");
    std::string cd(size_t(cdSize), '\0');
    FStream->Seek(cdOffset);
    FStream->ReadExact(cd.data(), cd.size(), "the ZIP central directory");
    auto* b = reinterpret_cast<const unsigned char*>(cd.data());
    size_t pos = 0;
    FItems.reserve(size_t(total));
    for (uint64_t k = 0; k < total; ++k) {
        if (pos + 46 > cd.size() || U32(b + pos) != kSigCentral)
            NotZip("central directory entry " + std::to_string(k) + " is damaged");
        const unsigned char* h = b + pos;
        TXLSZipEntryInfo info;
        info.Flags = U16(h + 8);
        info.Method = U16(h + 10);
        info.DosDateTime = U32(h + 12);
        info.Crc32 = U32(h + 16);
        info.CompressedSize = U32(h + 20);
        info.UncompressedSize = U32(h + 24);
        uint16_t nameLen = U16(h + 28), extraLen = U16(h + 30), commentLen = U16(h + 32);
        info.ExternalAttributes = U32(h + 38);
        info.LocalHeaderOffset = U32(h + 42);
        if (pos + 46 + size_t(nameLen) + extraLen + commentLen > cd.size())
            NotZip("central directory entry " + std::to_string(k) + " runs past the directory");
        std::string rawName(cd, pos + 46, nameLen);
        std::string extra(cd, pos + 46 + nameLen, extraLen);
        ApplyZip64Extra(extra, info.UncompressedSize, info.CompressedSize, &info.LocalHeaderOffset);
        info.Name = DecodeName(rawName, info.Flags);
        pos += 46 + size_t(nameLen) + extraLen + commentLen;

        // The local header gives where the data starts.
        unsigned char l[30];
        if (info.LocalHeaderOffset > FSize || FSize - info.LocalHeaderOffset < 30)
            throw std::runtime_error("Unknown zip file: the local header of \"" + info.Name + "\" lies outside the file");
        FStream->Seek(info.LocalHeaderOffset);
        FStream->ReadExact(l, 30, "a ZIP local header");
        if (U32(l) != kSigLocal)
            throw std::runtime_error("Unknown zip file: no local header for \"" + info.Name + "\" at offset " +
                                     std::to_string(info.LocalHeaderOffset));
        info.DataOffset = info.LocalHeaderOffset + 30 + U16(l + 26) + U16(l + 28);
        if (info.DataOffset > FSize || info.CompressedSize > FSize - info.DataOffset)
            NotZip("the data of \"" + info.Name + "\" (" + std::to_string(info.CompressedSize) +
                   " bytes) runs past the end of the file");
        AddEntry(std::move(info));
    }
}

void TXLSZipArchive::ScanLocalHeaders()
{
    FScanned = true;
    uint64_t off = 0;
    // Each entry moves off forward by at least 30 bytes, so the walk ends.
    while (off + 30 <= FSize) {
        unsigned char l[30];
        FStream->Seek(off);
        FStream->ReadExact(l, 30, "a ZIP local header");
        if (U32(l) != kSigLocal)
            break;
        TXLSZipEntryInfo info;
        info.Flags = U16(l + 6);
        info.Method = U16(l + 8);
        info.DosDateTime = U32(l + 10);
        info.Crc32 = U32(l + 14);
        info.CompressedSize = U32(l + 18);
        info.UncompressedSize = U32(l + 22);
        uint16_t nameLen = U16(l + 26), extraLen = U16(l + 28);
        if (off + 30 + nameLen + extraLen > FSize)
            break;
        std::string rawName(nameLen, '\0'), extra(extraLen, '\0');
        FStream->ReadExact(rawName.data(), nameLen, "a ZIP entry name");
        FStream->ReadExact(extra.data(), extraLen, "a ZIP extra field");
        bool zip64 = info.CompressedSize == 0xFFFFFFFFu || info.UncompressedSize == 0xFFFFFFFFu;
        ApplyZip64Extra(extra, info.UncompressedSize, info.CompressedSize, nullptr);
        info.Name = DecodeName(rawName, info.Flags);
        info.LocalHeaderOffset = off;
        info.DataOffset = off + 30 + nameLen + extraLen;
        info.ExternalAttributes = (!info.Name.empty() && info.Name.back() == '/') ? 16 : 32;
        uint64_t dataEnd = 0;
        if (info.Flags & 8) {
            // Sizes follow the data in a data descriptor.
            uint64_t csize = 0;
            if (info.Method == 8 && !(info.Flags & 1)) {
                // The deflate stream knows its own end.
                z_stream z{};
                if (inflateInit2(&z, -15) != Z_OK)
                    throw std::runtime_error("Can not start inflating ZIP entry \"" + info.Name + "\"");
                std::unique_ptr<unsigned char[]> in(new unsigned char[65536]), out(new unsigned char[65536]);
                uint64_t inPos = info.DataOffset;
                int rc = Z_OK;
                FStream->Seek(inPos);
                while (rc != Z_STREAM_END) {
                    if (z.avail_in == 0) {
                        size_t got = FStream->Read(in.get(), 65536);
                        if (got == 0)
                            break;
                        z.next_in = in.get();
                        z.avail_in = uInt(got);
                        inPos += got;
                    }
                    z.next_out = out.get();
                    z.avail_out = 65536;
                    rc = inflate(&z, Z_NO_FLUSH);
                    if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                        break;
                }
                inflateEnd(&z);
                if (rc != Z_STREAM_END) {
                    // Damaged or cut off: keep what the local header says and stop the scan here.
                    AddEntry(std::move(info));
                    break;
                }
                csize = inPos - z.avail_in - info.DataOffset;
            } else {
                // Stored: look for a descriptor whose compressed size matches its distance.
                bool found = false;
                std::string window;
                const uint64_t start = info.DataOffset;
                uint64_t at = start;
                while (!found && at < FSize) {
                    size_t n = size_t(std::min<uint64_t>(1 << 20, FSize - at));
                    window.resize(n);
                    FStream->Seek(at);
                    FStream->ReadExact(window.data(), n, "ZIP entry data");
                    auto* w = reinterpret_cast<const unsigned char*>(window.data());
                    for (size_t i = 0; i + 16 <= n; ++i)
                        if (U32(w + i) == kSigDescriptor && U32(w + i + 8) == at + i - start) {
                            csize = at + i - start;
                            found = true;
                            break;
                        }
                    if (n < 16)
                        break;
                    at += n - 15;
                }
                if (!found) {
                    AddEntry(std::move(info));
                    break;
                }
            }
            // The descriptor: optional signature, CRC-32, then 4- or 8-byte sizes.
            unsigned char d[24];
            uint64_t dpos = info.DataOffset + csize;
            size_t avail = size_t(std::min<uint64_t>(24, FSize - std::min(FSize, dpos)));
            std::memset(d, 0, sizeof d);
            FStream->Seek(std::min(FSize, dpos));
            FStream->ReadExact(d, avail, "a ZIP data descriptor");
            size_t k = U32(d) == kSigDescriptor ? 4 : 0;
            info.Crc32 = U32(d + k);
            info.CompressedSize = csize;
            if (zip64) {
                info.UncompressedSize = U64(d + k + 12);
                dataEnd = dpos + k + 20;
            } else {
                info.UncompressedSize = U32(d + k + 8);
                dataEnd = dpos + k + 12;
            }
        } else {
            dataEnd = info.DataOffset + info.CompressedSize;
        }
        if (dataEnd > FSize) {
            AddEntry(std::move(info)); // reading it will report the cut
            break;
        }
        AddEntry(std::move(info));
        off = dataEnd;
    }
}

// ---------------------------------------------------------------- writing

namespace {

constexpr uint64_t kMax32 = 0xFFFFFFFFu;

void Put16(std::string& out, uint16_t v)
{
    out += char(v & 0xFF);
    out += char(v >> 8);
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, uint16_t(v & 0xFFFF));
    Put16(out, uint16_t(v >> 16));
}

// The local time as a DOS time (low half) and date (high half).
uint32_t DosNow()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int year = std::clamp(tm.tm_year + 1900, 1980, 2107);
    const uint32_t date = uint32_t(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    const uint32_t time = uint32_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    return (date << 16) | time;
}

bool IsAscii(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

// The 30-byte local header and the name (no extra field).
std::string LocalHeader(const TXLSZipEntryInfo& e)
{
    std::string h;
    Put32(h, kSigLocal);
    Put16(h, 20); // version needed: 2.0 (deflate)
    Put16(h, e.Flags);
    Put16(h, e.Method);
    Put32(h, e.DosDateTime);
    Put32(h, e.Crc32);
    Put32(h, uint32_t(e.CompressedSize));
    Put32(h, uint32_t(e.UncompressedSize));
    Put16(h, uint16_t(e.Name.size()));
    Put16(h, 0);
    return h + e.Name;
}

// The 46-byte central header and the name (no extra field or comment).
std::string CentralHeader(const TXLSZipEntryInfo& e)
{
    std::string h;
    Put32(h, kSigCentral);
    Put16(h, 20); // made by: 2.0
    Put16(h, 20); // needed: 2.0
    Put16(h, e.Flags);
    Put16(h, e.Method);
    Put32(h, e.DosDateTime);
    Put32(h, e.Crc32);
    Put32(h, uint32_t(e.CompressedSize));
    Put32(h, uint32_t(e.UncompressedSize));
    Put16(h, uint16_t(e.Name.size()));
    Put16(h, 0); // extra
    Put16(h, 0); // comment
    Put16(h, 0); // disk
    Put16(h, 0); // internal attributes
    Put32(h, e.ExternalAttributes);
    Put32(h, uint32_t(e.LocalHeaderOffset));
    return h + e.Name;
}

void WriteAll(TXpgStream& s, const std::string& bytes) { s.Write(bytes.data(), bytes.size()); }

} // namespace

struct TCompressionStream::TState {
    z_stream Z{};
    unsigned char Out[65536];
};

TCompressionStream::TCompressionStream(TXpgStream& target) : FTarget(target), FState(std::make_unique<TState>())
{
    // Level 1 (fastest), raw deflate, memory level 8, default strategy.
    if (deflateInit2(&FState->Z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Can not start deflating a ZIP entry");
}

TCompressionStream::~TCompressionStream() { deflateEnd(&FState->Z); }

size_t TCompressionStream::Read(void*, size_t)
{
    throw std::runtime_error("A compression stream is only written, not read");
}

void TCompressionStream::Seek(uint64_t position)
{
    if (position != FCount)
        throw std::runtime_error("A compression stream can not seek (to " + std::to_string(position) + " from " +
                                 std::to_string(FCount) + ")");
}

void TCompressionStream::Deflate(int flush)
{
    z_stream& z = FState->Z;
    for (;;) {
        z.next_out = FState->Out;
        z.avail_out = sizeof FState->Out;
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR)
            throw std::runtime_error("Deflating a ZIP entry failed");
        const size_t n = sizeof FState->Out - z.avail_out;
        if (n > 0)
            FTarget.Write(FState->Out, n);
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0))
            return;
    }
}

void TCompressionStream::Write(const void* buffer, size_t count)
{
    if (FFinished)
        throw std::runtime_error("The ZIP entry is finished: nothing more can be written into it");
    auto* p = static_cast<const unsigned char*>(buffer);
    while (count > 0) {
        const uInt n = uInt(std::min<size_t>(count, 1u << 30));
        FCrc = uint32_t(crc32(FCrc, p, n));
        FState->Z.next_in = const_cast<unsigned char*>(p);
        FState->Z.avail_in = n;
        Deflate(Z_NO_FLUSH);
        FCount += n;
        p += n;
        count -= n;
    }
}

void TCompressionStream::Finish()
{
    if (FFinished)
        return;
    FState->Z.next_in = nullptr;
    FState->Z.avail_in = 0;
    Deflate(Z_FINISH);
    FFinished = true;
}

std::string TXLSZipArchive::WriteName(const std::string& nameIn) const
{
    std::string name = nameIn;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    // A drive: everything up to and including ":/".
    size_t drive = name.find(":/");
    if (drive != std::string::npos)
        name.erase(0, drive + 2);
    // A server and share: "//", then two folder names (never the file's own).
    size_t unc = name.find("//");
    if (unc != std::string::npos) {
        name.erase(0, unc + 2);
        for (int k = 0; k < 2; ++k) {
            size_t slash = name.find('/');
            if (slash == std::string::npos)
                break;
            name.erase(0, slash + 1);
        }
    }
    if (!StorePaths) {
        size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
    }
    return name;
}

void TXLSZipArchive::CheckWriting(const char* what) const
{
    if (FMode != 2)
        throw std::runtime_error(std::string("The ZIP archive is not open for writing (") + what + ")");
    if (!FBroken.empty())
        throw std::runtime_error("The ZIP archive can not be written on: " + FBroken);
    if (FActive)
        throw std::runtime_error("There is an active zip");
}

void TXLSZipArchive::OpenWrite(TXpgStream& stream)
{
    Close();
    // What the stream holds past the archive would be taken for its end.
    if (stream.Size() != 0)
        throw std::runtime_error("A ZIP archive is written into an empty stream; this one holds " +
                                 std::to_string(stream.Size()) + " bytes");
    FStream = &stream;
    FMode = 2;
    FEndOfData = 0;
}

// Writes the local header of a new entry at the end of the data and returns
// its description, the data's start included.
TXLSZipEntryInfo TXLSZipArchive::BeginEntry(const std::string& nameIn, uint16_t method, uint64_t size)
{
    TXLSZipEntryInfo e;
    e.Name = WriteName(nameIn);
    if (e.Name.empty())
        throw std::runtime_error("A ZIP entry needs a name (\"" + nameIn + "\" leaves none)");
    if (e.Name.size() > 0xFFFF)
        throw std::runtime_error("The ZIP entry name \"" + e.Name.substr(0, 64) + "...\" is longer than 65535 bytes");
    if (IndexOf(e.Name) >= 0)
        throw std::runtime_error("Duplicate file \"" + e.Name + "\" in Zip");
    if (FItems.size() >= 0xFFFF)
        throw std::runtime_error("A ZIP archive holds at most 65535 entries (no ZIP64): \"" + e.Name + "\" is one more");
    // Bit 11: the name is UTF-8 (ASCII names, all that packages use, leave it clear).
    e.Flags = IsAscii(e.Name) ? 0 : 0x0800;
    e.Method = method;
    e.DosDateTime = DosNow();
    e.UncompressedSize = std::min(size, kMax32);
    e.ExternalAttributes = 32; // archive
    e.LocalHeaderOffset = FEndOfData;
    if (FEndOfData > kMax32)
        throw std::runtime_error("The ZIP archive passes 4 GiB before \"" + e.Name + "\" (no ZIP64)");
    FStream->Seek(FEndOfData);
    WriteAll(*FStream, LocalHeader(e));
    e.DataOffset = FStream->Position();
    return e;
}

// Sets the CRC-32 and sizes of the entry whose data ends at the stream's
// position, rewrites its local header and counts it.
void TXLSZipArchive::EndEntry(TXLSZipEntryInfo e, uint32_t crc, uint64_t count)
{
    const uint64_t end = FStream->Position();
    e.Crc32 = crc;
    e.CompressedSize = end - e.DataOffset;
    e.UncompressedSize = count;
    if (e.CompressedSize > kMax32 || e.UncompressedSize > kMax32)
        throw std::runtime_error("The ZIP entry \"" + e.Name + "\" is larger than 4 GiB (no ZIP64)");
    FStream->Seek(e.LocalHeaderOffset);
    WriteAll(*FStream, LocalHeader(e));
    FStream->Seek(end);
    FEndOfData = end;
    AddEntry(std::move(e));
}

void TXLSZipArchive::AddFile(const std::string& name, TXpgStream& source)
{
    CheckWriting("adding a file");
    const uint64_t size = source.Size() - std::min(source.Size(), source.Position());
    // Once bytes are written a failure leaves a half entry: the archive is
    // not finished over it.
    TXLSZipEntryInfo e = BeginEntry(name, size > 0 ? 8 : 0, size);
    const std::string entry = e.Name;
    try {
        uint32_t crc = 0;
        uint64_t count = 0;
        if (size > 0) {
            TCompressionStream deflater(*FStream);
            std::unique_ptr<char[]> buf(new char[65536]);
            for (;;) {
                const size_t n = source.Read(buf.get(), 65536);
                if (n == 0)
                    break;
                deflater.Write(buf.get(), n);
            }
            deflater.Finish();
            crc = deflater.Crc();
            count = deflater.Count();
        }
        EndEntry(std::move(e), crc, count);
    } catch (const std::exception& err) {
        FBroken = "adding \"" + entry + "\" failed: " + err.what();
        throw;
    }
}

TCompressionStream& TXLSZipArchive::CreateFile(const std::string& name)
{
    CheckWriting("creating a file");
    TXLSZipEntryInfo e = BeginEntry(name, 8, 0);
    FActive = std::make_unique<TCompressionStream>(*FStream);
    FActiveInfo = std::move(e);
    return *FActive;
}

void TXLSZipArchive::CloseFile(TXpgStream& stream)
{
    if (!FActive || &stream != FActive.get())
        throw std::runtime_error("Stream is not TCompressionStream");
    FinishActive();
}

void TXLSZipArchive::FinishActive()
{
    if (!FActive)
        return;
    std::unique_ptr<TCompressionStream> active = std::move(FActive);
    const std::string entry = FActiveInfo.Name;
    try {
        active->Finish();
        EndEntry(std::move(FActiveInfo), active->Crc(), active->Count());
    } catch (const std::exception& err) {
        FBroken = "writing \"" + entry + "\" failed: " + err.what();
        throw;
    }
}

void TXLSZipArchive::WriteDirectory()
{
    FStream->Seek(FEndOfData);
    const uint64_t start = FEndOfData;
    std::string cd;
    for (const auto& item : FItems)
        cd += CentralHeader(item->Info());
    WriteAll(*FStream, cd);
    if (start > kMax32 || cd.size() > kMax32)
        throw std::runtime_error("The ZIP archive's central directory passes 4 GiB (no ZIP64)");
    std::string end;
    Put32(end, kSigEnd);
    Put16(end, 0); // this disk
    Put16(end, 0); // disk of the central directory
    Put16(end, uint16_t(FItems.size()));
    Put16(end, uint16_t(FItems.size()));
    Put32(end, uint32_t(cd.size()));
    Put32(end, uint32_t(start));
    Put16(end, 0); // comment
    WriteAll(*FStream, end);
}
