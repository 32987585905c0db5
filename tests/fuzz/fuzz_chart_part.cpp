// A chart part read into a chart document, then counted whole (every member
// that was made is visited). Errors are expected; crashes, leaks and hangs
// are not.
#include "sheet/drawing/UXc12SheetDrawing.h"
#include "sheet/drawing/gen/UXPGDocXLSXChart.h"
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
    xpgChart::TXPGDocXLSXChart doc;
    doc.Errors.SetBadValueHandler([](std::string_view, std::string_view, std::string_view) {});
    try {
        TXpgMemoryStream s = TXpgMemoryStream::View(bytes);
        doc.LoadFromStream(s);
    } catch (const std::exception&) {
    }
    doc.Root.CheckAssigned();
    return 0;
}
