// Reading back a sheet drawing that a test wrote to a memory stream.
#pragma once

#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/xls/XLSStream5.h"

#include <gtest/gtest.h>

// Reads the drawing that starts the stream (its first MSODRAWING record and
// what continues it) into `d`, as the reader does for a sheet; the stream is
// left after the drawing's records.
inline void ReadDrawingFromStart(TXLSStream& s, TEscherDrawing& d)
{
    s.Seek(0, 0);
    TXLSRecordHeader h;
    EXPECT_EQ(s.ReadHeader(h), 4);
    EXPECT_EQ(h.Id, 0x00EC);
    s.BeginContinueRead();
    try {
        d.ReadMsoDrawing(s);
    } catch (...) {
        if (s.ContinueReadActive())
            s.EndContinueRead();
        throw;
    }
    if (s.ContinueReadActive())
        s.EndContinueRead();
}
