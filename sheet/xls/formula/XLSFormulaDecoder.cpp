/*
 * Turns the model's own compiled formula tokens into formula text. Decode walks the tokens once
 * and keeps partial texts on a bounded string stack: operands push, operators and functions fold
 * the items on top, and the last top item is the result. Sheet, book, name and table texts come
 * from the context object. Cells that belong to an array formula or a data table hold just a
 * pointer to another cell, whose formula is fetched through HostFormula with a second decoder.
 * Tokens that carry a BIFF8 marker are handed to the BIFF decoder there.
 */
#include "sheet/xls/formula/XLSFormulaDecoder.h"

#include <cctype>
#include <cstdio>
#include <strings.h>
#include <cstring>
#include <stdexcept>

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataTable5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaEncoder.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"
#include "sheet/xls/formula/XLSFuncNames.h"

// The limit of 256 items is checked before the write, so a formula nested too deeply raises
// instead of running past the stack.
void TStringStack::Push(std::string s)
{
    if (FTop >= 256)
        throw std::runtime_error("Out of decode stack");
    FItems[FTop++] = std::move(s);
}

std::string TStringStack::Pop()
{
    if (FTop <= 0)
        throw std::runtime_error("Empty decode stack");
    // The text is moved out, and the slot is simply overwritten by the next Push.
    return std::move(FItems[--FTop]);
}

std::string& TStringStack::Top()
{
    if (FTop <= 0)
        throw std::runtime_error("Empty decode stack");
    return FItems[FTop - 1];
}

// The right operand is popped and the left one grows in its slot, so "A1" and "B1" with "+" become
// "A1+B1" and the count falls by one.
void TStringStack::Binary(const std::string& op)
{
    if (FTop < 2)
        throw std::runtime_error("Empty decode stack");
    std::string r = Pop();
    FItems[FTop - 1] += op;
    FItems[FTop - 1] += r;
}

// Joins the top n items in the order they were pushed, so the first argument pushed is printed
// first. With n = 0 it pushes the name and an empty pair of brackets. Tables pass square brackets.
void TStringStack::Call(const std::string& name, int32_t n, char open, char close)
{
    if (n < 0 || n > FTop)
        throw std::runtime_error("Empty decode stack");
    std::string s = name;
    s += open;
    for (int32_t i = FTop - n; i < FTop; ++i) {
        if (i > FTop - n)
            s += ',';
        s += FItems[i];
    }
    s += close;
    // The arguments leave the stack before the result goes on, so a call with at least one
    // argument cannot hit the stack limit.
    FTop -= n;
    Push(std::move(s));
}

// Returns the name unchanged when it can stand in a formula as it is, which callers use as a test
// by comparing the result with the name. Bytes from 0x80 up count as letters, so UTF-8 names need
// no quotes for that alone.
std::string XLSQuoteSheetName(const std::string& name)
{
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (unsigned char c : name)
        plain = plain && (std::isalnum(c) || c == '_' || c == '.' || c >= 0x80);
    if (plain) {
        // Names that read as a cell (AB12), an R1C1 reference or a boolean need quotes.
        size_t i = 0;
        while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i])))
            ++i;
        size_t j = i;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])))
            ++j;
        // One to three letters followed by digits up to the end read as a cell: Q1 and AB12 are
        // quoted, ABCD1 is not.
        if (i >= 1 && i <= 3 && j > i && j == name.size())
            plain = false;
        // Clearing bit 0x20 folds ASCII lower case to upper case. A name made just of R, C and
        // digits, such as R1C1, RC or a lone c, is quoted.
        const char f = char(name[0] & ~0x20);
        if ((f == 'R' || f == 'C') && name.size() >= 1) {
            bool rc = true;
            for (size_t k = 0; k < name.size(); ++k) {
                char c = char(name[k] & ~0x20);
                rc = rc && (c == 'R' || c == 'C' || std::isdigit(static_cast<unsigned char>(name[k])));
            }
            if (rc)
                plain = false;
        }
        if (strcasecmp(name.c_str(), "TRUE") == 0 || strcasecmp(name.c_str(), "FALSE") == 0)
            plain = false;
    }
    if (plain)
        return name;
    std::string s = "'";
    for (char c : name) {
        s += c;
        // An apostrophe inside the quotes is doubled, so It's becomes 'It''s'.
        if (c == '\'')
            s += '\'';
    }
    s += '\'';
    return s;
}

// Quotes inside the text are doubled, so that 5" comes out as "5""" and reads back as one string.
std::string XLSQuoteString(const std::string& in)
{
    std::string s = "\"";
    for (char c : in) {
        s += c;
        if (c == '"')
            s += '"';
    }
    s += '"';
    return s;
}

// Reads a cell as a 4-byte row and a 2-byte column, and an area as both rows followed by both
// columns. The absolute flags share these words with the numbers and are masked off first. The
// caller must have checked that 6 or 12 bytes are present.
std::string TXLSFormulaDecoder::RefText(const uint8_t* p, bool area) const
{
    if (!area) {
        const uint32_t r = GetU32(p);
        const uint16_t c = GetU16(p + 4);
        return XLSCellText(c & 0x3FFF, int32_t(r & 0x7FFFFFFF), (c & XPTG_COL_ABS) != 0, (r & XPTG_ROW_ABS) != 0);
    }
    const uint32_t r1 = GetU32(p), r2 = GetU32(p + 4);
    const uint16_t c1 = GetU16(p + 8), c2 = GetU16(p + 10);
    const int32_t rr1 = int32_t(r1 & 0x7FFFFFFF), rr2 = int32_t(r2 & 0x7FFFFFFF);
    const int32_t cc1 = c1 & 0x3FFF, cc2 = c2 & 0x3FFF;
    const bool ra1 = r1 & XPTG_ROW_ABS, ra2 = r2 & XPTG_ROW_ABS, ca1 = c1 & XPTG_COL_ABS, ca2 = c2 & XPTG_COL_ABS;
    // Rows 0 to the last one, without absolute rows, print as whole columns: columns 1 to 2 give
    // B:C. The whole sheet is left out here, so that it prints as a row range below when its
    // columns are not absolute.
    if (rr1 == 0 && rr2 == XLS_MAX_ROW && !ra1 && !ra2 && !(cc1 == 0 && cc2 == XLS_MAX_COL))
        return (ca1 ? "$" : "") + XLSColText(cc1) + ":" + (ca2 ? "$" : "") + XLSColText(cc2);
    // The row number is widened before 1 is added, since a masked row can be as large as
    // 0x7FFFFFFF.
    if (cc1 == 0 && cc2 == XLS_MAX_COL && !ca1 && !ca2)
        return (ra1 ? "$" : "") + std::to_string(int64_t(rr1) + 1) + ":" + (ra2 ? "$" : "") + std::to_string(int64_t(rr2) + 1);
    return XLSCellText(cc1, rr1, ca1, ra1) + ":" + XLSCellText(cc2, rr2, ca2, ra2);
}

namespace {

// A column name in a structured reference: "[", "]", "#" and apostrophe
// escaped by an apostrophe.
std::string EscapeTableColumn(const std::string& name)
{
    std::string s;
    for (char c : name) {
        // The escape goes in front of the character, so a column named Q#1 is written Q'#1.
        if (c == '[' || c == ']' || c == '#' || c == '\'')
            s += '\'';
        s += c;
    }
    return s;
}

// True for one bracketed item ("[Col]", "[#All]"): Table1[Col] needs no
// second bracket.
bool SingleTableItem(const std::string& s)
{
    if (s.size() < 2 || s.front() != '[' || s.back() != ']')
        return false;
    for (size_t k = 1; k + 1 < s.size(); ++k) {
        // An apostrophe escapes the character after it, so both are skipped: [a'[b] is still one
        // item, while [a],[b] is not.
        if (s[k] == '\'') {
            ++k;
            continue;
        }
        if (s[k] == ']' || s[k] == '[')
            return false;
    }
    return true;
}

// The sheet of the next table token from `pos` on: a column token comes
// before its table's token. -1 when none names a sheet.
int32_t TableSheetAhead(const uint8_t* ptgs, size_t len, size_t pos)
{
    while (pos < len) {
        const uint8_t id = ptgs[pos];
        if (id == 0xBC) {
            if (pos + 5 > len)
                return -1;
            const uint16_t s = GetU16(ptgs + pos + 3);
            return s == 0xFFFF ? -1 : s;
        }
        // Strings (0x8A) and functions called by name (0xF2) have a length of their own, taken
        // from their character count: a string of 3 characters is 3 + 2 * 3 = 9 bytes.
        int32_t n = XLSPtgSize(id);
        if (id == 0x8A && pos + 3 <= len)
            n = 3 + 2 * GetU16(ptgs + pos + 1);
        else if (id == 0xF2 && pos + 4 <= len)
            n = 4 + 2 * GetU16(ptgs + pos + 2);
        if (n <= 0)
            return -1;
        pos += size_t(n);
    }
    return -1;
}

} // namespace

// Finds the formula text for a member cell by decoding the cell that its token names. Raises when
// that cell has no formula or is itself a member, which also rules out endless recursion between
// cells that point at each other.
std::string TXLSFormulaDecoder::HostFormula(const TXLSCellMMU& cells, int32_t sheet, bool extByIndex, int32_t col,
                                            int32_t row)
{
    const std::string where = "Decode formula: the cell " + XLSCellText(col, row, false, false) +
                              ", named by an array or table member, ";
    if (FNested)
        throw std::runtime_error(where + "is reached from another member's formula");
    // Locating selects the host's row block in the store, so its tokens are
    // copied before anything else is read.
    TXLSCellMMU& store = const_cast<TXLSCellMMU&>(cells);
    TXLSCellLocator l;
    // The comparison relies on the formula cell types being ordered from xctFloatFormula upwards.
    if (!store.FindCell(col, row, l) || store.CellType(l) < xctFloatFormula)
        throw std::runtime_error(where + "holds no formula");
    // A formula that was not compiled has no tokens to decode, so its stored text is the answer.
    if (!store.IsFormulaCompiled(l))
        return store.GetFormulaText(l);
    int32_t n = 0;
    const uint8_t* p = store.GetFormulaPtgs(l, n);
    const std::vector<uint8_t> host(p, p + (p && n > 0 ? n : 0));
    if (!host.empty() && (host[0] == 0xB8 || host[0] == 0xB9 || host[0] == 0xBB))
        throw std::runtime_error(where + "is a member itself");
    std::string text;
    // First bytes 0xFE and 0xFF are the markers of BIFF8 tokens, which use other ids and layouts
    // than the cases in Decode.
    if (!host.empty() && host[0] >= 0xFE) {
        DecodeFormulaText(host.data(), host.size(), sheet, text, ',', {}, 0, 0);
        return text;
    }
    // Members do not chain: a member token inside the host's tokens raises.
    TXLSFormulaDecoder nested(FContext);
    nested.FNested = true;
    nested.Decode(&cells, sheet, text, extByIndex, host.data(), host.size());
    return text;
}

void TXLSFormulaDecoder::Decode(const TXLSCellMMU* cells, int32_t sheet, std::string& text, bool extByIndex,
                                const uint8_t* ptgs, size_t len)
{
    text = "???";
    FStack.Clear();
    // Holds the spaces read from a 0xA0 token until the next token puts them in front of its own
    // text.
    std::string ws;
    size_t pos = 0;
    // Checks that n bytes from the token's start lie within the formula. Cases call it before they
    // read anything behind the id byte.
    auto need = [&](size_t n) {
        if (pos + n > len) {
            char b[48];
            std::snprintf(b, sizeof b, "Unknown Ptg \"%.2X\"", ptgs[pos]);
            throw std::runtime_error(std::string(b) + " (token runs past the formula)");
        }
    };
    auto u16text = [&](const uint8_t* p, size_t n) {
        std::u16string u(n, u'\0');
        for (size_t k = 0; k < n; ++k)
            u[k] = char16_t(GetU16(p + 2 * k));
        return Xc12Utf16ToUtf8(u.data(), u.size());
    };
    auto book = [&](uint16_t b) {
        // By index, books are numbered from 1, so book 0 prints as [1]; otherwise the name of the
        // book is used.
        return "[" + (extByIndex ? std::to_string(int32_t(b) + 1) : FContext.ExternBookName(b)) + "]";
    };
    auto sheetPrefix = [&](const std::string& s) {
        return XLSQuoteSheetName(s) + "!";
    };
    auto rangePrefix = [&](const std::string& bk, const std::string& a, const std::string& b) {
        // Quote the whole "book first:last" group when any part needs it.
        std::string plain = a + ":" + b;
        // One part that needs quotes puts them around the whole group: Jan and Mar give Jan:Mar!,
        // while Q 1 and Q 2 give 'Q 1:Q 2'!.
        bool quote = XLSQuoteSheetName(a) != a || XLSQuoteSheetName(b) != b;
        if (!quote)
            return bk + plain + "!";
        std::string s = "'" + bk;
        for (char c : plain) {
            s += c;
            if (c == '\'')
                s += '\'';
        }
        return s + "'!";
    };
    static const char* const binOps[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
    const TXLSExcelFuncNames& funcs = TXLSExcelFuncNames::Instance();
    while (pos < len) {
        const uint8_t id = ptgs[pos];
        size_t size = 1;
        bool keepWs = false;
        switch (id) {
        case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
        case 0x0C: case 0x0D: case 0x0E:
            FStack.Binary(ws + binOps[id - 3]);
            break;
        case 0x11:
            FStack.Binary(ws + ":");
            break;
        case 0x0F:
            need(2);
            // The intersection operator is itself a space, and the token holds how many to print.
            // A count of 0 still gives one, or the two operands would run together.
            FStack.Binary(std::string(ptgs[pos + 1] ? ptgs[pos + 1] : 1, ' '));
            size = 2;
            break;
        case 0x10:
            FStack.Binary(ws + ",");
            break;
        case 0x12:
        case 0x13:
            FStack.Top().insert(0, ws + (id == 0x12 ? "+" : "-"));
            break;
        case 0x14:
            FStack.Top() += ws + "%";
            break;
        case 0x15:
            FStack.Top() = ws + "(" + FStack.Top() + ")";
            break;
        case 0x1C:
            need(2);
            // This byte is an index for XLSErrorIndexText, not one of the codes BiffErrorText
            // takes.
            FStack.Push(ws + XLSErrorIndexText(ptgs[pos + 1]));
            size = 2;
            break;
        case 0x1D:
            need(2);
            FStack.Push(ws + (ptgs[pos + 1] ? "TRUE" : "FALSE"));
            size = 2;
            break;
        case 0x1F: {
            need(9);
            double v;
            std::memcpy(&v, ptgs + pos + 1, 8);
            FStack.Push(ws + XLSFloatToText(v));
            size = 9;
            break;
        }
        case 0x80: {
            need(7);
            // Both counts are widened to 64 bits, so the product of a 16-bit and a 32-bit number
            // cannot overflow before it is compared with the stack.
            const int64_t cols = GetU16(ptgs + pos + 1), rows = GetU32(ptgs + pos + 3);
            const int64_t n = cols * rows;
            if (n <= 0) {
                FStack.Push(ws + "{}");
            } else {
                if (n > FStack.Count())
                    throw std::runtime_error("Empty decode stack");
                std::string s = "{";
                const int32_t base = FStack.Count() - int32_t(n);
                std::vector<std::string> items;
                for (int64_t k = 0; k < n; ++k)
                    items.push_back(FStack.Pop());
                for (int64_t k = 0; k < n; ++k) {
                    if (k) s += (k % cols == 0) ? ";" : ",";
                    // The values were pushed one by one and come off in reverse, so the index
                    // turns them round again. With 2 columns, the values 1, 2, 3 and 4 pop as 4,
                    // 3, 2, 1 and print as {1,2;3,4}.
                    s += items[size_t(n - 1 - k)];
                }
                (void)base;
                s += "}";
                FStack.Push(ws + s);
            }
            size = 7;
            break;
        }
        case 0x81: {
            need(3);
            const int32_t num = GetU16(ptgs + pos + 1);
            const TXc12FuncData* f = funcs.Record(num);
            if (!f)
                throw std::runtime_error("Unknown function id \"" + std::to_string(num) + "\"");
            // The token has no argument count, so the function's record supplies it; the next case
            // reads the count from the token.
            FStack.Call(ws + f->Name, f->Min);
            size = 3;
            break;
        }
        case 0x82:
            need(4);
            FStack.Call(ws + funcs.SlotName(GetU16(ptgs + pos + 2)), ptgs[pos + 1]);
            size = 4;
            break;
        case 0x83: {
            need(3);
            const uint16_t n = GetU16(ptgs + pos + 1);
            FStack.Push(ws + (n == 0xFFFF ? std::string("#NAME?") : FContext.NameText(n)));
            size = 3;
            break;
        }
        case 0x84:
            need(7);
            FStack.Push(ws + RefText(ptgs + pos + 1, false));
            size = 7;
            break;
        case 0x86:
            need(13);
            FStack.Push(ws + RefText(ptgs + pos + 1, true));
            size = 13;
            break;
        case 0x87:
        case 0x88:
            size = id == 0x87 ? 7 : 13;
            need(size);
            FStack.Push(ws + "#REF!");
            break;
        case 0x89:
            need(5);
            FStack.Push(ws + std::to_string(int32_t(GetU32(ptgs + pos + 1))));
            size = 5;
            break;
        case 0x8A: {
            need(3);
            const size_t n = GetU16(ptgs + pos + 1);
            // A second check is needed because the length of the text is known only after the
            // first three bytes have been read.
            need(3 + 2 * n);
            FStack.Push(ws + XLSQuoteString(u16text(ptgs + pos + 3, n)));
            size = 3 + 2 * n;
            break;
        }
        case 0xA0:
            need(2);
            // Spaces make no stack item of their own; keepWs stops the clearing below, so a count
            // of 2 before a reference gives two spaces and then the reference.
            ws.assign(ptgs[pos + 1], ' ');
            keepWs = true;
            size = 2;
            break;
        case 0xA2: case 0xA6: {
            const bool area = id == 0xA6;
            size = area ? 14 : 8;
            need(size);
            // The sheet index is the last byte, behind the 6 or 12 bytes of the reference, so it
            // is found from the token's end for cells and areas alike.
            FStack.Push(ws + sheetPrefix(FContext.SheetName(ptgs[pos + size - 1])) + RefText(ptgs + pos + 1, area));
            break;
        }
        case 0xA3: case 0xA7: {
            const bool area = id == 0xA7;
            size = area ? 15 : 9;
            need(size);
            FStack.Push(ws + rangePrefix("", FContext.SheetName(ptgs[pos + size - 2]),
                                         FContext.SheetName(ptgs[pos + size - 1])) +
                        RefText(ptgs + pos + 1, area));
            break;
        }
        case 0xA4: case 0xA8: {
            const bool area = id == 0xA8;
            size = area ? 16 : 10;
            need(size);
            // The tail is a 2-byte book index and a sheet byte: in the 10-byte cell form the book
            // is at offset 7 and the sheet at 9.
            const uint16_t b = GetU16(ptgs + pos + size - 3);
            std::string s = FContext.ExternSheetName(b, ptgs[pos + size - 1]);
            std::string q = XLSQuoteSheetName(s);
            // The quotes must enclose the book too, so those around the sheet name are stripped
            // and set again outside: My Sheet in book [1] becomes '[1]My Sheet'!.
            std::string pre = q == s ? book(b) + s + "!" : "'" + book(b) + q.substr(1, q.size() - 2) + "'!";
            FStack.Push(ws + pre + RefText(ptgs + pos + 1, area));
            break;
        }
        case 0xA5: case 0xA9: {
            const bool area = id == 0xA9;
            size = area ? 17 : 11;
            need(size);
            // Two sheet bytes follow the book index here, so it starts four bytes before the end
            // of the token.
            const uint16_t b = GetU16(ptgs + pos + size - 4);
            FStack.Push(ws + rangePrefix(book(b), FContext.ExternSheetName(b, ptgs[pos + size - 2]),
                                         FContext.ExternSheetName(b, ptgs[pos + size - 1])) +
                        RefText(ptgs + pos + 1, area));
            break;
        }
        case 0xB0: case 0xB1: case 0xB2: case 0xB3:
            size = size_t(XLSPtgSize(id));
            need(size);
        {
            std::string pre;
            const uint8_t a = ptgs[pos + 1], b = ptgs[pos + 2];
            // The sheets (index + 1) in the otherwise unused bytes: a reference
            // or an area (one moved off the sheet in a shared formula's copy),
            // of this workbook or, behind its mark, of another.
            if (IsExternErrorPrefix(ptgs + pos)) {
                const uint16_t bk = ExternErrorBook(ptgs + pos);
                // The sheet bytes hold the index plus 1, so 0 means no sheet and 3 means sheet
                // index 2. With no sheet, just the book stands before the error text.
                if (a == 0) {
                    pre = book(bk);
                } else if ((id == 0xB1 || id == 0xB3) && b > 0) {
                    pre = rangePrefix(book(bk), FContext.ExternSheetName(bk, a - 1), FContext.ExternSheetName(bk, b - 1));
                } else {
                    const std::string sh = FContext.ExternSheetName(bk, a - 1);
                    const std::string q = XLSQuoteSheetName(sh);
                    pre = q == sh ? book(bk) + sh + "!" : "'" + book(bk) + q.substr(1, q.size() - 2) + "'!";
                }
            } else if (a > 0) {
                if ((id == 0xB1 || id == 0xB3) && b > 0)
                    pre = rangePrefix("", FContext.SheetName(a - 1), FContext.SheetName(b - 1));
                else
                    pre = sheetPrefix(FContext.SheetName(a - 1));
            }
            // The error index follows the space that the reference takes up, 6 bytes for a cell
            // and 12 for an area, so it is at offset 7 or 13.
            FStack.Push(ws + pre + XLSErrorIndexText(ptgs[pos + (id == 0xB0 || id == 0xB1 ? 7 : 13)]));
        }
            break;
        case 0xBC: {
            need(19);
            const uint16_t index = GetU16(ptgs + pos + 1), s = GetU16(ptgs + pos + 3);
            // The value 0xFFFF stands for the sheet of the formula itself.
            const TXc12Table* t = FContext.Table(s == 0xFFFF ? sheet : s, index);
            if (!t)
                throw std::runtime_error("Unknown table " + std::to_string(index));
            const std::string name = t->DisplayName.empty() ? t->Name : t->DisplayName;
            const int32_t n = ptgs[pos + 5];
            if (n == 0) {
                FStack.Push(ws + name + "[]");
            } else if (n == 1 && SingleTableItem(FStack.Top())) {
                FStack.Top() = ws + name + FStack.Top();
            } else {
                FStack.Call(ws + name, n, '[', ']');
            }
            size = 19;
            break;
        }
        case 0xBD: {
            need(18);
            const uint16_t index = GetU16(ptgs + pos + 1), column = GetU16(ptgs + pos + 3);
            // The column token has a table index but no sheet, and its table's token comes later,
            // so the sheet is looked up ahead from the byte after this token.
            const int32_t s = TableSheetAhead(ptgs, len, pos + 18);
            const TXc12Table* t = FContext.Table(s < 0 ? sheet : s, index);
            if (!t || column >= t->Columns.Count())
                throw std::runtime_error("Unknown table column " + std::to_string(column));
            FStack.Push(ws + "[" + EscapeTableColumn(t->Columns.GetItems(column)->Name) + "]");
            size = 18;
            break;
        }
        case 0xBE: {
            need(16);
            static const char* const specials[] = {"_ERROR_", "#All", "#Data", "#Headers", "#Totals", "#This Row"};
            const uint8_t k = ptgs[pos + 1];
            // Values above 5 have no entry in the list and use the first one, which keeps the
            // index within the array.
            FStack.Push(ws + "[" + (k <= 5 ? specials[k] : specials[0]) + "]");
            size = 16;
            break;
        }
        case 0xF1:
            // An omitted argument still takes a place on the stack, which keeps the argument count
            // of the enclosing call right, as in IF(A1,,2).
            FStack.Push(ws);
            break;
        case 0xF2: {
            need(4);
            const size_t n = GetU16(ptgs + pos + 2);
            need(4 + 2 * n);
            // The function's name is in the token as UTF-16 text, and the byte after the id is its
            // argument count.
            FStack.Call(ws + u16text(ptgs + pos + 4, n), ptgs[pos + 1]);
            size = 4 + 2 * n;
            break;
        }
        case 0xBA: {
            // A data table's own cell: TABLE(row input, column input).
            need(14);
            const uint8_t flags = ptgs[pos + 1];
            const std::string first = XLSCellText(GetU16(ptgs + pos + 2), int32_t(GetU32(ptgs + pos + 4)), false, false);
            const std::string second = XLSCellText(GetU16(ptgs + pos + 8), int32_t(GetU32(ptgs + pos + 10)), false, false);
            std::string in1, in2;
            // Flag 4 means both inputs are present, and flags 1 and 2 replace the first or the
            // second with #REF!. Otherwise there is one input, and flag 8 decides its place: B1
            // gives TABLE(B1,) with it and TABLE(,B1) without.
            if (flags & 4) {
                in1 = flags & 1 ? "#REF!" : first;
                in2 = flags & 2 ? "#REF!" : second;
            } else if (flags & 8) {
                in1 = first;
            } else {
                in2 = first;
            }
            FStack.Push(ws + "TABLE(" + in1 + "," + in2 + ")");
            size = 14;
            break;
        }
        case 0xB8: case 0xB9: case 0xBB:
            // A member of an array formula (0xB9: of an .xls file) or of a
            // data table: the formula of the cell it names.
            need(7);
            if (!cells)
                throw std::runtime_error("Decode formula with ACells = Nil");
            FStack.Push(HostFormula(*cells, sheet, extByIndex, GetU16(ptgs + pos + 1), int32_t(GetU32(ptgs + pos + 3))));
            size = 7;
            break;
        case 0x00: {
            char b[32];
            std::snprintf(b, sizeof b, "Illegal ptgs %.2X", id);
            throw std::runtime_error(b);
        }
        default: {
            char b[32];
            std::snprintf(b, sizeof b, "Unknown Ptg \"%.2X\"", id);
            throw std::runtime_error(b);
        }
        }
        // The spaces belong to one token only; without this they would be repeated in front of
        // each token that follows.
        if (!keepWs)
            ws.clear();
        pos += size;
    }
    if (FStack.Count() > 0)
        text = FStack.Top();
}
