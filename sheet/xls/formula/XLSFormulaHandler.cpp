/*
 * Compiles formula text to tokens, turns tokens back into text, and moves the relative references
 * of shared formulas in place. Text runs through the tokenizer into a token list and on to the
 * encoder, which asks the model context about names, sheets, external books and tables. The
 * decoder works against the same context. Reference moving and decoding both accept two token
 * forms, and the token walker supplies the sizes that let the mover go from token to token. The
 * handler keeps its tokenizer, token list and encoder between calls, so one compile must finish
 * before the next starts on that handler.
 */
#include "sheet/xls/formula/XLSFormulaHandler.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSUtils5.h"
#include "core/UStringUtil.h"
#include "sheet/model/Xc12DataTable5.h"
#include "sheet/model/Xc12DataWorksheet5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"

namespace {
// `fmt` must take exactly one unsigned value. Text longer than 47 characters is cut to fit the
// buffer; "%.2X" turns 7 into "07".
std::string Hex(const char* fmt, unsigned v)
{
    char b[48];
    std::snprintf(b, sizeof b, fmt, v);
    return b;
}
} // namespace

// Finds the size `n` of the token at FPos, then steps over it. Where a size depends on a count
// inside the token, the header is checked with `fits` first. A header that does not fit leaves `n`
// at 0, which ends in the exception at the bottom.
bool TXLSIteratePtgs::Next()
{
    if (FLeft == 0)
        return false;
    FCurrent = FPos;
    const uint8_t raw = FPos[0];
    // Folds the operand classes together, so 0x25, 0x45 and 0x65 share one size rule. Messages
    // report the raw byte.
    const uint8_t id = PtgBase(raw);
    size_t n = 0;
    auto fits = [&](size_t k) { return k <= FLeft; };
    switch (id) {
    case 0x00:
        throw std::runtime_error("Illegal ptgs");
    case 0x17:
        if (!fits(3))
            break;
        // Bit 0 of the flag byte selects two bytes a character: five characters take 3 + 5 = 8
        // bytes narrow and 3 + 10 = 13 wide.
        n = 3 + size_t(FPos[1]) * ((FPos[2] & 1) ? 2 : 1);
        break;
    case 0x19:
        if (!fits(4))
            break;
        // With bit 0x04 set a jump table follows, its length depending on the count: a count of 3
        // gives 6 + 2 * 3 = 12 bytes. Otherwise the token is 4 bytes.
        n = (FPos[1] & 0x04) ? 6 + 2 * size_t(GetU16(FPos + 2)) : 4;
        break;
    case 0x24: n = 5; break;
    case 0x25: n = 9; break;
    case 0x26: case 0x27: case 0x28: n = 7; break; // memory tokens; the subexpression follows
    case 0x29: case 0x2E: case 0x2F: n = 3; break;
    case 0x84: case 0x87: n = 7; break;
    case 0x86: case 0x88: n = 13; break;
    case 0x8A:
        if (!fits(3))
            break;
        n = 3 + 2 * size_t(GetU16(FPos + 1));
        break;
    case 0xF2:
        if (!fits(4))
            break;
        n = 4 + 2 * size_t(GetU16(FPos + 2));
        break;
    case 0xFE: {
        if (!fits(3))
            break;
        // The count covers data behind the tokens, not behind this header. With 20 bytes left and
        // `extra` 8, the header takes 3 and 9 bytes of tokens remain to be walked.
        const size_t extra = GetU16(FPos + 1);
        if (3 + extra > FLeft)
            break;
        // The walk ends before the extra data.
        FPos += 3;
        FLeft -= 3 + extra;
        return true;
    }
    default: {
        // A negative size means the id is unknown. Its length cannot be guessed, so the walk has
        // to stop here.
        const int32_t s = XLSPtgSize(id);
        if (s < 0)
            throw std::runtime_error(Hex("Unknown ptgs %.2X", raw));
        n = size_t(s);
    }
    }
    // Checked before FPos moves, so Current never gives a token whose end lies outside the string.
    // The zero test also rules out a walk that would stay on one token for ever.
    if (n == 0 || n > FLeft)
        throw std::runtime_error(Hex("Unknown ptgs %.2X", raw) + " (token runs past the formula)");
    FPos += n;
    FLeft -= n;
    return true;
}

// Tokens are rewritten without changing their size, so the string keeps its length and can be
// walked again. An unknown token raises midway, when the references before it have already been
// moved.
int32_t OffsetSharedPtgs(uint8_t* ptgs, size_t len, int32_t dRow, int32_t dCol)
{
    int32_t off = 0;
    TXLSIteratePtgs it(ptgs, len);
    while (it.Next()) {
        // The walker has already stepped past this token, so rewriting its id does not disturb the
        // next step. The cast only undoes the walker's const; the buffer was passed in writable.
        uint8_t* p = const_cast<uint8_t*>(it.Current());
        switch (p[0]) {
        case 0x24: case 0x44: case 0x64:
        case 0x25: case 0x45: case 0x65: {
            bool bad = false;
            // In this form a set bit means relative: 0x4000 for the column, 0x8000 for the row,
            // both kept in the column word. With `dCol` 3, 0xC005 becomes 0xC008. An absolute part
            // counts as 0 in the range test, so it cannot fail it.
            auto move = [&](uint8_t* rw, uint8_t* cw) {
                uint16_t c = GetU16(cw);
                int32_t col = (c & 0x4000) ? (c & 0x3FFF) + dCol : 0;
                int32_t row = (c & 0x8000) ? GetU16(rw) + dRow : 0;
                if (col < 0 || col > XLS_MAX_COL || row < 0 || row > XLS_MAX_ROW) {
                    bad = true;
                    return;
                }
                if (c & 0x4000)
                    PutU16(cw, uint16_t((c & 0xC000) | (col & 0x3FFF)));
                if (c & 0x8000)
                    PutU16(rw, uint16_t(row));
            };
            const bool area = PtgBase(p[0]) == 0x25;
            if (area) {
                // Whole columns (rows 0 to 65535) keep their rows and whole rows
                // (columns 0 to 255) their columns wherever the formula moves.
                const uint16_t c1 = GetU16(p + 5), c2 = GetU16(p + 7);
                // Both corners must agree on the relative bit. An area with only one relative row
                // is moved like an ordinary one.
                const bool wholeCols = GetU16(p + 1) == 0 && GetU16(p + 3) == 0xFFFF && (c1 & 0x8000) == (c2 & 0x8000);
                const bool wholeRows = (c1 & 0x3FFF) == 0 && (c2 & 0x3FFF) == 0xFF && (c1 & 0x4000) == (c2 & 0x4000);
                // The relative bits in `keep` are cleared so that `move` takes those parts as
                // absolute, then put back from the original words. For a relative A:A only 0x8000
                // is masked: the column still moves and the rows stay 0 to 65535.
                const uint16_t keep = uint16_t((wholeCols ? 0x8000 : 0) | (wholeRows ? 0x4000 : 0));
                PutU16(p + 5, uint16_t(c1 & ~keep));
                PutU16(p + 7, uint16_t(c2 & ~keep));
                move(p + 1, p + 5);
                move(p + 3, p + 7);
                PutU16(p + 5, uint16_t(GetU16(p + 5) | (c1 & keep)));
                PutU16(p + 7, uint16_t(GetU16(p + 7) | (c2 & keep)));
            } else {
                move(p + 1, p + 3);
            }
            if (bad) {
                // Adding 6 keeps the operand class, as in 0x44 to 0x4A, and the error token has
                // the same length.
                p[0] = uint8_t(p[0] + 6); // ptgRef to ptgRefErr, ptgArea to ptgAreaErr
                ++off;
            }
            break;
        }
        // Own references with or without a sheet (one sheet or a range of
        // sheets, of this workbook or another): the coordinates stand at the
        // same place in each.
        case xptg::Ref: case xptg::Ref3d: case xptg::Ref3dRange: case xptg::RefX: case xptg::RefXRange:
        case xptg::Area: case xptg::Area3d: case xptg::Area3dRange: case xptg::AreaX: case xptg::AreaXRange: {
            bool bad = false;
            // Here a set bit means absolute, the reverse of the form above. The sums are made in
            // 64 bits so a large offset cannot overflow before the range test. Row 4 moved by -5
            // gives -1, which sets `bad` and leaves that corner unwritten.
            auto move = [&](uint8_t* rp, uint8_t* cp, int32_t byRows, int32_t byCols) {
                uint32_t r = GetU32(rp);
                uint16_t c = GetU16(cp);
                int64_t row = r & 0x7FFFFFFF, col = c & 0x7FFF;
                if (!(r & XPTG_ROW_ABS))
                    row += byRows;
                if (!(c & XPTG_COL_ABS))
                    col += byCols;
                if (row < 0 || row > XLS_MAX_ROW || col < 0 || col > XLS_MAX_COL) {
                    bad = true;
                    return;
                }
                PutU32(rp, uint32_t(row) | (r & XPTG_ROW_ABS));
                PutU16(cp, uint16_t(col | (c & XPTG_COL_ABS)));
            };
            // A reference moved off the sheet becomes #REF!; one with sheets
            // keeps them (index + 1) in the error form of its own size.
            auto error = [](uint8_t* t) {
                const uint8_t id = t[0];
                if (id == xptg::Ref || id == xptg::Area) {
                    t[0] = id == xptg::Ref ? xptg::RefErr : xptg::AreaErr;
                    return;
                }
                if (id == xptg::RefX || id == xptg::RefXRange || id == xptg::AreaX || id == xptg::AreaXRange) {
                    // Into another workbook: the error form behind a space
                    // token of no width that keeps the token's size, with the
                    // workbook and its sheets kept as the error forms keep
                    // this workbook's ("[1]Sheet1!#REF!").
                    const bool xArea = id == xptg::AreaX || id == xptg::AreaXRange;
                    const bool xRange = id == xptg::RefXRange || id == xptg::AreaXRange;
                    const size_t at = xArea ? 13 : 7; // the workbook, then the sheet or sheets
                    // The book and sheets must be read before the token is zeroed, because the
                    // error form is written over the same bytes.
                    const uint16_t book = GetU16(t + at);
                    const uint8_t s1 = t[at + 2], s2 = xRange ? t[at + 3] : 0;
                    std::memset(t, 0, size_t(XLSPtgSize(id)));
                    t[0] = xptg::Space;
                    // The space token takes two bytes, which shifts the error form along. Its
                    // error index therefore lands at t[9] for a cell or t[15] for an area, where
                    // the first sheet number stood.
                    uint8_t* e = t + 2;
                    e[0] = xArea ? (xRange ? xptg::AreaErr3dRange : xptg::AreaErr3d)
                                 : (xRange ? xptg::RefErr3dRange : xptg::RefErr3d);
                    PutExternErrorPrefix(e, book, s1, xRange, s2);
                    e[xArea ? 13 : 7] = uint8_t(XLSErrorTextIndex("#REF!"));
                    return;
                }
                const bool range = id == xptg::Ref3dRange || id == xptg::Area3dRange;
                const size_t size = size_t(XLSPtgSize(id));
                // The sheet numbers are the last byte of the token, or the last two for a range of
                // sheets.
                const size_t sheets = size - (range ? 2 : 1);
                // Sheet 2 is stored as 3. Sheet 255 has no successor in a byte and gives 0.
                auto named = [](uint8_t sheet) { return uint8_t(sheet < 255 ? sheet + 1 : 0); };
                const uint8_t s1 = named(t[sheets]), s2 = range ? named(t[sheets + 1]) : 0;
                std::memset(t + 1, 0, size - 1);
                const bool area = id == xptg::Area3d || id == xptg::Area3dRange;
                t[0] = area ? (range ? xptg::AreaErr3dRange : xptg::AreaErr3d)
                            : (range ? xptg::RefErr3dRange : xptg::RefErr3d);
                t[1] = s1;
                t[2] = s2;
                t[area ? 13 : 7] = uint8_t(XLSErrorTextIndex("#REF!"));
            };
            const bool area = p[0] == xptg::Area || p[0] == xptg::Area3d || p[0] == xptg::Area3dRange ||
                              p[0] == xptg::AreaX || p[0] == xptg::AreaXRange;
            if (!area) {
                move(p + 1, p + 5, dRow, dCol);
            } else {
                // Whole columns (rows 0 to the last without "$") keep their rows
                // and whole rows their columns: moving them would take them off
                // the sheet.
                const uint32_t r1 = GetU32(p + 1), r2 = GetU32(p + 5);
                const uint16_t c1 = GetU16(p + 9), c2 = GetU16(p + 11);
                // With `dRow` 2 the last row of A:A would pass the sheet's end and turn the area
                // into an error, so its rows get an offset of 0. Its columns still move: `dCol` 1
                // gives B:B. Rows marked absolute fail this test, but `move` leaves them alone
                // anyway.
                const int32_t byRows = r1 == 0 && r2 == uint32_t(XLS_MAX_ROW) ? 0 : dRow;
                const int32_t byCols = c1 == 0 && c2 == XLS_MAX_COL ? 0 : dCol;
                move(p + 1, p + 9, byRows, byCols);
                move(p + 5, p + 11, byRows, byCols);
            }
            if (bad) {
                error(p);
                ++off;
            }
            break;
        }
        // Other tokens stay byte for byte as they were.
        default:
            break;
        }
    }
    return off;
}

// Starts without an error manager. The creator sets Errors afterwards, as the handler's
// constructor and EncodeFormulaText do.
TXLSModelFormulaContext::TXLSModelFormulaContext(TXc12Manager& manager) : FManager(manager)
{
    Errors = nullptr;
}

int32_t TXLSModelFormulaContext::FindName(const std::string& name, int32_t sheet)
{
    return FManager.GetWorkbook()->DefinedNames.Find(name, sheet);
}

std::string TXLSModelFormulaContext::NameText(int32_t index)
{
    const TXc12DefinedName* d = FManager.GetWorkbook()->DefinedNames.GetItems(index);
    // BuiltIn is the index into the table of built-in names, so this test also keeps the lookup
    // inside the table.
    if (d->BuiltIn < XC12_BUILTIN_NONE)
        return Xc12BuiltInNames[d->BuiltIn];
    return d->GetName();
}

int32_t TXLSModelFormulaContext::FindSheet(const std::string& name)
{
    return FManager.GetWorksheets()->Find(name);
}

std::string TXLSModelFormulaContext::SheetName(int32_t index)
{
    return FManager.GetWorksheets()->GetItems(index)->Name;
}

int32_t TXLSModelFormulaContext::FindExternBook(const std::string& name)
{
    return FManager.GetXLinks()->FindBook(name);
}

int32_t TXLSModelFormulaContext::ExternBookCount() { return FManager.GetXLinks()->Count(); }

int32_t TXLSModelFormulaContext::FindExternSheet(int32_t book, const std::string& name)
{
    // Accepts the -1 of a failed book search, so the two lookups can be chained without a test
    // between them.
    if (book < 0 || book >= FManager.GetXLinks()->Count())
        return -1;
    return FManager.GetXLinks()->GetItems(book)->ExternalBook.FindSheet(name);
}

std::string TXLSModelFormulaContext::ExternBookName(int32_t book)
{
    return FManager.GetXLinks()->GetItems(book)->ExternalBook.Filename;
}

std::string TXLSModelFormulaContext::ExternSheetName(int32_t book, int32_t sheet)
{
    const auto& names = FManager.GetXLinks()->GetItems(book)->ExternalBook.SheetNames;
    // Raises instead of returning an empty name, also for the -1 of a failed sheet search.
    if (sheet < 0 || sheet >= int32_t(names.size()))
        throw std::out_of_range("List index out of bounds (" + std::to_string(sheet) + ")");
    return names[size_t(sheet)];
}

// `sheet` is written only when the table turns up in the search over all sheets. It keeps its
// value when the given sheet has the table or when nothing is found. If sheets 0 and 2 both match
// and `sheet` is 2, the table of sheet 2 wins; with -1 sheet 0 does.
int32_t TXLSModelFormulaContext::FindTable(const std::string& name, int32_t& sheet)
{
    TXc12DataWorksheets* sheets = FManager.GetWorksheets();
    const std::string want = UpperCase(name);
    auto find = [&](int32_t s) -> int32_t {
        const TXc12Tables& tables = sheets->GetItems(s)->Tables;
        for (int32_t i = 0; i < tables.Count(); ++i) {
            const TXc12Table* t = tables.GetItems(i);
            // Name counts only for a table without a display name, so a differing Name cannot
            // match beside a display name.
            if (UpperCase(t->DisplayName) == want || (t->DisplayName.empty() && UpperCase(t->Name) == want))
                return i;
        }
        return -1;
    };
    if (sheet >= 0 && sheet < sheets->Count()) {
        const int32_t i = find(sheet);
        if (i >= 0)
            return i;
    }
    for (int32_t s = 0; s < sheets->Count(); ++s) {
        const int32_t i = find(s);
        if (i >= 0) {
            sheet = s;
            return i;
        }
    }
    return -1;
}

int32_t TXLSModelFormulaContext::TableAtCell(int32_t sheet, int32_t col, int32_t row)
{
    TXc12DataWorksheets* sheets = FManager.GetWorksheets();
    if (sheet < 0 || sheet >= sheets->Count())
        return -1;
    return sheets->GetItems(sheet)->Tables.IndexOfCell(col, row);
}

const TXc12Table* TXLSModelFormulaContext::Table(int32_t sheet, int32_t index)
{
    TXc12DataWorksheets* sheets = FManager.GetWorksheets();
    if (sheet < 0 || sheet >= sheets->Count())
        return nullptr;
    const TXc12Tables& tables = sheets->GetItems(sheet)->Tables;
    return index >= 0 && index < tables.Count() ? tables.GetItems(index) : nullptr;
}

// The encoder keeps a reference to FContext, so the error manager assigned in the body reaches it
// too. FContext must stay declared before the encoder and decoder, since members are built in
// declaration order.
TXLSFormulaHandler::TXLSFormulaHandler(TXc12Manager& manager)
    : FManager(manager), FContext(manager), FTokenizer(manager.Errors()), FEncoder(FContext), FDecoder(FContext)
{
    FContext.Errors = manager.Errors();
}

int32_t TXLSFormulaHandler::EncodeFormula(const std::string& text, std::vector<uint8_t>& out, int32_t sheet)
{
    out.clear();
    TXLSErrorManager* errors = FManager.Errors();
    const int32_t lastError = errors ? errors->LastError : 0;
    // Zeroed so that a code found after the compile can only come from this call. If LastError was
    // 5, a compile without errors puts 5 back, while a newly reported 7 stays for the caller to
    // read.
    if (errors)
        errors->LastError = 0;
    FTokenizer.SetFormula(text);
    int32_t n = 0;
    // The cell is passed as -1, -1, so the encoder learns the sheet but no position on it.
    if (FTokenizer.Tokenize(FTokens))
        n = FEncoder.Encode(FTokens, out, -1, -1, sheet);
    // A muted manager lets scanning go on past an error: never call that compiled.
    if (errors && errors->LastError != 0) {
        out.clear();
        n = 0;
    } else if (errors) {
        errors->LastError = lastError;
    }
    return n;
}

int32_t TXLSFormulaHandler::OffsetSharedFormula(uint8_t* ptgs, size_t len, int32_t dRow, int32_t dCol)
{
    return OffsetSharedPtgs(ptgs, len, dRow, dCol);
}

// The outputs are written whatever the result, so callers must look at the returned kind before
// using them.
int32_t TXLSFormulaHandler::ClassifyName(const uint8_t* ptgs, size_t len, int32_t& sheet, int32_t& col1,
                                         int32_t& row1, int32_t& col2, int32_t& row2)
{
    TXLSArea3D a;
    const int32_t k = PtgsToArea3D(ptgs, len, a, ExternSheetToSheet);
    sheet = a.Sheet, col1 = a.Col1, row1 = a.Row1, col2 = a.Col2, row2 = a.Row2;
    return k;
}

void RegisterFormulaHandler()
{
    // Registers a factory and not a handler, because each handler is bound to one manager for
    // life.
    RegisterFormulaService([](TXc12Manager& m) { return std::make_unique<TXLSFormulaHandler>(m); });
}

void TXLSFormulaHandler::DecodeFormula(const TXLSCellMMU* cells, int32_t sheet, std::string& text, bool extByIndex,
                                       const uint8_t* ptgs, size_t len)
{
    std::vector<uint8_t> anchor;
    // The token holds the anchor's column in two bytes at offset 1 and its row in four at offset
    // 3, hence the 7 bytes. Without `cells` the anchor cannot be looked up and the tokens go on
    // unchanged.
    if (cells && len >= 7 && ptgs[0] == xptg::ArrayChild97) {
        // An array member: the formula is the one its anchor cell stores.
        // Locating selects the anchor's row block in the store, so the tokens
        // are copied before they are decoded.
        TXLSCellMMU& store = const_cast<TXLSCellMMU&>(*cells);
        TXLSCellLocator l;
        if (!store.FindCell(GetU16(ptgs + 1), int32_t(GetU32(ptgs + 3)), l) || !store.IsFormulaCompiled(l))
            throw std::runtime_error("Formula is not compiled");
        int32_t n = 0;
        const uint8_t* p = store.GetFormulaPtgs(l, n);
        // An anchor that is itself an array member is refused, so the lookup goes one level deep
        // and cannot run in a circle.
        if (!p || n <= 0 || p[0] == xptg::ArrayChild97)
            throw std::runtime_error("Formula is not compiled");
        anchor.assign(p, p + n);
        // `anchor` is declared at function level because `ptgs` points into it until decoding
        // ends.
        ptgs = anchor.data();
        len = anchor.size();
    }
    // Tested after the anchor's tokens are in place, so an array member is decoded by the form of
    // its anchor. `extByIndex` has no effect on this path.
    if (len > 0 && ptgs[0] >= 0xFE) {
        DecodeFormulaText(ptgs, len, sheet, text, ',', {}, 0, 0);
        return;
    }
    FDecoder.Decode(cells, sheet, text, extByIndex, ptgs, len);
}

// Works on local objects, so it does not disturb a compile held by a handler. LastError is neither
// reset before nor restored after.
int32_t EncodeFormulaText(TXc12Manager& manager, const std::string& text, std::vector<uint8_t>& out, int32_t sheet)
{
    TXLSModelFormulaContext context(manager);
    context.Errors = manager.Errors();
    TXLSTokenizer tokenizer(manager.Errors());
    tokenizer.SetFormula(text);
    TXLSTokenList tokens;
    out.clear();
    if (!tokenizer.Tokenize(tokens))
        return 0;
    TXLSFormulaEncoder encoder(context);
    return encoder.Encode(tokens, out, -1, -1, sheet);
}
