/*
 * Stores worksheet cells as packed byte items in blocks of 256 rows, with the kind of each value
 * and the presence of a style index encoded in a type byte. A write checks the address and style,
 * selects the row's block, adds the item and then counts the style as used; reads go through a
 * locator that holds the item pointer and type byte. Formula cells pass through one shared helper
 * object, which is filled first and then written, or refilled from a stored item. Row and cell
 * walks share a cursor with the writers' block selection, while the row reader goes to the blocks
 * directly and keeps its own iterator.
 */
#include "sheet/model/XLSCellMMU5.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/ULog.h"
#include "sheet/model/Xc12DataSST5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// Values are copied bytewise because an item can start at any address in a block, where a direct
// typed load could be misaligned.
template <class T>
T Rd(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
// Returns the position just after the value, so that consecutive fields are written by assigning
// the result back to the write pointer.
template <class T>
uint8_t* Wr(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// Relies on the formula kinds being consecutive, from the numeric result to the error result.
bool IsFormulaKind(int32_t kind) { return kind >= XLS_KIND_FMLA_NUM && kind <= XLS_KIND_FMLA_ERR; }

// Largest formula item the store accepts (one block holds at most 2 GB).
constexpr int64_t MaxFormulaItem = 0x40000000;

// Rounds to the nearest integer, ties to even, as nearbyint does in the
// default rounding mode, without the library call; exact for |y| < 2^51.
double RoundEven(double y) {
    // The sum lies between 2^52 and 2^53, where neighbouring doubles are exactly 1 apart, so the
    // addition itself rounds: 2.5 gives 2 and 3.5 gives 4. The subtraction must stay as written; a
    // build that lets the compiler reorder floating-point arithmetic would reduce it to plain y.
    constexpr double Magic = 6755399441055744.0; // 1.5 x 2^52
    return (y + Magic) - Magic;
}

} // namespace

// Picks the smallest storage that gives back the identical double. 100 becomes an 8-bit integer,
// 1000 a 16-bit one, 12.34 the hundredths value 1234, and 1234.5678 the ten-thousandths value
// 12345678. One third matches neither scale and stays a double, as do infinities and NaN. For a
// double result the number is in Value and Int stays 0.
TPackedFloat PackFloat(double x) {
    TPackedFloat r{XLS_KIND_DOUBLE, 0, x};
    if (!std::isfinite(x)) return r;
    double t = std::trunc(x);
    // Zero, tiny positives and every negative above -1 stay doubles.
    if (t == 0 && (x - t) < 1e-8) return r;
    // Whole numbers are settled here and never reach the scaled kinds. Those outside the 32-bit
    // range tested below, such as 3000000000, stay doubles.
    if (x == t) {
        if (x >= -128 && x <= 127) r.Kind = XLS_KIND_INT8;
        else if (x >= -32768 && x <= 32767) r.Kind = XLS_KIND_INT16;
        else if (x >= -2147483646.0 && x <= 2147483647.0) r.Kind = XLS_KIND_INT32;
        else return r;
        r.Int = static_cast<int64_t>(x);
        return r;
    }
    // Besides ruling out values too large for a scaled 32-bit integer, this bounds the arguments
    // of RoundEven: 2^31 x 10000 is about 2.1e13, well under its limit of 2^51.
    if (x > 2147483647.0 || x < -2147483646.0) return r;
    // A scaled kind only when dividing back gives the identical double. When
    // x is n / 100 rounded (|n| < 2^31), x * 100 lies within 2^-21 of n, so a
    // product further than 1e-5 from its integer is never one: the division,
    // slow next to the rest, runs only for the few candidates.
    const double x100 = x * 100.0;
    const double d100 = RoundEven(x100); // |x| < 2^31 here, so |x * 100| < 2^51
    // The last comparison is the one that guarantees a lossless round trip, because GetNumber
    // performs the same division by 100.0. The range test keeps the integer within 32 bits:
    // 30000000.5 would need 3000000050 and therefore fails here and at the finer scale too.
    if (std::fabs(x100 - d100) < 1e-5 && d100 >= -2147483646.0 && d100 <= 2147483647.0 && d100 / 100.0 == x) {
        r.Kind = XLS_KIND_CENT;
        r.Int = static_cast<int64_t>(d100);
        return r;
    }
    // Reached when hundredths do not fit: 0.0005 x 100 is 0.05, far from an integer, but 0.0005 x
    // 10000 is 5, and 5 / 10000.0 gives 0.0005 back.
    const double x10000 = x * 10000.0;
    const double d = RoundEven(x10000);
    if (std::fabs(x10000 - d) < 1e-5 && d >= -2147483647.0 && d <= 2147483647.0 && d / 10000.0 == x) {
        r.Kind = XLS_KIND_TENTHOUSANDTH;
        r.Int = static_cast<int64_t>(d);
        return r;
    }
    return r;
}

void ThrowInvalidCellKind() { throw std::runtime_error("Invalid XLate code"); }

// ================================================================ TXLSFormulaHelper

TXLSFormulaHelper::~TXLSFormulaHelper() { FreeTokens(); }

// Frees the buffer only when the helper allocated it; an attached one belongs to the caller and is
// merely forgotten. TokenSize is not touched, so callers set it themselves.
void TXLSFormulaHelper::FreeTokens() {
    if (FOwnsTokens) std::free(const_cast<uint8_t*>(FTokens));
    FTokens = nullptr;
    FOwnsTokens = false;
}

void TXLSFormulaHelper::Clear() {
    Col = -1;
    Row = -1;
    Style = 64;
    Formula.clear();
    FreeTokens();
    // With no token size the writer falls back to the formula text.
    TokenSize = -1;
    ResultType = 0;
    FormulaType = 0;
    TargetCol1 = TargetRow1 = TargetCol2 = TargetRow2 = 0;
    HasTargetArea = false;
    FNumber = 0;
    FByte = 0;
    FText.clear();
    DTCol1 = -1;
    DTRow1 = 0;
    DTCol2 = -1;
    DTRow2 = 0;
    HasDataTable = false;
    OptionFlags = 0;
}

// Copies the tokens behind a lead byte 0xFF, which marks a token array without extra data;
// TokenSize counts that byte, so 10 tokens bytes give 11. The source must not lie in the helper's
// own buffer, which is freed before the copy.
void TXLSFormulaHelper::SetPtgs(const void* tokens, int32_t n) {
    if (n < 0 || n > MaxFormulaItem) throw std::runtime_error("Invalid formula token length " + std::to_string(n));
    FreeTokens();
    auto buf = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n) + 1));
    if (!buf) throw std::bad_alloc();
    buf[0] = 0xFF;
    if (n > 0) std::memcpy(buf + 1, tokens, static_cast<size_t>(n));
    FTokens = buf;
    FOwnsTokens = true;
    TokenSize = n + 1;
}

// Builds the form with extra data: lead byte 0xFE, the extra length in two bytes, the tokens, then
// the extra bytes. With n = 10 and m = 4 the buffer takes 3 + 10 + 4 = 17 bytes. The two-byte
// length field is why m may not exceed 0xFFFF.
void TXLSFormulaHelper::SetPtgsWithExtraData(const void* tokens, int32_t n, const void* extra, int32_t m) {
    if (n < 0 || m < 0 || m > 0xFFFF || n > MaxFormulaItem)
        throw std::runtime_error("Invalid formula token length " + std::to_string(n) + "+" + std::to_string(m));
    FreeTokens();
    size_t total = static_cast<size_t>(n) + static_cast<size_t>(m) + 3;
    auto buf = static_cast<uint8_t*>(std::malloc(total));
    if (!buf) throw std::bad_alloc();
    buf[0] = 0xFE;
    Wr<uint16_t>(buf + 1, static_cast<uint16_t>(m));
    if (n > 0) std::memcpy(buf + 3, tokens, static_cast<size_t>(n));
    if (m > 0) std::memcpy(buf + 3 + n, extra, static_cast<size_t>(m));
    FTokens = buf;
    FOwnsTokens = true;
    TokenSize = static_cast<int32_t>(total);
}

// Borrows the buffer without copying, so it must stay valid until the formula is written or the
// helper is cleared. The buffer has to start with the lead byte already, and its full length has
// to be put in TokenSize separately.
void TXLSFormulaHelper::AttachPtgs(const uint8_t* buffer) {
    FreeTokens();
    FTokens = buffer;
}

// Each result setter also sets ResultType, which decides both the kind of the stored cell and
// which of the result fields is written.
void TXLSFormulaHelper::SetNumberResult(double v) {
    FNumber = v;
    ResultType = xctFloatFormula;
}
void TXLSFormulaHelper::SetStringResult(const std::string& v) {
    FText = v;
    ResultType = xctStringFormula;
}
void TXLSFormulaHelper::SetBooleanResult(bool v) {
    FByte = v ? 1 : 0;
    ResultType = xctBooleanFormula;
}
void TXLSFormulaHelper::SetErrorResult(uint8_t code) {
    // Zero is reserved: GetFormulaError returns it for a cell that holds no error result.
    if (code == 0) throw std::runtime_error("Invalid error value");
    FByte = code;
    ResultType = xctErrorFormula;
}

void TXLSFormulaHelper::SetTargetArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TargetCol1 = col1;
    TargetRow1 = row1;
    TargetCol2 = col2;
    TargetRow2 = row2;
    HasTargetArea = true;
}

bool TXLSFormulaHelper::SetTargetAreaText(const std::string& text) {
    // Empty text removes the target area and counts as success. The old coordinates remain in the
    // fields, but the writer ignores them while the flag is off.
    if (text.empty()) {
        HasTargetArea = false;
        return true;
    }
    int32_t c1, r1, c2, r2;
    if (!ParseAreaRef(text, c1, r1, r2, c2)) return false;
    SetTargetArea(c1, r1, c2, r2);
    return true;
}

bool TXLSFormulaHelper::SetDataTableR1(const std::string& ref) {
    int32_t c, r;
    if (!ParseCellRefIgnoreAbs(ref, c, r)) return false;
    SetDataTableR1(c, r);
    return true;
}

bool TXLSFormulaHelper::SetDataTableR2(const std::string& ref) {
    int32_t c, r;
    if (!ParseCellRefIgnoreAbs(ref, c, r)) return false;
    SetDataTableR2(c, r);
    return true;
}

// Raises HasDataTable, which makes the writer append a data table block after the formula body.
// Setting the second reference does not raise it, so the first one is needed for that block.
void TXLSFormulaHelper::SetDataTableR1(int32_t col, int32_t row) {
    DTCol1 = col;
    DTRow1 = row;
    HasDataTable = true;
}

void TXLSFormulaHelper::SetDataTableR2(int32_t col, int32_t row) {
    DTCol2 = col;
    DTRow2 = row;
}

// Computes the exact number of bytes WriteFormulaCell will fill, so any change to the layout has
// to be made in both places. A numeric formula with a style and 11 token bytes needs 1 + 2 + 8 + 5
// + 11 = 27: options, style, result, body length with marker, and body. It throws on an unknown
// result or formula type, before anything is stored.
int64_t TXLSFormulaHelper::StoredSize() const {
    int64_t size = 1 + (Style != 0 ? 2 : 0);
    switch (ResultType) {
    case xctFloatFormula: size += 8; break;
    case xctStringFormula: size += 4 + static_cast<int64_t>(FText.size()); break;
    case xctBooleanFormula:
    case xctErrorFormula: size += 1; break;
    default: throw std::runtime_error("Invalid formula cell type");
    }
    switch (FormulaType) {
    // 4 bytes of length, 1 marker and 14 of body: a code byte, the options and two references of 2
    // + 4 bytes each.
    case xcftDataTable: size += 19; break;
    case xcftArrayChild:
    case xcftArrayChild97:
    // 4 bytes of length, 1 marker and 7 of body: a code byte and the host cell's column and row.
    case xcftDataTableChild: size += 12; break;
    case xcftNormal:
    case xcftArray:
        size += 5 + ((TokenSize > 0 && FTokens) ? TokenSize : static_cast<int64_t>(Formula.size()));
        break;
    default: throw std::runtime_error("Invalid formula type " + std::to_string(FormulaType));
    }
    if (HasTargetArea) size += 12;
    if (HasDataTable) size += 13;
    if (size > MaxFormulaItem)
        throw std::runtime_error("The formula cell needs " + std::to_string(size) +
                                 " bytes, more than a cell can hold");
    return size;
}

// ================================================================ TXLSCellMMU

TXLSCellMMU::TXLSCellMMU(TXc12DataStyleSheet* styleSheet, TXc12DataSST* sst)
    : FStyleSheet(styleSheet), FSST(sst) {
    // Pairs of type code and item size in bytes. The codes 66 to 76 are the kinds 2 to 12 plus 64
    // for the style, and each is two bytes larger for the style index: kind 8 takes 8 bytes, 72
    // takes 10. These sizes must match what the write methods put into an item.
    static const int32_t sizes[][2] = {
        {2, 1},  {3, 2},  {4, 4},  {5, 4},  {6, 4},  {7, 4},  {8, 8},  {9, 2},  {10, 4}, {11, 1},
        {12, 1}, {65, 2}, {66, 3}, {67, 4}, {68, 6}, {69, 6}, {70, 6}, {71, 6}, {72, 10}, {73, 4},
        {74, 6}, {75, 3}, {76, 3}, {84, 10}, {85, 4}, {86, 3}, {87, 3}};
    for (const auto& s : sizes) SetItemSize(s[0], s[1]);
    // The last two initialisers are 300 with the low byte first, 44 and 1; any remaining header
    // bytes are zero.
    const uint8_t header[XLS_ROWHDR_SIZE] = {0, 0, 0, 0, 300 & 0xFF, 300 >> 8};
    SetRowHeaderTemplate(XLS_ROWHDR_SIZE, header);
    ClearAreaRec(Dimension);
    SelectRowBlock(0);
}

TXLSCellMMU::~TXLSCellMMU() = default;

void TXLSCellMMU::Clear() {
    FStyleWarnings = 0;
    FBlocks.clear();
    FBlockManager.SetCurrentBlock(nullptr);
    FCurBlock = -1;
    ClearAreaRec(Dimension);
    FCurRow = -1;
    FCurCol = -1;
    FCurRowHeader = nullptr;
    FCurItem = nullptr;
    // Leaves the object as the constructor does, with block 0 present and selected.
    SelectRowBlock(0);
}

void TXLSCellMMU::ThrowOutside(int32_t col, int32_t row) {
    throw std::runtime_error("Cell column " + std::to_string(col) + ", row " + std::to_string(row) +
                                 " is outside the sheet (columns 0-16383, rows 0-1048575)");
}

int32_t TXLSCellMMU::CheckedStyleSlow(int32_t style) const {
    // A style index is stored in two bytes, hence the upper limit besides the size of the format
    // table.
    if (style > 0 && style <= 0xFFFF && style < FStyleSheet->GetXFs()->Count()) return style;
    // One line per sheet is enough to explain a damaged style table.
    if (FStyleWarnings++ > 0) return 0;
    TLog::GetLogger("Global")->Warn("Cell style " + std::to_string(style) + " does not exist (" +
                                    std::to_string(FStyleSheet->GetXFs()->Count()) +
                                    " cell formats); the default style is used for it and any like it");
    return 0;
}

// Makes the block of a row current, growing the block array if needed, and returns true when the
// row has nothing stored yet. Row 1000 lies in block 3, slot 232, as 3 x 256 + 232 = 1000. Growing
// creates all blocks up to the requested one, but they have no buffer until something is written.
bool TXLSCellMMU::SelectOtherBlock(int32_t row) {
    if (row < 0 || row > XLS_MAXROW) throw std::runtime_error("Row " + std::to_string(row) + " is outside the sheet");
    auto b = static_cast<size_t>(row >> 8);
    if (b >= FBlocks.size()) {
        FBlocks.resize(b + 1);
        FCurBlock = -1; // the block array moved
    }
    if (static_cast<int32_t>(b) != FCurBlock) {
        FBlockManager.SetCurrentBlock(&FBlocks[b]);
        FCurBlock = static_cast<int32_t>(b);
    }
    const TXLSMMUBlock& blk = FBlocks[b];
    return !blk.Buffer || blk.Offsets[static_cast<size_t>(row & 0xFF)] < 0;
}

// Must run before an item is added, since the block manager is given only the slot within the
// current block. A row stored for the first time also counts one use of the default format.
void TXLSCellMMU::PrepareRow(int32_t row) {
    if (SelectRowBlock(row)) FStyleSheet->GetXFEditor()->UseDefaultXF();
}

uint8_t* TXLSCellMMU::AddFixed(int32_t col, int32_t row, uint8_t typeByte) {
    return FBlockManager.AddFixedItem(row & 0xFF, col, typeByte);
}

void TXLSCellMMU::UseStyle(int32_t style) { FStyleSheet->GetXFEditor()->UseXFIndex(style); }

// Indexes outside the format table are ignored, so a style read back from storage can be passed
// without a check.
void TXLSCellMMU::ReleaseStyle(int32_t style) {
    TXc12XFs* xfs = FStyleSheet->GetXFs();
    if (style >= 0 && style < xfs->Count()) FStyleSheet->GetXFEditor()->ReleaseXF(xfs->GetItems(style));
}

// A blank cell carries the style field even for style 0, unlike the other kinds, which leave it
// out. SetCellStyle relies on this to overwrite the style in place.
void TXLSCellMMU::WriteBlankCell(int32_t col, int32_t row, int32_t style) {
    CheckCell(col, row);
    style = CheckedStyle(style);
    PrepareRow(row);
    uint8_t* p = AddFixed(col, row, XLS_KIND_BLANK | XLS_STYLE_BIT);
    Wr<uint16_t>(p, static_cast<uint16_t>(style));
    UseStyle(style);
}

void TXLSCellMMU::WriteFloatCell(int32_t col, int32_t row, double value, int32_t style) {
    CheckCell(col, row);
    style = CheckedStyle(style);
    TPackedFloat pf = PackFloat(value);
    PrepareRow(row);
    // The style bit in the type byte and the two style bytes go together; readers use the bit to
    // find where the value starts.
    uint8_t* p = AddFixed(col, row, static_cast<uint8_t>(pf.Kind | (style ? XLS_STYLE_BIT : 0)));
    if (style) p = Wr<uint16_t>(p, static_cast<uint16_t>(style));
    switch (pf.Kind) {
    case XLS_KIND_INT8: Wr<int8_t>(p, static_cast<int8_t>(pf.Int)); break;
    case XLS_KIND_INT16: Wr<int16_t>(p, static_cast<int16_t>(pf.Int)); break;
    case XLS_KIND_INT32:
    case XLS_KIND_CENT:
    case XLS_KIND_TENTHOUSANDTH: Wr<int32_t>(p, static_cast<int32_t>(pf.Int)); break;
    default: Wr<double>(p, pf.Value); break;
    }
    UseStyle(style);
}

void TXLSCellMMU::WriteStringCell(int32_t col, int32_t row, const std::string& text, int32_t style) {
    // Checked here as well, so that a bad address does not leave a new string in the shared table.
    CheckCell(col, row);
    WriteSSTIndexCell(col, row, FSST->AddOrFindString(text), style);
}

void TXLSCellMMU::WriteSSTIndexCell(int32_t col, int32_t row, int32_t index, int32_t style) {
    CheckCell(col, row);
    style = CheckedStyle(style);
    FSST->UseString(index); // refuses an index the table lacks before anything is written
    PrepareRow(row);
    // Index 65535 still fits the two-byte kind; 65536 is the first to take four bytes.
    bool wide = index > 0xFFFF;
    uint8_t kind = wide ? XLS_KIND_SST32 : XLS_KIND_SST16;
    uint8_t* p = AddFixed(col, row, static_cast<uint8_t>(kind | (style ? XLS_STYLE_BIT : 0)));
    if (style) p = Wr<uint16_t>(p, static_cast<uint16_t>(style));
    if (wide) Wr<uint32_t>(p, static_cast<uint32_t>(index));
    else Wr<uint16_t>(p, static_cast<uint16_t>(index));
    UseStyle(style);
}

void TXLSCellMMU::WriteByteCell(int32_t col, int32_t row, uint8_t kind, uint8_t value, int32_t style) {
    CheckCell(col, row);
    style = CheckedStyle(style);
    PrepareRow(row);
    uint8_t* p = AddFixed(col, row, static_cast<uint8_t>(kind | (style ? XLS_STYLE_BIT : 0)));
    if (style) p = Wr<uint16_t>(p, static_cast<uint16_t>(style));
    *p = value;
    UseStyle(style);
}

void TXLSCellMMU::WriteBooleanCell(int32_t col, int32_t row, bool value, int32_t style) {
    WriteByteCell(col, row, XLS_KIND_BOOLEAN, value ? 1 : 0, style);
}

void TXLSCellMMU::WriteErrorCell(int32_t col, int32_t row, uint8_t code, int32_t style) {
    WriteByteCell(col, row, XLS_KIND_ERROR, code, style);
}

// Writes the formula described by the helper. The item holds, in this order: options byte, style
// if not 0, result, body length, marker, body, target area and data table block. FormulaBody and
// ReadFormulaCell walk the same order, so the three must change together.
void TXLSCellMMU::WriteFormulaCell() {
    TXLSFormulaHelper& f = FFormula;
    if (f.ResultType < xctFloatFormula || f.ResultType > xctErrorFormula)
        throw std::runtime_error("Invalid formula cell type");
    CheckCell(f.Col, f.Row);
    // Has to precede StoredSize: an invalid style becomes 0, and the two style bytes then drop out
    // of the length.
    f.Style = CheckedStyle(f.Style);
    const int64_t len = f.StoredSize(); // validates everything before the write
    // Maps the result type to the cell kind by offset, which requires both series to list number,
    // string, boolean and error in the same order.
    const auto kind = static_cast<uint8_t>(XLS_KIND_FMLA_NUM + (f.ResultType - xctFloatFormula));
    PrepareRow(f.Row);
    uint8_t* lf = FBlockManager.AddVariableItem(f.Row & 0xFF, f.Col, static_cast<uint32_t>(len),
                                                static_cast<uint8_t>(kind | (f.Style ? XLS_STYLE_BIT : 0)));
    uint8_t* p = VarItemData(lf);
    *p++ = static_cast<uint8_t>((f.FormulaType & 0x1F) | (f.HasTargetArea ? 0x40 : 0) | (f.HasDataTable ? 0x80 : 0));
    if (f.Style) p = Wr<uint16_t>(p, static_cast<uint16_t>(f.Style));
    switch (kind) {
    case XLS_KIND_FMLA_NUM: p = Wr<double>(p, f.FNumber); break;
    case XLS_KIND_FMLA_STR:
        p = Wr<uint32_t>(p, static_cast<uint32_t>(f.FText.size()));
        if (!f.FText.empty()) std::memcpy(p, f.FText.data(), f.FText.size());
        p += f.FText.size();
        break;
    default: *p++ = f.FByte; break;
    }
    switch (f.FormulaType) {
    case xcftDataTable:
        // The length counts neither itself nor the marker byte that follows it.
        p = Wr<uint32_t>(p, 14);
        *p++ = 0xFF;
        *p++ = 0xBA;
        *p++ = f.DataTableOptions;
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.DTCol1));
        p = Wr<int32_t>(p, f.DTRow1);
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.DTCol2));
        p = Wr<int32_t>(p, f.DTRow2);
        break;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild:
        p = Wr<uint32_t>(p, 7);
        *p++ = 0xFF;
        *p++ = f.FormulaType == xcftArrayChild ? 0xB8 : f.FormulaType == xcftArrayChild97 ? 0xB9 : 0xBB;
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.HostCol));
        p = Wr<int32_t>(p, f.HostRow);
        break;
    default:
        // Tokens win over text when both are set. Marker 0xFF announces compiled contents and 1
        // plain text; the token buffer's own lead byte follows the marker and is part of the body.
        if (f.TokenSize > 0 && f.FTokens) {
            p = Wr<uint32_t>(p, static_cast<uint32_t>(f.TokenSize));
            *p++ = 0xFF;
            std::memcpy(p, f.FTokens, static_cast<size_t>(f.TokenSize));
            p += f.TokenSize;
        } else {
            p = Wr<uint32_t>(p, static_cast<uint32_t>(f.Formula.size()));
            *p++ = 1;
            if (!f.Formula.empty()) std::memcpy(p, f.Formula.data(), f.Formula.size());
            p += f.Formula.size();
        }
        break;
    }
    if (f.HasTargetArea) {
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.TargetCol1));
        p = Wr<int32_t>(p, f.TargetRow1);
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.TargetCol2));
        p = Wr<int32_t>(p, f.TargetRow2);
    }
    if (f.HasDataTable) {
        *p++ = f.DataTableOptions;
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.DTCol1));
        p = Wr<int32_t>(p, f.DTRow1);
        p = Wr<uint16_t>(p, static_cast<uint16_t>(f.DTCol2));
        p = Wr<int32_t>(p, f.DTRow2);
    }
    UseStyle(f.Style);
}

uint8_t* TXLSCellMMU::FindRowHeader(int32_t row) {
    // Tested first because selecting a row outside the array would throw or create blocks, which a
    // mere lookup must not do.
    if (row < 0 || row > XLS_MAXROW || static_cast<size_t>(row >> 8) >= FBlocks.size()) return nullptr;
    SelectRowBlock(row);
    return FBlockManager.FindRowHeader(row & 0xFF);
}

uint8_t* TXLSCellMMU::GetOrCreateRowHeader(int32_t row) {
    PrepareRow(row);
    return FBlockManager.GetOrCreateRowHeader(row & 0xFF);
}

void TXLSCellMMU::ResetRowHeader(int32_t row, int32_t style) {
    style = CheckedStyle(style);
    // The old style is released while the header still tells which one it was; the template copied
    // below wipes it out.
    if (uint8_t* h = FindRowHeader(row)) ReleaseStyle(Rd<uint16_t>(h + XLS_ROWHDR_STYLE));
    uint8_t* h = GetOrCreateRowHeader(row);
    const uint8_t header[XLS_ROWHDR_SIZE] = {0, 0, 0, 0, 300 & 0xFF, 300 >> 8};
    std::memcpy(h, header, XLS_ROWHDR_SIZE);
    Wr<uint16_t>(h + XLS_ROWHDR_STYLE, static_cast<uint16_t>(style));
    UseStyle(style);
}

// In a formula item the style sits behind the options byte; in every other kind it is the first
// field. Without the style bit there is no such field and the style is 0.
int32_t TXLSCellMMU::GetStyle(const TXLSCellLocator& l) const {
    if (!l.Item || !(l.CellType & XLS_STYLE_BIT)) return 0;
    if (IsFormulaKind(l.CellType & 0x1F)) return Rd<uint16_t>(VarItemData(l.Item) + 1);
    return Rd<uint16_t>(l.Item);
}

namespace {
const uint8_t* FixedValue(const TXLSCellLocator& l) { return l.Item + ((l.CellType & XLS_STYLE_BIT) ? 2 : 0); }
const uint8_t* FormulaResult(const TXLSCellLocator& l) {
    return VarItemData(l.Item) + 1 + ((l.CellType & XLS_STYLE_BIT) ? 2 : 0);
}
} // namespace

// Returns the value of any numeric kind or numeric formula result, and 0 for every other kind and
// for an empty locator.
double TXLSCellMMU::GetNumber(const TXLSCellLocator& l) const {
    if (!l.Item) return 0;
    const uint8_t* p = FixedValue(l);
    switch (l.CellType & 0x1F) {
    case XLS_KIND_INT8: return Rd<int8_t>(p);
    case XLS_KIND_INT16: return Rd<int16_t>(p);
    case XLS_KIND_INT32: return Rd<int32_t>(p);
    // Must stay a division by 100.0: PackFloat chose this kind because exactly this operation
    // gives the original double, which multiplying by 0.01 would not always do.
    case XLS_KIND_CENT: return Rd<int32_t>(p) / 100.0;
    case XLS_KIND_TENTHOUSANDTH: return Rd<int32_t>(p) / 10000.0;
    case XLS_KIND_FLOAT32: return Rd<float>(p);
    case XLS_KIND_DOUBLE: return Rd<double>(p);
    case XLS_KIND_FMLA_NUM: return Rd<double>(FormulaResult(l));
    default: return 0;
    }
}

bool TXLSCellMMU::GetBoolean(const TXLSCellLocator& l) const {
    return l.Item && (l.CellType & 0x1F) == XLS_KIND_BOOLEAN && *FixedValue(l) == 1;
}

uint8_t TXLSCellMMU::GetErrorCode(const TXLSCellLocator& l) const {
    return (l.Item && (l.CellType & 0x1F) == XLS_KIND_ERROR) ? *FixedValue(l) : 0;
}

int32_t TXLSCellMMU::GetSSTIndex(const TXLSCellLocator& l) const {
    if (!l.Item) return -1;
    switch (l.CellType & 0x1F) {
    case XLS_KIND_SST16: return Rd<uint16_t>(FixedValue(l));
    case XLS_KIND_SST32: return static_cast<int32_t>(Rd<uint32_t>(FixedValue(l)));
    default: return -1;
    }
}

std::string TXLSCellMMU::GetSSTText(const TXLSCellLocator& l) const {
    int32_t i = GetSSTIndex(l);
    return i < 0 ? std::string() : FSST->GetItemText(i);
}

double TXLSCellMMU::GetFormulaNumber(const TXLSCellLocator& l) const {
    return (l.Item && (l.CellType & 0x1F) == XLS_KIND_FMLA_NUM) ? Rd<double>(FormulaResult(l)) : 0;
}

std::string TXLSCellMMU::GetFormulaString(const TXLSCellLocator& l) const {
    if (!l.Item || (l.CellType & 0x1F) != XLS_KIND_FMLA_STR) return {};
    const uint8_t* p = FormulaResult(l);
    return std::string(reinterpret_cast<const char*>(p + 4), Rd<uint32_t>(p));
}

bool TXLSCellMMU::GetFormulaBoolean(const TXLSCellLocator& l) const {
    return l.Item && (l.CellType & 0x1F) == XLS_KIND_FMLA_BOOL && *FormulaResult(l) == 1;
}

uint8_t TXLSCellMMU::GetFormulaError(const TXLSCellLocator& l) const {
    return (l.Item && (l.CellType & 0x1F) == XLS_KIND_FMLA_ERR) ? *FormulaResult(l) : 0;
}

// Steps over the result to the body, returning its address, its length n without the marker, and
// the marker. A string result takes 4 bytes plus its text, so for "abc" the length field lies 7
// bytes after the start of the result.
const uint8_t* TXLSCellMMU::FormulaBody(const TXLSCellLocator& l, uint8_t& marker, uint32_t& n) const {
    if (!l.Item || !IsFormulaKind(l.CellType & 0x1F)) throw std::runtime_error("Invalid XLate code");
    const uint8_t* p = FormulaResult(l);
    switch (l.CellType & 0x1F) {
    case XLS_KIND_FMLA_NUM: p += 8; break;
    case XLS_KIND_FMLA_STR: p += 4 + Rd<uint32_t>(p); break;
    default: p += 1; break;
    }
    n = Rd<uint32_t>(p);
    marker = p[4];
    return p + 5;
}

// Array children and data table cells are stored with marker 0xFF too, so they count as compiled,
// and GetFormulaText throws for them.
bool TXLSCellMMU::IsFormulaCompiled(const TXLSCellLocator& l) const {
    if (!l.Item || !IsFormulaKind(l.CellType & 0x1F)) return false;
    uint8_t marker;
    uint32_t n;
    FormulaBody(l, marker, n);
    return marker == 0xFF;
}

// The result points into the cell block rather than to a copy, and n includes the lead byte in
// front of the tokens.
const uint8_t* TXLSCellMMU::GetFormulaPtgs(const TXLSCellLocator& l, int32_t& n) const {
    uint8_t marker;
    uint32_t len;
    const uint8_t* p = FormulaBody(l, marker, len);
    if (marker != 0xFF) throw std::runtime_error("Formula is not compiled");
    n = static_cast<int32_t>(len);
    return p;
}

std::string TXLSCellMMU::GetFormulaText(const TXLSCellLocator& l) const {
    if (!l.Item) return {};
    uint8_t marker;
    uint32_t n;
    const uint8_t* p = FormulaBody(l, marker, n);
    if (marker == 0xFF) throw std::runtime_error("Formula is compiled");
    if (marker != 1 && marker != 0) throw std::runtime_error("Invalid formula");
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Loads a stored formula into the shared helper, replacing what it held. Everything is copied, so
// the helper no longer depends on the item afterwards. Column and row stay at -1 after the Clear;
// a caller that wants to write the formula back has to set them.
void TXLSCellMMU::ReadFormulaCell(const TXLSCellLocator& l) {
    uint8_t marker;
    uint32_t n;
    // Done before the helper is cleared, so a wrong cell kind leaves its contents intact.
    const uint8_t* body = FormulaBody(l, marker, n); // raises for a non-formula cell
    TXLSFormulaHelper& f = FFormula;
    f.Clear();
    const uint8_t* data = VarItemData(l.Item);
    uint8_t options = data[0];
    f.FormulaType = options & 0x1F;
    f.Style = GetStyle(l);
    const int32_t kind = l.CellType & 0x1F;
    f.ResultType = static_cast<uint8_t>(xctFloatFormula + (kind - XLS_KIND_FMLA_NUM));
    const uint8_t* r = FormulaResult(l);
    switch (kind) {
    case XLS_KIND_FMLA_NUM: f.FNumber = Rd<double>(r); break;
    case XLS_KIND_FMLA_STR: f.FText.assign(reinterpret_cast<const char*>(r + 4), Rd<uint32_t>(r)); break;
    default: f.FByte = *r; break;
    }
    switch (f.FormulaType) {
    case xcftDataTable:
        // Byte 0 of the body is the code that tells the special bodies apart, so the fields start
        // at 1.
        f.DataTableOptions = body[1];
        f.DTCol1 = Rd<uint16_t>(body + 2);
        f.DTRow1 = Rd<int32_t>(body + 4);
        f.DTCol2 = Rd<uint16_t>(body + 8);
        f.DTRow2 = Rd<int32_t>(body + 10);
        break;
    case xcftArrayChild:
    case xcftArrayChild97:
    case xcftDataTableChild:
        f.HostCol = Rd<uint16_t>(body + 1);
        f.HostRow = Rd<int32_t>(body + 3);
        break;
    default:
        if (marker == 0xFF) {
            // At least one byte is requested because malloc(0) may return null, which would be
            // taken for a lack of memory.
            auto buf = static_cast<uint8_t*>(std::malloc(n ? n : 1));
            if (!buf) throw std::bad_alloc();
            std::memcpy(buf, body, n);
            f.FTokens = buf;
            f.FOwnsTokens = true;
            f.TokenSize = static_cast<int32_t>(n);
        } else if (marker == 1 || marker == 0) {
            f.Formula.assign(reinterpret_cast<const char*>(body), n);
        } else {
            throw std::runtime_error("Invalid stored formula");
        }
        break;
    }
    // The optional blocks follow the body directly, target area first; its 12 bytes are skipped to
    // reach the data table block.
    const uint8_t* p = body + n;
    if (options & 0x40) {
        f.TargetCol1 = Rd<uint16_t>(p);
        f.TargetRow1 = Rd<int32_t>(p + 2);
        f.TargetCol2 = Rd<uint16_t>(p + 6);
        f.TargetRow2 = Rd<int32_t>(p + 8);
        f.HasTargetArea = true;
        p += 12;
    }
    if (options & 0x80) {
        f.DataTableOptions = p[0];
        f.DTCol1 = Rd<uint16_t>(p + 1);
        f.DTRow1 = Rd<int32_t>(p + 3);
        f.DTCol2 = Rd<uint16_t>(p + 7);
        f.DTRow2 = Rd<int32_t>(p + 9);
        f.HasDataTable = true;
    }
}

// Changes only the style of a stored cell. Going between style 0 and another adds or drops the two
// style bytes, so the cell is written anew; otherwise the field is overwritten. After a rewrite
// the locator may point to outdated bytes and the cell has to be looked up again.
void TXLSCellMMU::SetCellStyle(int32_t col, int32_t row, int32_t style, const TXLSCellLocator& l) {
    if (!l.Item) return;
    const int32_t old = GetStyle(l);
    style = CheckedStyle(style);
    if (style == old) return;
    const int32_t kind = l.CellType & 0x1F;
    if (kind == XLS_KIND_BLANK || (old != 0 && style != 0)) {
        // The style field is there already: overwrite it in place.
        uint8_t* field = IsFormulaKind(kind) ? VarItemData(const_cast<uint8_t*>(l.Item)) + 1
                                             : const_cast<uint8_t*>(l.Item);
        Wr<uint16_t>(field, static_cast<uint16_t>(style));
        UseStyle(style);
    } else {
        switch (kind) {
        case XLS_KIND_BOOLEAN: WriteBooleanCell(col, row, GetBoolean(l), style); break;
        case XLS_KIND_ERROR: WriteErrorCell(col, row, GetErrorCode(l), style); break;
        case XLS_KIND_SST16:
        case XLS_KIND_SST32: WriteSSTIndexCell(col, row, GetSSTIndex(l), style); break;
        case XLS_KIND_FMLA_NUM:
        case XLS_KIND_FMLA_STR:
        case XLS_KIND_FMLA_BOOL:
        case XLS_KIND_FMLA_ERR:
            // The formula is copied out before the write, which may move the stored bytes it comes
            // from.
            ReadFormulaCell(l);
            FFormula.Col = col;
            FFormula.Row = row;
            FFormula.Style = style;
            WriteFormulaCell();
            break;
        default: WriteFloatCell(col, row, GetNumber(l), style); break;
        }
    }
    // The old index was read at the start because the item may be gone by now. The new style has
    // been counted already, here or by the write method.
    ReleaseStyle(old);
}

// The end of the walk is fixed at this point: rows stored beyond it later are not visited.
void TXLSCellMMU::SetRowRange(int32_t row) {
    FCurRow = row;
    FLastRowBound = LastRowBound();
}

// Starts one row before the requested one, since NextRow begins by stepping forward.
bool TXLSCellMMU::BeginRows(int32_t firstRow) {
    SetRowRange(firstRow - 1);
    if (NextRow()) {
        ResetColumn();
        return true;
    }
    return false;
}

// Moves to the next stored row up to the bound. From row 299 the search starts at 300, which is
// block 1, slot 44; if the block reports slot 50, the new row is 256 + 50 = 306. At the end the
// current row becomes -1, so NextCell returns false, but another call of NextRow would start again
// from row 0.
bool TXLSCellMMU::NextRow() {
    int64_t r = static_cast<int64_t>(FCurRow) + 1;
    if (r < 0) r = 0;
    while (r <= FLastRowBound) {
        auto b = static_cast<size_t>(r >> 8);
        if (b >= FBlocks.size()) break;
        if (!FBlocks[b].Buffer) {
            // Skips all rows of a block without a buffer at once: from row 300 the search goes on
            // at 512.
            r = static_cast<int64_t>(b + 1) * 256;
            continue;
        }
        SelectRowBlock(static_cast<int32_t>(r));
        int32_t slot = static_cast<int32_t>(r & 0xFF);
        uint8_t* v = FBlockManager.NextRow(slot);
        if (v) {
            int64_t found = static_cast<int64_t>(b) * 256 + slot;
            if (found > FLastRowBound) break;
            FCurRow = static_cast<int32_t>(found);
            // The row header starts 6 bytes into the row's data.
            FCurRowHeader = v + 6;
            FCurCol = -1;
            return true;
        }
        r = static_cast<int64_t>(b + 1) * 256;
    }
    FCurRow = -1;
    FCurRowHeader = nullptr;
    return false;
}

bool TXLSCellMMU::NextCell() {
    if (FCurRow < 0) return false;
    // Selected again because a read or write of another row between two calls may have changed the
    // current block.
    SelectRowBlock(FCurRow);
    int32_t col = FCurCol + 1;
    uint8_t type = 0;
    const uint8_t* p = FBlockManager.FindNextItem(FCurRow & 0xFF, col, type);
    if (!p) return false;
    FCurCol = col;
    FCurType = type & 0x7F;
    FCurItem = p;
    return true;
}

// Goes to the block array directly, leaving the sheet's current block and row cursor alone. The
// unsigned comparison also rejects negative rows. For a row that is not stored the iterator is
// reset to null and the result is false.
bool TXLSCellRowReader::SelectRow(int32_t row) {
    const uint8_t* v = nullptr;
    const auto b = static_cast<size_t>(row >> 8);
    if (static_cast<uint32_t>(row) <= static_cast<uint32_t>(XLS_MAXROW) && b < FCells.FBlocks.size()) {
        const TXLSMMUBlock& blk = FCells.FBlocks[b];
        // Cells written out of order and not yet merged: merging changes how
        // the block is laid out, not what it holds. A loaded workbook has none
        // (the load ends with Compact), so readers side by side never get here.
        if (blk.Pending) const_cast<TXLSMMUBlock&>(blk).MergePending();
        // Read only after the merge above, which may give the row a new offset.
        const int32_t off = blk.Buffer ? blk.Offsets[static_cast<size_t>(row & 0xFF)] : -1;
        if (off >= 0) v = blk.Buffer + off;
    }
    FIter.Reset(v);
    return v != nullptr;
}

bool TXLSCellRowReader::NextCell(int32_t& col, TXLSCellLocator& l) {
    uint8_t type = 0;
    const uint8_t* p = FIter.FindNext(col, type);
    if (!p) return false;
    l.CellType = type & 0x7F;
    l.Item = p;
    return true;
}

bool TXLSCellRowReader::LastCell(int32_t& col, TXLSCellLocator& l) const {
    uint8_t type = 0;
    const uint8_t* p = FIter.LastItem(col, type);
    if (!p) return false;
    l.CellType = type & 0x7F;
    l.Item = p;
    return true;
}

// Finds the last stored row by going backwards, passing over blocks that have a buffer but no
// rows. Returns -1 for an empty sheet, so that NextRow ends at once.
int32_t TXLSCellMMU::LastRowBound() const {
    for (size_t b = FBlocks.size(); b-- > 0;) {
        const TXLSMMUBlock& blk = FBlocks[b];
        if (!blk.Buffer) continue;
        for (int32_t s = MMU_ROWS_PER_BLOCK - 1; s >= 0; --s)
            if (blk.Offsets[static_cast<size_t>(s)] >= 0) return static_cast<int32_t>(b * 256) + s;
    }
    return -1;
}

void TXLSCellMMU::Compact() {
    for (auto& b : FBlocks) b.Compact();
    // Drops the selection so that the next access sets up its block afresh, as compacting may have
    // replaced the buffers.
    FCurBlock = -1;
    FBlockManager.SetCurrentBlock(nullptr);
}

// Includes cells written out of order that still wait to be merged into their block.
int64_t TXLSCellMMU::UsedBytes() const {
    int64_t n = 0;
    for (const auto& b : FBlocks) n += b.UsedBytes + (b.Pending ? b.Pending->Bytes() : 0);
    return n;
}

int64_t TXLSCellMMU::CapacityBytes() const {
    // Counts the block array itself too, with the slots it has reserved but does not use yet.
    int64_t n = static_cast<int64_t>(FBlocks.capacity() * sizeof(TXLSMMUBlock));
    for (const auto& b : FBlocks) n += b.Capacity + (b.Pending ? b.Pending->Bytes() : 0);
    return n;
}
