// The system's own token string back to formula text (no leading "="), with
// "," and "." on every machine so the tokenizer reads back what it writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TXLSFormulaContext;
class TXLSCellMMU;

// 256 text slots; the texts of operands, replaced by the texts that use them.
class TStringStack {
public:
    void Clear() { FTop = 0; }
    void Push(std::string s);
    std::string Pop();
    std::string& Top();
    int32_t Count() const { return FTop; }
    void Binary(const std::string& op);
    // The top n texts become name + open + texts joined by "," + close.
    void Call(const std::string& name, int32_t n, char open = '(', char close = ')');

private:
    std::string FItems[256];
    int32_t FTop = 0;
};

class TXLSFormulaDecoder {
public:
    explicit TXLSFormulaDecoder(TXLSFormulaContext& context) : FContext(context) {}
    // Decodes `len` bytes of own-form tokens; the text is "???" when nothing
    // was left on the stack. `cells` resolves tokens that point at another
    // cell's formula (none: those raise): a member of an array formula or a
    // data table gives the formula of the cell it names, its tokens decoded
    // for the same sheet or its text as stored. External workbooks are written as
    // "[n]" (1-based) with `extByIndex`, else by their file name.
    void Decode(const TXLSCellMMU* cells, int32_t sheet, std::string& text, bool extByIndex, const uint8_t* ptgs,
                size_t len);

private:
    std::string RefText(const uint8_t* p, bool area) const;
    // The formula text of the cell a member token names; raises when that
    // cell holds no formula or is a member itself.
    std::string HostFormula(const TXLSCellMMU& cells, int32_t sheet, bool extByIndex, int32_t col, int32_t row);
    TXLSFormulaContext& FContext;
    TStringStack FStack;
    bool FNested = false; // decoding a member's host: members do not chain
};

// A sheet name as a formula prefix: quoted (apostrophes doubled) when it is
// not a plain name, starts with a digit or reads as a reference.
std::string XLSQuoteSheetName(const std::string& name);
// A string constant with its quotes, inner quotes doubled.
std::string XLSQuoteString(const std::string& s);
