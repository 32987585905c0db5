// libFuzzer target: arbitrary bytes as BIFF8 formula tokens through the BIFF
// decoder (with and without the 0xFF/0xFE markers) and the shared-formula
// conversion of both BIFF layouts. Only clean exceptions are allowed.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/xls/formula/XLSBiffFormula.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> ptgs(data, data + size);
    std::string text;
    try {
        DecodeFormulaText(ptgs.data(), ptgs.size(), 0, text, ',',
                          [](int32_t kind, int32_t index, int32_t, int32_t, int32_t) {
                              return std::to_string(kind) + ":" + std::to_string(index) + "!";
                          },
                          3, 7);
    } catch (const std::exception&) {
    }
    try {
        DecodeFormulaText(ptgs.data(), ptgs.size(), -1, text);
    } catch (const std::exception&) {
    }
    for (bool biff8 : {true, false}) {
        std::vector<uint8_t> copy = ptgs;
        try {
            ConvertSharedFormula(biff8, copy.data(), int32_t(copy.size()), 65535, 255);
        } catch (const std::exception&) {
        }
        // Shared from the other corner: most references move off the sheet.
        copy = ptgs;
        try {
            ConvertSharedFormula(biff8, copy.data(), int32_t(copy.size()), 65535, 255, 0, 0);
            DecodeFormulaText(copy.data(), copy.size(), -1, text);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
