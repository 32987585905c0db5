// The ZIP archive: the directory of the input, then every entry read to its
// end (or to its error), with at most 64 MiB of output per input.
#include "sheet/xlsx/UXLSZipArchive.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TXpgMemoryStream stream = TXpgMemoryStream::View(std::string_view(reinterpret_cast<const char*>(data), size));
    try {
        TXLSZipArchive zip;
        zip.OpenRead(stream);
        uint64_t budget = uint64_t(64) << 20;
        char buf[65536];
        for (int i = 0; i < zip.GetCount() && budget > 0; ++i) {
            const TXLSZipFile& e = zip.GetItems(i);
            (void)zip.IndexOf(e.GetFileName());
            try {
                std::unique_ptr<TXpgStream> s = e.Open();
                size_t n;
                while (budget > 0 && (n = s->Read(buf, sizeof buf)) > 0)
                    budget -= std::min<uint64_t>(budget, n);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
