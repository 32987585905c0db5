// The xlsx load from plain XML parts packed into a stored (uncompressed)
// package, so that mutations reach the XML instead of breaking deflate. The
// input is the worksheet, then optionally the style sheet, the shared
// strings and the workbook part, separated by 0xFF bytes (which UTF-8 text
// never holds).
#include "fuzz/FuzzXlsxLoad.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgStream.h"
#include "support/ZipBuilder.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> parts;
    for (;;) {
        size_t sep = in.find('\xFF');
        parts.emplace_back(in.substr(0, sep));
        if (sep == std::string_view::npos || parts.size() == 4)
            break;
        in.remove_prefix(sep + 1);
    }
    parts.resize(4);
    std::vector<ziptest::TEntry> entries = ziptest::MinimalWorkbook(parts[0], parts[1], parts[2], false);
    if (!parts[3].empty())
        for (ziptest::TEntry& e : entries)
            if (e.Name == "xl/workbook.xml")
                e.Data = parts[3];
    const std::string package = ziptest::BuildZip(entries);
    FuzzLoadXlsx(package);
    return 0;
}
