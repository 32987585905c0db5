/*
 * Steps through the stream's bytes in memory, checks each record's length and passes the record to
 * the caller's function. Open or OpenBytes must come first, as they store the password and load
 * the bytes that Walk uses. At the first FILEPASS, Walk checks the password, has the stream
 * decrypt what follows and goes on at the same offset.
 */
#include "sheet/xls/XLSRecordWalk.h"

#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"

#include <cstdio>
#include <stdexcept>

namespace {

// Shared first line of both errors that Walk raises, with id and offset in hex.
std::string RecordPlace(int64_t number, uint16_t id, int64_t offset)
{
    char buf[96];
    std::snprintf(buf, sizeof(buf), "Error on reading record # %lld, %.4X Offs: %.8llX", static_cast<long long>(number),
                  static_cast<unsigned>(id), static_cast<unsigned long long>(offset));
    return buf;
}

} // namespace

TXLSRecordWalk::TXLSRecordWalk() = default;
TXLSRecordWalk::~TXLSRecordWalk() = default;

void TXLSRecordWalk::Open(const std::string& fileName, const std::string* password)
{
    // Keeps "none given" apart from an empty password, as FPassword is empty in both cases.
    FHavePassword = password != nullptr;
    FPassword = password ? *password : std::string();
    FStream.OpenFile(fileName);
}

void TXLSRecordWalk::OpenBytes(std::string bytes, const std::string* password)
{
    FHavePassword = password != nullptr;
    FPassword = password ? *password : std::string();
    // Must precede OpenFile, which then takes these bytes and ignores the file name.
    FStream.SetSourceStream(std::move(bytes));
    FStream.OpenFile(std::string());
}

void TXLSRecordWalk::Walk(const std::function<void(const TRecord&)>& visit)
{
    const uint8_t* b = FStream.Data(); // moves to the decrypted copy after FILEPASS
    const auto size = static_cast<uint64_t>(FStream.Size());
    uint64_t p = 0;
    TRecord r;
    // The first record raises this to 0 even when it is not a BOF.
    r.Substream = -1;
    bool seenFilePass = false;
    // Fewer than 4 bytes after the last record end the stream: writers pad streams
    // (to 4096 bytes, out of the mini stream) with zeros.
    while (size - p >= 4) {
        r.Offset = static_cast<int64_t>(p);
        r.Id = static_cast<uint16_t>(b[p] | (b[p + 1] << 8));
        r.Length = static_cast<uint16_t>(b[p + 2] | (b[p + 3] << 8));
        // The loop condition guarantees size - p is at least 4, so the unsigned subtraction cannot
        // wrap.
        if (r.Length > size - p - 4)
            throw std::runtime_error(RecordPlace(r.Number, r.Id, r.Offset) + "\n" + "The record's length " +
                                     std::to_string(r.Length) + " runs past the end of the stream (" +
                                     std::to_string(size - p - 4) + " bytes left)");
        r.Data = b + p + 4;
        if (IsBOFRecordId(r.Id) || r.Substream < 0)
            ++r.Substream;
        p += 4 + static_cast<uint64_t>(r.Length);
        // The same r is refilled for each record, so a visitor must copy the fields it wants to
        // keep.
        visit(r);
        if (r.Id == BIFFRECID_FILEPASS && !seenFilePass) {
            seenFilePass = true;
            TXLSErrorManager errors;
            TXc12Manager manager(&errors);
            if (FHavePassword)
                manager.Password = FPassword;
            if (FHavePassword && FPassword.empty())
                manager.OnPassword = [](const std::string&, std::string&) {};
            // Decryption starts at the stream's own position, which the loop does not move; p is
            // already past FILEPASS.
            FStream.Seek(static_cast<int64_t>(p), 0);
            try {
                FPasswordInUse = CheckFilePass(FStream, manager, r.Data, r.Length);
            } catch (const std::exception& e) {
                throw std::runtime_error(RecordPlace(r.Number, r.Id, r.Offset) + "\n" + e.what());
            }
            FStream.DecryptRestInPlace();
            // Decryption may have moved the bytes to another buffer, but offsets are unchanged, so
            // p still holds.
            b = FStream.Data();
        }
        ++r.Number;
    }
}
