// The BIFF side's formula compiler: formula text to BIFF8 formula tokens
// (Rgce, no marker byte) in a buffer of the caller. It serves defined names,
// data validations, conditional formats and chart series of .xls workbooks
// and resolves names and sheets through callbacks of the BIFF formula handler.
//
// It has a tokenizer of its own, which knows the BIFF8 limits (256 columns,
// 65536 rows) and the external-reference forms; it lives in namespace xlsbiff,
// apart from the model's tokenizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsbiff {

enum TXLSTokenType : uint8_t {
    ttNone = 0,
    ttAdd, ttConcat, ttSub, ttMul, ttDiv, ttPercent, ttPower, ttGT, ttGE, ttLT, ttLE, ttEQ, ttNE,
    ttParenL, ttParenR, ttSpace, ttListSep, ttVectL, ttVectR, ttFunc, ttRef, ttArea, ttRef3d, ttArea3d,
    ttRefX, ttAreaX, ttNumber, ttString, ttPath, ttFile, ttName, ttNameX, ttSheetName, ttSheetNameX, ttError
};

// The debug name of a token type ("ttAdd" ...); "" out of range.
const char* TokenTypeName(TXLSTokenType type);

struct TXLSToken {
    std::string Text;
    TXLSTokenType Type = ttNone;
};

// Scans a formula text (no "=") into tokens. Outside double quotes and
// apostrophes the text is upper-cased (ASCII letters). Errors go to OnError
// (number, placeholder text), which raises in the encoder; array constants
// only set the error flag.
class TXLSTokenizer {
public:
    std::function<void(int32_t number, const std::string& text)> OnError;

    // Scans `text`; the token list is reused from call to call.
    void Tokenize(std::string_view text);
    const std::vector<TXLSToken>& Tokens() const { return FTokens; }
    bool Error() const { return FError; }

private:
    void Add(TXLSTokenType type, std::string text = {});
    TXLSTokenType LastType() const { return FTokens.empty() ? ttNone : FTokens.back().Type; }
    void Fail(int32_t number, const std::string& text);
    bool ReadCell(size_t& p, std::string& cell) const;
    void ReadQuoted(size_t& p);
    void ReadName(size_t& p);

    std::vector<TXLSToken> FTokens;
    std::string FText; // upper-cased outside quotes
    std::string FOriginal;
    bool FError = false;
};

} // namespace xlsbiff

class TEncodeFormula {
public:
    // Defined name (as written) to its 0-based index in the name list; -1 when absent.
    using TFindNameEvent = std::function<int32_t(const std::string& name)>;
    // EXTERNSHEET lookup: path and file empty for a sheet of this workbook.
    // With `withSheet` the sheet is looked up (sheetOrName: its index), else
    // the external name (sheetOrName: its 0-based index). A negative
    // externSheet or sheetOrName means nothing was found.
    using TExternSheetEvent =
        std::function<void(const std::string& path, const std::string& file, int32_t& sheetOrName,
                           int32_t& externSheet, bool withSheet, const std::string& name, const std::string& sheet)>;
    // A function of an add-in by name: its 0-based external-name index and
    // the EXTERNSHEET index of its add-in book; false when none.
    using TFindAddInEvent = std::function<bool(const std::string& name, int32_t& nameIndex, int32_t& externSheet)>;
    // With an error event set, errors go there and encoding goes on.
    using TErrorEvent = std::function<void(TEncodeFormula& sender, int32_t number, const std::string& message)>;

    TEncodeFormula();

    // Compiles `text` into `buffer` (capacity bytes); returns the bytes written,
    // 0 for an empty or blank text. `operandClass` is the class of references,
    // names and constants at the top level (0x20 reference, 0x40 value, 0x60
    // array; 0 means value). Raises "Error in formula <text>\r<message>" and
    // "Formula buffer overflow.".
    int32_t Encode(const std::string& text, uint8_t operandClass, int32_t capacity, uint8_t* buffer);

    TFindNameEvent OnFindName;
    TExternSheetEvent OnExternSheet;
    TFindAddInEvent OnFindAddIn;
    TErrorEvent OnError;

    // The sheet of the last 3-D reference written (-1: none).
    int32_t LastSheet() const { return FLastSheet; }

    // The message of an error number ("Invalid constant %s" ...), placeholder filled.
    static std::string ErrorMessage(int32_t number, const std::string& text);

private:
    struct TSpaces {
        uint8_t Count = 0;
        uint8_t Type = 0;
    };

    void Error(int32_t number, const std::string& text);
    const xlsbiff::TXLSToken* Peek();
    const xlsbiff::TXLSToken* Take();
    TSpaces SkipSpaces();
    void WriteSpaces(const TSpaces& s);
    void Put8(uint8_t v);
    void Put16(uint16_t v);
    void PutBytes(const void* p, size_t n);

    void Expression(size_t end);
    void Comparison();
    void Concat();
    void Additive();
    void Multiplicative();
    void Power();
    void Percent();
    void Unary();
    void Primary();
    void Operand(const xlsbiff::TXLSToken& t, const TSpaces& lead);
    void Function(const xlsbiff::TXLSToken& t, const TSpaces& lead);
    void Reference(const xlsbiff::TXLSToken& t, int32_t externSheet);
    void Number(const std::string& text);
    void String(const std::string& text);
    bool External(const xlsbiff::TXLSToken& first, const TSpaces& lead);

    xlsbiff::TXLSTokenizer FTokenizer;
    const std::vector<xlsbiff::TXLSToken>* FTokens = nullptr;
    size_t FPos = 0, FEnd = 0;
    std::string FText;
    uint8_t* FBuffer = nullptr;
    int32_t FCapacity = 0;
    int32_t FWritten = 0;
    int32_t FLastToken = 0;
    uint8_t FClass = 0x40;
    int32_t FLastSheet = -1;
    int32_t FDepth = 0;
    static constexpr int32_t kMaxDepth = 256;
    std::string FTrue = "TRUE", FFalse = "FALSE";
};
