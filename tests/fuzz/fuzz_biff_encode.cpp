// libFuzzer target: a formula text through the BIFF workbook's formula
// handler: its tokenizer and encoder, the tokens back through the decoder
// with names and sheets resolved, and that text encoded once more. A compile
// error is a clean exception; anything else is a find.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/BIFF_Utils5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFormulaHandler h;
    h.Sheets = {"Sheet1", "Sheet 2", "O'Brien"};
    h.InternalNames().Add()->Name = StringToBiffBuffer("Total");
    std::vector<uint8_t> buf(1024);
    for (uint8_t cls : {uint8_t(0), uint8_t(0x20)}) {
        try {
            const int32_t n = h.EncodeFormula(text, cls, int32_t(buf.size()), buf.data());
            if (n < 0 || n > int32_t(buf.size()))
                __builtin_trap();
            std::string back;
            h.DecodeFormula(buf.data(), size_t(n), back);
            std::vector<uint8_t> again(1024);
            h.EncodeFormula(back, cls, int32_t(again.size()), again.data());
        } catch (const std::exception&) {
        }
    }
    return 0;
}
