// The formula services of the workbook model: texts compile into the own
// token form, token strings of either form decode to text, and the relative
// references of a shared formula move to the cell that uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSFormulaService5.h"
#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSTokenizer.h"

class TXc12Manager;
class TXLSCellMMU;

// Steps over a token string of either form, one token a call.
class TXLSIteratePtgs {
public:
    TXLSIteratePtgs(const uint8_t* ptgs, size_t len) : FPos(ptgs), FLeft(len) {}
    // Steps onto the next token; false when no bytes remained. Raises
    // "Illegal ptgs" and "Unknown ptgs XX"; never steps past the string.
    bool Next();
    const uint8_t* Current() const { return FCurrent; }

private:
    const uint8_t* FPos;
    size_t FLeft;
    const uint8_t* FCurrent = nullptr;
};

// Defined names, sheets and external workbooks of a workbook model.
class TXLSModelFormulaContext : public TXLSFormulaContext {
public:
    explicit TXLSModelFormulaContext(TXc12Manager& manager);
    int32_t FindName(const std::string& name, int32_t sheet) override;
    std::string NameText(int32_t index) override;
    int32_t FindSheet(const std::string& name) override;
    std::string SheetName(int32_t index) override;
    int32_t FindExternBook(const std::string& name) override;
    int32_t ExternBookCount() override;
    int32_t FindExternSheet(int32_t book, const std::string& name) override;
    std::string ExternBookName(int32_t book) override;
    std::string ExternSheetName(int32_t book, int32_t sheet) override;
    int32_t FindTable(const std::string& name, int32_t& sheet) override;
    int32_t TableAtCell(int32_t sheet, int32_t col, int32_t row) override;
    const TXc12Table* Table(int32_t sheet, int32_t index) override;

private:
    TXc12Manager& FManager;
};

using TXLSUserFunctionEvent = std::function<void(const std::string& name)>;

class TXLSFormulaHandler : public TXLSFormulaService {
public:
    explicit TXLSFormulaHandler(TXc12Manager& manager);

    // Compiles `text` (no "=") for `sheet` (-1: workbook scope); 0 and `out`
    // empty for a blank text. Errors raise through the manager's error
    // manager; with the manager muted a reported error gives 0.
    int32_t EncodeFormula(const std::string& text, std::vector<uint8_t>& out, int32_t sheet) override;
    // Token string (own or BIFF8 form) to text.
    void DecodeFormula(const TXLSCellMMU* cells, int32_t sheet, std::string& text, bool extByIndex,
                       const uint8_t* ptgs, size_t len);
    void DecodeFormula(const TXLSCellMMU* cells, int32_t sheet, std::string& text, const uint8_t* ptgs,
                       size_t len) override
    {
        DecodeFormula(cells, sheet, text, false, ptgs, len);
    }
    // Moves the relative references in place; allocation-free.
    int32_t OffsetSharedFormula(uint8_t* ptgs, size_t len, int32_t dRow, int32_t dCol) override;
    int32_t ClassifyName(const uint8_t* ptgs, size_t len, int32_t& sheet, int32_t& col1, int32_t& row1,
                         int32_t& col2, int32_t& row2) override;
    // EXTERNSHEET index to sheet for BIFF8 definitions (set by the xls side).
    std::function<int32_t(uint16_t)> ExternSheetToSheet;

    TXLSUserFunctionEvent GetOnUserFunction() const { return FOnUserFunction; }
    void SetOnUserFunction(TXLSUserFunctionEvent e) { FOnUserFunction = std::move(e); }
    TXLSFormulaContext& Context() { return FContext; }

private:
    TXc12Manager& FManager;
    TXLSModelFormulaContext FContext;
    TXLSTokenizer FTokenizer;
    TXLSFormulaEncoder FEncoder;
    TXLSFormulaDecoder FDecoder;
    TXLSTokenList FTokens;
    TXLSUserFunctionEvent FOnUserFunction;
};

// Moves the relative references of a token string of either form in place:
// own and BIFF8 cell references and areas; a reference moved off the sheet
// becomes its "#REF!" form, its sheets and workbook kept. Returns how many
// references did. Allocation-free.
int32_t OffsetSharedPtgs(uint8_t* ptgs, size_t len, int32_t dRow, int32_t dCol);

// Registers the model's formula handler as the workbook's formula service.
void RegisterFormulaHandler();

// The same compilation with a fresh tokenizer and encoder (hyperlink locations).
int32_t EncodeFormulaText(TXc12Manager& manager, const std::string& text, std::vector<uint8_t>& out, int32_t sheet);
