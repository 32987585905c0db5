// libFuzzer target: arbitrary bytes as an own-form token string through the
// decoder, the token walker and the shared-formula move. Errors must be clean
// exceptions; no read may pass the end of the string.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"

namespace {
class TFuzzContext : public TXLSFormulaContext {
public:
    std::string NameText(int32_t i) override
    {
        if (i != 0)
            throw std::out_of_range("List index out of bounds");
        return "Total";
    }
    std::string SheetName(int32_t i) override
    {
        if (i > 1)
            throw std::out_of_range("List index out of bounds");
        return i == 0 ? "Sheet1" : "Sheet 2";
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact-size copy so ASan sees any read past the end.
    std::vector<uint8_t> ptgs(data, data + size);
    TFuzzContext ctx;
    TXLSFormulaDecoder dec(ctx);
    std::string text;
    try {
        dec.Decode(nullptr, -1, text, true, ptgs.data(), ptgs.size());
    } catch (const std::exception&) {
    }
    try {
        TXLSIteratePtgs it(ptgs.data(), ptgs.size());
        while (it.Next()) {
        }
    } catch (const std::exception&) {
    }
    try {
        OffsetSharedPtgs(ptgs.data(), ptgs.size(), 1, 1);
    } catch (const std::exception&) {
    }
    TXLSArea3D a;
    PtgsToArea3D(ptgs.data(), ptgs.size(), a, [](uint16_t i) { return int32_t(i) - 1; });
    return 0;
}
