/*
 * Tells a workbook's kind from its first bytes and keeps one load function per kind of reader for
 * the workbook component to fetch. Each function sits in a static slot that a Register call moves
 * into and a Find call copies out of, so a later registration does not alter a copy already
 * fetched. Registrations must be complete before other threads look readers up.
 */
#include "sheet/model/XLSReaderRegistry5.h"

#include <cstring>

namespace {

// The slot is built on first use, so a reader may register from a static initialiser in another
// source file, whatever order those run in.
TXLSBookReaderFn& PackageReader()
{
    static TXLSBookReaderFn fn;
    return fn;
}

TXLSBookReaderFn& BiffReader()
{
    static TXLSBookReaderFn fn;
    return fn;
}

TXLSBookStreamReaderFn& BiffStreamReader()
{
    static TXLSBookStreamReaderFn fn;
    return fn;
}

} // namespace

TXLSFileKind SniffWorkbookBytes(const uint8_t* bytes, size_t count)
{
    static const uint8_t zip[4] = {'P', 'K', 3, 4};
    static const uint8_t ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (count >= 4 && std::memcmp(bytes, zip, 4) == 0)
        return TXLSFileKind::Package;
    if (count >= 8 && std::memcmp(bytes, ole, 8) == 0)
        return TXLSFileKind::Compound;
    // BOF of BIFF2 (0x0009), BIFF3 (0x0209), BIFF4 (0x0409), BIFF5/8 (0x0809),
    // followed by a record length that a BOF can have.
    if (count >= 4 && bytes[0] == 0x09 && (bytes[1] == 0x00 || bytes[1] == 0x02 || bytes[1] == 0x04 || bytes[1] == 0x08)) {
        // The length is little-endian: the bytes 09 08 10 00 give 0x0010 = 16, which lies within 4
        // to 20 and is taken as BIFF.
        const unsigned len = unsigned(bytes[2]) | (unsigned(bytes[3]) << 8);
        if (len >= 4 && len <= 20)
            return TXLSFileKind::Biff;
    }
    return TXLSFileKind::Unknown;
}

void RegisterPackageReader(TXLSBookReaderFn fn) { PackageReader() = std::move(fn); }
void RegisterBiffReader(TXLSBookReaderFn fn) { BiffReader() = std::move(fn); }

TXLSBookReaderFn FindBookReader(TXLSFileKind kind)
{
    switch (kind) {
    case TXLSFileKind::Package: return PackageReader();
    case TXLSFileKind::Compound:
    case TXLSFileKind::Biff: return BiffReader();
    default: return {};
    }
}

void RegisterBiffStreamReader(TXLSBookStreamReaderFn fn) { BiffStreamReader() = std::move(fn); }

TXLSBookStreamReaderFn FindBiffStreamReader() { return BiffStreamReader(); }

namespace {
TXLSBookStreamReaderFn& PackageStreamReader()
{
    static TXLSBookStreamReaderFn fn;
    return fn;
}
} // namespace

void RegisterPackageStreamReader(TXLSBookStreamReaderFn fn) { PackageStreamReader() = std::move(fn); }

TXLSBookStreamReaderFn FindPackageStreamReader() { return PackageStreamReader(); }

namespace {
TXLSBiffKeepingReaderFn& BiffKeepingReader()
{
    static TXLSBiffKeepingReaderFn fn;
    return fn;
}
} // namespace

void RegisterBiffKeepingReader(TXLSBiffKeepingReaderFn fn) { BiffKeepingReader() = std::move(fn); }

TXLSBiffKeepingReaderFn FindBiffKeepingReader() { return BiffKeepingReader(); }
