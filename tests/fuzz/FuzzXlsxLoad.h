// The xlsx load the package targets end in: the bytes read from memory into a
// fresh model, with the readers registered as a run registers them, so that
// shared formulas are compiled and drawings, pictures and charts are read.
// The result is ignored; only faults (sanitizer reports, crashes, hangs)
// count, so a refused package is no finding.
#pragma once

#include "app/UWorkbookReaders.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include <exception>
#include <string_view>

inline void FuzzLoadXlsx(std::string_view package)
{
    static const bool registered = [] {
        RegisterWorkbookReaders();
        return true;
    }();
    (void)registered;
    TXpgMemoryStream stream = TXpgMemoryStream::View(package);
    try {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXLSReadXLSX(book).LoadFromStream(stream);
    } catch (const std::exception&) {
    }
}
