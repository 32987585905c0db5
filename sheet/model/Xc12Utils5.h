// The small vocabulary every part of the workbook model shares: file
// versions, cell kinds and errors, colours with the process-wide indexed
// palette, the cell-area record with the A1 reference parsers/formatters,
// the sheet limits and the texts used when a cell value is shown as text.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Sheet limits, 0-based.
constexpr int32_t XLS_MAXCOL = 0x3FFF;
constexpr int32_t XLS_MAXROW = 0xFFFFF;

enum TExcelVersion : uint8_t {
    xvNone, xvExcelUnknown, xvExcel21, xvExcel30, xvExcel40, xvExcel50, xvExcel97, xvExcel2007
};

enum TXLSCellType : uint8_t {
    xctNone, xctBlank, xctBoolean, xctError, xctString, xctFloat,
    xctFloatFormula, xctStringFormula, xctBooleanFormula, xctErrorFormula
};

enum TXc12CellError : uint8_t {
    errUnknown, errNull, errDiv0, errValue, errRef, errName, errNum, errNA, errGettingData
};

enum TXc12ClrSchemeColor : uint8_t {
    cscLt1, cscDk1, cscLt2, cscDk2, cscAccent1, cscAccent2, cscAccent3, cscAccent4,
    cscAccent5, cscAccent6, cscHLink, cscFolHLink, cscExtList
};

enum TXc12IndexColor : uint8_t {
    xc0, xc1, xc2, xc3, xc4, xc5, xc6, xc7,
    xcBlack, xcWhite, xcRed, xcBrightGreen, xcBlue, xcYellow, xcPink, xcTurquoise,
    xcDarkRed, xcGreen, xcDarkBlue, xcBrownGreen, xcViolet, xcBlueGreen, xcGray25, xcGray50,
    xc24, xc25, xc26, xc27, xc28, xc29, xc30, xc31, xc32, xc33, xc34, xc35, xc36, xc37, xc38, xc39,
    xcSky, xcPaleTurquois, xcPaleGreen, xcLightYellow, xcPaleSky, xcRose, xcLilac, xcLightBrown,
    xcDarkSky, xcDarkTurquois, xcGrass, xcGold, xcLightOrange, xcOrange, xcDarkBlueGray, xcGray40,
    xcDarkGreenGray, xcEmerald, xcDarkGreen, xcOlive, xcBrown, xcCherry, xcIndigo, xcGray80,
    xcAutomatic
};

enum TCellEdge : uint8_t { ceLeft, ceTop, ceRight, ceBottom };
using TCellEdges = uint8_t; // bit n = TCellEdge n

enum TXLSCellFormulaType : uint8_t {
    xcftNormal, xcftArray, xcftDataTable, xcftArrayChild, xcftArrayChild97, xcftDataTableChild
};

// Colour kinds of TXc12Color::ColorType.
constexpr uint8_t XC12_COLOR_AUTO = 0;
constexpr uint8_t XC12_COLOR_INDEXED = 1;
constexpr uint8_t XC12_COLOR_ARGB = 2;
constexpr uint8_t XC12_COLOR_THEME = 3;

// A colour as files store it, plus the RGB value cached when it was set.
struct TXc12Color {
    uint32_t RGB = 0;      // COLORREF order 0x00BBGGRR
    double Tint = 0.0;     // -1..1, theme colours only
    uint8_t ColorType = 0; // XC12_COLOR_*
    uint8_t Index = 0;     // palette index or TXc12ClrSchemeColor
    uint32_t ARGB = 0;     // 0xAARRGGBB
};

class TXc12Font;
struct TXc12FontRun {
    int32_t FirstChar = 0;        // 0-based, in characters (code points)
    TXc12Font* Font = nullptr;    // not owned
};
using TXc12DynFontRunArray = std::vector<TXc12FontRun>;

// Row1, Row2, Col1, Col2, inclusive; all -1 = no area.
struct TXc12AreaRec {
    int32_t Row1 = -1;
    int32_t Row2 = -1;
    int32_t Col1 = -1;
    int32_t Col2 = -1;
};

// Process-wide tables.
extern std::array<uint32_t, 66> Xc12IndexColorPalette;
extern const std::array<uint32_t, 13> Xc12ThemeColors;
extern const std::array<const char*, 9> Xc12CellErrorNames;
extern const char* const Xc12BoolTrueText;
extern const char* const Xc12BoolFalseText;
extern const std::array<const char*, 69> Xc12PaperSizeNames;

// Colours.
void MakeIndexedColor(int index, TXc12Color& color);
void MakeAutoColor(uint32_t value, TXc12Color& color);
void MakeARGBColor(uint32_t argb, TXc12Color& color);
TXc12Color IndexedColor(int index);
TXc12Color ARGBColor(uint32_t argb);
TXc12Color ThemeColor(TXc12ClrSchemeColor index, double tint);
uint32_t Xc12ColorToRGB(const TXc12Color& color);
bool SameColor(const TXc12Color& a, const TXc12Color& b);
int32_t ColorHash(const TXc12Color& color);
void InitDefaultPalette();
// Colour-space helpers of the theme tint rule (bytes H, L, S of a COLORREF).
void RGBToHLS(uint32_t rgb, uint8_t& h, uint8_t& l, uint8_t& s);
uint32_t HLSToRGB(uint8_t h, uint8_t l, uint8_t s);

// Areas and references.
void ClearAreaRec(TXc12AreaRec& area);
void SetAreaRec(TXc12AreaRec& area, int32_t col1, int32_t row1, int32_t col2, int32_t row2);
TXc12AreaRec MakeAreaRec(int32_t col1, int32_t row1, int32_t col2, int32_t row2);
void SetCellAreaRec(TXc12AreaRec& area, int32_t col, int32_t row);
TXc12AreaRec MakeCellAreaRec(int32_t col, int32_t row);
bool IsValidCell(int32_t col, int32_t row);
bool IsValidArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2);

bool ParseCellRefIgnoreAbs(std::string_view text, int32_t& col, int32_t& row);
// False for any malformed reference (also one without row digits).
bool ParseCellRef(std::string_view text, int32_t& col, int32_t& row, bool& rowAbsolute,
                  bool& colAbsolute);
bool ParseColRef(std::string_view text, int32_t& col);
bool ParseRowRef(std::string_view text, int32_t& row);
bool ParseAreaRef(std::string_view text, int32_t& col1, int32_t& row1, int32_t& row2,
                  int32_t& col2);
bool ParseAreaRefAbs(std::string_view text, int32_t& col1, int32_t& row1, int32_t& col2,
                     int32_t& row2, bool& col1Abs, bool& row1Abs, bool& col2Abs, bool& row2Abs);
void ParseRefToArea(std::string_view text, TXc12AreaRec& area);

std::string ColumnLetters(int32_t col);
std::string FormatCellRef(int32_t col, int32_t row);
std::string FormatCellRefAbs(int32_t col, int32_t row, bool colAbsolute, bool rowAbsolute);
std::string FormatAreaRefAbs(int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                             bool col1Abs, bool row1Abs, bool col2Abs, bool row2Abs);
std::string FormatAreaRefPacked(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2);

// Other.
TXc12CellError ErrorTextToCellError(std::string_view text);
uint8_t NormalizePtgClass(uint8_t id);
