// What the xls drawing tests share: byte texts, reading back a sheet drawing
// written to a memory stream, and a workbook loaded whole with its drawings.
#pragma once

#include "sheet/drawing/escher/UEscherDrawing.h"
#include "sheet/drawing/escher/UXLSDrawingLayer.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSStream5.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Lower-case hex of bytes, two digits a byte.
inline std::string Hex(const uint8_t* p, size_t n)
{
    static const char* const digits = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::vector<uint8_t>& b) { return Hex(b.data(), b.size()); }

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

// An .xls workbook loaded whole, as the reader loads one for an import, with
// its drawing layer. The reader goes before the workbook it filled.
struct TLoadedXls {
    TXLSErrorManager Errors;
    TXc12Manager Book{&Errors};
    std::optional<TBIFF5> Xls;

    // Loads the file, raising what the reader raises; the drawing layer,
    // nullptr when the reader made none.
    TXLSDrawingLayer* Load(const std::string& path)
    {
        Book.Clear();
        Book.BeginLoad();
        Xls.emplace(&Book);
        Xls->SetFilename(path);
        Xls->LoadFromStream(nullptr);
        return dynamic_cast<TXLSDrawingLayer*>(Xls->Drawings());
    }
};
