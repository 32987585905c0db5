/*
 * Turns a formula's token list into the system's own postfix token bytes. Encode walks the list
 * once: operands go straight to FOut, while operators and opening brackets wait on FOps until a
 * weaker operator, a separator or a closing bracket releases them. Token bytes sit in FWork in the
 * order they were built, FRecs describes them, and FOut holds the final order used to join them at
 * the end. Cell, sheet and table references are read as groups of tokens by Reference and
 * TableReference, which report how many tokens they used. Names, sheets, workbooks and tables are
 * resolved through TXLSFormulaContext, whose defaults here know none. PtgsToArea3D goes the other
 * way and reads a cell or an area back from token bytes.
 */
#include "sheet/xls/formula/XLSFormulaEncoder.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <stdexcept>

#include "core/UStringUtil.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataTable5.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"
#include "sheet/xls/formula/XLSFuncNames.h"

// The defaults describe a context with nothing in it: searches answer -1 for "not found", while
// asking for the text of an index throws, because no index can be valid.
int32_t TXLSFormulaContext::FindName(const std::string&, int32_t) { return -1; }
std::string TXLSFormulaContext::NameText(int32_t index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
int32_t TXLSFormulaContext::FindSheet(const std::string&) { return -1; }
std::string TXLSFormulaContext::SheetName(int32_t index)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
}
int32_t TXLSFormulaContext::FindExternBook(const std::string&) { return -1; }
// With a count of 0 no workbook text made of digits passes the range test in Reference, so it goes
// to FindExternBook like any other name.
int32_t TXLSFormulaContext::ExternBookCount() { return 0; }
int32_t TXLSFormulaContext::FindExternSheet(int32_t, const std::string&) { return -1; }
std::string TXLSFormulaContext::ExternBookName(int32_t book)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(book) + ")");
}
std::string TXLSFormulaContext::ExternSheetName(int32_t, int32_t sheet)
{
    throw std::out_of_range("List index out of bounds (" + std::to_string(sheet) + ")");
}

namespace {

// In postfix order the last token of an operand is its root, so the id of that one token tells
// whether the operand yields a reference.
bool IsRefValued(uint8_t id)
{
    return id == 0x0F || id == 0x10 || id == 0x11 || id == 0x15 || id == 0x84 || id == 0x86 || id == 0x87 ||
           id == 0x88 || (id >= 0xA2 && id <= 0xA9) || (id >= 0xB0 && id <= 0xB3) || id == 0x83;
}

// Takes off one leading prefix, ignoring case, so "_XLFN.CONCAT" gives "CONCAT". A name that is
// nothing but a prefix is returned whole, so the result is empty only for an empty name.
std::string StripFnPrefix(const std::string& name)
{
    for (const char* p : {"_xlfn.", "_xlws.", "_xll."}) {
        size_t n = std::strlen(p);
        if (name.size() > n && strncasecmp(name.c_str(), p, n) == 0)
            return name.substr(n);
    }
    return name;
}

} // namespace

// Throws when the context has no error manager, but may return when it has one. Callers therefore
// have to leave usable values behind or throw themselves after the call.
void TXLSFormulaEncoder::Error(int32_t code, const std::string& detail)
{
    if (FContext.Errors) {
        FContext.Errors->Error(detail, code);
        return;
    }
    throw std::runtime_error("E" + std::to_string(code) + ": " + TXLSErrorManager::ErrorCodeText(code, detail));
}

// Appends a zero-filled record and returns its index. Callers keep the index and not a pointer,
// because FWork and FRecs may move when the next record is built; a pointer from Bytes is good
// only until then.
int32_t TXLSFormulaEncoder::Build(uint8_t id, size_t len)
{
    const size_t off = FWork.size();
    FWork.resize(off + len, 0);
    FWork[off] = id;
    FRecs.push_back(TRec{uint32_t(off), uint16_t(len), id});
    return int32_t(FRecs.size() - 1);
}

void TXLSFormulaEncoder::Emit(int32_t rec) { FOut.push_back(rec); }

// A higher level binds tighter. Negation (37) stands above percent (36) and power (35), so -2^2 is
// encoded as (-2)^2. The argument separator, at 6, is below all the operators, so pushing one
// releases every operator of the argument it ends.
int32_t TXLSFormulaEncoder::Level(uint8_t id) const
{
    switch (id) {
    case 0x11: case 0x10: case 0x0F: return 38;
    case 0x12: case 0x13: return 37;
    case 0x14: return 36;
    case 0x07: return 35;
    case 0x05: case 0x06: return 34;
    case 0x03: case 0x04: return 33;
    case 0x08: return 32;
    case 0x09: case 0x0A: case 0x0C: case 0x0D: return 31;
    case 0x0B: case 0x0E: return 30;
    case xptg::ArgSep: return 6;
    case xptg::Table: return 5;
    case xptg::FuncVar: return 4;
    case xptg::Func: case xptg::UserFunc: return 3;
    case xptg::Paren: return 2;
    case xptg::Array: return 1;
    default: {
        char b[48];
        std::snprintf(b, sizeof b, "Unknown operator %.2X", id);
        throw std::runtime_error(b);
    }
    }
}

bool TXLSFormulaEncoder::IsBracket(uint8_t id) const
{
    return id == xptg::Paren || id == xptg::Array || id == xptg::Func || id == xptg::FuncVar ||
           id == xptg::UserFunc;
}

// Separators wait on the stack like operators but never reach the bytes. Inside a call or an array
// they vanish here; elsewhere a union token takes their place, so (A1,B1) gives A1, B1, union,
// parentheses. The innermost bracket decides, so FBrackets must still hold it when its separators
// are released.
void TXLSFormulaEncoder::Output(int32_t rec)
{
    const uint8_t id = FRecs[size_t(rec)].Id;
    if (id == xptg::ArgSep) {
        if (!FBrackets.empty()) {
            const uint8_t b = FRecs[size_t(FBrackets.back())].Id;
            if (b != xptg::Paren)
                return; // the separator only ended an argument or element
        }
        // A separator at the top level or directly inside parentheses is the
        // union of the two references before it.
        if (FOut.size() < 2 || !IsRefValued(FRecs[size_t(FOut[FOut.size() - 1])].Id) ||
            !IsRefValued(FRecs[size_t(FOut[FOut.size() - 2])].Id)) {
            Error(4018);
            return;
        }
        Emit(Build(xptg::Union, 1));
        return;
    }
    Emit(rec);
}

// Moves waiting operators of the same or a higher level to the output before the new one is
// stacked. Because equal levels are released too, 8-3-2 becomes 8 3 - 2 -, which groups from the
// left. The search stops at the nearest open bracket.
void TXLSFormulaEncoder::PushOp(int32_t rec)
{
    const uint8_t id = FRecs[size_t(rec)].Id;
    // A unary sign comes before its operand, so it must not release anything: in 2^-3 the power
    // has to wait until the negated 3 is complete, giving 2 3 negate power.
    if (!FOps.empty() && id != xptg::Uplus && id != xptg::Uminus) {
        // No operator has a level of 100, so an opening bracket releases nothing and simply goes
        // on top.
        const int32_t lvl = IsBracket(id) ? 100 : Level(id);
        while (!FOps.empty() && !IsBracket(FRecs[size_t(FOps.back())].Id) &&
               Level(FRecs[size_t(FOps.back())].Id) >= lvl) {
            int32_t top = FOps.back();
            FOps.pop_back();
            Output(top);
        }
    }
    FOps.push_back(rec);
    if (IsBracket(id))
        FBrackets.push_back(rec);
}

// Fills in the argument count once all separators of the call have been seen; counts above 255 are
// stored as 255.
void TXLSFormulaEncoder::FinishCall(TRec& r)
{
    uint8_t* p = FWork.data() + r.Off;
    if (r.Id == xptg::FuncVar || r.Id == xptg::UserFunc) {
        p[1] = uint8_t(std::min(r.Count, 255));
    } else if (r.Id == xptg::Func && r.Count != r.Count2) {
        // The function number must be read before the bytes are rewritten, since it moves from
        // bytes 1-2 to bytes 2-3 to make room for the count. The record grows from 3 to 4 bytes,
        // into the spare byte that Encode reserved. A fixed two-argument function called with
        // three arguments ends up with a count of 3.
        const uint16_t num = GetU16(p + 1);
        r.Id = xptg::FuncVar;
        r.Len = 4;
        p[0] = xptg::FuncVar;
        p[1] = uint8_t(std::min(r.Count, 255));
        PutU16(p + 2, num);
    }
}

// Releases operators down to the nearest open bracket and then the bracket itself, so calls and
// parentheses follow their contents in the output. FBrackets is popped last because Output
// consults it for the separators released on the way.
void TXLSFormulaEncoder::Close()
{
    while (!FOps.empty()) {
        int32_t top = FOps.back();
        if (IsBracket(FRecs[size_t(top)].Id)) {
            FOps.pop_back();
            FinishCall(FRecs[size_t(top)]);
            Output(top);
            if (!FBrackets.empty())
                FBrackets.pop_back();
            return;
        }
        FOps.pop_back();
        Output(top);
    }
}

// Looks past spaces without moving the caller's position; null means that nothing but spaces
// follows.
const TXLSToken* TXLSFormulaEncoder::Next(const TXLSTokenList& t, size_t i) const
{
    for (size_t k = i + 1; k < t.size(); ++k)
        if (t[k].Kind != xttSpace && t[k].Kind != xttWhitespace)
            return &t[k];
    return nullptr;
}

// A reference starting at token i; returns the number of tokens it used.
int32_t TXLSFormulaEncoder::Reference(const TXLSTokenList& t, size_t i)
{
    size_t k = i;
    int32_t book = -1, s1 = -1, s2 = -1;
    bool hasSheet = false, sheetRange = false;
    auto kindAt = [&](size_t j) { return j < t.size() ? t[j].Kind : xttChar; };
    if (kindAt(k) == xttWorkbookName) {
        const std::string& b = t[k].Text;
        // Fewer than six digits keep std::stoi within range. The number is 1-based: "2" means
        // index 1 if at least two external workbooks exist, and otherwise the text is searched for
        // as a name.
        bool digits = !b.empty() && b.size() < 6;
        for (char c : b)
            digits = digits && c >= '0' && c <= '9';
        if (digits && std::stoi(b) >= 1 && std::stoi(b) <= FContext.ExternBookCount())
            book = std::stoi(b) - 1;
        else
            book = FContext.FindExternBook(b);
        if (book < 0) {
            Error(4012, b);
            // If the error call returned, this placeholder keeps the reference an external one, so
            // the sheets after it are looked up in a workbook and not among the formula's own
            // sheets.
            book = 0xFFFF;
        }
        ++k;
    }
    if (kindAt(k) == xttSheetName) {
        hasSheet = true;
        std::string first = t[k].Text, last;
        ++k;
        if (kindAt(k) == xttRangeSep && kindAt(k + 1) == xttSheetName) {
            sheetRange = true;
            last = t[k + 1].Text;
            k += 2;
        }
        // Gives -1 for an unknown sheet when the error call returns; the code that writes the
        // token turns that into a byte value.
        auto find = [&](const std::string& n) {
            int32_t idx = book >= 0 ? FContext.FindExternSheet(book, n) : FContext.FindSheet(n);
            if (idx < 0)
                Error(4016, n);
            return idx;
        };
        s1 = find(first);
        s2 = sheetRange ? find(last) : s1;
        if (kindAt(k) == xttSheetSep)
            ++k;
    }
    const bool prefix = book >= 0 || hasSheet;
    int32_t c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    uint32_t rf1 = 0, rf2 = 0;
    uint16_t cf1 = 0, cf2 = 0;
    bool area = false;
    auto isCol = [&](size_t j) { return kindAt(j) == xttColRel || kindAt(j) == xttColAbs; };
    auto isRow = [&](size_t j) { return kindAt(j) == xttRowRel || kindAt(j) == xttRowAbs; };
    const TXLSTokenKind bk = kindAt(k);
    // Whole columns such as A:C are stored as an ordinary area from row 0 to XLS_MAX_ROW. The
    // absolute flags are set for the columns alone, as the rows were not written in the text.
    if (isCol(k) && kindAt(k + 1) == xttRangeSep && isCol(k + 2)) {
        c1 = t[k].Int, cf1 = t[k].Kind == xttColAbs ? XPTG_COL_ABS : 0;
        c2 = t[k + 2].Int, cf2 = t[k + 2].Kind == xttColAbs ? XPTG_COL_ABS : 0;
        r1 = 0, r2 = XLS_MAX_ROW;
        area = true;
        k += 3;
    } else if (isRow(k) && kindAt(k + 1) == xttRangeSep && isRow(k + 2)) {
        r1 = t[k].Int, rf1 = t[k].Kind == xttRowAbs ? XPTG_ROW_ABS : 0;
        r2 = t[k + 2].Int, rf2 = t[k + 2].Kind == xttRowAbs ? XPTG_ROW_ABS : 0;
        c1 = 0, c2 = XLS_MAX_COL;
        area = true;
        k += 3;
    } else if (isCol(k) && isRow(k + 1)) {
        c1 = t[k].Int, cf1 = t[k].Kind == xttColAbs ? XPTG_COL_ABS : 0;
        r1 = t[k + 1].Int, rf1 = t[k + 1].Kind == xttRowAbs ? XPTG_ROW_ABS : 0;
        k += 2;
        // The colon is taken into the area only when a full cell follows it. In A1:INDEX(...) it
        // is left in the list, and Encode pushes it as a range operator between two operands.
        if (kindAt(k) == xttRangeSep && isCol(k + 1) && isRow(k + 2)) {
            c2 = t[k + 1].Int, cf2 = t[k + 1].Kind == xttColAbs ? XPTG_COL_ABS : 0;
            r2 = t[k + 2].Int, rf2 = t[k + 2].Kind == xttRowAbs ? XPTG_ROW_ABS : 0;
            area = true;
            k += 3;
        }
    } else if (prefix && bk >= xttErrNull && bk <= xttErrGettingData && (book < 0 || hasSheet)) {
        int32_t r = Build(sheetRange ? xptg::RefErr3dRange : xptg::RefErr3d, sheetRange ? 9 : 8);
        // The error code is the distance from the first error kind plus 1, the same numbering
        // Encode uses for a plain error token.
        Bytes(r)[7] = uint8_t(bk - xttErrNull + 1);
        // The otherwise unused bytes keep the sheets (index + 1), and the
        // workbook of one into another, so the text reads back whole.
        if (book >= 0) {
            PutExternErrorPrefix(Bytes(r), uint16_t(book), uint8_t(s1 >= 0 ? s1 : 255), sheetRange,
                                 uint8_t(s2 >= 0 ? s2 : 255));
        } else {
            // 0 stands for no sheet, or for one whose index + 1 does not fit into the byte: index
            // 254 is stored as 255, index 255 as 0.
            Bytes(r)[1] = uint8_t(s1 >= 0 && s1 < 255 ? s1 + 1 : 0);
            Bytes(r)[2] = uint8_t(sheetRange && s2 >= 0 && s2 < 255 ? s2 + 1 : 0);
        }
        Emit(r);
        return int32_t(k + 1 - i);
    } else if (prefix && bk == xttName) {
        if (sheetRange)
            throw std::runtime_error("Unknown name reference");
        int32_t idx;
        if (book >= 0) {
            // Before a name the workbook text "0" is the one accepted; the name is then searched
            // with sheet -1 in place of a particular sheet.
            if (t[i].Text != "0")
                throw std::runtime_error("Unknown workbook \"" + t[i].Text + "\" name");
            idx = FContext.FindName(t[k].Text, -1);
        } else {
            idx = FContext.FindName(t[k].Text, s1);
        }
        int32_t r = Build(xptg::Name, 3);
        // A qualified name that is not found keeps its name token with index 0xFFFF, whereas
        // Encode turns a plain unknown name into an error token.
        PutU16(Bytes(r) + 1, uint16_t(idx < 0 ? 0xFFFF : idx));
        Emit(r);
        return int32_t(k + 1 - i);
    } else if (bk >= xttR1C1ColRel && bk <= xttR1C1RowAbs) {
        // R1C1 references come only from the R1C1 mode no caller uses: nothing to emit.
        while (kindAt(k) >= xttR1C1ColRel && kindAt(k) <= xttR1C1RowAbs)
            ++k;
        return int32_t(k - i);
    } else {
        char b[64];
        std::snprintf(b, sizeof b, "Unknown sheet reference type: \"%.2X\"", unsigned(bk));
        throw std::runtime_error(b);
    }
    uint8_t id;
    size_t len;
    if (book >= 0 && hasSheet) {
        id = area ? (sheetRange ? xptg::AreaXRange : xptg::AreaX) : (sheetRange ? xptg::RefXRange : xptg::RefX);
    } else if (hasSheet) {
        id = area ? (sheetRange ? xptg::Area3dRange : xptg::Area3d) : (sheetRange ? xptg::Ref3dRange : xptg::Ref3d);
    } else {
        id = area ? xptg::Area : xptg::Ref;
    }
    len = size_t(XLSPtgSize(id));
    int32_t r = Build(id, len);
    uint8_t* p = Bytes(r);
    size_t o;
    if (area) {
        // The absolute flags share the fields with the row and column numbers, so a reader has to
        // separate them. Corners are stored in the order they were written.
        PutU32(p + 1, uint32_t(r1) | rf1);
        PutU32(p + 5, uint32_t(r2) | rf2);
        PutU16(p + 9, uint16_t(c1 | cf1));
        PutU16(p + 11, uint16_t(c2 | cf2));
        o = 13;
    } else {
        PutU32(p + 1, uint32_t(r1) | rf1);
        PutU16(p + 5, uint16_t(c1 | cf1));
        o = 7;
    }
    // The optional parts follow in a fixed order: two bytes for the workbook, one for the sheet,
    // one for the last sheet of a range. The total must agree with XLSPtgSize: a cell with a sheet
    // takes 7 + 1 = 8 bytes, an area with a sheet 13 + 1 = 14.
    if (book >= 0 && hasSheet) {
        PutU16(p + o, uint16_t(book));
        o += 2;
    }
    if (hasSheet) {
        // A sheet that was not found is -1 here and is stored as 255.
        p[o] = uint8_t(s1);
        if (sheetRange)
            p[o + 1] = uint8_t(s2);
    }
    Emit(r);
    return int32_t(k - i);
}

int32_t TXLSFormulaEncoder::Encode(const TXLSTokenList& t, std::vector<uint8_t>& out, int32_t col, int32_t row,
                                   int32_t sheet)
{
    (void)col;
    (void)row;
    // All working state is reset, so one encoder can be used for several formulas and a call that
    // threw leaves nothing behind for the next.
    FSheet = sheet;
    FWork.clear();
    FRecs.clear();
    FOps.clear();
    FBrackets.clear();
    FOut.clear();
    FPrev = xttChar;
    out.clear();
    const TXLSExcelFuncNames& funcs = TXLSExcelFuncNames::Instance();
    // The pointer leads into FRecs, so it must not be used after another Build.
    auto innermost = [&]() -> TRec* { return FBrackets.empty() ? nullptr : &FRecs[size_t(FBrackets.back())]; };
    for (size_t i = 0; i < t.size(); ++i) {
        const TXLSToken& tk = t[i];
        size_t used = 1;
        switch (tk.Kind) {
        case xttWhitespace: {
            int32_t r = Build(xptg::Space, 2);
            Bytes(r)[1] = uint8_t(std::min(tk.Int, 255));
            Emit(r);
            break;
        }
        case xttSpace:
            break; // trailing whitespace: no token follows to carry it
        case xttListSep: {
            TRec* b = innermost();
            // A comma directly inside parentheses is a union and counts for nobody: F((A1,B1),C1)
            // has two arguments.
            if (b && b->Id != xptg::Paren) {
                if (b->Id == xptg::FuncVar || b->Id == xptg::UserFunc || b->Id == xptg::Array || b->Id == xptg::Func)
                    ++b->Count;
                // A comma right after the function token or another comma means an argument was
                // left out. F(,,2) gives two missing-argument tokens and then the 2, so the output
                // holds as many operands as the count of 3 says.
                if (FPrev == xttListSep || FPrev == xttFunction)
                    Emit(Build(xptg::MissArgOwn, 1));
            }
            PushOp(Build(xptg::ArgSep, 1));
            break;
        }
        case xttArrayRowSep: {
            TRec* b = innermost();
            if (b && b->Id == xptg::Array) {
                // A row separator starts both a new element and a new row. Count holds the
                // elements of the whole array and Count2 its rows.
                ++b->Count;
                ++b->Count2;
            }
            PushOp(Build(xptg::ArgSep, 1));
            break;
        }
        case xttRangeSep:
        case xttOpRange:
            PushOp(Build(xptg::Range, 1));
            break;
        case xttParenOpen:
            PushOp(Build(xptg::Paren, 1));
            break;
        case xttParenClose:
            // In F(1,) the comma has already raised the count to 2, so the empty last argument
            // needs an operand of its own.
            if (FPrev == xttListSep)
                Emit(Build(xptg::MissArgOwn, 1));
            Close();
            break;
        case xttSheetSep:
        case xttTableClose:
            break;
        case xttErrNull: case xttErrDiv0: case xttErrValue: case xttErrRef: case xttErrName: case xttErrNum:
        case xttErrNA: case xttErrGettingData: {
            int32_t r = Build(xptg::Err, 2);
            // The stored code follows from the order of the error kinds, which therefore must not
            // change: the first is 1.
            Bytes(r)[1] = uint8_t(tk.Kind - xttErrNull + 1);
            Emit(r);
            break;
        }
        case xttTrue:
        case xttFalse: {
            int32_t r = Build(xptg::Bool, 2);
            Bytes(r)[1] = tk.Kind == xttTrue ? 1 : 0;
            Emit(r);
            break;
        }
        case xttString: {
            std::u16string u = Xc12Utf8ToUtf16(tk.Text);
            if (u.size() > 0xFFFF)
                u.resize(0xFFFF);
            int32_t r = Build(xptg::Str, 3 + 2 * u.size());
            uint8_t* p = Bytes(r);
            // The length counts UTF-16 units and not bytes, so a character outside the basic plane
            // counts as two. "abc" takes 3 + 2 * 3 = 9 bytes.
            PutU16(p + 1, uint16_t(u.size()));
            for (size_t k = 0; k < u.size(); ++k)
                PutU16(p + 3 + 2 * k, uint16_t(u[k]));
            Emit(r);
            break;
        }
        case xttNumber: {
            const double v = tk.Num;
            // Whole numbers within these bounds take the 5-byte integer form, and the bounds also
            // keep the cast defined. 3 becomes an integer; 2.5 and 3000000000 are stored as
            // doubles.
            if (v == std::floor(v) && v >= -2147483646.0 && v <= 2147483647.0) {
                int32_t r = Build(xptg::Int, 5);
                PutU32(Bytes(r) + 1, uint32_t(int32_t(v)));
                Emit(r);
            } else {
                int32_t r = Build(xptg::Num, 9);
                std::memcpy(Bytes(r) + 1, &v, 8);
                Emit(r);
            }
            break;
        }
        // Each id pushed from here on needs a level in Level, which throws for ids it does not
        // know.
        case xttOpPower: PushOp(Build(0x07, 1)); break;
        case xttOpMul: PushOp(Build(0x05, 1)); break;
        case xttOpDiv: PushOp(Build(0x06, 1)); break;
        case xttOpAdd: PushOp(Build(0x03, 1)); break;
        case xttOpSub: PushOp(Build(0x04, 1)); break;
        case xttOpNeg: PushOp(Build(0x13, 1)); break;
        case xttOpPos: PushOp(Build(0x12, 1)); break;
        case xttOpConcat: PushOp(Build(0x08, 1)); break;
        case xttOpEQ: PushOp(Build(0x0B, 1)); break;
        case xttOpNE: PushOp(Build(0x0E, 1)); break;
        case xttOpLT: PushOp(Build(0x09, 1)); break;
        case xttOpLE: PushOp(Build(0x0A, 1)); break;
        case xttOpGT: PushOp(Build(0x0D, 1)); break;
        case xttOpGE: PushOp(Build(0x0C, 1)); break;
        // Percent follows its operand, which is already in the output, but it is stacked all the
        // same so that tighter operators leave first: -5% gives 5 negate percent.
        case xttOpPercent: PushOp(Build(0x14, 1)); break;
        case xttOpIsect: {
            int32_t r = Build(xptg::Isect, 2);
            Bytes(r)[1] = uint8_t(std::min(tk.Int, 255));
            PushOp(r);
            break;
        }
        case xttArrayOpen: {
            int32_t r = Build(xptg::Array, 7);
            const TXLSToken* n = Next(t, i);
            const bool empty = n && n->Kind == xttArrayClose;
            // Separators count only the gaps, so an array with content starts at one element and
            // one row, and {} starts at none.
            FRecs[size_t(r)].Count = empty ? 0 : 1;
            FRecs[size_t(r)].Count2 = empty ? 0 : 1;
            PushOp(r);
            break;
        }
        case xttArrayClose: {
            TRec* b = innermost();
            if (b && b->Id == xptg::Array) {
                // Every row must be equally long. {1,2;3,4} has 4 elements in 2 rows, hence 2
                // columns; {1,2;3} has 3 in 2 rows and is an error. If the error call returns,
                // both sizes stay 0 from Build.
                if (b->Count2 > 0 && b->Count % b->Count2 != 0) {
                    Error(4022);
                } else {
                    const int32_t cols = b->Count2 > 0 ? b->Count / b->Count2 : 0;
                    PutU16(FWork.data() + b->Off + 1, uint16_t(cols));
                    PutU32(FWork.data() + b->Off + 3, uint32_t(b->Count2));
                }
            }
            // The sizes have to be written before this call, since it takes the array off
            // FBrackets and may build records that move the one b points at.
            Close();
            break;
        }
        case xttColRel: case xttColAbs: case xttRowRel: case xttRowAbs: case xttSheetName: case xttWorkbookName:
        case xttR1C1ColRel: case xttR1C1ColAbs: case xttR1C1RowRel: case xttR1C1RowAbs:
            used = size_t(Reference(t, i));
            break;
        case xttName: {
            const int32_t idx = FContext.FindName(tk.Text, FSheet);
            if (idx >= 0) {
                int32_t r = Build(xptg::Name, 3);
                PutU16(Bytes(r) + 1, uint16_t(idx));
                Emit(r);
            } else {
                int32_t r = Build(xptg::Err, 2);
                Bytes(r)[1] = 5; // #NAME?
                Emit(r);
            }
            break;
        }
        case xttFunction: {
            // Prefixed names of later functions are looked up without the prefix.
            int32_t num = funcs.Find(tk.Text);
            if (num < 0)
                num = funcs.Find(StripFnPrefix(tk.Text));
            const TXLSToken* n = Next(t, i);
            // Without this look ahead F() and F(1) would count alike, because neither has a comma.
            const bool noArgs = !n || n->Kind == xttParenClose;
            int32_t r;
            if (num < 0) {
                std::u16string u = Xc12Utf8ToUtf16(tk.Text);
                if (u.size() > 0xFFFF)
                    u.resize(0xFFFF);
                // An unknown function carries its own name, prefix included: id, argument count,
                // two bytes of length, then the text. "FOO" takes 4 + 2 * 3 = 10 bytes.
                r = Build(xptg::UserFunc, 4 + 2 * u.size());
                uint8_t* p = Bytes(r);
                PutU16(p + 2, uint16_t(u.size()));
                for (size_t k = 0; k < u.size(); ++k)
                    PutU16(p + 4 + 2 * k, uint16_t(u[k]));
                FRecs[size_t(r)].Count = noArgs ? 0 : 1;
            } else if (funcs.IsFixedArgCount(num)) {
                // Room for the variable form: a call whose argument count is not
                // the table's fixed one keeps all its arguments as 0x82.
                r = Build(xptg::Func, 4);
                // The final copy goes by Len, so the fourth byte stays out of the result unless
                // FinishCall switches to the longer form.
                FRecs[size_t(r)].Len = 3;
                PutU16(Bytes(r) + 1, uint16_t(num));
                FRecs[size_t(r)].Count = noArgs ? 0 : 1;
                FRecs[size_t(r)].Count2 = funcs.Record(num)->Min;
            } else {
                r = Build(xptg::FuncVar, 4);
                PutU16(Bytes(r) + 2, uint16_t(num));
                FRecs[size_t(r)].Count = noArgs ? 0 : 1;
            }
            PushOp(r);
            break;
        }
        case xttTableName:
        case xttTableColumn:
        case xttTableSpecial:
            used = size_t(TableReference(t, i, col, row));
            break;
        default: {
            // A stray character or a space inside a table reference: never a
            // formula cut short and called compiled.
            char b[48];
            std::snprintf(b, sizeof b, "Invalid xtt token %d", int(tk.Kind));
            throw std::runtime_error(b);
        }
        }
        // For a reference of several tokens this is the kind of its first one. That is enough, as
        // FPrev is compared only with the list separator and the function kind.
        FPrev = tk.Kind;
        // The loop's own increment accounts for the last token of the group.
        i += used - 1;
    }
    // What still waits is released as if the formula had been closed here, so calls left open get
    // their argument counts too. FinishCall and the bracket test come before Output, because a
    // union built there may move the record that r refers to.
    while (!FOps.empty()) {
        int32_t top = FOps.back();
        FOps.pop_back();
        TRec& r = FRecs[size_t(top)];
        FinishCall(r);
        if (IsBracket(r.Id) && !FBrackets.empty())
            FBrackets.pop_back();
        Output(top);
    }
    size_t total = 0;
    for (int32_t r : FOut)
        total += FRecs[size_t(r)].Len;
    out.resize(total);
    size_t o = 0;
    // Records are copied in postfix order, not in the order they were built: 1+2*3 is built as 1 +
    // 2 * 3 and written as 1 2 3 * +.
    for (int32_t r : FOut) {
        const TRec& rec = FRecs[size_t(r)];
        std::memcpy(out.data() + o, FWork.data() + rec.Off, rec.Len);
        o += rec.Len;
    }
    return int32_t(total);
}

// Returns 1 for a cell, 2 for an area and 0 for anything else, in which case `a` is left
// untouched. 3 means a wrapped reference whose sheet index is 255 or more; `a` is filled in then
// as well.
int32_t PtgsToArea3D(const uint8_t* p, size_t len, TXLSArea3D& a, const std::function<int32_t(uint16_t)>& externSheet)
{
    // An exact length means that the reference is the whole formula: with an operator or a second
    // operand after it the test fails.
    if (len == 14 && p[0] == xptg::Area3d) {
        // Rows and columns are copied as stored, including any absolute flags that were combined
        // with them.
        a.Row1 = int32_t(GetU32(p + 1));
        a.Row2 = int32_t(GetU32(p + 5));
        a.Col1 = GetU16(p + 9);
        a.Col2 = GetU16(p + 11);
        a.Sheet = p[13];
        return 2;
    }
    if (len == 8 && p[0] == xptg::Ref3d) {
        a.Row1 = a.Row2 = int32_t(GetU32(p + 1));
        a.Col1 = a.Col2 = GetU16(p + 5);
        a.Sheet = p[7];
        return 1;
    }
    size_t pos;
    if (len >= 1 && p[0] == xptg::Biff)
        pos = 1;
    else if (len >= 3 && p[0] == xptg::BiffExtra)
        pos = 3;
    else
        return 0;
    if (pos >= len || !externSheet)
        return 0;
    const uint8_t id = PtgBase(p[pos]);
    // The sizes are one id byte, two for the sheet index, and two for each row and column: 1 + 2 +
    // 4 = 7 for a cell, 1 + 2 + 8 = 11 for an area.
    const size_t need = id == 0x3A ? 7 : id == 0x3B ? 11 : 0;
    if (!need || pos + need > len)
        return 0;
    // The stored index is not a sheet number itself; the callback translates it, and a negative
    // answer means no usable sheet.
    const int32_t sheet = externSheet(GetU16(p + pos + 1));
    if (sheet < 0)
        return 0;
    a.Sheet = sheet;
    if (id == 0x3A) {
        a.Row1 = a.Row2 = GetU16(p + pos + 3);
        a.Col1 = a.Col2 = GetU16(p + pos + 5);
    } else {
        a.Row1 = GetU16(p + pos + 3);
        a.Row2 = GetU16(p + pos + 5);
        a.Col1 = GetU16(p + pos + 7);
        a.Col2 = GetU16(p + pos + 9);
    }
    if (sheet >= 255)
        return 3;
    return id == 0x3A ? 1 : 2;
}

// With these defaults every table reference ends in error 4024, since no table is found by name or
// by cell.
int32_t TXLSFormulaContext::FindTable(const std::string&, int32_t&) { return -1; }
int32_t TXLSFormulaContext::TableAtCell(int32_t, int32_t, int32_t) { return -1; }
const TXc12Table* TXLSFormulaContext::Table(int32_t, int32_t) { return nullptr; }

namespace {

// A table column's name without the apostrophes that escape "[", "]", "#"
// and apostrophe.
std::string UnescapeTableColumn(const std::string& s)
{
    std::string u;
    for (size_t k = 0; k < s.size(); ++k) {
        // The character after an apostrophe is taken literally, so It''s gives It's and a'[b gives
        // a[b. An apostrophe at the very end has nothing to escape and is kept.
        if (s[k] == '\'' && k + 1 < s.size())
            ++k;
        u += s[k];
    }
    return u;
}

// Special items by their text after "#": 1 All, 2 Data, 3 Headers, 4 Totals,
// 5 This Row; 0 when unknown.
int32_t TableSpecial(const std::string& text)
{
    static const char* const names[] = {"ALL", "DATA", "HEADERS", "TOTALS", "THIS ROW"};
    std::string u;
    // Only ASCII letters are raised, which is enough for these names. The rest must match exactly,
    // including the single space in "THIS ROW".
    for (char c : text)
        u += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    for (int32_t k = 0; k < 5; ++k)
        if (u == names[k])
            return k + 1;
    return 0;
}

// Writes 13 bytes in the layout Reference uses for areas, with all four parts absolute. The
// caller's record must have that much room after p.
void PutArea(uint8_t* p, int32_t col1, int32_t row1, int32_t col2, int32_t row2)
{
    p[0] = 0x86;
    PutU32(p + 1, uint32_t(row1) | XPTG_ROW_ABS);
    PutU32(p + 5, uint32_t(row2) | XPTG_ROW_ABS);
    PutU16(p + 9, uint16_t(col1 | XPTG_COL_ABS));
    PutU16(p + 11, uint16_t(col2 | XPTG_COL_ABS));
}

} // namespace

// A structured reference from token i: the table (named, or the one that
// holds the formula's cell), its items with the operators between them,
// then the table token. Returns the tokens used.
int32_t TXLSFormulaEncoder::TableReference(const TXLSTokenList& t, size_t i, int32_t col, int32_t row)
{
    // Never returns, so the code after a call may rely on a valid table, column or item.
    auto fail = [&](int32_t code, const std::string& detail) {
        Error(code, detail);
        // A muted manager must not see the formula cut short and called compiled.
        throw std::runtime_error("E" + std::to_string(code) + ": " + TXLSErrorManager::ErrorCodeText(code, detail));
    };
    size_t k = i;
    const bool named = t[k].Kind == xttTableName;
    int32_t sheet = FSheet, index = -1;
    std::string name;
    if (named) {
        name = t[k].Text;
        // `sheet` goes in by reference and may come back changed; the value after this call is
        // used to fetch the table and is stored in the table token.
        index = FContext.FindTable(name, sheet);
        if (index < 0)
            fail(4024, name);
        ++k;
    } else {
        // A reference without a table name needs the formula's own cell to find its table, so it
        // fails when the sheet, column or row is negative.
        if (FSheet >= 0 && col >= 0 && row >= 0)
            index = FContext.TableAtCell(FSheet, col, row);
        if (index < 0)
            fail(4024, "at " + (col >= 0 && row >= 0 ? XLSCellText(col, row, false, false) : std::string("?")));
    }
    const TXc12Table* table = FContext.Table(sheet, index);
    if (!table)
        fail(4024, name);
    const int32_t top = table->Ref.Row1, bottom = table->Ref.Row2;
    // The data rows lie between headers and totals: a table on rows 0 to 9 with one header and one
    // totals row has data on rows 1 to 8.
    const int32_t first = top + table->HeaderRowCount, last = bottom - table->TotalsRowCount;
    const int32_t c1 = table->Ref.Col1, c2 = table->Ref.Col2;
    int32_t count = 0;
    bool closed = false, item = false, afterSpecial = false, afterColumn = false;
    uint8_t pending = 0;
    // Puts the operator seen between two items behind the second one: [A]:[B] gives A, B, range.
    // At most one operator waits at a time, so no stack is needed.
    auto operatorAfter = [&]() {
        if (pending == 0x11) {
            Emit(Build(xptg::Range, 1));
        } else if (pending == 0x0F) {
            const int32_t r = Build(xptg::Isect, 2);
            Bytes(r)[1] = 1;
            Emit(r);
        }
        pending = 0;
    };
    for (; k < t.size(); ++k) {
        const TXLSToken& tk = t[k];
        if (tk.Kind == xttTableColumn) {
            const std::string want = UpperCase(UnescapeTableColumn(tk.Text));
            int32_t column = -1;
            // The comparison ignores case, and the first column that matches wins.
            for (int32_t c = 0; c < table->Columns.Count() && column < 0; ++c)
                if (UpperCase(table->Columns.GetItems(c)->Name) == want)
                    column = c;
            if (column < 0)
                fail(4025, tk.Text);
            const int32_t r = Build(xptg::TableCol, 18);
            uint8_t* p = Bytes(r);
            PutU16(p + 1, uint16_t(index));
            PutU16(p + 3, uint16_t(column));
            // The column's area covers the data rows alone. With it the record is 5 + 13 = 18
            // bytes long.
            PutArea(p + 5, c1 + column, first, c1 + column, last);
            Emit(r);
            operatorAfter();
            if (!item)
                count = 1;
            item = afterColumn = true;
            afterSpecial = false;
        } else if (tk.Kind == xttTableSpecial) {
            // Special items have to come before the columns, so one that follows a column is
            // refused.
            if (afterColumn)
                fail(4030, tk.Text);
            const int32_t special = TableSpecial(tk.Text);
            if (special == 0)
                fail(4026, tk.Text);
            // The data rows are the default, which serves item 2 as it is.
            int32_t r1 = first, r2 = last;
            uint8_t flag = 0;
            switch (special) {
            case 1: r1 = top, r2 = bottom; break;
            case 3:
                // Without header rows `first` equals `top`, which would give an area that ends
                // above its start, such as rows 5 to 4. Flag 4 marks this, and both rows are then
                // set to the first data row; totals are treated alike.
                r1 = top, r2 = first - 1;
                flag = table->HeaderRowCount > 0 ? 0 : 4;
                break;
            case 4:
                r1 = last + 1, r2 = bottom;
                flag = table->TotalsRowCount > 0 ? 0 : 4;
                break;
            // The rows are written as 0 here, so it is the item number in byte 1 that identifies
            // this case.
            case 5: r1 = r2 = 0; break;
            default: break;
            }
            if (flag)
                r1 = r2 = first;
            const int32_t r = Build(xptg::TableSpecial, 16);
            uint8_t* p = Bytes(r);
            p[1] = uint8_t(special);
            p[2] = flag;
            PutArea(p + 3, c1, r1, c2, r2);
            Emit(r);
            operatorAfter();
            if (!item)
                count = 1;
            item = afterSpecial = true;
        } else if (tk.Kind == xttListSep) {
            // The count grows with commas and not with colons or spaces: [[#Headers],[A]:[B]]
            // holds three items but counts 2.
            if (named)
                ++count;
            pending = 0;
        } else if (tk.Kind == xttRangeSep || tk.Kind == xttTableSpace) {
            // A colon or space may join columns but not follow a special item; special items are
            // combined with commas.
            if (afterSpecial && !afterColumn)
                fail(4028, "");
            pending = tk.Kind == xttRangeSep ? 0x11 : 0x0F;
        } else if (tk.Kind == xttTableClose) {
            closed = true;
            ++k;
            break;
        } else {
            break;
        }
    }
    // Once anything was read after the table name the closing bracket is required; a reference
    // that breaks off is an error and not a shorter reference.
    if (named && !closed && k > i + 1)
        fail(4027, name);
    if (named && k == i + 1) {
        // A table named alone; a following "[]" has been read as its close.
        count = 0;
    }
    // The table token follows its items, and byte 5 tells how many comma-separated parts belong to
    // it, 0 for the table alone. Its area is the full width of the data rows, and the record takes
    // 6 + 13 = 19 bytes.
    const int32_t r = Build(xptg::Table, 19);
    uint8_t* p = Bytes(r);
    PutU16(p + 1, uint16_t(index));
    PutU16(p + 3, uint16_t(sheet < 0 ? 0xFFFF : sheet));
    p[5] = uint8_t(std::min(count, 255));
    PutArea(p + 6, c1, first, c2, last);
    Emit(r);
    return int32_t(k - i);
}
