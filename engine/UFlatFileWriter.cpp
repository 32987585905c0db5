#include "engine/UFlatFileWriter.h"

#include "core/UFileUtil.h"
#include "core/URunLock.h"
#include "platform/UOutputFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Decodes one UTF-8 sequence at text[i]; invalid bytes give U+FFFD and advance one byte.
char32_t NextCodePoint(std::string_view text, size_t& i)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        ++i;
        return c;
    }
    int len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + static_cast<size_t>(len) > text.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        if ((cc & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (cc & 0x3F);
    }
    static const char32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += static_cast<size_t>(len);
    return cp;
}

// Windows-1252 bytes 0x80..0x9F; 0 where the code page leaves a byte undefined.
const char16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char ToCp1252(char32_t cp)
{
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF))
        return static_cast<char>(cp);
    for (int k = 0; k < 32; ++k)
        if (kCp1252High[k] != 0 && kCp1252High[k] == cp)
            return static_cast<char>(0x80 + k);
    return '?';
}

void PutUnit(char16_t unit, bool bigEndian, std::string& out)
{
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    if (bigEndian) {
        out += hi;
        out += lo;
    } else {
        out += lo;
        out += hi;
    }
}

} // namespace

TFlatFileWriter::~TFlatFileWriter() { CloseQuietly(); }

const char* const TFlatFileWriter::kKnownEncodings =
    "UTF-8, UTF-8 + BOM, ANSI, Unicode (UTF-16 little-endian) and Unicode Big Endian, in any letter case; "
    "UTF-8 also as UTF8, utf_8 and the like";

bool TFlatFileWriter::KnownEncoding(std::string_view name, TEncodingKind& kind)
{
    // Letter case, blanks, hyphens and underscores make no difference:
    // "UTF8", "utf-8" and "Utf_8" all name UTF-8.
    std::string key;
    for (char c : name)
        if (c != ' ' && c != '-' && c != '_' && c != '\t')
            key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (key.empty() || key == "utf8")
        kind = TEncodingKind::Utf8;
    else if (key == "utf8+bom" || key == "utf8bom" || key == "utf8withbom")
        kind = TEncodingKind::Utf8Bom;
    else if (key == "ansi")
        kind = TEncodingKind::Ansi;
    else if (key == "unicode")
        kind = TEncodingKind::Utf16LE;
    else if (key == "unicodebigendian")
        kind = TEncodingKind::Utf16BE;
    else
        return false;
    return true;
}

TFlatFileWriter::TEncodingKind TFlatFileWriter::KindOf(const std::string& encoding)
{
    TEncodingKind kind = TEncodingKind::Utf8;
    if (KnownEncoding(encoding, kind))
        return kind;
    // Any other name: UTF-8 when it says so, else UTF-16 little-endian, without a mark.
    return encoding.find("UTF-8") != std::string::npos ? TEncodingKind::Utf8 : TEncodingKind::Utf16LE;
}

void TFlatFileWriter::Encode(TEncodingKind kind, std::string_view text, std::string& out)
{
    switch (kind) {
    case TEncodingKind::Utf8:
    case TEncodingKind::Utf8Bom:
        out.append(text);
        return;
    case TEncodingKind::Ansi:
        for (size_t i = 0; i < text.size();)
            out += ToCp1252(NextCodePoint(text, i));
        return;
    case TEncodingKind::Utf16LE:
    case TEncodingKind::Utf16BE: {
        bool be = kind == TEncodingKind::Utf16BE;
        for (size_t i = 0; i < text.size();) {
            char32_t cp = NextCodePoint(text, i);
            if (cp >= 0x10000) {
                cp -= 0x10000;
                PutUnit(static_cast<char16_t>(0xD800 + (cp >> 10)), be, out);
                PutUnit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), be, out);
            } else {
                PutUnit(static_cast<char16_t>(cp), be, out);
            }
        }
        return;
    }
    }
}

std::string TFlatFileWriter::FirstUnencodable(TEncodingKind kind, std::string_view text)
{
    if (kind != TEncodingKind::Ansi)
        return {};
    for (size_t i = 0; i < text.size();) {
        const size_t at = i;
        const char32_t cp = NextCodePoint(text, i);
        if (cp == '?' || ToCp1252(cp) != '?')
            continue;
        char hex[16];
        std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
        // An invalid byte is named by its code alone.
        if (cp == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD") {
            std::snprintf(hex, sizeof hex, "byte 0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[at])));
            return hex;
        }
        return "'" + std::string(text.substr(at, i - at)) + "' (" + hex + ")";
    }
    return {};
}

void TFlatFileWriter::LockMadeFile()
{
    // A file made (or first opened) after the run locked it by its name: by
    // its identity too from now, so that a hard link made to it later is
    // refused to another run as this file.
    try {
        TRunLock::LockMade(WorkFileName);
    } catch (...) {
        CloseQuietly();
        throw;
    }
}

void TFlatFileWriter::OpenFile()
{
    CloseQuietly();
    FStreamError = 0;
    CreateFolder();
    std::error_code ec;
    FAppended = false;
    std::string why;
    if (FAppend && fs::is_regular_file(fs::symlink_status(WorkFileName, ec))) {
        // Not "ab": the file is cut back to a unit's start by its offset,
        // which an append stream does not report before it writes.
        Stream = OpenOutputStream(WorkFileName, O_RDWR, 0666, "r+b", why);
        if (!Stream || std::fseek(Stream, 0, SEEK_END) != 0) {
            if (Stream)
                why = std::strerror(errno);
            CloseQuietly();
            throw std::runtime_error("Can not open file " + PathForMessage(WorkFileName) + ": " + why);
        }
        FKind = KindOf(Encoding);
        FUnitStart = static_cast<int64_t>(std::ftell(Stream));
        FAppended = true;
        LockMadeFile();
        return;
    }
    // Only a regular file is kept as ".bak"; a link, device or other special
    // file of that name is neither moved nor written through: the new file
    // is made only where nothing stands.
    if (fs::is_regular_file(fs::symlink_status(WorkFileName, ec))) {
        std::string bak = WorkFileName + ".bak";
        fs::remove(bak, ec);
        fs::rename(WorkFileName, bak, ec);
        if (ec)
            throw std::runtime_error("Can not rename \"" + WorkFileName + "\" to \"" + bak + "\": " + ec.message());
    }
    Stream = OpenOutputStream(WorkFileName, O_WRONLY | O_CREAT | O_EXCL, 0666, "wb", why);
    if (!Stream)
        throw std::runtime_error("Can not create file " + PathForMessage(WorkFileName) + ": " + why);
    LockMadeFile();
    FKind = KindOf(Encoding);
    FUnitStart = 0;
    // The mark is held with the first unit when units are held.
    auto mark = [&](std::string_view bytes) {
        if (FHolding)
            FHeld.append(bytes);
        else
            std::fwrite(bytes.data(), 1, bytes.size(), Stream);
    };
    switch (FKind) {
    case TEncodingKind::Utf8Bom:
        mark("\xEF\xBB\xBF");
        break;
    case TEncodingKind::Utf16LE:
        if (TEncodingKind known = FKind; KnownEncoding(Encoding, known))
            mark("\xFF\xFE");
        break;
    case TEncodingKind::Utf16BE:
        mark("\xFE\xFF");
        break;
    default:
        break;
    }
}

void TFlatFileWriter::WriteText(std::string_view text)
{
    if (!Stream)
        throw std::runtime_error("Write to file \"" + WorkFileName + "\" before it was opened");
    if (FHolding) {
        if (FKind != TEncodingKind::Utf8 && FKind != TEncodingKind::Utf8Bom)
            Encode(FKind, text, FHeld);
        else
            FHeld.append(text);
        return;
    }
    std::string_view bytes = text;
    if (FKind != TEncodingKind::Utf8 && FKind != TEncodingKind::Utf8Bom) {
        FEncoded.clear();
        Encode(FKind, text, FEncoded);
        bytes = FEncoded;
    }
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), Stream) != bytes.size())
        throw WriteFailure(errno);
}

void TFlatFileWriter::PrependHeld(std::string_view text)
{
    std::string bytes;
    if (FKind != TEncodingKind::Utf8 && FKind != TEncodingKind::Utf8Bom)
        Encode(FKind, text, bytes);
    else
        bytes.assign(text);
    FHeld.insert(0, bytes);
}

void TFlatFileWriter::WriteHeld()
{
    if (FHeld.empty() || !Stream)
        return;
    const bool written = std::fwrite(FHeld.data(), 1, FHeld.size(), Stream) == FHeld.size();
    FHeld.clear();
    if (!written)
        throw WriteFailure(errno);
}

void TFlatFileWriter::Flush()
{
    WriteHeld();
    if (!Stream)
        return;
    errno = 0;
    if (std::fflush(Stream) != 0 || std::ferror(Stream))
        throw WriteFailure(errno);
}

void TFlatFileWriter::FlushUnit()
{
    if (!Stream)
        return;
    // What stdio still holds goes first; the unit is written past it.
    errno = 0;
    if (std::fflush(Stream) != 0 || std::ferror(Stream)) {
        FHeld.clear();
        throw WriteFailure(errno);
    }
    if (FHeld.empty())
        return;
    const int fd = fileno(Stream);
    const off_t before = ::lseek(fd, 0, SEEK_CUR);
    size_t done = 0;
    int error = 0;
    while (done < FHeld.size()) {
        const ssize_t n = ::write(fd, FHeld.data() + done, FHeld.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == 0) {
        FUnitStart = (before >= 0 ? static_cast<int64_t>(before) : FUnitStart) + static_cast<int64_t>(FHeld.size());
        FHeld.clear();
        return;
    }
    FHeld.clear();
    std::string text = "Can not write file \"" + WorkFileName + "\": " + std::strerror(error);
    if (done == 0)
        throw std::runtime_error(text);
    // A part of the unit is in the file: it goes again, so that the file
    // ends on the last whole unit.
    if (before < 0 || ::ftruncate(fd, before) != 0 || ::lseek(fd, before, SEEK_SET) != before)
        throw std::runtime_error(text + "; the part of the unit written (" + std::to_string(done) +
                                 " bytes) could not be cut back out of it: " + std::strerror(errno));
    throw std::runtime_error(text + "; the part of the unit written is cut back out of it");
}

void TFlatFileWriter::AfterWork()
{
    if (!Stream)
        return;
    bool heldFailed = false;
    try {
        WriteHeld();
    } catch (const std::exception&) {
        heldFailed = true;
    }
    std::FILE* f = Stream;
    Stream = nullptr;
    const bool failed = heldFailed || std::ferror(f) != 0;
    errno = 0;
    const bool closed = std::fclose(f) == 0;
    const int closeError = errno;
    if (closed && !failed)
        return;
    // A stream that failed earlier closes cleanly: its reason is the
    // earlier write's, not the close's (errno would say "Success").
    throw WriteFailure(!closed && closeError != 0 ? closeError : FStreamError);
}

std::runtime_error TFlatFileWriter::WriteFailure(int err)
{
    if (FStreamError == 0)
        FStreamError = err;
    else if (err == 0)
        err = FStreamError;
    return std::runtime_error("Can not write file \"" + WorkFileName + "\": " + std::strerror(err != 0 ? err : EIO));
}

void TFlatFileWriter::CloseQuietly()
{
    FHeld.clear();
    if (Stream) {
        std::fclose(Stream);
        Stream = nullptr;
    }
}
