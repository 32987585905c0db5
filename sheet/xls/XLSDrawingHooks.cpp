#include "sheet/xls/XLSDrawingHooks.h"

#include <stdexcept>

#include "sheet/xls/BIFF5.h"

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

void TXLSDrawingReader::InsertPicture(const TBIFFPictureAnchor&, int32_t, double, double)
{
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
