/*
 * Holds the process's single drawing-reader factory, which must be registered before readers are
 * created, decodes NOTE records and passes picture insertion on to a workbook's drawings.
 */
#include "sheet/xls/XLSDrawingHooks.h"

#include <stdexcept>

#include "sheet/xls/BIFF5.h"
#include "sheet/xls/BIFF_Utils5.h"

namespace {
TXLSDrawingReaderFactory gFactory = nullptr;
}

void RegisterXLSDrawingReaderFactory(TXLSDrawingReaderFactory factory)
{
    gFactory = factory;
}

std::unique_ptr<TXLSDrawingReader> CreateXLSDrawingReader(TBIFF5& book)
{
    return gFactory ? gFactory(book) : nullptr;
}

void TXLSNoteDecoder::Decode(const uint8_t* d, uint16_t length)
{
    Row = uint16_t(d[0] | d[1] << 8);
    Col = uint16_t(d[2] | d[3] << 8);
    Options = uint16_t(d[4] | d[5] << 8);
    ObjectId = uint16_t(d[6] | d[7] << 8);
    // The author's count and bytes as stored, compared with the last note's.
    const std::string_view stored(reinterpret_cast<const char*>(d + 8), length - 8u);
    // length must be at least 10, or length - 8u would wrap. stored thus has two bytes or more and
    // differs from the initially empty FAuthorBytes, so the first note is always decoded.
    if (stored != FAuthorBytes) {
        const uint16_t cch = uint16_t(d[8] | d[9] << 8);
        FAuthor = length > 10 ? BiffBufferToString(d + 10, length - 10u, cch) : std::string();
        FAuthorBytes.assign(stored);
    }
}

void TXLSDrawingReader::InsertPicture(const TBIFFPictureAnchor&, int32_t, double, double)
{
    // Reached when a reader does not override this method; InsertBIFFPicture lets the exception
    // through.
    throw std::runtime_error("This drawing library can not insert pictures");
}

bool InsertBIFFPicture(TBIFF5* xls, const TBIFFPictureAnchor& anchor, int32_t sheet, double col2Offset,
                       double row2Offset)
{
    if (!xls || !xls->Drawings())
        return false;
    xls->Drawings()->InsertPicture(anchor, sheet, col2Offset, row2Offset);
    return true;
}
