// The system's own formula token form and the token size table shared by every
// walker. A token string whose first byte is 0xFF (or 0xFE with a 16-bit
// length of extra data) holds BIFF8 tokens instead.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xptg {
constexpr uint8_t Add = 0x03, Sub = 0x04, Mul = 0x05, Div = 0x06, Power = 0x07, Concat = 0x08, LT = 0x09,
                  LE = 0x0A, EQ = 0x0B, GE = 0x0C, GT = 0x0D, NE = 0x0E, Isect = 0x0F, Union = 0x10,
                  Range = 0x11, Uplus = 0x12, Uminus = 0x13, Percent = 0x14, Paren = 0x15, MissArg = 0x16,
                  Err = 0x1C, Bool = 0x1D, Num = 0x1F;
constexpr uint8_t Array = 0x80, Func = 0x81, FuncVar = 0x82, Name = 0x83, Ref = 0x84, Area = 0x86, RefErr = 0x87,
                  AreaErr = 0x88, Int = 0x89, Str = 0x8A, Space = 0xA0, BracketClose = 0xA1, Ref3d = 0xA2,
                  Ref3dRange = 0xA3, RefX = 0xA4, RefXRange = 0xA5, Area3d = 0xA6, Area3dRange = 0xA7,
                  AreaX = 0xA8, AreaXRange = 0xA9, RefErr3d = 0xB0, RefErr3dRange = 0xB1, AreaErr3d = 0xB2,
                  AreaErr3dRange = 0xB3, ArrayChild = 0xB8, ArrayChild97 = 0xB9, DataTable = 0xBA,
                  DataTableChild = 0xBB, Table = 0xBC, TableCol = 0xBD, TableSpecial = 0xBE, ArgSep = 0xF0,
                  MissArgOwn = 0xF1, UserFunc = 0xF2, BiffExtra = 0xFE, Biff = 0xFF;
} // namespace xptg

// Own-form coordinate flags: bit 31 of a row and bit 15 of a column mark "$".
constexpr uint32_t XPTG_ROW_ABS = 0x80000000u;
constexpr uint16_t XPTG_COL_ABS = 0x8000u;
constexpr int32_t XLS_MAX_ROW = 1048575;
constexpr int32_t XLS_MAX_COL = 16383;

// The error forms 0xB0 to 0xB3 keep the sheets of the reference they stand
// for (index + 1, 0 for none) in bytes 1 and 2. One into another workbook
// ("[1]Sheet1!#REF!") marks byte 3 with 1 and keeps the workbook in bytes 4
// and 5; its sheets are that workbook's.
inline void PutExternErrorPrefix(uint8_t* e, uint16_t book, uint8_t sheet1, bool range, uint8_t sheet2)
{
    auto named = [](uint8_t sheet) { return uint8_t(sheet < 255 ? sheet + 1 : 0); };
    e[1] = named(sheet1);
    e[2] = range ? named(sheet2) : 0;
    e[3] = 1;
    e[4] = uint8_t(book);
    e[5] = uint8_t(book >> 8);
}
inline bool IsExternErrorPrefix(const uint8_t* e) { return e[3] == 1; }
inline uint16_t ExternErrorBook(const uint8_t* e) { return uint16_t(e[4] | (e[5] << 8)); }

// Byte size of a token id (own and BIFF8 ids together); -1: variable or unknown.
int32_t XLSPtgSize(uint8_t id);

// Error index 1..8 of the model's cell-error enumeration to its text; 0 and
// anything else give "_ERROR_ERROR_".
const char* XLSErrorIndexText(int32_t index);
// Index 1..8 of an error text (exact, case-sensitive); 0 when none.
int32_t XLSErrorTextIndex(std::string_view text);

// The reference-class form of a BIFF8 id: 0x40..0x7F become 0x20..0x3F.
inline uint8_t PtgBase(uint8_t id) { return (id >= 0x40 && id < 0x80) ? uint8_t(id - 0x20 * ((id >> 5) - 1)) : id; }

// Shortest decimal text that reads back as the same double, with "." always.
std::string XLSFloatToText(double v);

// A1 texts: column letters, a cell with "$" marks.
std::string XLSColText(int32_t col);
std::string XLSCellText(int32_t col, int32_t row, bool colAbs, bool rowAbs);

// Little-endian field access on unaligned bytes.
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }
inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutU32(uint8_t* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24); }
