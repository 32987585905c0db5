// A worksheet's drawing part read into its drawing document, then walked as
// the workbook model walks it. Errors are expected; crashes, leaks and hangs
// are not.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/model/XLSDrawing5.h"
#include "sheet/xlsx/UXpgStream.h"

#include <cstdint>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool registered = [] {
        RegisterEnumNames();
        return true;
    }();
    (void)registered;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TXc12SheetDrawingDoc doc(nullptr);
    try {
        TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
        doc.LoadFromStream(s, "rId1");
    } catch (const std::exception&) {
        doc.Clear();
    }
    TXLSDrawing walk(&doc);
    walk.AfterLoad();
    return 0;
}
