// The xlsx load from a memory stream: the input is the package's bytes. The
// result is ignored; only faults (sanitizer reports, crashes, hangs) count.
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"

#include <cstdint>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TXpgMemoryStream stream = TXpgMemoryStream::View(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        TXLSErrorManager errors;
        TXc12Manager book(&errors);
        TXLSReadXLSX(book).LoadFromStream(stream);
    } catch (const std::exception&) {
    }
    return 0;
}
