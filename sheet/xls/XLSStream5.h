// Record access to the bytes of an .xls file: the "Workbook"/"Book" stream of a
// compound file, a plain BIFF2-4 file, or a memory stream opened for writing.
//
// The file is read once; a stream whose sectors follow one another is read where it
// lies in those bytes, any other is assembled into one buffer of its own. Reads copy out of
// the bytes, and the record loop may parse records straight from Data(); an encrypted
// stream is decrypted in a buffer of its own (copied there first when read in place),
// in one pass or by workers while the record loop goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UCompoundFile.h"
#include "sheet/model/Xc12Utils5.h"
#include "sheet/xls/XLSDecrypt5.h"

class TXLSVBA;

// Record ids the stream layer itself knows.
enum : uint16_t {
    BIFFRECID_CONTINUE = 0x003C,
    BIFFRECID_FILEPASS = 0x002F,
    BIFFRECID_MSODRAWINGGROUP = 0x00EB,
    BIFFRECID_BOUNDSHEET = 0x0085,
    BIFFRECID_INTERFACEHDR = 0x00E1,
    BIFFRECID_RRDHEAD = 0x0138,
    BIFFRECID_USREXCL = 0x0194,
    BIFFRECID_FILELOCK = 0x0195,
    BIFFRECID_RRDINFO = 0x0196,
    BIFFRECID_HFPICTURE = 0x0866,
    BIFFRECID_GELFRAME = 0x1066,
    BIFFRECID_BOF2 = 0x0009,
    BIFFRECID_BOF3 = 0x0209,
    BIFFRECID_BOF4 = 0x0409,
    BIFFRECID_BOF8 = 0x0809,
};
// Longest record data from BIFF8 on (2080 before).
constexpr int32_t kBiff8MaxRecordData = 8224;

inline bool IsBOFRecordId(uint16_t id)
{
    return id == BIFFRECID_BOF2 || id == BIFFRECID_BOF3 || id == BIFFRECID_BOF4 || id == BIFFRECID_BOF8;
}

// True when nothing but zeros follows the record boundary `at` (up to `size`):
// the records have ended, and container writers have padded the stream to
// whole sectors. Only the zeros in question are looked at.
inline bool OnlyPaddingFrom(const uint8_t* data, size_t size, size_t at)
{
    for (; at < size; ++at)
        if (data[at] != 0)
            return false;
    return true;
}

struct TXLSRecordHeader {
    uint16_t Id = 0;
    uint16_t Length = 0;
};

// Office-drawing record header fields.
struct TMSOHeader {
    uint8_t Version = 0;
    uint16_t Instance = 0;
    uint16_t RecType = 0;
    uint32_t Length = 0;
};

// The other entries of the opened compound file (VBA project, property streams),
// listed and read on demand, never copied.
class TExtraObjects {
public:
    void Clear();
    bool Empty() const { return FStorage == nullptr; }
    // Top-level entry indexes of the storage other than the workbook stream.
    const std::vector<int32_t>& Entries() const { return FEntries; }
    const TCompoundFile* Storage() const { return FStorage.get(); }
    std::string ReadStream(int32_t entry) const;

private:
    friend class TXLSStream;
    std::shared_ptr<const TCompoundFile> FStorage;
    std::vector<int32_t> FEntries;
};

class TXLSStream;

// Objects that read and write themselves through a stream.
class TXLSStreamObj {
public:
    virtual ~TXLSStreamObj() = default;
    virtual void ReadFromStream(TXLSStream& stream) = 0;
    virtual void WriteToStream(TXLSStream& stream) = 0;
    void Read(TXLSStream& stream) { ReadFromStream(stream); }
    void Write(TXLSStream& stream) { WriteToStream(stream); }
};

class TXLSStream {
public:
    explicit TXLSStream(TXLSVBA* vba = nullptr);
    ~TXLSStream();
    TXLSStream(const TXLSStream&) = delete;
    TXLSStream& operator=(const TXLSStream&) = delete;

    // Opens a file, or the source bytes when set, sniffed by content: a compound file
    // takes the storage path, anything else the plain path. The version comes from
    // the stream's first BOF record. Raises "The file is not an Excel workbook" when
    // neither path finds one.
    TExcelVersion OpenFile(const std::string& fileName);
    TExcelVersion OpenStorage(const std::string& fileName);
    TExcelVersion OpenPlainFile(const std::string& fileName);
    // Bytes read instead of the named file by the next OpenFile.
    void SetSourceStream(std::string bytes);
    // An empty in-memory BIFF8 stream for writing, read back from position 0.
    void OpenMemory();
    void Close();

    TExcelVersion FileVersion() const { return FFileVersion; }
    // "Workbook", "Book" (as the file spells it), or "" for a plain or memory stream.
    const std::string& StreamName() const { return FStreamName; }
    // What the last open found amiss in the container without refusing it.
    const std::vector<std::string>& OpenWarnings() const { return FOpenWarnings; }
    // The compound file while it is open; sub-storages for the VBA reader.
    const TCompoundFile* Storage() const { return FStorage.get(); }

    // Receives the other entries of the compound file at the next open; not owned.
    TExtraObjects* ExtraObjects = nullptr;
    bool SaveVBA = false;
    bool ReadOnlyShare = false;
    // Where the workbook's sheets start, sorted: the offsets the sheet list
    // gives at which a BOF, or a record that is one but for its id, stands.
    // Set by the record reader once the sheet list is known; a substream nested
    // in a sheet (an embedded chart) never runs past one of them.
    std::vector<size_t> SheetStarts;

    // Reading: each returns the bytes delivered; at the end of the data fewer, without error.
    int32_t ReadRecordData(void* buffer, int32_t count);
    int32_t ReadPlain(void* buffer, int32_t count);
    int32_t ReadUnencryptedData(void* buffer, int32_t count);
    int32_t ReadHeader(TXLSRecordHeader& header);
    int32_t ReadHeaderInContinue(TXLSRecordHeader& header);
    int32_t ReadUnicodeString(int32_t count, std::string& text);
    uint16_t PeekRecordId();
    uint16_t PeekMSORecordType();
    int64_t Seek(int64_t offset, int origin);
    int64_t GetPosition() const { return static_cast<int64_t>(FPos); }
    int64_t Size() const { return static_cast<int64_t>(FData.size()); }
    void StartContinueRead();
    void BeginContinueRead() { StartContinueRead(); }
    void EndContinueRead();
    void ResetContinuePos() { FContinuePos = 0; }
    bool ContinueReadActive() const { return FContinueRead; }
    int32_t ContinueReadPos() const { return static_cast<int32_t>(FContinuePos); }
    // Data length of the record whose header was read last (the one CONTINUE
    // reading is in).
    int32_t CurrentRecordLength() const { return static_cast<int32_t>(FCurrentLength); }
    // Counts the records whose headers are read one after the other from the
    // current position (a header read again after a seek back counts once), so
    // a caller that hands the stream on knows how many records were read
    // without walking them again. Given ids (not 0), a header of any other id
    // makes the count unusable, as a header skipped does.
    void StartTally(uint16_t onlyId = 0, uint16_t orId = 0)
    {
        FTallyEnd = FPos;
        FTallyPrevEnd = SIZE_MAX;
        FTallyCount = 0;
        FTallyGap = false;
        FTallyOnly[0] = onlyId;
        FTallyOnly[1] = orId;
    }
    // The records from the tally's start up to the record boundary `end`, when
    // every one of them had its header read; false otherwise.
    bool TallyTo(size_t end, int64_t& count) const
    {
        if (FTallyGap || end > FData.size())
            return false;
        if (end == FTallyEnd)
            count = FTallyCount;
        else if (end == FTallyPrevEnd)
            count = FTallyCount - 1;
        else
            return false;
        return true;
    }

    // The end of the last record counted and the count, when no header was
    // skipped; false otherwise.
    bool TallyEnd(size_t& end, int64_t& count) const
    {
        if (FTallyGap || FTallyEnd > FData.size())
            return false;
        end = FTallyEnd;
        count = FTallyCount;
        return true;
    }

    // Writing (memory streams only).
    int32_t WriteRaw(const void* data, int32_t count);
    int32_t Write(const void* data, int32_t count);
    void WriteSplit(const void* data, int32_t count);
    void WriteHeader(uint16_t id, uint16_t length);
    void WriteLongword(uint32_t value);
    void WriteWord(uint16_t value);
    void WriteByte(uint8_t value);
    void WriteShortString(const std::string& rawBody);
    void WriteContinuedRecord(uint16_t id, const void* data, int32_t size);
    void WriteMSOHeader(const TMSOHeader& header);
    // Above 0, Write splits data into CONTINUE records at this size; headerPos is the
    // offset of the header of the record being written, whose length is patched.
    void SetRecordSizeLimit(int32_t limit, int64_t headerPos);
    int32_t WrittenBytes() const { return FWrittenBytes; }

    // Decryption. SetPassword verifies an RC4 FILEPASS and switches decryption on for
    // every later ReadRecordData; DecryptRestInPlace instead decrypts everything after
    // the current position in the buffer at once (reads then deliver it as it stands).
    bool SetPassword(const uint8_t* filePass, size_t size, const std::string& password);
    bool VerifyPassword(const uint8_t* filePass, size_t size, const std::string& password);
    // Decrypts the count bytes just read (they end at the current position).
    void DecryptData(void* buffer, int32_t count);
    void SkipKeyStream(int64_t offset, int64_t count);
    // One pass over the records from the current position to the end of the buffer,
    // decrypting every record's data except the records MS-XLS stores in clear (BOF,
    // FILEPASS, USREXCL, FILELOCK, INTERFACEHDR, RRDINFO, RRDHEAD) and the first four
    // bytes (the substream offset) of BOUNDSHEET. Stops at a record that runs past the
    // end, leaving it for the record loop to report. The bytes are copied into a
    // buffer of the stream's own first unless they are already: Data() may move,
    // while pointers into the old bytes stay valid until Close.
    void DecryptRestInPlace();
    // The same, done by worker threads in slices from the current position on while
    // the caller goes on: reads through the stream wait for the bytes they need, and
    // a caller that parses Data() itself first asks WaitReady for the end of what it
    // reads. Data() moves at once; the workers stop at Close.
    void DecryptRestInBackground();
    // Blocks until the bytes before end (at most the stream's size) are final;
    // returns how far they are final now (the stream's size when nothing is pending).
    size_t WaitReady(size_t end);
    bool Encrypted() const { return FEncrypted; }

    // The stream's bytes for a record loop that parses in place.
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(FData.data()); }
    // True for a stream opened by OpenMemory: records written and read back,
    // not a workbook's.
    bool InMemory() const { return FWritable; }

private:
    enum TOpenAs { oaSniff, oaStorage, oaPlain };
    // Opens bytes that owner keeps alive.
    TExcelVersion OpenShared(std::shared_ptr<const void> owner, std::string_view bytes, TOpenAs as);
    TExcelVersion OpenStorageBytes(std::shared_ptr<const void> owner, std::string_view bytes);
    TExcelVersion OpenPlainBytes(std::shared_ptr<const void> owner, std::string_view bytes);
    // Makes the bytes the stream's own (for writing or decrypting in place); Data()
    // moves to the copy.
    void OwnData();
    size_t ReadBytes(void* buffer, size_t count);
    // Asks for the bytes a little ahead of a record header: records are read
    // one after another, mostly a few dozen bytes each, from a buffer long out
    // of the caches.
    void PrefetchAhead() const
    {
        if (FPos + 1024 < FData.size())
            __builtin_prefetch(FData.data() + FPos + 1024);
    }
    void CheckWritable() const;

    TXLSVBA* FVBA = nullptr;
    std::shared_ptr<TCompoundFile> FStorage;
    std::string FStreamName;
    std::vector<std::string> FOpenWarnings;
    bool FHaveSource = false;
    std::string FSource;
    TExcelVersion FFileVersion = xvNone;
    std::string_view FData;             // the stream's bytes: FOwnData, FCopy, or a view kept alive by FDataOwner
    std::string FOwnData;
    std::unique_ptr<uint8_t[]> FCopy;  // a stream assembled from its runs, or the decrypted copy of one read in place
    struct TBackground;
    std::unique_ptr<TBackground> FBackground; // decryption under way
    size_t FReady = SIZE_MAX;                  // bytes known final without asking the workers
    void StopBackground();
    std::shared_ptr<const void> FDataOwner;
    size_t FPos = 0;
    bool FWritable = false;
    int32_t FWrittenBytes = 0;
    int64_t FContinueWritePos = -1;
    int32_t FRecordSizeLimit = 0;
    size_t FContinuePos = 0;
    size_t FCurrentLength = 0; // data length of the last record header read
    // The tally: the end of the last record counted and of the one before it.
    void Tally(size_t headerAt, uint16_t id, size_t length)
    {
        if (FTallyOnly[0] && id != FTallyOnly[0] && id != FTallyOnly[1])
            FTallyGap = true;
        if (headerAt == FTallyEnd) {
            FTallyPrevEnd = FTallyEnd;
            FTallyEnd = headerAt + 4 + length;
            ++FTallyCount;
        } else if (headerAt > FTallyEnd) {
            FTallyGap = true;
        }
    }
    size_t FTallyEnd = SIZE_MAX;
    size_t FTallyPrevEnd = SIZE_MAX;
    int64_t FTallyCount = 0;
    bool FTallyGap = true;
    uint16_t FTallyOnly[2] = {0, 0};
    bool FContinueRead = false;
    bool FEncrypted = false;
    bool FNoDecrypt = false; // decryption switched off for one call
    TXLSKeyStream FKeys;
};

// The BIFF version of a stream from its first record, a BOF: 0x0009 BIFF2, 0x0209
// BIFF3, 0x0409 BIFF4, 0x0809 by its version word (0x0600 on BIFF8, below BIFF5);
// xvNone when the stream does not begin with a BOF.
TExcelVersion DetectBiffVersion(const uint8_t* data, size_t size);
