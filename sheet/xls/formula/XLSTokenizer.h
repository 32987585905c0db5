// Formula text to a list of lexical tokens (A1 and R1C1 references, names,
// calls, constants, operators, sheet and workbook prefixes, table references).
// English separators: "," between arguments, "." in numbers, ";" between
// array rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TXLSErrorManager;

enum TXLSTokenKind : uint8_t {
    xttChar = 0, xttWhitespace = 1, xttListSep = 2, xttRangeSep = 3, xttArrayRowSep = 4, xttTableSpace = 5,
    xttSheetSep = 6, xttParenOpen = 7, xttParenClose = 8, xttTableClose = 10, xttSpace = 12,
    xttErrNull = 13, xttErrDiv0, xttErrValue, xttErrRef, xttErrName, xttErrNum, xttErrNA, xttErrGettingData,
    xttTrue = 21, xttFalse = 22, xttString = 23, xttArrayOpen = 24, xttArrayClose = 25, xttNumber = 26,
    xttOpPower = 27, xttOpMul, xttOpDiv, xttOpAdd, xttOpSub, xttOpNeg, xttOpPos, xttOpConcat, xttOpEQ,
    xttOpNE, xttOpLT, xttOpLE, xttOpGT, xttOpGE, xttOpPercent = 41, xttOpRange = 42, xttOpIsect = 43,
    xttColRel = 44, xttColAbs, xttRowRel, xttRowAbs, xttR1C1ColRel, xttR1C1ColAbs, xttR1C1RowRel,
    xttR1C1RowAbs, xttName = 52, xttFunction, xttSheetName, xttWorkbookName, xttTableName, xttTableColumn,
    xttTableSpecial = 58,
};

struct TXLSToken {
    TXLSTokenKind Kind = xttChar;
    int32_t Int = 0;    // counts, 0-based columns and rows, R1C1 values
    double Num = 0;     // xttNumber
    std::string Text;   // names, strings, sheets, workbooks, table items, xttChar
};

using TXLSTokenList = std::vector<TXLSToken>;

class TXLSTokenizer {
public:
    // Errors go to `errors` (which raises unless a handler takes them); without
    // a manager they raise std::runtime_error with the code's text.
    explicit TXLSTokenizer(TXLSErrorManager* errors = nullptr) : FErrors(errors) {}

    void SetFormula(std::string_view text) { FText.assign(text); FPos = 0; }
    // A new list, or nullptr for an empty or blank text.
    std::unique_ptr<TXLSTokenList> Tokenize();
    // Tokenizes into `out` (cleared first, its storage reused); false for a blank text.
    bool Tokenize(TXLSTokenList& out);

    bool R1C1 = false;

private:
    bool Element();
    bool ElementAfterSpaces();
    bool Constant();
    bool ErrorConst();
    bool WholeRows();
    bool Number();
    bool String();
    bool Array();
    bool ArrayElement();
    bool BinaryOp();
    bool RefOrName();
    bool SheetPrefix();
    bool A1Ref();
    bool A1Cell();
    bool R1C1Ref();
    bool R1C1Cell();
    bool NameToken();
    bool TableList();
    bool TableItem();
    int32_t SpaceRun(size_t at) const;
    const TXLSToken* LastNonSpace() const;
    void Add(TXLSTokenKind k, int32_t v = 0) { FList->push_back(TXLSToken{k, v, 0, {}}); }
    void AddText(TXLSTokenKind k, std::string t) { FList->push_back(TXLSToken{k, 0, 0, std::move(t)}); }
    void Error(int32_t code, const std::string& detail = {});
    char Ch(size_t at) const { return at < FEnd ? FText[at] : '\0'; }
    bool AtEnd() const { return FPos >= FEnd; }

    TXLSErrorManager* FErrors;
    std::string FText;
    size_t FPos = 0;
    size_t FEnd = 0;
    TXLSTokenList* FList = nullptr;
    int32_t FDepth = 0;   // open parentheses
    int32_t FNesting = 0; // elements being read, one inside another
};

// Case-insensitive function-name text checks shared with the encoder.
bool XLSIsFunctionName(std::string_view name);
