// The xlsx load from a memory stream: the input is the package's bytes. The
// result is ignored; only faults (sanitizer reports, crashes, hangs) count.
#include "fuzz/FuzzXlsxLoad.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzLoadXlsx(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
