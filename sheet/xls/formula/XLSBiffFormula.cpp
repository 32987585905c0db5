/*
 * Turns BIFF8 formula tokens into formula text by running them over a stack of strings: operands
 * push their text, and operators and functions replace their operands with the joined text. A
 * second position runs beside the token position through the extra data, where array constants and
 * memory areas keep their contents, so both must advance in token order. Sheet and name texts come
 * from the caller's callback, with placeholders when none is given. The functions at the end make
 * the same walk without producing text, to measure how much extra data the tokens use and whether
 * it is all there.
 */
#include "sheet/xls/formula/XLSBiffFormula.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"
#include "sheet/xls/formula/XLSFuncNames.h"

namespace {

// The format must take exactly one unsigned value, since the byte is widened before the call.
// snprintf cuts output that would pass the 64-byte buffer.
std::string Hex2(const char* fmt, uint8_t v)
{
    char b[64];
    std::snprintf(b, sizeof b, fmt, unsigned(v));
    return b;
}

// Returns UTF-8 from n characters, not n bytes: the wide form reads 2 * n bytes at p, the narrow
// form n. The caller must have checked that they are there.
std::string Latin1OrUtf16(const uint8_t* p, size_t n, bool wide)
{
    std::string s;
    if (wide) {
        std::u16string u(n, u'\0');
        for (size_t k = 0; k < n; ++k)
            u[k] = char16_t(GetU16(p + 2 * k));
        // Local decode: surrogate pairs joined, unpaired ones replaced.
        for (size_t k = 0; k < u.size(); ++k) {
            char32_t c = u[k];
            if (c >= 0xD800 && c < 0xDC00 && k + 1 < u.size() && u[k + 1] >= 0xDC00 && u[k + 1] < 0xE000) {
                // A pair carries 10 bits in each half above the 0x10000 offset: D83D DE00 gives
                // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of k keeps the low half
                // from being read again as an unpaired one.
                c = 0x10000 + ((c - 0xD800) << 10) + (u[k + 1] - 0xDC00);
                ++k;
            } else if (c >= 0xD800 && c < 0xE000) {
                c = 0xFFFD;
            }
            if (c < 0x80) s += char(c);
            else if (c < 0x800) { s += char(0xC0 | (c >> 6)); s += char(0x80 | (c & 0x3F)); }
            else if (c < 0x10000) { s += char(0xE0 | (c >> 12)); s += char(0x80 | ((c >> 6) & 0x3F)); s += char(0x80 | (c & 0x3F)); }
            else { s += char(0xF0 | (c >> 18)); s += char(0x80 | ((c >> 12) & 0x3F)); s += char(0x80 | ((c >> 6) & 0x3F)); s += char(0x80 | (c & 0x3F)); }
        }
    } else {
        for (size_t k = 0; k < n; ++k) {
            // A narrow character is the low byte of a UTF-16 unit, so it is a code point up to
            // 0xFF and needs at most two UTF-8 bytes: 0xE9 becomes C3 A9.
            uint8_t c = p[k];
            if (c < 0x80) s += char(c);
            else { s += char(0xC0 | (c >> 6)); s += char(0x80 | (c & 0x3F)); }
        }
    }
    return s;
}

// The column word holds the column in its low 14 bits and the two relative flags above it.
// XLSCellText takes absolute flags, hence the negation. Row 4 with 0xC002 gives C5, with 0x0002 it
// gives $C$5.
std::string BiffCell(uint16_t row, uint16_t colWord)
{
    const bool colRel = colWord & 0x4000, rowRel = colWord & 0x8000;
    return XLSCellText(colWord & 0x3FFF, row, !colRel, !rowRel);
}

// Bytes one value of an array constant takes (type byte included), or 0 when
// its type is unknown or it runs past the left bytes.
size_t ArrayValueSize(const uint8_t* p, size_t left)
{
    if (left == 0)
        return 0;
    size_t size = 0;
    switch (p[0]) {
    case 0: case 1: case 4: case 16:
        size = 9;
        break;
    case 2:
        // The character count and the width flag lie in the first four bytes, so these must be
        // present before the size can be worked out.
        if (left < 4)
            return 0;
        // A string of 3 characters takes 4 + 3 = 7 bytes when narrow and 4 + 6 = 10 when the
        // flag's low bit marks it as wide.
        size = 4 + size_t(GetU16(p + 1)) * ((p[3] & 1) ? 2 : 1);
        break;
    default:
        return 0;
    }
    return size <= left ? size : 0;
}

} // namespace

// The unknown code is appended in decimal, so 0x30 comes out as #ERR48.
std::string BiffErrorText(uint8_t code)
{
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    case 0x2A: return "#N/A";
    case 0x2B: return "#GETTING_DATA";
    default: return "#ERR" + std::to_string(code);
    }
}

// Works on a growing stack and prefers a placeholder to an exception: an operator that lacks
// operands pushes or uses "<Val missing>". Function tokens are the exception and raise, because
// their argument count cannot be met. baseCol and baseRow matter just for the relative tokens 0x2C
// and 0x2D.
void DecodeFormulaText(const uint8_t* ptgs, size_t len, int32_t sheet, std::string& text, char listSep,
                       const TXLSBiffNameCallback& names, int32_t baseCol, int32_t baseRow)
{
    std::vector<std::string> st;
    const std::string sep(1, listSep);
    size_t pos = 0, end = len, extra = len;
    if (len > 0 && ptgs[0] == 0xFF) {
        pos = 1;
    } else if (len >= 3 && ptgs[0] == 0xFE) {
        // The 0xFE marker is followed by the byte count of the extra data, which sits at the end.
        // With len 20 and a count of 8, the tokens fill bytes 3 to 11 and the extra data starts at
        // 12. A count too large for the buffer leaves no tokens at all. Without this marker extra
        // stays at len, so arrays find no values.
        const size_t l = GetU16(ptgs + 1);
        pos = 3;
        end = l <= len - 3 ? len - l : 3;
        extra = end;
    }
    auto binary = [&](const std::string& op) {
        if (st.size() < 2) {
            st.push_back("<Val missing>");
            return;
        }
        // The right operand is on top, so it is taken off first and the left one is extended in
        // place: "A1" and "B1" with "+" leave "A1+B1".
        std::string r = std::move(st.back());
        st.pop_back();
        st.back() += op + r;
    };
    auto topOr = [&]() -> std::string& {
        if (st.empty())
            st.push_back("<Val missing>");
        return st.back();
    };
    auto name2 = [&](uint16_t ixti, int32_t nameIndex) -> std::string {
        if (names)
            return names(2, ixti, 0, 0, nameIndex);
        return nameIndex < 0 ? "[ExternSheet]" : "[EXTERNNAME X]";
    };
    // Indexed by id - 3, so the order must follow the token ids 0x03 to 0x0E.
    static const char* const binOps[] = {"+", "-", "*", "/", "^", "&", "<", "<=", "=", ">=", ">", "<>"};
    const auto& ftab = TExcelFunctions();
    bool stop = false;
    while (pos < end && !stop) {
        const uint8_t raw = ptgs[pos];
        const uint8_t id = PtgBase(raw);
        const uint8_t* p = ptgs + pos;
        if (id == 0x00)
            break;
        const size_t size = size_t(BiffTokenSize(true, ptgs, int32_t(pos), int32_t(end)));
        // A size of 0 leaves no way to find the next token, so the walk ends here. The message
        // lands on top of the stack and thereby becomes the whole result.
        if (size == 0) {
            st.push_back(Hex2("Unknown ptg[%.2X]", raw));
            break;
        }
        switch (id) {
        case 0x03: case 0x04: case 0x05: case 0x06: case 0x07: case 0x08: case 0x09: case 0x0A: case 0x0B:
        case 0x0C: case 0x0D: case 0x0E:
            binary(binOps[id - 3]);
            break;
        case 0x0F: binary(" "); break;
        case 0x10: binary(sep); break;
        case 0x11: binary(":"); break;
        case 0x12: case 0x13:
            // A sign goes in front of its operand, without brackets, because the formula's own
            // brackets arrive as token 0x15.
            if (st.empty()) st.push_back("<Val missing>");
            else st.back().insert(0, id == 0x12 ? "+" : "-");
            break;
        case 0x14: topOr() += "%"; break;
        case 0x15: topOr() = "(" + topOr() + ")"; break;
        // An omitted argument pushes an empty string, so that it still counts as one when a
        // function collects its arguments.
        case 0x16: st.emplace_back(); break;
        case 0x17:
            st.push_back(XLSQuoteString(Latin1OrUtf16(p + 3, p[1], p[2] & 1)));
            break;
        case 0x18: {
            const uint8_t eptg = p[1];
            if (eptg == 6 || eptg == 7) {
                if (names && size >= 6)
                    st.push_back(names(4, sheet, GetU16(p + 2), p[4], -1));
            } else if (!(eptg == 1 || eptg == 2 || eptg == 3 || (eptg >= 0x0C && eptg <= 0x10) || eptg == 0x1D)) {
                st.push_back(Hex2("Unknown eptg[%.2X]", eptg));
            }
            break;
        }
        case 0x19:
            // This attribute bit stands for a SUM of one argument, which has no function token of
            // its own. The other attributes leave the text as it is.
            if (p[1] & 0x10)
                topOr() = "SUM(" + topOr() + ")";
            break;
        case 0x1C: st.push_back(BiffErrorText(p[1])); break;
        case 0x1D: st.push_back(p[1] ? "TRUE" : "FALSE"); break;
        case 0x1E: st.push_back(std::to_string(GetU16(p + 1))); break;
        case 0x1F: {
            double v;
            std::memcpy(&v, p + 1, 8);
            st.push_back(XLSFloatToText(v));
            break;
        }
        case 0x20: {
            // The values live in the extra data behind the tokens.
            if (extra + 3 > len) {
                st.push_back("{}");
                break;
            }
            // Both counts are stored less one: bytes 01 02 00 mean 2 columns and 3 rows. The
            // values follow row by row, with ";" between rows and the list separator between
            // columns.
            const size_t cols = size_t(ptgs[extra]) + 1, rows = size_t(GetU16(ptgs + extra + 1)) + 1;
            extra += 3;
            std::string s = "{";
            for (size_t r = 0; r < rows; ++r) {
                if (r)
                    s += ";";
                for (size_t c = 0; c < cols; ++c) {
                    if (c)
                        s += sep;
                    if (extra >= len) {
                        s += "<Val missing>";
                        // Setting r ends the outer loop as well, so a huge stated size cannot go
                        // on filling the text once the data has run out.
                        r = rows;
                        break;
                    }
                    const uint8_t t = ptgs[extra];
                    const size_t size = ArrayValueSize(ptgs + extra, len - extra);
                    // A known type without a full value means the data is cut short. Moving extra
                    // to the end makes the next value, if one is due, print "<Val missing>" and
                    // stop the loops; an unknown type goes on to the message below instead.
                    if (size == 0 && (t == 0 || t == 1 || t == 2 || t == 4 || t == 16)) {
                        extra = len;
                        continue;
                    }
                    if (t == 0) {
                        extra += 9;
                    } else if (t == 1) {
                        double v;
                        std::memcpy(&v, ptgs + extra + 1, 8);
                        s += XLSFloatToText(v);
                        extra += 9;
                    } else if (t == 2) {
                        std::string str = Latin1OrUtf16(ptgs + extra + 4, GetU16(ptgs + extra + 1), ptgs[extra + 3] & 1);
                        std::string q = "\"";
                        for (char ch : str) {
                            q += ch;
                            if (ch == '"')
                                q += '"';
                        }
                        s += q + "\"";
                        extra += size;
                    } else if (t == 4) {
                        s += ptgs[extra + 1] ? "TRUE" : "FALSE";
                        extra += 9;
                    } else if (t == 16) {
                        s += BiffErrorText(ptgs[extra + 1]);
                        extra += 9;
                    } else {
                        s += "Bad element ID#" + std::to_string(t) + " in array";
                        extra = len;
                    }
                }
            }
            st.push_back(s + "}");
            break;
        }
        case 0x21: {
            const uint16_t num = GetU16(p + 1);
            const bool known = num < ftab.size();
            // A minimum of 255 in the table is not used as a count; the function then takes no
            // arguments unless the fixed count below replaces it.
            int32_t n = known && ftab[num].Min != 255 ? ftab[num].Min : 0;
            // The fixed form of a function the BIFF table lists with an open
            // count (MID): the model's fixed count, not the minimum, or the
            // arguments would be lost.
            if (known && ftab[num].Min != ftab[num].Max) {
                const TXc12FuncData* m = TXLSExcelFuncNames::Instance().Record(num);
                if (m && m->Min == m->Max)
                    n = m->Min;
            }
            if (int32_t(st.size()) < n)
                throw std::runtime_error("Function arguments missing");
            std::string s = (known ? ftab[num].Name : "FUNC" + std::to_string(num)) + "(";
            for (size_t k = st.size() - size_t(n); k < st.size(); ++k) {
                if (k > st.size() - size_t(n))
                    s += sep;
                s += st[k];
            }
            st.resize(st.size() - size_t(n));
            st.push_back(s + ")");
            break;
        }
        case 0x22: {
            // The top bits of the count byte and of the function number are masked off, as they
            // are not part of either value.
            int32_t n = p[1] & 0x7F;
            const uint16_t num = GetU16(p + 2) & 0x7FFF;
            if (int32_t(st.size()) < n)
                throw std::runtime_error("Function arguments missing");
            std::string fname;
            size_t first = st.size() - size_t(n);
            // An empty table name, or one that starts with a digit, is not printable as a function
            // name. The first argument is used then: MYFUNC, A1 and 2 with a count of 3 give
            // MYFUNC(A1,2).
            if (num < ftab.size() && !ftab[num].Name.empty() && !(ftab[num].Name[0] >= '0' && ftab[num].Name[0] <= '9')) {
                fname = ftab[num].Name;
            } else if (n > 0) {
                // A user or add-in function: its name is the first argument.
                fname = st[first];
                ++first;
            } else {
                fname = "FUNC" + std::to_string(num);
            }
            std::string s = fname + "(";
            for (size_t k = first; k < st.size(); ++k) {
                if (k > first)
                    s += sep;
                s += st[k];
            }
            // Drops all n arguments, including one used up as the function's name.
            st.resize(st.size() - size_t(n));
            st.push_back(s + ")");
            break;
        }
        case 0x23:
            st.push_back(names ? names(0, int32_t(GetU32(p + 1)), 0, 0, int32_t(GetU32(p + 1)))
                               : std::string("[EXTERNNAME]"));
            break;
        case 0x24: st.push_back(BiffCell(GetU16(p + 1), GetU16(p + 3))); break;
        case 0x25:
            st.push_back(BiffCell(GetU16(p + 1), GetU16(p + 5)) + ":" + BiffCell(GetU16(p + 3), GetU16(p + 7)));
            break;
        case 0x26: {
            // Its rectangles sit in the extra data before any later array's values.
            if (extra + 2 <= len) {
                const size_t n = GetU16(ptgs + extra);
                // Moves past the 2-byte count and the 8-byte rectangles, though nothing is
                // printed; otherwise a later array would read the rectangles as its values. The
                // minimum keeps extra inside the buffer.
                extra = std::min(len, extra + 2 + 8 * n);
            }
            break;
        }
        case 0x27: case 0x28: case 0x29: case 0x2E: case 0x2F:
            break;
        case 0x2A: case 0x2B: st.push_back("#REF!"); break;
        case 0x2C: case 0x2D: {
            auto cell = [&](uint16_t row, uint16_t cw) {
                int32_t c = cw & 0x3FFF, r = row;
                if (cw & 0x4000)
                    c = (int8_t(cw & 0xFF) + baseCol) & 0xFF;
                if (cw & 0x8000)
                    r = (row + baseRow) & 0xFFFF;
                return XLSCellText(c, r, !(cw & 0x4000), !(cw & 0x8000));
            };
            if (id == 0x2C)
                st.push_back(cell(GetU16(p + 1), GetU16(p + 3)));
            else
                st.push_back(cell(GetU16(p + 1), GetU16(p + 5)) + ":" + cell(GetU16(p + 3), GetU16(p + 7)));
            break;
        }
        case 0x39:
            st.push_back(name2(GetU16(p + 1), int32_t(GetU32(p + 3))));
            break;
        case 0x3A: case 0x3C: {
            // The index -1 asks the callback for the sheet prefix, which brings its own "!", so
            // the cell text is appended directly.
            std::string pre = name2(GetU16(p + 1), -1);
            st.push_back(pre + (id == 0x3C ? std::string("#REF!") : BiffCell(GetU16(p + 3), GetU16(p + 5))));
            break;
        }
        case 0x3B: case 0x3D: {
            std::string pre = name2(GetU16(p + 1), -1);
            st.push_back(pre + (id == 0x3D ? std::string("#REF!")
                                           : BiffCell(GetU16(p + 3), GetU16(p + 7)) + ":" +
                                                 BiffCell(GetU16(p + 5), GetU16(p + 9))));
            break;
        }
        default:
            // ptgExp, ptgTbl and the rest: nothing to show as text here.
            st.push_back(Hex2("Unknown ptg[%.2X]", raw));
            stop = true;
            break;
        }
        pos += size;
    }
    // Only the top item is returned; whatever lies below it is dropped.
    text = st.empty() ? "[ERROR]" : st.back();
}

// The position at never passes extraLen, so the checks subtract from extraLen instead of adding to
// at, which cannot wrap around on large counts.
size_t BiffExtraDataSize(const uint8_t* tokens, size_t len, const uint8_t* extra, size_t extraLen)
{
    size_t at = 0;
    for (size_t pos = 0; pos < len;) {
        const size_t size = size_t(BiffTokenSize(true, tokens, int32_t(pos), int32_t(len)));
        if (size == 0)
            break; // an unknown token: the decoder names it, its extra data is not measured
        const uint8_t id = PtgBase(tokens[pos]);
        pos += size;
        if (id == 0x26) {
            // ptgMemArea: a count and as many 8-byte rectangles.
            if (extraLen - at < 2 || (extraLen - at - 2) / 8 < GetU16(extra + at))
                return SIZE_MAX;
            at += 2 + 8 * size_t(GetU16(extra + at));
        } else if (id == 0x20) {
            // ptgArray: the column count - 1 (byte), the row count - 1 (u16), then the values by row.
            if (extraLen - at < 3)
                return SIZE_MAX;
            const size_t values = (size_t(extra[at]) + 1) * (size_t(GetU16(extra + at + 1)) + 1);
            at += 3;
            for (size_t k = 0; k < values; ++k) {
                // A size of 0 covers both an unknown type and a cut-off value; either way the end
                // of the data cannot be found.
                const size_t v = ArrayValueSize(extra + at, extraLen - at);
                if (v == 0)
                    return SIZE_MAX;
                at += v;
            }
        }
    }
    return at;
}

bool BiffExtraDataFits(const uint8_t* tokens, size_t len, const uint8_t* extra, size_t extraLen)
{
    return BiffExtraDataSize(tokens, len, extra, extraLen) != SIZE_MAX;
}
