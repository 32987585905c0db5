#include "sheet/xls/XLSStream5.h"

#include "core/UStringUtil.h"
#include "core/UThreadUtil.h"
#include "platform/UEncoding.h"
#include "platform/UFileBytes.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

const char* const kNotAWorkbook = "The file is not an Excel workbook";
const char* const kEncryptedPackage =
    "The file is an encrypted workbook package (an .xlsx workbook saved with a password to open it, "
    "held in a compound file as an \"EncryptedPackage\" stream); encrypted workbook packages are not read: "
    "save the workbook without the password first";

uint16_t Le16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

bool IsContinuationId(uint16_t id)
{
    return id == BIFFRECID_CONTINUE || id == BIFFRECID_MSODRAWINGGROUP || id == BIFFRECID_GELFRAME ||
           id == BIFFRECID_HFPICTURE;
}

bool IsClearRecordId(uint16_t id)
{
    return IsBOFRecordId(id) || id == BIFFRECID_FILEPASS || id == BIFFRECID_USREXCL || id == BIFFRECID_FILELOCK ||
           id == BIFFRECID_INTERFACEHDR || id == BIFFRECID_RRDINFO || id == BIFFRECID_RRDHEAD;
}

// Copies the pieces one after another into dst (size bytes in all); a large
// stream by a few threads, each taking an equal share of the bytes, so that the
// copy and the first touch of the new pages are spread over the cores.
void AssemblePieces(const std::vector<std::string_view>& pieces, uint8_t* dst, size_t size)
{
    auto copyRange = [&pieces, dst](size_t lo, size_t hi) {
        size_t at = 0; // stream offset of the piece
        for (std::string_view p : pieces) {
            const size_t from = std::max(lo, at), to = std::min(hi, at + p.size());
            if (from < to)
                std::memcpy(dst + from, p.data() + (from - at), to - from);
            at += p.size();
            if (at >= hi)
                break;
        }
    };
    const unsigned threads = size < (size_t(4) << 20) ? 1u : std::min(4u, UsableCores());
    const size_t share = (size / threads + 4095) & ~size_t(4095);
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        const size_t lo = t * share;
        if (lo >= size)
            break;
        if (!TryStartThread(pool, [&copyRange, lo, hi = std::min(size, lo + share)] { copyRange(lo, hi); }))
            copyRange(lo, std::min(size, lo + share));
    }
    copyRange(0, std::min(size, share));
    for (auto& th : pool)
        th.join();
}

// Where an encrypted stream is decrypted: from src (never written) into dst, which
// is src itself when the stream is its own already, else a copy made part by part.
struct TDecryptJob {
    const uint8_t* Src;
    uint8_t* Dst;
    bool Copy;
    size_t Size, Start; // the stream's size; decryption starts here
};

// Copies and decrypts the parts of the records that lie in [lo, hi), walking the
// records from the one starting at `record` (at or before lo), with its own key
// stream: the key stream is indexed by stream offset, so disjoint ranges are
// independent. Every record's data is decrypted except the records MS-XLS stores
// in clear and the substream offset of BOUNDSHEET; the walk stops at a record
// that runs past the end, leaving it for the record loop to report. The key
// stream is made a window at a time into `keyBytes`, so that each record, most
// of a few bytes, costs a short XOR loop. Bytes outside the records' data are
// never written: other slices read record headers anywhere.
void DecryptSlice(const TDecryptJob& j, TXLSKeyStream& keys, size_t record, size_t lo, size_t hi,
                  std::vector<uint8_t>& keyBytes)
{
    if (hi <= lo)
        return;
    if (j.Copy)
        std::memcpy(j.Dst + lo, j.Src + lo, hi - lo);
    // Window by window, so that the key bytes stay small whatever the range.
    constexpr size_t kWindow = size_t(64) << 10;
    size_t p = record;
    for (size_t wlo = lo; wlo < hi;) {
        const size_t whi = std::min(hi, wlo + kWindow);
        keyBytes.assign(whi - wlo, 0);
        keys.Apply(keyBytes.data(), whi - wlo, wlo);
        const uint8_t* ks = keyBytes.data(); // key byte of stream offset x: ks[x - wlo]
        while (p + 4 <= j.Size && p < whi) {
            uint16_t id = Le16(j.Src + p);
            size_t len = Le16(j.Src + p + 2);
            size_t data = p + 4;
            if (len > j.Size - data)
                return;
            if (!IsClearRecordId(id) && data + len > wlo) {
                size_t skip = id == BIFFRECID_BOUNDSHEET ? std::min<size_t>(4, len) : 0;
                size_t from = std::max(data + skip, wlo), to = std::min(data + len, whi);
                for (; from + 8 <= to; from += 8) {
                    uint64_t a, k;
                    std::memcpy(&a, j.Dst + from, 8);
                    std::memcpy(&k, ks + (from - wlo), 8);
                    a ^= k;
                    std::memcpy(j.Dst + from, &a, 8);
                }
                for (; from < to; ++from)
                    j.Dst[from] ^= ks[from - wlo];
            }
            if (data + len > whi)
                break; // goes on in the next window
            p = data + len;
        }
        wlo = whi;
    }
}

} // namespace

TExcelVersion DetectBiffVersion(const uint8_t* data, size_t size)
{
    if (size < 4)
        return xvNone;
    switch (Le16(data)) {
    case BIFFRECID_BOF2:
        return xvExcel21;
    case BIFFRECID_BOF3:
        return xvExcel30;
    case BIFFRECID_BOF4:
        return xvExcel40;
    case BIFFRECID_BOF8:
        if (Le16(data + 2) < 2 || size < 6)
            return xvNone;
        return Le16(data + 4) >= 0x0600 ? xvExcel97 : xvExcel50;
    default:
        return xvNone;
    }
}

void TExtraObjects::Clear()
{
    FStorage.reset();
    FEntries.clear();
}

std::string TExtraObjects::ReadStream(int32_t entry) const
{
    if (!FStorage)
        throw std::runtime_error("No compound file is open");
    return FStorage->ReadStream(entry);
}

TXLSStream::TXLSStream(TXLSVBA* vba) : FVBA(vba) {}

TXLSStream::~TXLSStream()
{
    Close();
}

void TXLSStream::Close()
{
    StopBackground(); // before the bytes the workers use go
    FStorage.reset();
    FStreamName.clear();
    FOpenWarnings.clear();
    FData = {};
    FOwnData.clear();
    FOwnData.shrink_to_fit();
    FCopy.reset();
    FDataOwner.reset();
    FPos = 0;
    FWritable = false;
    FWrittenBytes = 0;
    FContinueWritePos = -1;
    FRecordSizeLimit = 0;
    FContinuePos = 0;
    FCurrentLength = 0;
    FContinueRead = false;
    FEncrypted = false;
    FNoDecrypt = false;
    FKeys = TXLSKeyStream();
}

void TXLSStream::SetSourceStream(std::string bytes)
{
    FSource = std::move(bytes);
    FHaveSource = true;
}

TExcelVersion TXLSStream::OpenFile(const std::string& fileName)
{
    if (FHaveSource) {
        auto bytes = std::make_shared<const std::string>(std::move(FSource));
        FSource.clear();
        FHaveSource = false;
        const std::string_view view = *bytes;
        return OpenShared(std::move(bytes), view, oaSniff);
    }
    std::shared_ptr<const TFileBytes> file = TFileBytes::Open(fileName);
    const std::string_view view = file->View();
    return OpenShared(std::move(file), view, oaSniff);
}

TExcelVersion TXLSStream::OpenStorage(const std::string& fileName)
{
    std::shared_ptr<const TFileBytes> file = TFileBytes::Open(fileName);
    const std::string_view view = file->View();
    return OpenShared(std::move(file), view, oaStorage);
}

TExcelVersion TXLSStream::OpenPlainFile(const std::string& fileName)
{
    std::shared_ptr<const TFileBytes> file = TFileBytes::Open(fileName);
    const std::string_view view = file->View();
    return OpenShared(std::move(file), view, oaPlain);
}

TExcelVersion TXLSStream::OpenShared(std::shared_ptr<const void> owner, std::string_view bytes, TOpenAs as)
{
    if (as == oaStorage || (as == oaSniff && TCompoundFile::HasSignature(bytes.data(), bytes.size())))
        return OpenStorageBytes(std::move(owner), bytes);
    return OpenPlainBytes(std::move(owner), bytes);
}

TExcelVersion TXLSStream::OpenStorageBytes(std::shared_ptr<const void> owner, std::string_view bytes)
{
    Close();
    auto storage = std::make_shared<TCompoundFile>();
    storage->OpenShared(std::move(owner), bytes);
    int32_t wb = storage->Find(TCompoundFile::Root, "Workbook");
    if (wb < 0 || storage->Entry(wb).Type != TCompoundFile::etStream)
        wb = storage->Find(TCompoundFile::Root, "Book");
    if (wb < 0 || storage->Entry(wb).Type != TCompoundFile::etStream) {
        const int32_t package = storage->Find(TCompoundFile::Root, "EncryptedPackage");
        if (package >= 0 && storage->Entry(package).Type == TCompoundFile::etStream)
            throw std::runtime_error(kEncryptedPackage);
        throw std::runtime_error(kNotAWorkbook);
    }
    // Names are unique in a storage, case aside, yet some files hold two workbook
    // streams: the first, as the directory lists them, is read.
    std::vector<std::string> warnings;
    for (int32_t k : storage->Children(TCompoundFile::Root)) {
        const TCompoundFile::TEntry& e = storage->Entry(k);
        if (k != wb && e.Type == TCompoundFile::etStream && UpperCase(e.Name) == UpperCase(storage->Entry(wb).Name))
            warnings.push_back("The compound file holds a second stream named \"" + e.Name + "\" (" +
                               std::to_string(e.Size) + " bytes); the first, \"" + storage->Entry(wb).Name +
                               "\", is read");
    }
    // Read where it lies when its sectors follow one another, else assembled.
    std::vector<std::string_view> pieces;
    if (!storage->StreamPieces(wb, pieces)) {
        storage->ReadStream(wb, FOwnData); // in the mini stream
        FData = FOwnData;
    } else if (pieces.size() <= 1) {
        FData = pieces.empty() ? std::string_view() : pieces[0];
        FDataOwner = storage->BytesOwner();
    } else {
        size_t size = 0;
        for (std::string_view p : pieces)
            size += p.size();
        FCopy.reset(new uint8_t[size]); // filled below, never zeroed first
        AssemblePieces(pieces, FCopy.get(), size);
        FData = std::string_view(reinterpret_cast<const char*>(FCopy.get()), size);
    }
    TExcelVersion v = DetectBiffVersion(Data(), FData.size());
    if (v == xvNone) {
        Close();
        throw std::runtime_error(kNotAWorkbook);
    }
    FStreamName = storage->Entry(wb).Name;
    FOpenWarnings = std::move(warnings);
    if (ExtraObjects != nullptr) {
        ExtraObjects->Clear();
        ExtraObjects->FStorage = storage;
        for (int32_t k : storage->Children(TCompoundFile::Root)) {
            const std::string& name = storage->Entry(k).Name;
            if (k != wb && UpperCase(name) != "WORKBOOK" && UpperCase(name) != "BOOK")
                ExtraObjects->FEntries.push_back(k);
        }
    }
    // The container's directory stays only while someone may read its other entries.
    if (FVBA != nullptr || ExtraObjects != nullptr)
        FStorage = std::move(storage);
    FFileVersion = v;
    return v;
}

TExcelVersion TXLSStream::OpenPlainBytes(std::shared_ptr<const void> owner, std::string_view bytes)
{
    Close();
    TExcelVersion v = DetectBiffVersion(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (v == xvNone)
        throw std::runtime_error(kNotAWorkbook);
    FData = bytes;
    FDataOwner = std::move(owner);
    FFileVersion = v;
    return v;
}

void TXLSStream::OwnData()
{
    if (FData.data() == FOwnData.data() && FData.size() == FOwnData.size())
        return;
    // The source stays alive until Close: callers may still hold pointers into it.
    FOwnData.assign(FData);
    FData = FOwnData;
}

void TXLSStream::OpenMemory()
{
    Close();
    FWritable = true;
    FFileVersion = xvExcel97;
}

size_t TXLSStream::ReadBytes(void* buffer, size_t count)
{
    size_t n = FPos >= FData.size() ? 0 : std::min(count, FData.size() - FPos);
    if (FPos + n > FReady)
        WaitReady(FPos + n);
    if (n > 0)
        std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return n;
}

int32_t TXLSStream::ReadRecordData(void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    auto* dst = static_cast<uint8_t*>(buffer);
    bool decrypt = FEncrypted && !FNoDecrypt;
    if (!FContinueRead) {
        size_t n = ReadBytes(dst, static_cast<size_t>(count));
        if (decrypt)
            FKeys.Apply(dst, n, FPos - n);
        return static_cast<int32_t>(n);
    }
    // CONTINUE mode: each record's length comes from its own header.
    size_t remaining = static_cast<size_t>(count);
    size_t delivered = 0;
    while (remaining > 0) {
        size_t avail = FCurrentLength > FContinuePos ? FCurrentLength - FContinuePos : 0;
        size_t want = std::min(remaining, avail);
        if (want > 0) {
            size_t got = ReadBytes(dst, want);
            if (decrypt)
                FKeys.Apply(dst, got, FPos - got);
            dst += got;
            remaining -= got;
            delivered += got;
            FContinuePos += got;
            if (got < want)
                break;
        }
        if (remaining == 0)
            break;
        TXLSRecordHeader h;
        uint8_t raw[4];
        PrefetchAhead();
        if (ReadBytes(raw, 4) < 4)
            break;
        h.Id = Le16(raw);
        h.Length = Le16(raw + 2);
        Tally(FPos - 4, h.Id, h.Length);
        if (!IsContinuationId(h.Id))
            throw std::runtime_error("CONTINUE record is missing");
        FCurrentLength = h.Length;
        FContinuePos = 0;
        if (h.Id == BIFFRECID_HFPICTURE) {
            // Future-record header and flags of a continued header/footer picture:
            // part of its length, never delivered.
            size_t skip = std::min<size_t>(14, FCurrentLength);
            FPos = std::min(FPos + skip, FData.size());
            FContinuePos = skip;
        }
    }
    return static_cast<int32_t>(delivered);
}

int32_t TXLSStream::ReadPlain(void* buffer, int32_t count)
{
    bool saved = FNoDecrypt;
    FNoDecrypt = true;
    int32_t n;
    try {
        n = ReadRecordData(buffer, count);
    } catch (...) {
        FNoDecrypt = saved;
        throw;
    }
    FNoDecrypt = saved;
    return n;
}

int32_t TXLSStream::ReadUnencryptedData(void* buffer, int32_t count)
{
    // The key stream is indexed by stream offset, so bytes stored in clear need no
    // key advance here.
    return ReadPlain(buffer, count);
}

int32_t TXLSStream::ReadHeader(TXLSRecordHeader& header)
{
    PrefetchAhead();
    uint8_t raw[4];
    size_t n = ReadBytes(raw, 4);
    if (n == 4) {
        header.Id = Le16(raw);
        header.Length = Le16(raw + 2);
        FCurrentLength = header.Length;
        Tally(FPos - 4, header.Id, header.Length);
    }
    return static_cast<int32_t>(n);
}

int32_t TXLSStream::ReadHeaderInContinue(TXLSRecordHeader& header)
{
    return ReadHeader(header);
}

int32_t TXLSStream::ReadUnicodeString(int32_t count, std::string& text)
{
    text.clear();
    uint8_t option = 0;
    if (ReadRecordData(&option, 1) < 1)
        return 0;
    if (count <= 0)
        return 1;
    size_t bytes = (option & 1) ? 2 * static_cast<size_t>(count) : static_cast<size_t>(count);
    // Bounded by what the stream still holds, whatever the count claims.
    bytes = std::min(bytes, FData.size() - std::min(FPos, FData.size()));
    std::string buf(bytes, '\0');
    int32_t got = ReadRecordData(buf.data(), static_cast<int32_t>(bytes));
    buf.resize(static_cast<size_t>(got));
    if (option & 1) {
        text = Utf16ToUtf8(buf, false);
    } else {
        for (char c : buf)
            AppendUtf8(text, static_cast<unsigned char>(c));
    }
    return got + 1;
}

uint16_t TXLSStream::PeekRecordId()
{
    if (FPos + 4 > FData.size())
        return 0;
    if (FPos + 4 > FReady)
        WaitReady(FPos + 4);
    return Le16(Data() + FPos);
}

uint16_t TXLSStream::PeekMSORecordType()
{
    if (FPos + 4 > FData.size())
        return 0;
    if (FPos + 4 > FReady)
        WaitReady(FPos + 4);
    return Le16(Data() + FPos + 2);
}

int64_t TXLSStream::Seek(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = static_cast<int64_t>(FPos); break;
    case 2: base = static_cast<int64_t>(FData.size()); break;
    default: return 0;
    }
    int64_t p = base + offset;
    if (p < 0)
        p = 0;
    if (!FWritable && p > static_cast<int64_t>(FData.size()))
        p = static_cast<int64_t>(FData.size());
    FPos = static_cast<size_t>(p);
    return p;
}

void TXLSStream::StartContinueRead()
{
    if (FContinueRead)
        throw std::runtime_error("CONTINUE read active");
    FContinueRead = true;
    FContinuePos = 0;
}

void TXLSStream::EndContinueRead()
{
    FContinueRead = false;
    FContinuePos = 0;
}

void TXLSStream::CheckWritable() const
{
    if (!FWritable)
        throw std::runtime_error("The xls stream is open for reading only");
}

int32_t TXLSStream::WriteRaw(const void* data, int32_t count)
{
    CheckWritable();
    if (count <= 0)
        return 0;
    size_t n = static_cast<size_t>(count);
    OwnData();
    if (FPos + n > FOwnData.size()) {
        FOwnData.resize(FPos + n, '\0');
        FData = FOwnData;
    }
    std::memcpy(FOwnData.data() + FPos, data, n);
    FPos += n;
    return count;
}

int32_t TXLSStream::Write(const void* data, int32_t count)
{
    if (FRecordSizeLimit > 0) {
        WriteSplit(data, count);
        return 0;
    }
    int32_t n = WriteRaw(data, count);
    FWrittenBytes += n;
    return n;
}

void TXLSStream::SetRecordSizeLimit(int32_t limit, int64_t headerPos)
{
    FRecordSizeLimit = limit;
    FContinueWritePos = headerPos;
    FWrittenBytes = 0;
}

void TXLSStream::WriteSplit(const void* data, int32_t count)
{
    const auto* p = static_cast<const uint8_t*>(data);
    const int32_t limit = FRecordSizeLimit;
    while (count > 0 && FWrittenBytes + count > limit) {
        if (FContinueWritePos < 0)
            throw std::runtime_error("No record header to close before a CONTINUE record");
        int32_t first = limit - FWrittenBytes;
        Seek(FContinueWritePos + 2, 0);
        uint16_t len = static_cast<uint16_t>(limit);
        uint8_t lw[2] = {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)};
        WriteRaw(lw, 2);
        Seek(0, 2);
        WriteRaw(p, first);
        FContinueWritePos = GetPosition();
        WriteHeader(BIFFRECID_CONTINUE, 0);
        FWrittenBytes = 0;
        p += first;
        count -= first;
    }
    if (count > 0) {
        WriteRaw(p, count);
        FWrittenBytes += count;
    }
}

void TXLSStream::WriteHeader(uint16_t id, uint16_t length)
{
    uint8_t h[4] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(length),
                    static_cast<uint8_t>(length >> 8)};
    WriteRaw(h, 4);
}

void TXLSStream::WriteLongword(uint32_t value)
{
    uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                    static_cast<uint8_t>(value >> 24)};
    WriteRaw(b, 4);
}

void TXLSStream::WriteWord(uint16_t value)
{
    uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    WriteRaw(b, 2);
}

void TXLSStream::WriteByte(uint8_t value)
{
    WriteRaw(&value, 1);
}

void TXLSStream::WriteShortString(const std::string& rawBody)
{
    if (rawBody.empty()) {
        WriteByte(0);
        return;
    }
    size_t chars = rawBody[0] == 1 ? (rawBody.size() - 1) / 2 : rawBody.size() - 1;
    WriteByte(static_cast<uint8_t>(chars));
    Write(rawBody.data(), static_cast<int32_t>(rawBody.size()));
}

void TXLSStream::WriteContinuedRecord(uint16_t id, const void* data, int32_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    WriteWord(id);
    if (size <= kBiff8MaxRecordData) {
        WriteWord(static_cast<uint16_t>(std::max(size, 0)));
        Write(p, size);
        return;
    }
    WriteWord(static_cast<uint16_t>(kBiff8MaxRecordData));
    Write(p, kBiff8MaxRecordData);
    int32_t rest = size - kBiff8MaxRecordData;
    p += kBiff8MaxRecordData;
    while (rest > 0) {
        int32_t n = std::min(rest, kBiff8MaxRecordData);
        WriteWord(BIFFRECID_CONTINUE);
        WriteWord(static_cast<uint16_t>(n));
        Write(p, n);
        p += n;
        rest -= n;
    }
}

void TXLSStream::WriteMSOHeader(const TMSOHeader& header)
{
    uint16_t verInst = static_cast<uint16_t>((header.Version & 0x0F) + header.Instance * 16);
    uint8_t b[8] = {static_cast<uint8_t>(verInst),        static_cast<uint8_t>(verInst >> 8),
                    static_cast<uint8_t>(header.RecType), static_cast<uint8_t>(header.RecType >> 8),
                    static_cast<uint8_t>(header.Length),  static_cast<uint8_t>(header.Length >> 8),
                    static_cast<uint8_t>(header.Length >> 16), static_cast<uint8_t>(header.Length >> 24)};
    Write(b, 8);
}

bool TXLSStream::VerifyPassword(const uint8_t* filePass, size_t size, const std::string& password)
{
    std::string description;
    if (ClassifyFilePass(filePass, size, FFileVersion, description) != fpkRC4)
        return false;
    uint8_t h1[16];
    if (!VerifyRC4Password(password, filePass + 6, filePass + 22, filePass + 38, h1))
        return false;
    FKeys.SetKeyBase(h1);
    return true;
}

bool TXLSStream::SetPassword(const uint8_t* filePass, size_t size, const std::string& password)
{
    if (!VerifyPassword(filePass, size, password))
        return false;
    FEncrypted = true;
    return true;
}

void TXLSStream::DecryptData(void* buffer, int32_t count)
{
    if (count <= 0 || static_cast<size_t>(count) > FPos)
        return;
    FKeys.Apply(static_cast<uint8_t*>(buffer), static_cast<size_t>(count), FPos - static_cast<size_t>(count));
}

void TXLSStream::SkipKeyStream(int64_t offset, int64_t count)
{
    // The key stream is computed for any offset on demand; nothing to advance.
    (void)offset;
    (void)count;
}

struct TXLSStream::TBackground {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::thread> Pool;
    TDecryptJob Job{};
    size_t ChunkSize = 0, Chunks = 0;
    std::vector<size_t> FirstRecord; // per chunk: the record its walk starts at
    std::vector<uint8_t> Done;       // per chunk
    size_t Leading = 0;              // chunks done from the first on
    std::atomic<size_t> Next{0};
    std::atomic<bool> Stop{false};
    size_t ReadyEnd() const { return std::min(Job.Size, Job.Start + Leading * ChunkSize); }
};

namespace {

// Sets the job up: a stream read in place gets a copy of its own, the bytes before
// start (never encrypted) copied at once, the rest left to the slices.
TDecryptJob PrepareDecrypt(std::string_view data, std::string& own, std::unique_ptr<uint8_t[]>& copy, size_t pos)
{
    TDecryptJob j;
    j.Src = reinterpret_cast<const uint8_t*>(data.data());
    j.Size = data.size();
    j.Start = std::min(pos, j.Size);
    const bool inCopy = copy && data.data() == reinterpret_cast<const char*>(copy.get());
    j.Copy = !inCopy && !(data.data() == own.data() && data.size() == own.size());
    if (inCopy) {
        j.Dst = copy.get();
    } else if (j.Copy) {
        copy.reset(new uint8_t[std::max<size_t>(j.Size, 1)]); // filled by the slices, never zeroed first
        j.Dst = copy.get();
        std::memcpy(j.Dst, j.Src, j.Start);
    } else {
        j.Dst = reinterpret_cast<uint8_t*>(own.data());
    }
    return j;
}

} // namespace

void TXLSStream::DecryptRestInPlace()
{
    if (!FEncrypted)
        return;
    StopBackground();
    const TDecryptJob j = PrepareDecrypt(FData, FOwnData, FCopy, FPos);
    // A large stream is decrypted in a few slices side by side (RC4 is serial within a
    // block, so one core is the limit otherwise); all are done before this returns.
    const size_t start = j.Start, size = j.Size;
    const size_t rest = size - start;
    const unsigned threads = std::min(4u, UsableCores());
    if (rest < (size_t(1) << 20) || threads < 2) {
        std::vector<uint8_t> keyBytes;
        DecryptSlice(j, FKeys, start, start, size, keyBytes);
    } else {
        const size_t slice = ((rest / threads) + 4095) & ~size_t(4095);
        std::vector<std::thread> pool;
        std::vector<TXLSKeyStream> keys(threads, FKeys);
        std::vector<uint8_t> keyBytes;
        for (unsigned t = 1; t < threads; ++t) {
            const size_t lo = start + t * slice;
            if (lo >= size)
                break;
            const size_t hi = std::min(size, lo + slice);
            if (!TryStartThread(pool, [&j, &keys, t, start, lo, hi] {
                    std::vector<uint8_t> keyBytes;
                    DecryptSlice(j, keys[t], start, lo, hi, keyBytes);
                }))
                DecryptSlice(j, keys[t], start, lo, hi, keyBytes);
        }
        DecryptSlice(j, keys[0], start, start, std::min(size, start + slice), keyBytes);
        for (auto& th : pool)
            th.join();
    }
    if (j.Copy)
        FData = std::string_view(reinterpret_cast<const char*>(j.Dst), size);
    FEncrypted = false;
}

void TXLSStream::DecryptRestInBackground()
{
    if (!FEncrypted)
        return;
    StopBackground();
    const size_t rest = FData.size() - std::min(FPos, FData.size());
    const unsigned workers = std::min(3u, UsableCores());
    constexpr size_t kChunk = size_t(256) << 10;
    if (rest < 4 * kChunk) {
        DecryptRestInPlace();
        return;
    }
    auto g = std::make_unique<TBackground>();
    g->Job = PrepareDecrypt(FData, FOwnData, FCopy, FPos);
    const TDecryptJob& j = g->Job;
    g->ChunkSize = kChunk;
    g->Chunks = (rest + kChunk - 1) / kChunk;
    g->Done.assign(g->Chunks, 0);
    // The record each chunk's walk starts at: the last one starting at or before
    // the chunk, found by one walk over the headers (which are never encrypted).
    g->FirstRecord.resize(g->Chunks);
    size_t p = j.Start;
    for (size_t k = 0; k < g->Chunks; ++k) {
        const size_t lo = j.Start + k * kChunk;
        while (p + 4 <= j.Size) {
            const size_t len = Le16(j.Src + p + 2);
            if (len > j.Size - p - 4 || p + 4 + len > lo)
                break;
            p += 4 + len;
        }
        g->FirstRecord[k] = p;
    }
    TBackground* bg = g.get();
    auto work = [bg, keys = FKeys]() mutable {
        std::vector<uint8_t> keyBytes;
        for (;;) {
            const size_t k = bg->Next.fetch_add(1);
            if (k >= bg->Chunks || bg->Stop.load())
                return;
            const size_t lo = bg->Job.Start + k * bg->ChunkSize;
            DecryptSlice(bg->Job, keys, bg->FirstRecord[k], lo, std::min(bg->Job.Size, lo + bg->ChunkSize),
                         keyBytes);
            std::lock_guard<std::mutex> guard(bg->Lock);
            bg->Done[k] = 1;
            while (bg->Leading < bg->Chunks && bg->Done[bg->Leading])
                ++bg->Leading;
            bg->Changed.notify_all();
        }
    };
    // Any worker takes every chunk left, so fewer threads than asked only cost
    // time; with none at all the rest is decrypted here and now.
    for (unsigned t = 0; t < workers && TryStartThread(g->Pool, work); ++t) {
    }
    if (g->Pool.empty()) {
        DecryptRestInPlace();
        return;
    }
    if (j.Copy)
        FData = std::string_view(reinterpret_cast<const char*>(j.Dst), j.Size);
    FReady = j.Start;
    FBackground = std::move(g);
    FEncrypted = false;
}

size_t TXLSStream::WaitReady(size_t end)
{
    if (!FBackground)
        return FData.size();
    TBackground& g = *FBackground;
    end = std::min(end, g.Job.Size);
    size_t ready;
    {
        std::unique_lock<std::mutex> guard(g.Lock);
        g.Changed.wait(guard, [&] { return g.ReadyEnd() >= end; });
        ready = g.ReadyEnd();
    }
    if (ready < g.Job.Size) {
        FReady = ready;
        return ready;
    }
    StopBackground(); // all done: the workers have ended or are ending
    return FData.size();
}

void TXLSStream::StopBackground()
{
    if (!FBackground)
        return;
    FBackground->Stop.store(true);
    for (auto& t : FBackground->Pool)
        t.join();
    FBackground.reset();
    FReady = SIZE_MAX;
}
