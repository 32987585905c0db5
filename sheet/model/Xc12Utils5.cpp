/*
 * Converts cell references and colours between their stored and usable forms for the workbook
 * model. The parsers take upper-case A1 text to 0-based columns and rows, with ParseCellRefImpl
 * behind the cell forms, and the formatters built on ColumnLetters go the other way. The Make
 * functions fill a TXc12Color, and Xc12ColorToRGB later works out the RGB from its kind, passing
 * through HLS when a theme colour has a tint. The indexed palette is changeable state of the whole
 * process, so what an indexed colour resolves to depends on the palette at the time of the call.
 */
#include "sheet/model/Xc12Utils5.h"

#include <cmath>

namespace {

// Default colours of palette entries 9..65; entries 0..8 stay 0.
constexpr std::array<uint32_t, 57> DefaultPalette = {
    0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00, 0x000080,
    0x008000, 0x800000, 0x008080, 0x800080, 0x808000, 0xC0C0C0, 0x808080, 0xFF9999,
    0x663399, 0xCCFFFF, 0xFFFFCC, 0x660066, 0x8080FF, 0xCC6600, 0xFFCCCC, 0x800000,
    0xFF00FF, 0x00FFFF, 0xFFFF00, 0x800080, 0x000080, 0x808000, 0xFF0000, 0xFFCC00,
    0xFFFFCC, 0xCCFFCC, 0x99FFFF, 0xFFCC99, 0xCC99FF, 0xFF99CC, 0x99CCFF, 0xFF6633,
    0xCCCC33, 0x00CC99, 0x00CCFF, 0x0099FF, 0x0066FF, 0x996666, 0x969696, 0x663300,
    0x669933, 0x003300, 0x003333, 0x003399, 0x663399, 0x993333, 0x333333, 0x0F000000,
    0x0F000000};

// Being constexpr, it lets the palette be filled before any dynamic initialiser runs, so other
// static objects may already read it.
constexpr std::array<uint32_t, 66> MakeDefaultPalette() {
    std::array<uint32_t, 66> p{};
    for (size_t i = 0; i < DefaultPalette.size(); ++i) p[9 + i] = DefaultPalette[i];
    return p;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }

// Parses a run of decimal digits (at least one) without overflow; values
// above the sheet limit are clamped just past it so callers reject them.
bool ParseDigits(std::string_view s, int64_t& value) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (!IsDigit(c)) return false;
        v = v * 10 + (c - '0');
        if (v > 100000000) v = 100000000;
    }
    value = v;
    return true;
}

// Reads letters as base 26 with digits 1..26 and no zero, then subtracts 1: "AA" is 1*26+1 = 27,
// column 26, and "XFD" is 16384, column 16383, the last one. Lower case fails. The clamp keeps
// long runs from overflowing and still lands far past XLS_MAXCOL. col is written only on success.
bool ParseLetters(std::string_view s, int32_t& col) {
    if (s.empty()) return false;
    int64_t v = 0;
    for (char c : s) {
        if (!IsUpper(c)) return false;
        v = v * 26 + (c - 'A' + 1);
        if (v > 1000000) v = 1000000;
    }
    col = static_cast<int32_t>(v - 1);
    return true;
}

// Shared body of the two cell-reference parsers.
bool ParseCellRefImpl(std::string_view text, int32_t& col, int32_t& row, bool& rowAbs,
                      bool& colAbs) {
    // Cleared before any return, so the flags are defined even when the text is rejected and need
    // no setting in the short form, which has no "$".
    rowAbs = false;
    colAbs = false;
    if (text.empty()) return false;
    // The form of nearly every cell of a sheet ("B12"): up to three letters,
    // then up to seven digits, read in one pass; anything else below.
    {
        const size_t n = text.size();
        size_t i = 0;
        int32_t c = 0;
        while (i < n && i < 3 && IsUpper(text[i])) c = c * 26 + (text[i++] - 'A' + 1);
        const size_t letters = i;
        int32_t r = 0;
        while (i < n && i - letters < 7 && IsDigit(text[i])) r = r * 10 + (text[i++] - '0');
        // Three letters and seven digits stay far inside int32_t, so this pass needs no clamping.
        // A fourth letter, an eighth digit, a "$" or any other character leaves i short of n and
        // falls through to the full parse.
        if (letters > 0 && i > letters && i == n) {
            col = c - 1;
            row = r - 1;
            // Row text is 1-based, so "B0" gives row -1 and fails here. Both outputs are already
            // written by then: callers must go by the result.
            return col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
        }
    }
    // Works from the right end: digits, optional "$", letters, optional "$". For "$B$12" p goes
    // from 5 to 3 past "12", to 2 past the row "$", to 1 past "B" and to 0 past the column "$".
    size_t p = text.size();
    while (p > 0 && IsDigit(text[p - 1])) --p;
    std::string_view digits = text.substr(p);
    if (p > 0 && text[p - 1] == '$') {
        rowAbs = true;
        --p;
    }
    size_t lettersEnd = p;
    while (p > 0 && IsUpper(text[p - 1])) --p;
    std::string_view letters = text.substr(p, lettersEnd - p);
    if (p > 0 && text[p - 1] == '$') {
        colAbs = true;
        --p;
    }
    // Anything left over at the front, such as a sheet name or a second "$", makes the text no
    // plain cell reference.
    if (p != 0) return false;
    int32_t c = 0;
    if (!ParseLetters(letters, c)) return false;
    int64_t r = 0;
    if (!ParseDigits(digits, r)) return false;
    col = c;
    row = static_cast<int32_t>(r - 1);
    return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}

// One colour channel from a position on a hue circle of 256 steps: rising from m1 up to 43, flat
// at m2 up to 128, falling until 171, then flat at m1. g is six times m2 - m1, so that (g * h) >>
// 8 covers nearly the whole span within a sixth of the circle.
uint8_t ChannelFromHue(int h, int m1, int m2, int g) {
    int v;
    if (h < 43) v = m1 + ((g * h) >> 8);
    else if (h < 128) v = m2;
    else if (h < 171) v = m1 + (((170 - h) * g) >> 8);
    else v = m1;
    if (v > 255) v = 255;
    if (v < 0) v = 0;
    return static_cast<uint8_t>(v);
}

} // namespace

std::array<uint32_t, 66> Xc12IndexColorPalette = MakeDefaultPalette();

// Indexed by TXc12ClrSchemeColor, with red in the low byte: entry 10, cscHLink, is 0xFF0000, which
// is blue.
const std::array<uint32_t, 13> Xc12ThemeColors = {
    0xFFFFFF, 0x000000, 0xE1ECEE, 0x7D491F, 0xBD814F, 0x4D50C0, 0x59BB9B,
    0xA26480, 0xC6AC4B, 0x4696F7, 0xFF0000, 0x800080, 0x7F7F7F};

// The position is the TXc12CellError value, so the order must follow that enum. Entry 0 stands for
// errUnknown and is skipped when text is looked up.
const std::array<const char*, 9> Xc12CellErrorNames = {
    "_ERROR_ERROR_", "#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A",
    "#GETTING_DATA"};

const char* const Xc12BoolTrueText = "TRUE";
const char* const Xc12BoolFalseText = "FALSE";

const std::array<const char*, 69> Xc12PaperSizeNames = {
    "Undefined", "Letter", "LetterSmall", "Tabloid", "Ledger", "Legal", "Statement",
    "Executive", "A3", "A4", "A4Small", "A5", "B4", "B5", "Folio", "Quarto", "10X14",
    "11X17", "Note", "Env9", "Env10", "Env11", "Env12", "Env14", "CSheet", "DSheet",
    "ESheet", "EnvDL", "EnvC5", "EnvC3", "EnvC4", "EnvC6", "EnvC65", "EnvB4", "EnvB5",
    "EnvB6", "EnvItaly", "EnvMonarch", "EnvPersonal", "FanfoldUS", "FanfoldStdGerman",
    "FanfoldLglGerman", "ISO_B4", "JapanesePostcard", "9X11", "10X11", "15X11", "EnvInvite",
    "Reserved48", "Reserved49", "LetterExtra", "LegalExtra", "TabloidExtra", "A4Extra",
    "LetterTransverse", "A4Transverse", "LetterExtraTransverse", "APlus", "BPlus",
    "LetterPlus", "A4Plus", "A5Transverse", "B5transverse", "A3Extra", "A5Extra", "B5Extra",
    "A2", "A3Transverse", "A3ExtraTransverse"};

// Puts back entries 9..65 only; 0..8 keep what they hold. RGB values already cached in colours are
// not refreshed.
void InitDefaultPalette() {
    for (size_t i = 0; i < DefaultPalette.size(); ++i) Xc12IndexColorPalette[9 + i] = DefaultPalette[i];
}

// Only 0..64 are taken as they are; -1 or 70 is stored as index 64 with a fixed RGB. The cached
// RGB is a snapshot of the palette: after a palette change, Xc12ColorToRGB gives the current
// value.
void MakeIndexedColor(int index, TXc12Color& color) {
    color.ColorType = XC12_COLOR_INDEXED;
    color.Tint = 0.0;
    if (index >= 0 && index <= 64) {
        color.Index = static_cast<uint8_t>(index);
        color.RGB = Xc12IndexColorPalette[static_cast<size_t>(index)];
    } else {
        color.Index = 64;
        color.RGB = 0xF0000000;
    }
}

// Index, Tint and ARGB keep their old values, which does no harm since comparing, hashing and
// resolving an auto colour ignore them.
void MakeAutoColor(uint32_t value, TXc12Color& color) {
    color.ColorType = XC12_COLOR_AUTO;
    color.RGB = value;
}

void MakeARGBColor(uint32_t argb, TXc12Color& color) {
    color.ColorType = XC12_COLOR_ARGB;
    color.ARGB = argb;
    color.RGB = argb;
    color.Tint = 0.0;
}

TXc12Color IndexedColor(int index) {
    TXc12Color c;
    MakeIndexedColor(index, c);
    return c;
}

TXc12Color ARGBColor(uint32_t argb) {
    TXc12Color c;
    MakeARGBColor(argb, c);
    return c;
}

TXc12Color ThemeColor(TXc12ClrSchemeColor index, double tint) {
    TXc12Color c;
    c.ColorType = XC12_COLOR_THEME;
    c.Index = index;
    c.Tint = tint;
    // Caches the base colour without the tint; Xc12ColorToRGB applies it. An index past the table
    // gives 0.
    c.RGB = static_cast<size_t>(index) < Xc12ThemeColors.size() ? Xc12ThemeColors[static_cast<size_t>(index)] : 0;
    return c;
}

// Integer conversion with all three results on a byte scale. 0xBD814F has red 79, green 129 and
// blue 189, which gives l = 268 / 2 = 134, s = 110 * 256 / 244 = 115 and h = 151.
void RGBToHLS(uint32_t rgb, uint8_t& h, uint8_t& l, uint8_t& s) {
    int r = rgb & 0xFF, g = (rgb >> 8) & 0xFF, b = (rgb >> 16) & 0xFF;
    int mx = std::max(r, std::max(g, b));
    int mn = std::min(r, std::min(g, b));
    int L = (mx + mn) >> 1;
    l = static_cast<uint8_t>(L);
    // Greys have no hue, and leaving here also keeps the divisions below from dividing by zero.
    if (mx == mn) {
        h = 0;
        s = 0;
        return;
    }
    int S = L < 128 ? ((mx - mn) * 256) / (mx + mn) : ((mx - mn) * 256) / (512 - mx - mn);
    if (S > 255) S = 255;
    s = static_cast<uint8_t>(S);
    int hh;
    // Each primary starts a third of the circle on: red at 0, green at 512, blue at 1024, in units
    // that the division by 6 brings to 0, 85 and 170. A red with more blue than green comes out
    // negative, and the mask wraps it: magenta gives -256, then -42, then 214.
    if (mx == r) hh = ((g - b) * 256) / (mx - mn);
    else if (mx == g) hh = ((b - r) * 256) / (mx - mn) + 512;
    else hh = ((r - g) * 256) / (mx - mn) + 1024;
    h = static_cast<uint8_t>(static_cast<uint32_t>(hh / 6) & 0xFF);
}

// Rebuilds the channels from m1 and m2, the lowest and highest channel values, reading the same
// hue curve at three points a third of the circle apart. For h 151, l 194, s 115: m2 is 222, m1 is
// 166, and the result is red 166, green 190, blue 222, or 0xDEBEA6.
uint32_t HLSToRGB(uint8_t h, uint8_t l, uint8_t s) {
    if (s == 0) return l | (static_cast<uint32_t>(l) << 8) | (static_cast<uint32_t>(l) << 16);
    int L = l, S = s;
    int m2 = L < 128 ? (L * (S + 256)) >> 8 : L + S - ((L * S) >> 8);
    int m1 = 2 * L - m2;
    int g = (m2 - m1) * 6;
    int hr = h + 85;
    // Exactly 256 may stay, because ChannelFromHue returns m1 for it just as it does for 0.
    if (hr > 256) hr -= 256;
    int hb = h - 85;
    if (hb < 0) hb += 256;
    uint32_t R = ChannelFromHue(hr, m1, m2, g);
    uint32_t G = ChannelFromHue(h, m1, m2, g);
    uint32_t B = ChannelFromHue(hb, m1, m2, g);
    return R | (G << 8) | (B << 16);
}

// Resolves from the stored kind, not from the cached RGB field. An auto colour and an unknown kind
// both give 0, as does an index past its table.
uint32_t Xc12ColorToRGB(const TXc12Color& color) {
    switch (color.ColorType) {
    case XC12_COLOR_AUTO:
        return 0;
    case XC12_COLOR_INDEXED:
        return color.Index < Xc12IndexColorPalette.size() ? Xc12IndexColorPalette[color.Index] : 0;
    case XC12_COLOR_ARGB: {
        uint32_t v = color.ARGB;
        // Swaps red and blue and drops alpha: 0xFF112233 becomes 0x332211.
        return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
    }
    case XC12_COLOR_THEME: {
        uint32_t base = color.Index < Xc12ThemeColors.size() ? Xc12ThemeColors[color.Index] : 0;
        // Must skip the HLS round trip, which loses precision: 0xBD814F would come back with green
        // 127 instead of 129.
        if (color.Tint == 0.0) return base;
        uint8_t h, l, s;
        RGBToHLS(base, h, l, s);
        // A positive tint moves lightness towards 255, a negative one scales it towards 0, while
        // hue and saturation stay. With l = 134 and tint 0.5 this is 67 + 127.5 = 194.5, which
        // rounds to the even 194.
        double nl = color.Tint > 0 ? l * (1.0 - color.Tint) + 255.0 * color.Tint
                                   : l * (1.0 + color.Tint);
        double r = std::nearbyint(nl); // default rounding mode: ties to even
        if (r < 0) r = 0;
        if (r > 255) r = 255;
        return HLSToRGB(h, static_cast<uint8_t>(r), s);
    }
    default:
        return 0;
    }
}

// Compares only the fields that matter for the kind, so a different cached RGB does not make
// colours differ. Theme tints count as equal when less than 0.0001 apart. An unknown kind is equal
// to nothing, not even itself.
bool SameColor(const TXc12Color& a, const TXc12Color& b) {
    if (a.ColorType != b.ColorType) return false;
    switch (a.ColorType) {
    case XC12_COLOR_AUTO:
        return true;
    case XC12_COLOR_INDEXED:
        return a.Index == b.Index;
    case XC12_COLOR_ARGB:
        return a.ARGB == b.ARGB;
    case XC12_COLOR_THEME:
        return a.Index == b.Index && std::fabs(a.Tint - b.Tint) < 1e-4;
    default:
        return false;
    }
}

// Hashes the fields that SameColor compares. Different colours may share a value, as auto and
// indexed 0 both give 1, so a match must still be confirmed with SameColor.
int32_t ColorHash(const TXc12Color& color) {
    switch (color.ColorType) {
    case XC12_COLOR_AUTO:
        return 1;
    case XC12_COLOR_INDEXED:
        return color.ColorType + color.Index;
    case XC12_COLOR_ARGB:
        // Added as unsigned so that a large ARGB wraps instead of overflowing a signed int; the
        // result may be negative.
        return static_cast<int32_t>(static_cast<uint32_t>(color.ColorType) + color.ARGB);
    case XC12_COLOR_THEME:
        return color.ColorType + color.Index +
               static_cast<int32_t>(std::nearbyint(color.Tint * 10000.0));
    default:
        return color.ColorType;
    }
}

void ClearAreaRec(TXc12AreaRec& area) { area = TXc12AreaRec{}; }

// Takes column before row, while TXc12AreaRec declares its rows first, so filling the record by
// position would mix them up.
void SetAreaRec(TXc12AreaRec& area, int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    area.Col1 = col1;
    area.Row1 = row1;
    area.Col2 = col2;
    area.Row2 = row2;
}

TXc12AreaRec MakeAreaRec(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    TXc12AreaRec a;
    SetAreaRec(a, col1, row1, col2, row2);
    return a;
}

void SetCellAreaRec(TXc12AreaRec& area, int32_t col, int32_t row) { SetAreaRec(area, col, row, col, row); }

TXc12AreaRec MakeCellAreaRec(int32_t col, int32_t row) { return MakeAreaRec(col, row, col, row); }

bool IsValidCell(int32_t col, int32_t row) {
    return col >= 0 && col <= XLS_MAXCOL && row >= 0 && row <= XLS_MAXROW;
}

// Checks each corner alone; a second corner above or left of the first still passes.
bool IsValidArea(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
    return IsValidCell(col1, row1) && IsValidCell(col2, row2);
}

bool ParseCellRefIgnoreAbs(std::string_view text, int32_t& col, int32_t& row) {
    bool ra, ca;
    return ParseCellRefImpl(text, col, row, ra, ca);
}

bool ParseCellRef(std::string_view text, int32_t& col, int32_t& row, bool& rowAbsolute,
                  bool& colAbsolute) {
    return ParseCellRefImpl(text, col, row, rowAbsolute, colAbsolute);
}

// Takes "C" or "$C" and leaves col unchanged on failure. No test for a negative column is needed,
// since at least one letter gives 0 or more.
bool ParseColRef(std::string_view text, int32_t& col) {
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    int32_t c = 0;
    if (!ParseLetters(text, c)) return false;
    if (c > XLS_MAXCOL) return false;
    col = c;
    return true;
}

bool ParseRowRef(std::string_view text, int32_t& row) {
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    int64_t n = 0;
    if (!ParseDigits(text, n)) return false;
    // The text is 1-based: "1" becomes row 0 and "1048576" becomes XLS_MAXROW. Row "0" is
    // rejected.
    if (n < 1 || n > XLS_MAXROW + 1) return false;
    row = static_cast<int32_t>(n - 1);
    return true;
}

// Accepts a cell, a cell pair, whole columns or whole rows, with an optional sheet prefix. Mind
// the order of the outputs: row2 comes before col2 here, unlike in ParseAreaRefAbs. The corners of
// a cell pair are kept as written, so "C5:A1" is accepted without being sorted.
bool ParseAreaRef(std::string_view text, int32_t& col1, int32_t& row1, int32_t& row2,
                  int32_t& col2) {
    // The cell part never holds a "!", but a quoted sheet name may ('My!Sheet'!A1,
    // with '' standing for a quote): the prefix ends at the last one.
    size_t bang = text.rfind('!');
    if (bang != std::string_view::npos && bang > 0) text.remove_prefix(bang + 1);
    size_t colon = text.find(':');
    std::string_view a = colon == std::string_view::npos ? text : text.substr(0, colon);
    std::string_view b = colon == std::string_view::npos ? text : text.substr(colon + 1);
    if (ParseCellRefIgnoreAbs(a, col1, row1)) {
        if (colon == std::string_view::npos) {
            col2 = col1;
            row2 = row1;
            return true;
        }
        if (ParseCellRefIgnoreAbs(b, col2, row2)) return true;
    }
    // Whole columns and rows need the colon: "B" alone is no area, "B:B" is one.
    if (colon == std::string_view::npos) return false;
    int32_t c1, c2;
    // "B:D" gives columns 1..3 over every row. Unlike a cell pair, a descending "D:B" fails.
    if (ParseColRef(a, c1) && ParseColRef(b, c2) && c2 >= c1) {
        col1 = c1;
        col2 = c2;
        row1 = 0;
        row2 = XLS_MAXROW;
        return true;
    }
    int32_t r1, r2;
    // "2:5" gives rows 1..4 over every column, again in ascending order only.
    if (ParseRowRef(a, r1) && ParseRowRef(b, r2) && r2 >= r1) {
        row1 = r1;
        row2 = r2;
        col1 = 0;
        col2 = XLS_MAXCOL;
        return true;
    }
    return false;
}

// Needs two cells joined by a colon and takes no sheet prefix, so a single cell or whole columns
// fail. The second half is not looked at when the first one fails.
bool ParseAreaRefAbs(std::string_view text, int32_t& col1, int32_t& row1, int32_t& col2,
                     int32_t& row2, bool& col1Abs, bool& row1Abs, bool& col2Abs, bool& row2Abs) {
    size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    return ParseCellRef(text.substr(0, colon), col1, row1, row1Abs, col1Abs) &&
           ParseCellRef(text.substr(colon + 1), col2, row2, row2Abs, col2Abs);
}

void ParseRefToArea(std::string_view text, TXc12AreaRec& area) {
    if (text.empty()) {
        ClearAreaRec(area);
        return;
    }
    if (text.find(':') != std::string_view::npos) {
        // Row2 goes before Col2 to match ParseAreaRef's parameter order.
        ParseAreaRef(text, area.Col1, area.Row1, area.Row2, area.Col2);
    } else if (ParseCellRefIgnoreAbs(text, area.Col1, area.Row1)) {
        area.Col2 = area.Col1;
        area.Row2 = area.Row1;
    }
}

// There is no zero letter, so each length has its own range: 0..25 one letter, 26..701 two, from
// 702 three. Column 701 gives 26 - 1 and 25, "ZZ". A negative column is treated as 0, "A".
std::string ColumnLetters(int32_t col) {
    std::string s;
    if (col < 0) col = 0;
    if (col <= 25) {
        s += static_cast<char>('A' + col);
    } else if (col <= 701) {
        s += static_cast<char>('A' + col / 26 - 1);
        s += static_cast<char>('A' + col % 26);
    } else {
        // Counts from "AAA", with 676 columns for each first letter. Column 16383 leaves 15681: 23
        // is "X", the remaining 133 / 26 = 5 is "F" and 15681 % 26 = 3 is "D".
        int32_t c = col - 702;
        s += static_cast<char>('A' + (c / 676) % 26);
        s += static_cast<char>('A' + (c % 676) / 26);
        s += static_cast<char>('A' + c % 26);
    }
    return s;
}

std::string FormatCellRef(int32_t col, int32_t row) {
    // Widened before adding 1, so the largest int32_t row does not overflow.
    return ColumnLetters(col) + std::to_string(static_cast<int64_t>(row) + 1);
}

// The column flag comes first here, while ParseCellRef returns the row flag first.
std::string FormatCellRefAbs(int32_t col, int32_t row, bool colAbsolute, bool rowAbsolute) {
    std::string s;
    if (colAbsolute) s += '$';
    s += ColumnLetters(col);
    if (rowAbsolute) s += '$';
    s += std::to_string(static_cast<int64_t>(row) + 1);
    return s;
}

// Writes both corners even when they are the same cell, as in "A1:A1".
std::string FormatAreaRefAbs(int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                             bool col1Abs, bool row1Abs, bool col2Abs, bool row2Abs) {
    return FormatCellRefAbs(col1, row1, col1Abs, row1Abs) + ":" +
           FormatCellRefAbs(col2, row2, col2Abs, row2Abs);
}

// The top bit of each packed value, bit 15 for columns and bit 31 for rows, is the absolute flag
// and is masked off the number. Column 0x8001 with row 4 gives "$B5".
std::string FormatAreaRefPacked(uint32_t col1, uint32_t row1, uint32_t col2, uint32_t row2) {
    return FormatAreaRefAbs(static_cast<int32_t>(col1 & 0x7FFF), static_cast<int32_t>(row1 & 0x7FFFFFFF),
                            static_cast<int32_t>(col2 & 0x7FFF), static_cast<int32_t>(row2 & 0x7FFFFFFF),
                            (col1 & 0x8000) != 0, (row1 & 0x80000000u) != 0, (col2 & 0x8000) != 0,
                            (row2 & 0x80000000u) != 0);
}

// The match is exact, including case. Starting at 1 keeps the placeholder in entry 0 from matching
// as an error text.
TXc12CellError ErrorTextToCellError(std::string_view text) {
    for (size_t i = 1; i < Xc12CellErrorNames.size(); ++i)
        if (text == Xc12CellErrorNames[i]) return static_cast<TXc12CellError>(i);
    return errUnknown;
}

// Folds the class variants of a token id into the 0x20 one, so a caller can test one value: 0x24,
// 0x44 and 0x64 all give 0x24. Ids below 0x20, such as 0x03, and ids from 0x80 up come back
// unchanged.
uint8_t NormalizePtgClass(uint8_t id) {
    if (id >= 0x80) return id;
    if (id & 0x40) return static_cast<uint8_t>((id & 0x3F) | 0x20);
    return static_cast<uint8_t>(id & 0x3F);
}
