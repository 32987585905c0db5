// The cell store of one worksheet: every cell packed into the row vectors
// of XLSMMU5. Readers write blank, number, string, boolean, error and
// formula cells and row headers; the sheet interface reads them back and
// walks the present rows and cells in order.
//
// Type byte of a cell: low 5 bits the kind, bit 6 (0x40) = a u16 style index
// precedes the value. Kinds: 1 blank, 2 i8, 3 i16, 4 i32, 5 i32 = value x 100,
// 6 i32 = value x 10000, 7 float (read only), 8 double, 9 u16 / 10 u32 string
// index, 11 boolean, 12 error, 20-23 formula with a number / text / boolean /
// error result. Numbers use a small kind only when it gives back the exact
// double.
//
// Formula item (behind the variable item's length):
//   options u8 (bits 0-4 formula type, 0x40 area follows, 0x80 data-table
//   inputs follow) | style u16 (with 0x40) | cached result (kind 20: double;
//   21: u32 byte count + UTF-8; 22: byte; 23: error byte) | body: u32 n,
//   marker (0xFF compiled: n token bytes, which carry their own leading
//   marker; 1: n UTF-8 bytes of formula text) | area 12 | data-table 13
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSMMU5.h"
#include "sheet/model/Xc12Utils5.h"

class TXc12DataStyleSheet;
class TXc12DataSST;

// Row header (6 bytes at offset 6 of every row vector).
constexpr int32_t XLS_ROWHDR_SIZE = 6;
constexpr uint8_t XLS_ROWHDR_FLAGS = 0;   // u8: 1 hidden, 2 custom height, 4 collapsed, 8 thick top, 0x10 thick bottom, 0x20 phonetic
constexpr uint8_t XLS_ROWHDR_STYLE = 1;   // u16, 0 = none
constexpr uint8_t XLS_ROWHDR_OUTLINE = 3; // u8 0-7
constexpr uint8_t XLS_ROWHDR_HEIGHT = 4;  // i16 twips, default 300

// Cell kinds.
constexpr uint8_t XLS_KIND_BLANK = 1;
constexpr uint8_t XLS_KIND_INT8 = 2;
constexpr uint8_t XLS_KIND_INT16 = 3;
constexpr uint8_t XLS_KIND_INT32 = 4;
constexpr uint8_t XLS_KIND_CENT = 5;
constexpr uint8_t XLS_KIND_TENTHOUSANDTH = 6;
constexpr uint8_t XLS_KIND_FLOAT32 = 7;
constexpr uint8_t XLS_KIND_DOUBLE = 8;
constexpr uint8_t XLS_KIND_SST16 = 9;
constexpr uint8_t XLS_KIND_SST32 = 10;
constexpr uint8_t XLS_KIND_BOOLEAN = 11;
constexpr uint8_t XLS_KIND_ERROR = 12;
constexpr uint8_t XLS_KIND_FMLA_NUM = 20;
constexpr uint8_t XLS_KIND_FMLA_STR = 21;
constexpr uint8_t XLS_KIND_FMLA_BOOL = 22;
constexpr uint8_t XLS_KIND_FMLA_ERR = 23;
constexpr uint8_t XLS_STYLE_BIT = 0x40;

struct TXLSCellLocator {
    int32_t CellType = 0;            // type byte
    const uint8_t* Item = nullptr;   // item bytes (formula: its length field); nullptr = no cell
};

// Kind and stored value chosen for a double.
struct TPackedFloat {
    uint8_t Kind;
    int64_t Int;   // kinds 2-6
    double Value;  // kind 8
};
TPackedFloat PackFloat(double x);

// "Invalid XLate code" for a type byte of no cell kind.
[[noreturn]] void ThrowInvalidCellKind();
inline TXLSCellType CellKindToCellType(int32_t typeByte) {
    static constexpr TXLSCellType Types[32] = {
        xctNone,  xctBlank, xctFloat, xctFloat, xctFloat,  xctFloat,        xctFloat,         xctFloat,
        xctFloat, xctString, xctString, xctBoolean, xctError, xctNone,     xctNone,          xctNone,
        xctNone,  xctNone,  xctNone,  xctNone,  xctFloatFormula, xctStringFormula, xctBooleanFormula, xctErrorFormula,
        xctNone,  xctNone,  xctNone,  xctNone,  xctNone,   xctNone,         xctNone,          xctNone};
    const TXLSCellType t = Types[typeByte & 0x1F];
    if (t == xctNone) ThrowInvalidCellKind();
    return t;
}

// The store's one formula record: writers fill it and ask the store to
// write a formula cell; readers ask the store to parse a cell into it.
class TXLSFormulaHelper {
public:
    TXLSFormulaHelper() { Clear(); }
    ~TXLSFormulaHelper();
    TXLSFormulaHelper(const TXLSFormulaHelper&) = delete;
    TXLSFormulaHelper& operator=(const TXLSFormulaHelper&) = delete;

    void Clear();
    // Owned copy: marker 0xFF then the n token bytes.
    void SetPtgs(const void* tokens, int32_t n);
    // Owned copy: marker 0xFE, u16 m, the n token bytes, then the m bytes of
    // extra data (array constants), which need not follow the tokens in memory.
    void SetPtgsWithExtraData(const void* tokens, int32_t n, const void* extra, int32_t m);
    // Points at a caller-owned buffer (the caller sets TokenSize).
    void AttachPtgs(const uint8_t* buffer);
    const uint8_t* GetTokens() const { return FTokens; }

    void SetNumberResult(double v);
    void SetStringResult(const std::string& v);
    void SetBooleanResult(bool v);
    // "Invalid error value" for code 0.
    void SetErrorResult(uint8_t code);
    double GetNumberResult() const { return FNumber; }
    const std::string& GetStringResult() const { return FText; }
    bool GetBooleanResult() const { return FByte != 0; }
    uint8_t GetErrorResult() const { return FByte; }

    void SetTargetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
    // An area or a single cell; an empty text clears the area. False when
    // the text is not a valid reference.
    bool SetTargetAreaText(const std::string& text);
    bool SetDataTableR1(const std::string& ref);
    bool SetDataTableR2(const std::string& ref);
    void SetDataTableR1(int32_t col, int32_t row);
    void SetDataTableR2(int32_t col, int32_t row);

    // Byte length of the formula item; raises when it cannot be stored.
    int64_t StoredSize() const;

    int32_t Col, Row;
    int32_t HostCol = 0, HostRow = 0;
    int32_t Style;
    std::string Formula;
    int32_t TokenSize;
    uint8_t ResultType; // xctFloatFormula .. xctErrorFormula
    uint8_t FormulaType;
    int32_t TargetCol1, TargetRow1, TargetCol2, TargetRow2;
    bool HasTargetArea;
    int32_t DTCol1, DTRow1, DTCol2, DTRow2;
    bool HasDataTable;
    uint8_t OptionFlags;
    uint8_t DataTableOptions = 0;

private:
    friend class TXLSCellMMU;
    void FreeTokens();
    const uint8_t* FTokens = nullptr;
    bool FOwnsTokens = false;
    double FNumber = 0;
    uint8_t FByte = 0;
    std::string FText;
};

class TXLSCellMMU {
    friend class TXLSCellRowReader;

public:
    TXLSCellMMU(TXc12DataStyleSheet* styleSheet, TXc12DataSST* sst);
    ~TXLSCellMMU();
    TXLSCellMMU(const TXLSCellMMU&) = delete;
    TXLSCellMMU& operator=(const TXLSCellMMU&) = delete;

    void Clear();

    // Writers (0-based; style 0 = no style). A cell or row outside the sheet
    // raises; a style beyond the cell formats becomes 0 with a warning.
    void WriteBlankCell(int32_t col, int32_t row, int32_t style);
    void WriteFloatCell(int32_t col, int32_t row, double value, int32_t style);
    void WriteStringCell(int32_t col, int32_t row, const std::string& text, int32_t style);
    void WriteSSTIndexCell(int32_t col, int32_t row, int32_t index, int32_t style);
    void WriteBooleanCell(int32_t col, int32_t row, bool value, int32_t style);
    void WriteErrorCell(int32_t col, int32_t row, uint8_t code, int32_t style);
    // Writes the cell described by the formula record; nothing on failure.
    void WriteFormulaCell();
    TXLSFormulaHelper* GetFormula() { return &FFormula; }

    // Row headers: makes the row's block current; true when the row is absent.
    // Inline for the current block: every cell read and write passes here.
    bool SelectRowBlock(int32_t row) {
        if (static_cast<uint32_t>(row) <= static_cast<uint32_t>(XLS_MAXROW) && (row >> 8) == FCurBlock) {
            const TXLSMMUBlock& blk = FBlocks[static_cast<size_t>(FCurBlock)];
            return !blk.Buffer || blk.Offsets[static_cast<size_t>(row & 0xFF)] < 0;
        }
        return SelectOtherBlock(row);
    }
    TXLSMMUBlockManager* GetBlockManager() { return &FBlockManager; }
    // The 6 header bytes of a row, nullptr when the row is absent.
    uint8_t* FindRowHeader(int32_t row);
    uint8_t* GetOrCreateRowHeader(int32_t row);
    void ResetRowHeader(int32_t row, int32_t style);

    void LocateCell(int32_t col, int32_t row, TXLSCellLocator& l) {
        l = TXLSCellLocator{};
        if (static_cast<uint32_t>(col) > static_cast<uint32_t>(XLS_MAXCOL) ||
            static_cast<uint32_t>(row) > static_cast<uint32_t>(XLS_MAXROW) ||
            static_cast<size_t>(row >> 8) >= FBlocks.size() || !FBlocks[static_cast<size_t>(row >> 8)].Buffer)
            return;
        SelectRowBlock(row);
        uint8_t type = 0;
        const uint8_t* p = FBlockManager.LocateItem(row & 0xFF, col, type);
        if (!p) return;
        l.CellType = type & 0x7F;
        l.Item = p;
    }
    bool FindCell(int32_t col, int32_t row, TXLSCellLocator& l) {
        LocateCell(col, row, l);
        return l.Item != nullptr;
    }
    TXLSCellType CellType(const TXLSCellLocator& l) const { return l.Item ? CellKindToCellType(l.CellType) : xctNone; }
    int32_t GetStyle(const TXLSCellLocator& l) const;
    double GetNumber(const TXLSCellLocator& l) const;
    bool GetBoolean(const TXLSCellLocator& l) const;
    uint8_t GetErrorCode(const TXLSCellLocator& l) const;
    int32_t GetSSTIndex(const TXLSCellLocator& l) const;
    std::string GetSSTText(const TXLSCellLocator& l) const;
    double GetFormulaNumber(const TXLSCellLocator& l) const;
    std::string GetFormulaString(const TXLSCellLocator& l) const;
    bool GetFormulaBoolean(const TXLSCellLocator& l) const;
    uint8_t GetFormulaError(const TXLSCellLocator& l) const;
    bool IsFormulaCompiled(const TXLSCellLocator& l) const;
    const uint8_t* GetFormulaPtgs(const TXLSCellLocator& l, int32_t& n) const;
    std::string GetFormulaText(const TXLSCellLocator& l) const;
    void ReadFormulaCell(const TXLSCellLocator& l);
    void SetCellStyle(int32_t col, int32_t row, int32_t style, const TXLSCellLocator& l);

    // Walk.
    void SetRowRange(int32_t row);
    bool BeginRows(int32_t firstRow);
    bool NextRow();
    void ResetColumn() { FCurCol = -1; }
    bool NextCell();
    int32_t LastRowBound() const;
    int32_t CurrentRow() const { return FCurRow; }
    int32_t CurrentCol() const { return FCurCol; }
    const uint8_t* CurrentRowHeader() const { return FCurRowHeader; }
    TXLSCellLocator CurrentCell() const { return {FCurType, FCurItem}; }

    // Gives back unused block capacity (after a load).
    void Compact();
    // Bytes in use / reserved by the row vectors.
    int64_t UsedBytes() const;
    int64_t CapacityBytes() const;
    int32_t BlockCount() const { return static_cast<int32_t>(FBlocks.size()); }

    TXc12AreaRec Dimension;

private:
    bool SelectOtherBlock(int32_t row);
    void CheckCell(int32_t col, int32_t row) const {
        if (static_cast<uint32_t>(col) > static_cast<uint32_t>(XLS_MAXCOL) ||
            static_cast<uint32_t>(row) > static_cast<uint32_t>(XLS_MAXROW))
            ThrowOutside(col, row);
    }
    [[noreturn]] static void ThrowOutside(int32_t col, int32_t row);
    int32_t CheckedStyle(int32_t style) const { return style == 0 ? 0 : CheckedStyleSlow(style); }
    int32_t CheckedStyleSlow(int32_t style) const;
    // Selects the row's block; counts the default XF for a new row.
    void PrepareRow(int32_t row);
    uint8_t* AddFixed(int32_t col, int32_t row, uint8_t typeByte);
    // A boolean or error cell: the kind, the style when not the default, one value byte.
    void WriteByteCell(int32_t col, int32_t row, uint8_t kind, uint8_t value, int32_t style);
    void UseStyle(int32_t style);
    void ReleaseStyle(int32_t style);
    const uint8_t* FormulaBody(const TXLSCellLocator& l, uint8_t& marker, uint32_t& n) const;

    TXc12DataStyleSheet* FStyleSheet;
    TXc12DataSST* FSST;
    mutable int64_t FStyleWarnings = 0;
    std::vector<TXLSMMUBlock> FBlocks;
    TXLSMMUBlockManager FBlockManager;
    int32_t FCurBlock = -1;
    TXLSFormulaHelper FFormula;
    int32_t FCurCol = -1, FCurRow = -1, FLastRowBound = -1;
    const uint8_t* FCurRowHeader = nullptr;
    int32_t FCurType = 0;
    const uint8_t* FCurItem = nullptr;
};

// Walks the cells of one row at a time with a cursor of its own, never the
// store's: several readers may walk one store side by side as long as nobody
// writes to it meanwhile.
class TXLSCellRowReader {
public:
    explicit TXLSCellRowReader(const TXLSCellMMU& cells) : FCells(cells) {}
    // Makes the row current; false when the sheet has no cells in it.
    bool SelectRow(int32_t row);
    // The first cell of the current row at or after col: col becomes its
    // column. False when the row holds none.
    bool NextCell(int32_t& col, TXLSCellLocator& l);
    // The cell in the current row's highest column; false when the row holds none.
    bool LastCell(int32_t& col, TXLSCellLocator& l) const;

private:
    const TXLSCellMMU& FCells;
    TXLSMMUVectorIterator FIter;
};
