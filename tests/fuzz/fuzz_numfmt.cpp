// The number-format engine: the first 8 bytes are the value (a double, any
// bit pattern), the next byte picks the date system, the rest is the format
// code. The shown text must hold no NUL unless the code itself has one.
#include "sheet/model/XLSMask5.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 9)
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const bool date1904 = data[8] & 1;
    std::string_view code(reinterpret_cast<const char*>(data) + 9, size - 9);
    TExcelMask mask(code);
    std::string text;
    uint32_t color = 0;
    mask.FormatTo(value, text, date1904, &color);
    if (code.find('\0') == std::string_view::npos && text.find('\0') != std::string::npos)
        std::abort(); // a NUL the code did not hold: bytes from outside the digits
    return 0;
}
