// libFuzzer target: a formula text through the tokenizer and the encoder, and
// the tokens it gives back through the decoder and the shared-formula move.
// A compile error is a clean exception; anything else is a find.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSFormulaHandler.h"
#include "sheet/xls/formula/XLSTokenizer.h"

namespace {
class TFuzzContext : public TXLSFormulaContext {
public:
    int32_t FindName(const std::string& n, int32_t) override { return n == "Total" ? 0 : -1; }
    std::string NameText(int32_t) override { return "Total"; }
    int32_t FindSheet(const std::string& n) override { return n == "Sheet1" ? 0 : n == "Sheet 2" ? 1 : -1; }
    std::string SheetName(int32_t i) override { return i == 0 ? "Sheet1" : "Sheet 2"; }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFuzzContext ctx;
    TXLSTokenizer tok;
    TXLSTokenList list;
    std::vector<uint8_t> ptgs;
    try {
        tok.SetFormula(text);
        if (!tok.Tokenize(list))
            return 0;
        TXLSFormulaEncoder enc(ctx);
        enc.Encode(list, ptgs);
    } catch (const std::exception&) {
        return 0;
    }
    // What the encoder wrote must always decode and move.
    std::string back;
    TXLSFormulaDecoder dec(ctx);
    try {
        dec.Decode(nullptr, -1, back, false, ptgs.data(), ptgs.size());
    } catch (const std::runtime_error& e) {
        // Only an unbalanced stack may fail (e.g. a lone operator).
        const std::string w = e.what();
        if (w.find("decode stack") == std::string::npos)
            __builtin_trap();
    }
    OffsetSharedPtgs(ptgs.data(), ptgs.size(), 3, -2);
    return 0;
}
