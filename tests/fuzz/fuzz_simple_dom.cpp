// The simple DOM over any part it reads. The first byte picks the road: 0
// reads the rest into a DOM alone, looks paths up, writes it back and frees
// it; any other value puts the rest, as that part, into a one-sheet package
// with every part the reader keeps as a tree (core properties, connections,
// pivot cache and table, VML drawing, chart style and colour style) and loads
// the whole package. Errors are expected; crashes, leaks and hangs are not.
#include "fuzz/FuzzXlsxLoad.h"
#include "sheet/xlsx/UXLSReadXLSX.h"
#include "sheet/xlsx/UXpgSimpleDOM.h"
#include "sheet/xlsx/UXpgStream.h"
#include "sheet/xlsx/UXpgWriteXML.h"
#include "support/TreePartsPackage.h"

#include <cstdint>
#include <exception>
#include <map>
#include <string>
#include <string_view>

namespace {

const char* const kDomParts[] = {
    "docProps/core.xml",
    "xl/connections.xml",
    "xl/pivotCache/pivotCacheDefinition1.xml",
    "xl/pivotTables/pivotTable1.xml",
    "xl/drawings/vmlDrawing1.vml",
    "xl/charts/style1.xml",
    "xl/charts/colors1.xml",
};

void DomAlone(std::string_view text)
{
    TXpgSimpleDOM dom;
    try {
        TXpgMemoryStream s = TXpgMemoryStream::View(text);
        dom.Read(s);
    } catch (const std::exception&) {
    }
    // What was read up to an error stays, and is walked all the same.
    try {
        dom.Root()->FindPath("a/b/c", false);
        if (dom.Root()->GetCount() > 0)
            dom.Root()->GetItems(0)->FindPath("x:ClientData/x:Row", true);
    } catch (const std::exception&) {
    }
    const std::string back = XpgDocumentToXml(*dom.Root());
    (void)back;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] == 0) {
        DomAlone(text);
        return 0;
    }
    const char* part = kDomParts[(data[0] - 1) % (sizeof kDomParts / sizeof kDomParts[0])];
    const std::string package = ziptest::BuildZip(ziptest::TreePartsWorkbook({{part, std::string(text)}}, false));
    FuzzLoadXlsx(package);
    return 0;
}
