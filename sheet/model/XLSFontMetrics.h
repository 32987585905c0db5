// Font description records and fixed text metrics of the common spreadsheet
// fonts. The model needs a font's pixel height and the width of its widest
// digit (the unit of column widths); no display is opened: the widths come
// from a table of digit advance widths per face, scaled to the pixel size.
#pragma once

#include <cstdint>
#include <string>

// A logical font description with the fields and meanings of the Windows
// record of the same role (height < 0: character height in pixels).
struct TLogFontW {
    int32_t lfHeight = 0;
    int32_t lfWidth = 0;
    int32_t lfEscapement = 0;
    int32_t lfOrientation = 0;
    int32_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    char16_t lfFaceName[32] = {};
};

// A realised font: what the model keeps as a font's cached handle.
struct TFontHandle {
    TLogFontW LogFont;
    int32_t Dpi = 0;
};

constexpr int32_t FW_NORMAL = 400;
constexpr int32_t FW_BOLD = 700;
constexpr uint8_t OUT_TT_ONLY_PRECIS = 7;
// The pixels per inch assumed for the screen.
constexpr int32_t SL2_SCREEN_DPI = 96;

// number * numerator / denominator rounded half away from zero; -1 when
// the denominator is 0 (as the Windows routine of that name).
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

// Width in pixels of the widest digit 0-9 of a face at a pixel height
// (absolute value of a LOGFONT height); faces not in the table use the
// metrics of a common sans-serif face.
int32_t MaxDigitWidth(const std::u16string& faceName, int32_t pixelHeight, bool bold);
