/*
 * Looks up the byte size of formula token ids in a table filled once at start-up, and turns
 * numbers, error indexes and cell positions into formula text. One array of error texts serves
 * both directions, index to text and back, and XLSCellText builds on XLSColText.
 */
#include "sheet/xls/formula/XLSFormulaTypes.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

std::array<int8_t, 256> MakeSizes()
{
    std::array<int8_t, 256> s;
    s.fill(-1);
    auto set = [&](int8_t size, std::initializer_list<int> ids) {
        for (int id : ids)
            s[size_t(id)] = size;
    };
    // This loop also gives 0x0F a 1, which the size 2 list below replaces, so it must run before
    // that list. Ids named nowhere keep -1.
    for (int id = 0x03; id <= 0x14; ++id)
        s[size_t(id)] = 1;
    set(1, {0x15, 0x16, 0xF0, 0xF1, 0xFE, 0xFF});
    set(2, {0x0F, 0x18, 0x1C, 0x1D, 0xA0});
    set(3, {0x1E, 0x21, 0x41, 0x61, 0x81, 0x83});
    set(4, {0x22, 0x42, 0x62, 0x82});
    set(5, {0x23, 0x24, 0x2A, 0x2C, 0x43, 0x44, 0x4A, 0x4C, 0x63, 0x64, 0x6A, 0x6C, 0x89});
    set(7, {0x39, 0x3A, 0x3C, 0x59, 0x5A, 0x5C, 0x79, 0x7A, 0x7C, 0x80, 0x84, 0xB8, 0xBB});
    set(8, {0x20, 0x40, 0x60, 0xA2, 0xB0});
    set(9, {0x1F, 0x25, 0x2B, 0x2D, 0x45, 0x4B, 0x4D, 0x65, 0x6B, 0x6D, 0xA3, 0xB1});
    set(10, {0xA4});
    set(11, {0x3B, 0x3D, 0x5B, 0x5D, 0x7B, 0x7D, 0xA5});
    set(13, {0x86});
    set(14, {0xA6, 0xB2, 0xBA});
    set(15, {0xA7, 0xB3});
    set(16, {0xA8, 0xBE});
    set(17, {0xA9});
    set(18, {0xBD});
    set(19, {0xBC});
    return s;
}

const std::array<int8_t, 256> kSizes = MakeSizes();

const char* const kErrTexts[9] = {"_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!",
                                  "#NAME?", "#NUM!", "#N/A", "#GETTING_DATA"};

} // namespace

int32_t XLSPtgSize(uint8_t id) { return kSizes[id]; }

const char* XLSErrorIndexText(int32_t index) { return (index >= 1 && index <= 8) ? kErrTexts[index] : kErrTexts[0]; }

int32_t XLSErrorTextIndex(std::string_view text)
{
    for (int32_t i = 1; i <= 8; ++i)
        if (text == kErrTexts[i])
            return i;
    return 0;
}

std::string XLSFloatToText(double v)
{
    if (std::isnan(v) || std::isinf(v))
        return "#NUM!";
    // Catches negative zero too, which to_chars would write as "-0".
    if (v == 0)
        return "0";
    char buf[64];
    // Shortest round-trip form, then the spreadsheet's spelling of exponents.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    std::string s(buf, r.ptr);
    auto e = s.find('e');
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        std::string ex = s.substr(e + 1);
        char sign = '+';
        if (!ex.empty() && (ex[0] == '-' || ex[0] == '+')) {
            sign = ex[0];
            ex.erase(0, 1);
        }
        // Strips the exponent to its bare digits, then pads it to at least two, so 1e20 gives
        // "1E+20" and 1e-5 gives "1E-05".
        while (ex.size() > 1 && ex[0] == '0')
            ex.erase(0, 1);
        if (ex.size() < 2)
            ex.insert(0, "0");
        s = mant + "E" + sign + ex;
    }
    return s;
}

std::string XLSColText(int32_t col)
{
    std::string s;
    col &= 0x3FFF;
    do {
        s.insert(s.begin(), char('A' + col % 26));
        // The -1 is there because letters have no zero digit: 27 gives "B", then 27 / 26 - 1 = 0
        // gives "A", so "AB"; 25 ends at once with "Z".
        col = col / 26 - 1;
    } while (col >= 0);
    return s;
}

std::string XLSCellText(int32_t col, int32_t row, bool colAbs, bool rowAbs)
{
    std::string s;
    if (colAbs)
        s += '$';
    s += XLSColText(col);
    if (rowAbs)
        s += '$';
    // Rows are 0-based here; widening first keeps the + 1 from overflowing.
    s += std::to_string(int64_t(row) + 1);
    return s;
}
