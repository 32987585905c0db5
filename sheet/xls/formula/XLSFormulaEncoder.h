// Token list (XLSTokenizer) to the system's own token string, with an
// operator-precedence pass: an operator stack, a stack of open brackets and an
// output list of tokens built in one reused work buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sheet/xls/formula/XLSTokenizer.h"

class TXLSErrorManager;
class TXc12Table;

// What the formula code needs to know of a workbook: its defined names,
// sheets and external workbooks. The defaults know nothing.
class TXLSFormulaContext {
public:
    virtual ~TXLSFormulaContext() = default;
    // The sheet's local name first (sheet >= 0), then the workbook's; -1 when none.
    virtual int32_t FindName(const std::string& name, int32_t sheet);
    virtual std::string NameText(int32_t index);
    virtual int32_t FindSheet(const std::string& name);
    virtual std::string SheetName(int32_t index);
    // External workbooks by file name (case-insensitive); -1 when none.
    virtual int32_t FindExternBook(const std::string& name);
    virtual int32_t ExternBookCount();
    virtual int32_t FindExternSheet(int32_t book, const std::string& name);
    virtual std::string ExternBookName(int32_t book);
    virtual std::string ExternSheetName(int32_t book, int32_t sheet);
    // Tables (list objects) by display name, ignoring case: the tables of
    // `sheet` first, then every sheet's; `sheet` becomes the table's sheet.
    // -1 when none.
    virtual int32_t FindTable(const std::string& name, int32_t& sheet);
    // The table of a cell of the sheet; -1 when none.
    virtual int32_t TableAtCell(int32_t sheet, int32_t col, int32_t row);
    // The table by sheet and index; nullptr when none.
    virtual const TXc12Table* Table(int32_t sheet, int32_t index);

    TXLSErrorManager* Errors = nullptr;
};

class TXLSFormulaEncoder {
public:
    explicit TXLSFormulaEncoder(TXLSFormulaContext& context) : FContext(context) {}

    // Compiles `tokens` into `out` (replaced) and returns its length. Raises
    // through the context's error manager (or std::runtime_error) on a
    // formula it cannot compile; a token kind without a rule raises
    // "Invalid xtt token %d".
    int32_t Encode(const TXLSTokenList& tokens, std::vector<uint8_t>& out, int32_t col = -1, int32_t row = -1,
                   int32_t sheet = -1);

private:
    struct TRec {
        uint32_t Off; // into FWork
        uint16_t Len;
        uint8_t Id;
        int32_t Count = 0; // elements of an array, rows in Count2
        int32_t Count2 = 0;
    };
    int32_t Build(uint8_t id, size_t len);
    uint8_t* Bytes(int32_t rec) { return FWork.data() + FRecs[size_t(rec)].Off; }
    void Emit(int32_t rec);
    void Output(int32_t rec);
    void PushOp(int32_t rec);
    void Close();
    void FinishCall(TRec& r);
    int32_t Level(uint8_t id) const;
    bool IsBracket(uint8_t id) const;
    int32_t Reference(const TXLSTokenList& t, size_t i);
    int32_t TableReference(const TXLSTokenList& t, size_t i, int32_t col, int32_t row);
    void Error(int32_t code, const std::string& detail = {});
    const TXLSToken* Next(const TXLSTokenList& t, size_t i) const;

    TXLSFormulaContext& FContext;
    int32_t FSheet = -1;
    std::vector<uint8_t> FWork;
    std::vector<TRec> FRecs;
    std::vector<int32_t> FOps, FBrackets, FOut;
    TXLSTokenKind FPrev = xttChar;
};

// The single 3-D reference of a compiled name definition: 1 one cell, 2 an
// area, 3 a sheet outside this workbook, 0 anything else.
struct TXLSArea3D {
    int32_t Sheet = -1;
    int32_t Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};
// A BIFF8 definition's EXTERNSHEET index is resolved to a sheet by
// `externSheet` (-1: does not resolve); without it BIFF8 definitions give 0.
int32_t PtgsToArea3D(const uint8_t* ptgs, size_t len, TXLSArea3D& area,
                     const std::function<int32_t(uint16_t)>& externSheet = {});
