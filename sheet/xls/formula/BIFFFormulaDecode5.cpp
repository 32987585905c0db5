#include "sheet/xls/formula/BIFFFormulaDecode5.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::string PtgMessage(const char* format, uint8_t id)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, format, static_cast<unsigned>(id));
    return buf;
}

uint16_t Rd16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void Wr16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The reference-class form of an id: 0x40-0x7F fold onto 0x20-0x3F.
uint8_t BaseId(uint8_t id)
{
    return id >= 0x20 && id < 0x80 ? static_cast<uint8_t>((id & 0x1F) | 0x20) : id;
}

} // namespace

int32_t BiffTokenSize(bool biff8, const uint8_t* t, int32_t pos, int32_t end)
{
    if (pos < 0 || pos >= end)
        return 0;
    const uint8_t id = BaseId(t[pos]);
    const int32_t left = end - pos;
    int32_t size = 0;
    switch (id) {
    case 0x01: // ptgExp
    case 0x02: // ptgTbl
        size = 5;
        break;
    case 0x17: // ptgStr
        if (left < 2)
            return 0;
        if (biff8) {
            if (left < 3)
                return 0;
            size = 3 + t[pos + 1] * ((t[pos + 2] & 1) ? 2 : 1);
        } else {
            size = 2 + t[pos + 1];
        }
        break;
    case 0x18: // ptgExtended (BIFF8 only)
        if (!biff8 || left < 2)
            return 0;
        size = (t[pos + 1] == 0x0A || t[pos + 1] == 0x0B) ? 15 : 6;
        break;
    case 0x19: // ptgAttr
        if (left < 4)
            return 0;
        if (t[pos + 1] & 0x04) // choose: the jump table follows
            size = 6 + 2 * Rd16(t + pos + 2);
        else
            size = 4;
        break;
    case 0x1C:
    case 0x1D:
        size = 2;
        break;
    case 0x1E:
    case 0x21:
    case 0x38:
        size = 3;
        break;
    case 0x1F:
        size = 9;
        break;
    case 0x20:
        size = 8;
        break;
    case 0x22:
        size = 4;
        break;
    case 0x23:
        size = biff8 ? 5 : 15;
        break;
    case 0x24:
    case 0x2A:
    case 0x2C:
        size = biff8 ? 5 : 4;
        break;
    case 0x25:
    case 0x2B:
    case 0x2D:
        size = biff8 ? 9 : 7;
        break;
    // Memory tokens: the subexpression after them is walked as tokens of its
    // own. ptgMemArea, ptgMemErr and ptgMemNoMem carry four bytes of their own
    // before the subexpression length; ptgMemFunc, ptgMemAreaN and
    // ptgMemNoMemN only the length.
    case 0x26:
    case 0x27:
    case 0x28:
        size = 7;
        break;
    case 0x29:
    case 0x2E:
    case 0x2F:
        size = 3;
        break;
    case 0x39:
        size = biff8 ? 7 : 25;
        break;
    case 0x3A:
    case 0x3C:
        size = biff8 ? 7 : 17;
        break;
    case 0x3B:
    case 0x3D:
        size = biff8 ? 11 : 21;
        break;
    default:
        if (id >= 0x03 && id <= 0x16)
            size = 1;
        break;
    }
    return size > 0 && size <= left ? size : 0;
}

void ConvertSharedFormula(bool biff8, uint8_t* t, int32_t length, int32_t row, int32_t col)
{
    ConvertSharedFormula(biff8, t, length, row, col, row, col);
}

int32_t ConvertSharedFormula(bool biff8, uint8_t* t, int32_t length, int32_t row, int32_t col, int32_t baseRow,
                             int32_t baseCol)
{
    // A relative part is an offset kept to the field's width, so it reads both
    // ways (+65535 is -1 as well): the reading that puts the base cell's own
    // reference on the sheet is the offset meant, and a cell it takes off the
    // sheet gets the reference's error form, never a reference wrapped round
    // to the sheet's other edge.
    const int32_t rows = biff8 ? 65536 : 16384, cols = 256;
    auto moved = [](int32_t field, int32_t base, int32_t at, int32_t size) {
        const int32_t offset = ((base + field) % size + size) % size - base;
        return at + offset;
    };
    int32_t off = 0;
    int32_t pos = 0;
    while (pos < length) {
        const uint8_t raw = t[pos];
        const int32_t size = BiffTokenSize(biff8, t, pos, length);
        if (size == 0) {
            const uint8_t id = BaseId(raw);
            bool known = id == 0x01 || id == 0x02 || (id >= 0x03 && id <= 0x20) || id == 0x21 || id == 0x22 ||
                         id == 0x23 || (id >= 0x24 && id <= 0x2F) || (id >= 0x38 && id <= 0x3D);
            if (id == 0x18 && !biff8)
                known = false;
            if (!known || id == 0x1A || id == 0x1B)
                throw std::runtime_error(PtgMessage("Unknown ptg[%.2X] in Shared Formula", raw));
            throw std::runtime_error(PtgMessage("Token ptg[%.2X] runs past the end of the shared formula", raw));
        }
        const uint8_t id = BaseId(raw);
        // ptgRefN and ptgAreaN, and the references with sheets (ptgRef3d,
        // ptgArea3d), whose relative parts are offsets from the cell in a
        // shared formula as well: the coordinates follow the sheet part.
        const bool threeD = id == 0x3A || id == 0x3B;
        const int refs = id == 0x2C || id == 0x3A ? 1 : 2;
        const int32_t sheetPart = threeD ? (biff8 ? 2 : 14) : 0;
        // The coordinates must lie inside the token as its size gives it: a
        // token too short for them (a damaged formula) is left as it stands.
        const bool fits = 1 + sheetPart + (biff8 ? 4 : 3) * refs <= size;
        if ((id == 0x2C || id == 0x2D || threeD) && fits) {
            uint8_t* p = t + pos + 1 + sheetPart;
            bool offSheet = false;
            if (biff8) {
                // Whole columns (rows 0 and 65535, the offsets 0 and -1 when
                // relative) stay whole columns wherever the formula is used, and
                // whole rows (columns 0 and 255) whole rows.
                bool wholeCols = false, wholeRows = false;
                if (refs == 2) {
                    const uint16_t c1 = Rd16(p + 4), c2 = Rd16(p + 6);
                    wholeCols = Rd16(p) == 0 && Rd16(p + 2) == 0xFFFF && (c1 & 0x8000) == (c2 & 0x8000);
                    wholeRows = (c1 & 0xFF) == 0 && (c2 & 0xFF) == 0xFF && (c1 & 0x4000) == (c2 & 0x4000);
                }
                // Rows first (one or two words), then the column words with the flag bits.
                for (int k = 0; k < refs; ++k) {
                    uint8_t* rowp = p + 2 * k;
                    uint8_t* colp = p + 2 * refs + 2 * k;
                    const uint16_t cw = Rd16(colp);
                    if ((cw & 0x8000) && !wholeCols) {
                        const int32_t r = moved(Rd16(rowp), baseRow, row, rows);
                        offSheet = offSheet || r < 0 || r >= rows;
                        Wr16(rowp, static_cast<uint16_t>(r));
                    }
                    if (wholeRows) {
                        Wr16(colp, static_cast<uint16_t>(cw & 0xC0FF));
                    } else if (cw & 0x4000) {
                        const int32_t c = moved(cw & 0xFF, baseCol, col, cols);
                        offSheet = offSheet || c < 0 || c >= cols;
                        Wr16(colp, static_cast<uint16_t>((cw & 0xC000) | (c & 0xFF)));
                    } else {
                        Wr16(colp, static_cast<uint16_t>(cw & 0xC0FF));
                    }
                }
            } else {
                // BIFF5: row words carry the flags (bit 15 row relative, bit 14 column
                // relative, 14 bits of row); the column bytes follow.
                for (int k = 0; k < refs; ++k) {
                    uint8_t* rowp = p + 2 * k;
                    uint8_t* colp = p + 2 * refs + k;
                    const uint16_t rw = Rd16(rowp);
                    int32_t r = rw & 0x3FFF;
                    if (rw & 0x8000) {
                        r = moved(r, baseRow, row, rows);
                        offSheet = offSheet || r < 0 || r >= rows;
                    }
                    Wr16(rowp, static_cast<uint16_t>((rw & 0xC000) | (r & 0x3FFF)));
                    if (rw & 0x4000) {
                        const int32_t c = moved(*colp, baseCol, col, cols);
                        offSheet = offSheet || c < 0 || c >= cols;
                        *colp = static_cast<uint8_t>(c);
                    }
                }
            }
            if (offSheet) {
                // ptgRefErr / ptgAreaErr, ptgRefErr3d / ptgAreaErr3d (the sheet
                // part kept) in the token's class: the sizes are the same.
                t[pos] = static_cast<uint8_t>(threeD ? raw + 2 : raw - 2);
                ++off;
            } else if (!threeD) {
                t[pos] = static_cast<uint8_t>(raw - 8); // 0x2C -> 0x24, 0x2D -> 0x25 in every class
            }
        }
        pos += size;
    }
    return off;
}

namespace {

// The tokens of a string that count for a comparison: (start, size) pairs.
struct TTokenView {
    const uint8_t* Data = nullptr;
    int32_t End = 0;
    int32_t Pos = 0;
};

TTokenView Tokens(const uint8_t* p, size_t n)
{
    TTokenView v;
    v.Data = p;
    v.End = int32_t(n);
    if (n > 0 && p[0] == 0xFF) {
        v.Pos = 1;
    } else if (n >= 3 && p[0] == 0xFE) {
        const int32_t extra = Rd16(p + 1);
        v.Pos = 3;
        v.End = extra <= int32_t(n) - 3 ? int32_t(n) - extra : 3;
    }
    return v;
}

// Steps to the next token that counts; false at the end or on a token that
// does not size (then `bad` is set).
bool NextCounted(TTokenView& v, int32_t& at, int32_t& size, bool& bad)
{
    while (v.Pos < v.End) {
        const int32_t n = BiffTokenSize(true, v.Data, v.Pos, v.End);
        if (n == 0) {
            bad = true;
            return false;
        }
        const uint8_t id = BaseId(v.Data[v.Pos]);
        at = v.Pos;
        size = n;
        v.Pos += n;
        // Attribute tokens count only as the one-argument SUM they may stand for.
        if ((id == 0x19 && !(v.Data[at + 1] & 0x10)) || id == 0x26 || id == 0x27 || id == 0x28 || id == 0x29 ||
            id == 0x2E || id == 0x2F)
            continue;
        return true;
    }
    return false;
}

std::vector<uint16_t> StrUnits(const uint8_t* p)
{
    std::vector<uint16_t> u(p[1]);
    const bool wide = p[2] & 1;
    for (size_t k = 0; k < u.size(); ++k)
        u[k] = wide ? Rd16(p + 3 + 2 * k) : p[3 + k];
    return u;
}

} // namespace

bool BiffTokensEqual(const uint8_t* a, size_t na, const uint8_t* b, size_t nb)
{
    TTokenView va = Tokens(a, na), vb = Tokens(b, nb);
    for (;;) {
        int32_t ia = 0, sa = 0, ib = 0, sb = 0;
        bool bad = false;
        const bool ha = NextCounted(va, ia, sa, bad);
        const bool hb = NextCounted(vb, ib, sb, bad);
        if (bad)
            return false;
        if (!ha || !hb)
            return ha == hb;
        const uint8_t* pa = a + ia;
        const uint8_t* pb = b + ib;
        // SUM of one argument: the attribute form and the call are the same.
        auto isSum = [](const uint8_t* p) {
            const uint8_t i = BaseId(p[0]);
            return (i == 0x19 && (p[1] & 0x10)) || (i == 0x22 && (p[1] & 0x7F) == 1 && Rd16(p + 2) == 4);
        };
        if (isSum(pa) || isSum(pb)) {
            if (isSum(pa) != isSum(pb))
                return false;
            continue;
        }
        const uint8_t id = BaseId(pa[0]);
        if (id != BaseId(pb[0]))
            return false;
        if (id == 0x17) {
            if (StrUnits(pa) != StrUnits(pb))
                return false;
            continue;
        }
        if (sa != sb)
            return false;
        if (id == 0x22) {
            // The argument count without its prompt bit, then the function number.
            if ((pa[1] & 0x7F) != (pb[1] & 0x7F) || Rd16(pa + 2) != Rd16(pb + 2))
                return false;
            continue;
        }
        for (int32_t k = 1; k < sa; ++k)
            if (pa[k] != pb[k])
                return false;
    }
}
