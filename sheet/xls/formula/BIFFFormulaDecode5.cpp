#include "sheet/xls/formula/BIFFFormulaDecode5.h"

#include <cstdio>
#include <stdexcept>
#include <string>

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
    case 0x26: // ptgMemArea, ptgMemErr, ptgMemNoMem, ptgMemFunc, ptgMemAreaN, ptgMemNoMemN
    case 0x27:
    case 0x28:
    case 0x29:
    case 0x2E:
    case 0x2F:
        size = 7;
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
        if (id == 0x2C || id == 0x2D) {
            uint8_t* p = t + pos + 1;
            const int refs = id == 0x2C ? 1 : 2;
            if (biff8) {
                // Rows first (one or two words), then the column words with the flag bits.
                for (int k = 0; k < refs; ++k) {
                    uint8_t* rowp = p + 2 * k;
                    uint8_t* colp = p + 2 * refs + 2 * k;
                    const uint16_t cw = Rd16(colp);
                    if (cw & 0x8000)
                        Wr16(rowp, static_cast<uint16_t>(Rd16(rowp) + row));
                    if (cw & 0x4000) {
                        const int32_t c = static_cast<int8_t>(cw & 0xFF) + col;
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
                    uint16_t r = rw & 0x3FFF;
                    if (rw & 0x8000)
                        r = static_cast<uint16_t>(((static_cast<int32_t>(r << 2) >> 2) + row) & 0x3FFF);
                    Wr16(rowp, static_cast<uint16_t>((rw & 0xC000) | r));
                    if (rw & 0x4000)
                        *colp = static_cast<uint8_t>(static_cast<int8_t>(*colp) + col);
                }
            }
            t[pos] = static_cast<uint8_t>(raw - 8); // 0x2C -> 0x24, 0x2D -> 0x25 in every class
        }
        pos += size;
    }
}
