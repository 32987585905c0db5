#include "sheet/xls/XLSDrawingHooks.h"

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
