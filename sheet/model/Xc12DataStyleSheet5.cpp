/*
 * Holds the parts that cell formats are built from (fonts, fills, borders, number formats), the
 * XFs that combine them, and the style sheet that owns the lists. An XF only points at its parts,
 * so XFs are cleared before the part lists and get their defaults after them. Objects cache a
 * hash: setters clear HashValid, CalcHash fills Hash again, and IsEqual decides whether two
 * objects really match. The XF editor keeps the use counts of XFs, parts and font runs, and
 * deletes a font from the list when its last use is released.
 */
#include "sheet/model/Xc12DataStyleSheet5.h"

#include "core/UStringUtil.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "core/ULog.h"

namespace {

// Keeps the low 32 bits of a hash sum, so an overflow wraps around: 2147483648 becomes
// -2147483648.
int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// CRC-32 register over the UTF-16LE bytes of a text; -1 for an empty text.
int32_t Crc32OfUtf16(const std::string& text) {
    std::u16string u = Xc12Utf8ToUtf16(text);
    std::string bytes;
    bytes.reserve(u.size() * 2);
    for (char16_t c : u) {
        // Low byte first, whatever the byte order of the machine: "A" gives the bytes 41 00 in
        // hex.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return CalcCrc32(bytes.data(), static_cast<int64_t>(bytes.size()));
}

std::string Hex8(uint32_t v) {
    char buf[16];
    // The precision pads with zeros, so 255 gives 000000FF.
    std::snprintf(buf, sizeof buf, "%.8X", v);
    return buf;
}

std::string ColorDebugText(const TXc12Color& c) {
    std::string s = "ARGB: " + Hex8(c.ARGB);
    char tint[32];
    std::snprintf(tint, sizeof tint, "%.2f", c.Tint);
    s += " Tint: " + std::string(tint) + " Color type:";
    switch (c.ColorType) {
    case XC12_COLOR_AUTO: s += "Auto"; break;
    case XC12_COLOR_INDEXED: s += "Indexed: " + std::to_string(c.Index); break;
    case XC12_COLOR_ARGB: s += "RGB: " + Hex8(c.RGB); break;
    case XC12_COLOR_THEME: s += "Theme: " + std::to_string(c.Index); break;
    default: s += "!UNASSIGNED!"; break;
    }
    return s;
}

// Appends one line, ended by a carriage return alone. The GetDebugText methods clear their text
// before they call this, so whoever collects several of them needs a separate buffer for each
// result.
void DebugLine(std::string& text, int indent, const std::string& line) {
    text += IndentString(indent) + line + "\r";
}

// Indexed by the pattern type, so the order has to follow the enumeration. TXc12Fill::GetDebugText
// checks against the 19 names here; a new name means a new limit there.
const char* const PatternNames[] = {
    "None", "Solid", "MediumGray", "DarkGray", "LightGray", "DarkHorizontal", "DarkVertical",
    "DarkDown", "DarkUp", "DarkGrid", "DarkTrellis", "LightHorizontal", "LightVertical",
    "LightDown", "LightUp", "LightGrid", "LightTrellis", "Gray125", "Gray0625"};

// Built-in number formats; ids not listed are empty (id 0 is General).
struct TBuiltinFormat {
    int Id;
    const char* Text;
};
const TBuiltinFormat BuiltinFormats[] = {
    {1, "0"}, {2, "0.00"}, {3, "#,##0"}, {4, "#,##0.00"}, {9, "0%"}, {10, "0.00%"},
    {11, "0.00E+00"}, {12, "# ?/?"}, {13, "# ?" "?/?" "?"}, {14, "m/d/yy"}, {15, "d-mmm-y"},
    {16, "d-mmm"}, {17, "mmm-yy"}, {18, "h:mm AM/PM"}, {19, "h:mm:ss AM/PM"}, {20, "h:mm"},
    {21, "h:mm:SS"}, {22, "m/d/yy h:mm"}, {37, "_(#,##0_);(#,##0)"},
    {38, "_(#,##0_);[Red](#,##0)"}, {39, "_(#,##0.00_);(#,##0.00)"},
    {40, "_(#,##0.00_);[Red](#,##0.00)"}, {45, "mm:ss"}, {46, "[h]:mm:ss"}, {47, "mm:ss.0"},
    {48, "##0.0E+0"}, {49, "@"}};

} // namespace

// ================================================================ TXc12Font

TXc12Font::TXc12Font(TXLSStyleObjectList* owner) : TXLSStyleObject(owner) {}
TXc12Font::~TXc12Font() = default;

void TXc12Font::SetName(const std::string& value) {
    FName = value;
    HashValid = false;
    // The handle was built from the old name; dropping it makes the next GetHandle build a new
    // one.
    DropHandle();
}
void TXc12Font::SetCharset(int32_t value) {
    FCharset = value;
    HashValid = false;
}
void TXc12Font::SetFamily(int32_t value) {
    FFamily = value;
    HashValid = false;
    DropHandle();
}
void TXc12Font::SetStyle(TXc12FontStyles value) {
    FStyle = value;
    HashValid = false;
    DropHandle();
}
void TXc12Font::SetUnderline(TXc12Underline value) {
    FUnderline = value;
    HashValid = false;
}
void TXc12Font::SetSubSuperscript(TXc12SubSuperscript value) {
    FSubSuperscript = value;
    HashValid = false;
    DropHandle();
}
void TXc12Font::SetColor(const TXc12Color& value) {
    FColor = value;
    // The handle can stay, because GetHandle stores no colour in it.
    HashValid = false;
}
void TXc12Font::SetSize(double value) {
    FSize = value;
    HashValid = false;
    // The handle must go before the width is calculated: CalcDefaultCharWidth asks GetHandle for
    // it and would otherwise measure the old size.
    DropHandle();
    // Column widths are measured in digits of font 0.
    auto fonts = dynamic_cast<TXc12Fonts*>(Owner);
    // The pointer is null for a font whose owner is not a font list. A size of 0 or less is stored
    // but not measured.
    if (fonts && value > 0 && fonts->Count() > 0 && fonts->GetItems(0) == this)
        fonts->CalcDefaultCharWidth();
}
void TXc12Font::SetScheme(uint8_t value) {
    FScheme = value;
    HashValid = false;
}

void TXc12Font::Clear() {
    FName.clear();
    FCharset = 0;
    FFamily = 0;
    FStyle = 0;
    FUnderline = xulNone;
    FSubSuperscript = xssNone;
    FColor.ColorType = XC12_COLOR_AUTO;
    FSize = 0;
    FScheme = 0;
    HashValid = false;
    DropHandle();
}

// Copies the look alone. Index, Fixed and UseCount stay as they are, since they belong to this
// object's place in its list and not to its appearance.
void TXc12Font::Assign(const TXc12Font& other) {
    FName = other.FName;
    FCharset = other.FCharset;
    FFamily = other.FFamily;
    FStyle = other.FStyle;
    FUnderline = other.FUnderline;
    FSubSuperscript = other.FSubSuperscript;
    FColor = other.FColor;
    FSize = other.FSize;
    FScheme = other.FScheme;
    HashValid = false;
    DropHandle();
}

void TXc12Font::ToLogFont(TLogFontW& lf, uint32_t& color) const {
    lf = TLogFontW{};
    std::u16string face = Xc12Utf8ToUtf16(FName);
    // The structure starts zeroed and at most 31 units are copied, so the name stays terminated.
    for (size_t i = 0; i < face.size() && i < 31; ++i) lf.lfFaceName[i] = face[i];
    // Twentieths of a point: 11 points give 220 and 10.5 points give 210.
    lf.lfHeight = static_cast<int32_t>(std::lround(FSize * 20));
    lf.lfWeight = (FStyle & FontStyleBit(xfsBold)) ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = (FStyle & FontStyleBit(xfsItalic)) ? 1 : 0;
    lf.lfStrikeOut = (FStyle & FontStyleBit(xfsStrikeOut)) ? 1 : 0;
    lf.lfUnderline = FUnderline == xulSingle ? 1 : 0;
    lf.lfCharSet = static_cast<uint8_t>(FCharset);
    lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    // The font structure has no field for the colour, so it goes back separately.
    color = FColor.RGB;
}

// Keeps a single handle, for the dpi asked for last. A call with another dpi replaces it and a
// setter may drop it, so the returned pointer must not be held across such calls.
const TFontHandle* TXc12Font::GetHandle(int32_t dpi) {
    if (FHandle && FHandle->Dpi == dpi) return FHandle.get();
    auto h = std::make_unique<TFontHandle>();
    uint32_t color;
    // The twentieths from ToLogFont are scaled next. At 96 dpi, 11 points become 220 / 20 = 11,
    // then 11 * 96 / 72 = 14.67, rounded and negated to -15; 10.5 points are cut to 10 and give
    // -13. The minus sign asks for a character height instead of a cell height. With a dpi of 0 or
    // less the twentieths stay.
    ToLogFont(h->LogFont, color);
    // Whole points only, as the platform rounds the size to the height.
    if (dpi > 0) h->LogFont.lfHeight = -MulDiv(h->LogFont.lfHeight / 20, dpi, 72);
    h->Dpi = dpi;
    FHandle = std::move(h);
    return FHandle.get();
}

void TXc12Font::CalcHash() {
    int64_t h = 0;
    // Adding up the characters ignores their order, so "ab" and "ba" both add 195. Equal hashes
    // therefore prove nothing until IsEqual has compared the fonts.
    for (char16_t c : Xc12Utf8ToUtf16(FName)) h += c;
    h += FCharset;
    h += FFamily;
    h += FStyle;
    h += FUnderline;
    h += FSubSuperscript;
    h += ColorHash(FColor);
    // Scaled by 100 before rounding, so that half sizes count: 10 points add 1000 and 10.5 points
    // add 1050.
    h += std::llround(FSize * 100);
    h += FScheme;
    Hash = Wrap(h);
    HashValid = true;
}

bool TXc12Font::IsEqual(const TXLSStyleObject* other) const {
    // The cast gives null for a null pointer as well as for another type, so both compare as
    // unequal.
    auto o = dynamic_cast<const TXc12Font*>(other);
    return o && SameFont(*o);
}

bool TXc12Font::SameFont(const TXc12Font& o) const {
    return SameText(FName, o.FName) && FCharset == o.FCharset && FFamily == o.FFamily && FStyle == o.FStyle &&
           FUnderline == o.FUnderline && FSubSuperscript == o.FSubSuperscript && SameColor(FColor, o.FColor) &&
           FSize == o.FSize && FScheme == o.FScheme;
}

void TXc12Font::GetDebugText(int indent, std::string& text) const {
    text.clear();
    DebugLine(text, indent, "Name   : " + FName);
    char size[32];
    std::snprintf(size, sizeof size, "%g", FSize);
    DebugLine(text, indent, "Size   : " + std::string(size));
    DebugLine(text, indent, "CharSet: " + std::to_string(FCharset));
    DebugLine(text, indent, "Family : " + std::to_string(FFamily));
    std::string st = "Style  :";
    if (FStyle & FontStyleBit(xfsBold)) st += " Bold";
    if (FStyle & FontStyleBit(xfsItalic)) st += " Italic";
    if (FStyle & FontStyleBit(xfsStrikeOut)) st += " StrikeOut";
    DebugLine(text, indent, st);
    if (FUnderline == xulSingle) DebugLine(text, indent, "Underline: Single");
    if (FSubSuperscript == xssSuperscript) DebugLine(text, indent, "SubSuperscript: Superscript");
    if (FScheme == 2) DebugLine(text, indent, "Scheme : Minor");
    DebugLine(text, indent, "Color  :" + ColorDebugText(FColor));
}

// ================================================================ TXc12Fonts

void TXc12Fonts::AddDefaults() {
    // Added to a list that Reset has just emptied, this becomes font 0, the one SetDefaultXFParts
    // gives to XFs and CalcDefaultCharWidth measures.
    TXc12Font* f = Add();
    f->SetName("Calibri");
    f->SetColor(ThemeColor(cscDk1, 0.0));
    f->SetFamily(2);
    f->SetScheme(2);
    // Set last, because setting the size of font 0 measures its digits at once, and that needs the
    // name to be in place.
    f->SetSize(11);
    // Keeps ReleaseFontRuns from deleting the font when its use count falls to 0.
    f->Fixed = true;
}

TXc12Font* TXc12Fonts::AddFont(std::unique_ptr<TXc12Font> font) {
    // Taken before the move, which leaves the parameter empty. The list owns the font afterwards.
    TXc12Font* raw = font.get();
    AddObject(std::move(font));
    return raw;
}

// Walks the list in order and returns the first equal font, which need not be the object passed
// in. The result is null when none matches, and no use is counted.
TXc12Font* TXc12Fonts::Find(const TXc12Font* font) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (GetItems(i)->IsEqual(font)) return GetItems(i);
    return nullptr;
}

void TXc12Fonts::Reset() {
    Clear();
    AddDefaults();
}

void TXc12Fonts::UpdateIndexedColors() {
    for (int32_t i = 0; i < Count(); ++i) {
        TXc12Font* f = GetItems(i);
        if (f->GetColor().ColorType == XC12_COLOR_INDEXED) {
            // Changes a copy and stores it through SetColor, so that the cached hash is marked
            // stale too.
            TXc12Color c = f->GetColor();
            // An index of 66 or more falls back to palette entry 64: index 10 reads entry 10,
            // index 80 reads entry 64.
            c.RGB = Xc12IndexColorPalette[c.Index < 66 ? c.Index : 64];
            f->SetColor(c);
        }
    }
}

void TXc12Fonts::CalcDefaultCharWidth() {
    // Without a font 0 there is nothing to measure, and the earlier width and height stay.
    if (Count() == 0) return;
    TXc12Font* f = GetItems(0);
    const TFontHandle* h = f->GetHandle(SL2_SCREEN_DPI);
    std::u16string face(h->LogFont.lfFaceName);
    // The height is the scaled, signed lfHeight that GetHandle made for the screen dpi. The same
    // signed value becomes DefaultFontHeight.
    DefaultCharWidth = MaxDigitWidth(face, h->LogFont.lfHeight, h->LogFont.lfWeight >= FW_BOLD);
    DefaultFontHeight = h->LogFont.lfHeight;
}

TXc12Font* TXc12Fonts::AddNoteFont(bool bold) {
    auto shape = [&](TXc12Font& f) {
        f.SetName("Tahoma");
        f.SetSize(8);
        f.SetColor(ARGBColor(0));
        f.SetFamily(2);
        if (bold) f.SetStyle(FontStyleBit(xfsBold));
    };
    const int k = bold ? 1 : 0;
    // One probe for each weight, k = 0 for normal and 1 for bold. It is shaped once, serves for
    // comparison alone and is not added to the list.
    if (!FNoteProbe[k]) {
        FNoteProbe[k] = std::make_unique<TXc12Font>(this);
        shape(*FNoteProbe[k]);
    }
    const TXc12Font* probe = FNoteProbe[k].get();
    // The font found last time, when it still is the same, else a search:
    // the lookup stays off the list for each of thousands of notes.
    TXc12Font* result = nullptr;
    if (FNoteAt[k] >= 0 && FNoteAt[k] < Count() && GetItems(FNoteAt[k])->SameFont(*probe))
        result = GetItems(FNoteAt[k]);
    else
        result = Find(probe);
    if (!result) {
        // A second font is shaped for the list, because the probe has to remain here for later
        // calls.
        auto f = std::make_unique<TXc12Font>(this);
        shape(*f);
        result = AddFont(std::move(f));
    }
    // Only a hint for the next call. After deletions the position may lie past the end or hold
    // another font, which is why it is tested against Count() and SameFont before use.
    FNoteAt[k] = result->Index;
    // Set on a font that was merely found as well, so that ReleaseFontRuns does not delete it,
    // whatever its use count.
    result->Fixed = true;
    return result;
}

// ================================================================ fills

TXc12GradientStop* TXc12GradientStopList::AddStop(const TXc12Color& color, double position) {
    // Each stop is an allocation of its own, so pointers handed out earlier stay valid when the
    // vector grows.
    auto s = std::make_unique<TXc12GradientStop>();
    s->Color = color;
    s->Position = position;
    FItems.push_back(std::move(s));
    return FItems.back().get();
}

TXc12GradientStop* TXc12GradientStopList::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

void TXc12GradientFill::Assign(const TXc12GradientFill& other) {
    // The old stops are dropped and the new ones rebuilt one by one, so the two fills share no
    // stop and can be changed independently.
    FStops.Clear();
    for (int32_t i = 0; i < other.FStops.Count(); ++i)
        FStops.AddStop(other.FStops.GetItems(i)->Color, other.FStops.GetItems(i)->Position);
    FGradientType = other.FGradientType;
    FDegree = other.FDegree;
    FLeft = other.FLeft;
    FRight = other.FRight;
    FTop = other.FTop;
    FBottom = other.FBottom;
    FLeftSet = other.FLeftSet;
    FRightSet = other.FRightSet;
    FTopSet = other.FTopSet;
    FBottomSet = other.FBottomSet;
    HashValid = false;
}

bool TXc12GradientFill::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12GradientFill*>(other);
    if (!o || FStops.Count() != o->FStops.Count()) return false;
    // Stops are compared pairwise by their place in the list, so the same stops in another order
    // make the fills unequal. Positions may differ by rounding: 0.5 and 0.5000001 count as equal.
    for (int32_t i = 0; i < FStops.Count(); ++i) {
        const TXc12GradientStop* a = FStops.GetItems(i);
        const TXc12GradientStop* b = o->FStops.GetItems(i);
        if (!SameColor(a->Color, b->Color) || std::fabs(a->Position - b->Position) > 1e-6)
            return false;
    }
    auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-6; };
    return FGradientType == o->FGradientType && near(FDegree, o->FDegree) &&
           near(FLeft, o->FLeft) && near(FRight, o->FRight) && near(FTop, o->FTop) &&
           near(FBottom, o->FBottom);
}

// Turning it on twice keeps the present gradient with its stops. Turning it off deletes the
// gradient and ends pointers taken from GetGradient. The pattern and its colours are left alone
// either way.
void TXc12Fill::SetIsGradient(bool value) {
    if (value && !FGradient) FGradient = std::make_unique<TXc12GradientFill>();
    if (!value) FGradient.reset();
    HashValid = false;
}

void TXc12Fill::Clear() {
    FGradient.reset();
    FPattern = efpNone;
    FFgColor = TXc12Color{};
    FBgColor = TXc12Color{};
    HashValid = false;
}

void TXc12Fill::Assign(const TXc12Fill& other) {
    if (other.FGradient) {
        // Creates the gradient if there is none yet, so that the copy below has a target. Each
        // fill owns its gradient; the pointer is not shared.
        SetIsGradient(true);
        FGradient->Assign(*other.FGradient);
    } else {
        FPattern = other.FPattern;
        FFgColor = other.FFgColor;
        FBgColor = other.FBgColor;
    }
    HashValid = false;
}

void TXc12Fill::CalcHash() {
    if (FGradient) Hash = FGradient->Hash;
    else Hash = Wrap(static_cast<int64_t>(ColorHash(FFgColor)) + ColorHash(FBgColor) + FPattern);
    HashValid = true;
}

bool TXc12Fill::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12Fill*>(other);
    if (!o) return false;
    // A gradient and a pattern do not match. Past this line both fills have a gradient or neither
    // has, so the other pointer needs no test of its own, and with gradients the pattern fields
    // are not compared.
    if ((FGradient != nullptr) != (o->FGradient != nullptr)) return false;
    if (FGradient) return FGradient->IsEqual(o->FGradient.get());
    return FPattern == o->FPattern && SameColor(FFgColor, o->FFgColor) &&
           SameColor(FBgColor, o->FBgColor);
}

void TXc12Fill::GetDebugText(int indent, std::string& text) const {
    text.clear();
    if (FGradient) {
        DebugLine(text, indent, "[Gradient - not shown]");
        return;
    }
    // A pattern beyond the 19 names prints as None instead of reading past the table.
    DebugLine(text, indent, std::string("Pattern:") + PatternNames[FPattern < 19 ? FPattern : 0]);
    DebugLine(text, indent, "Color: " + ColorDebugText(FFgColor));
    DebugLine(text, indent, "Color: " + ColorDebugText(FBgColor));
}

void TXc12Fills::AddDefaults() {
    // The order matters: the fill without a pattern becomes item 0, which SetDefaultXFParts gives
    // to XFs, and Gray125 becomes item 1.
    TXc12Fill* a = Add();
    a->SetPatternType(efpNone);
    a->Fixed = true;
    TXc12Fill* b = Add();
    b->SetPatternType(efpGray125);
    b->Fixed = true;
}

void TXc12Fills::Reset() {
    Clear();
    AddDefaults();
}

void TXc12Fills::UpdateIndexedColors() {
    // Follows the palette rule of the fonts, with entry 64 for an index of 66 or more, but writes
    // the colour in place.
    auto refresh = [](TXc12Color& c) {
        if (c.ColorType == XC12_COLOR_INDEXED) c.RGB = Xc12IndexColorPalette[c.Index < 66 ? c.Index : 64];
    };
    for (int32_t i = 0; i < Count(); ++i) {
        TXc12Fill* f = GetItems(i);
        refresh(f->FgColorRef());
        refresh(f->BgColorRef());
        if (TXc12GradientFill* g = f->GetGradient())
            for (int32_t k = 0; k < g->GetStops()->Count(); ++k) refresh(g->GetStops()->GetItems(k)->Color);
    }
}

// ================================================================ borders

void TXc12Border::Clear() {
    FOptions = 0;
    for (auto& l : FLines) l = TXc12BorderPr{};
    HashValid = false;
}

void TXc12Border::CalcHash() {
    // Exclusive or ignores which side a line is on, and equal pairs cancel out: seven equal lines
    // leave the hash of one, combined with the options. IsEqual compares side by side and tells
    // such borders apart.
    int32_t h = FLines[0].Hash() ^ FOptions;
    for (int i = 1; i < 7; ++i) h ^= FLines[i].Hash();
    Hash = h;
    HashValid = true;
}

bool TXc12Border::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12Border*>(other);
    if (!o || FOptions != o->FOptions) return false;
    for (int i = 0; i < 7; ++i)
        if (!SameColor(FLines[i].Color, o->FLines[i].Color) || FLines[i].Style != o->FLines[i].Style)
            return false;
    return true;
}

void TXc12Border::GetDebugText(int indent, std::string& text) const {
    // Follows the order of FLines, from index 0 for left to index 6 for vertical.
    static const char* const names[] = {"Left: ", "Top: ", "Right: ", "Bottom: ",
                                        "Diagonal: ", "Horizontal: ", "Vertical: "};
    text.clear();
    DebugLine(text, indent, "Options: " + std::to_string(FOptions));
    for (int i = 0; i < 7; ++i)
        DebugLine(text, indent, std::string(names[i]) + "Style: " + std::to_string(FLines[i].Style) +
                               " Color: " + ColorDebugText(FLines[i].Color));
}

// The one border made here becomes item 0 after Reset, the border SetDefaultXFParts hands to XFs.
void TXc12Borders::AddDefaults() { Add()->Fixed = true; }

void TXc12Borders::Reset() {
    Clear();
    AddDefaults();
}

// ================================================================ alignment

void TXc12CellAlignment::Assign(const TXc12CellAlignment& o) {
    FHoriz = o.FHoriz;
    FVert = o.FVert;
    FRotation = o.FRotation;
    FOptions = o.FOptions;
    FIndent = o.FIndent;
    FRelativeIndent = o.FRelativeIndent;
    FReadingOrder = o.FReadingOrder;
    // The alignment has its own flag for its own cached hash; GetHash calculates it again when
    // next asked.
    FHashValid = false;
}

bool TXc12CellAlignment::IsEqual(const TXc12CellAlignment& o) const {
    return FHoriz == o.FHoriz && FVert == o.FVert && FRotation == o.FRotation &&
           FOptions == o.FOptions && FIndent == o.FIndent && FRelativeIndent == o.FRelativeIndent &&
           FReadingOrder == o.FReadingOrder;
}

int32_t TXc12CellAlignment::GetHash() {
    if (!FHashValid) {
        // A plain sum, so values can trade places: horizontal 1 with vertical 2 hashes like
        // horizontal 2 with vertical 1. IsEqual compares the fields one by one.
        FHash = Wrap(static_cast<int64_t>(FHoriz) + FVert + FRotation + FOptions + FIndent +
                     FRelativeIndent + FReadingOrder);
        FHashValid = true;
    }
    return FHash;
}

void TXc12CellAlignment::GetDebugText(int indent, std::string& text) const {
    text.clear();
    DebugLine(text, indent, "Horizontal: " + std::to_string(FHoriz));
    DebugLine(text, indent, "Vertical: " + std::to_string(FVert));
}

// ================================================================ number formats

void TXc12NumberFormat::Assign(const TXc12NumberFormat& other) {
    // A fixed format silently keeps its mask. DefineFormat calls SetMask directly and can
    // therefore still change one.
    if (!Fixed) SetMask(other.FMask);
}

void TXc12NumberFormat::CalcHash() {
    Hash = Crc32OfUtf16(FMask);
    HashValid = true;
}

bool TXc12NumberFormat::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12NumberFormat*>(other);
    return o && FMask == o->FMask;
}

void TXc12NumberFormat::GetDebugText(int indent, std::string& text) const {
    text.clear();
    DebugLine(text, indent, FMask.empty() ? std::string("@") : FMask);
}

void TXc12NumberFormats::AddDefaults() {
    // All the slots are created empty first, so that the position in the list equals the format
    // id. Only then can the masks be set by id; ids missing from the table, such as 5, stay empty.
    for (int i = 0; i < BuiltInCount; ++i) AddFixed("", true);
    for (const auto& b : BuiltinFormats) TXLSTypedStyleList::GetItems(b.Id)->SetMask(b.Text);
}

TXc12NumberFormat* TXc12NumberFormats::AddFixed(const std::string& text, bool fixed) {
    // Asks the base list for its length, because this class's own Count() also takes custom ids
    // into account.
    if (TIndexObjectList::Count() < BuiltInCount) {
        // The qualified call fills the next built-in slot, whereas this class's own Add would put
        // the format into FCustom.
        TXc12NumberFormat* f = TXLSTypedStyleList::Add();
        f->SetMask(text);
        f->Fixed = fixed;
        return f;
    }
    // With the built-in slots full, the format gets a new id in FCustom.
    TXc12NumberFormat* f = Add();
    f->SetMask(text);
    f->Fixed = fixed;
    return f;
}

TXc12NumberFormat* TXc12NumberFormats::Add() {
    // Has to be read before the insertion, because the new id changes Count().
    int32_t id = Count();
    auto f = std::make_unique<TXc12NumberFormat>(this);
    // Set by hand, since the map does not number its items as the list does.
    f->Index = id;
    TXc12NumberFormat* raw = f.get();
    FCustom[id] = std::move(f);
    return raw;
}

TXc12NumberFormat* TXc12NumberFormats::DefineFormat(const std::string& text, int64_t id) {
    // Checked on the 64-bit value, before it is narrowed to int32_t. An id outside the range is
    // logged and gives null, so a caller has to test the result.
    if (id < 0 || id > MaxId) {
        TLog::GetLogger("Global")->Warn("Number format id " + std::to_string(id) +
                                        " is out of range; the format \"" + text + "\" is ignored");
        return nullptr;
    }
    auto i = static_cast<int32_t>(id);
    if (i < BuiltInCount && i < TIndexObjectList::Count()) {
        TXc12NumberFormat* f = TXLSTypedStyleList::GetItems(i);
        // Changes the format in place, even when it is fixed, so XFs that point at it get the new
        // mask.
        f->SetMask(text);
        f->SetDefined(true);
        return f;
    }
    // For a new id this inserts a null pointer, which has to be filled at once: MarkAllFixed reads
    // through the entries without testing them.
    auto& slot = FCustom[i];
    if (!slot) {
        slot = std::make_unique<TXc12NumberFormat>(this);
        slot->Index = i;
    }
    // An id that is defined twice keeps its object and takes the later mask, so pointers to it
    // remain valid.
    slot->SetMask(text);
    return slot.get();
}

TXc12NumberFormat* TXc12NumberFormats::Find(int32_t id) const {
    if (id < 0) return nullptr;
    // In the built-in part the id is the position. Other ids are looked up in the map, and one
    // that was not defined gives null.
    if (id < TIndexObjectList::Count()) return TXLSTypedStyleList::GetItems(id);
    auto it = FCustom.find(id);
    return it == FCustom.end() ? nullptr : it->second.get();
}

TXc12NumberFormat* TXc12NumberFormats::GetItems(int32_t id) const {
    if (TXc12NumberFormat* f = Find(id)) return f;
    // An undefined id within Count() gives the shared FEmpty object instead of an error, so gaps
    // between custom ids can be read. A negative id or one from Count() upwards raises the index
    // error.
    if (id < 0 || id >= Count()) RaiseListIndexError(id);
    return FEmpty.get();
}

int32_t TXc12NumberFormats::Count() const {
    if (FCustom.empty()) return TIndexObjectList::Count();
    // The last key of the map is the highest custom id. If that is 200 and the built-in part is
    // shorter, the count is 202: GetItems then accepts 201 as an empty format, and the next Add
    // takes 202.
    return std::max<int32_t>(TIndexObjectList::Count(), FCustom.rbegin()->first + 2);
}

std::vector<int32_t> TXc12NumberFormats::CustomIds() const {
    std::vector<int32_t> ids;
    ids.reserve(FCustom.size());
    // The map is ordered by its keys, so the ids come out ascending.
    for (const auto& kv : FCustom) ids.push_back(kv.first);
    return ids;
}

void TXc12NumberFormats::Clear() {
    FCustom.clear();
    TXLSTypedStyleList::Clear();
}

void TXc12NumberFormats::Reset() {
    Clear();
    AddDefaults();
}

void TXc12NumberFormats::MarkAllFixed() {
    // The formats live in two stores, so both are walked. Going by Count() instead would also
    // reach the gaps, which have no object of their own.
    for (int32_t i = 0; i < TIndexObjectList::Count(); ++i) TXLSTypedStyleList::GetItems(i)->Fixed = true;
    for (auto& kv : FCustom) kv.second->Fixed = true;
}

// ================================================================ XFs

void TXc12XF::SetProtection(uint8_t v) {
    // Setting the value it already has keeps the cached hash.
    if (v != FProtection) HashValid = false;
    FProtection = v;
}
void TXc12XF::SetQuotePrefix(bool v) {
    if (v != FQuotePrefix) HashValid = false;
    FQuotePrefix = v;
}
void TXc12XF::SetPivotButton(bool v) {
    if (v != FPivotButton) HashValid = false;
    FPivotButton = v;
}

void TXc12XF::Assign(const TXc12XF& o) {
    FAlignment.Assign(o.FAlignment);
    FProtection = o.FProtection;
    // Only pointers are copied, so both XFs share the parts afterwards. The use counts do not
    // change here; that is left to UseXF.
    FNumFmt = o.FNumFmt;
    FFont = o.FFont;
    FFill = o.FFill;
    FBorder = o.FBorder;
    // Copying an XF whose parent is this one would make this XF its own parent, so the link is
    // dropped.
    FParent = o.FParent == this ? nullptr : o.FParent;
    FQuotePrefix = o.FQuotePrefix;
    FPivotButton = o.FPivotButton;
    HashValid = false;
}

void TXc12XF::CalcHash() {
    int32_t h = FAlignment.GetHash() ^ FProtection;
    if (FNumFmt) h ^= FNumFmt->GetHash();
    if (FFont) h ^= FFont->GetHash();
    if (FFill) h ^= FFill->GetHash();
    if (FBorder) h ^= FBorder->GetHash();
    // The parent may have to calculate its own hash first and ask its parent in turn, so the chain
    // must not form a loop. An XF that is its own parent is left out here, as it would call itself
    // without end.
    if (FParent && FParent != this) h ^= FParent->GetHash();
    Hash = Wrap(static_cast<int64_t>(h) + FQuotePrefix + FPivotButton);
    HashValid = true;
}

namespace {
// The same object or two nulls match at once, and a null never matches an object. Only two
// different objects reach the virtual comparison, so IsEqual is not called through null.
bool SameStyleObject(const TXLSStyleObject* a, const TXLSStyleObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->IsEqual(b);
}
} // namespace

bool TXc12XF::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12XF*>(other);
    if (!o) return false;
    if (!FAlignment.IsEqual(o->FAlignment) || FProtection != o->FProtection) return false;
    if (!SameStyleObject(FNumFmt, o->FNumFmt) || !SameStyleObject(FFont, o->FFont) ||
        !SameStyleObject(FFill, o->FFill) || !SameStyleObject(FBorder, o->FBorder))
        return false;
    if (FQuotePrefix != o->FQuotePrefix || FPivotButton != o->FPivotButton) return false;
    if (FParent && o->FParent && FParent->Index != o->FParent->Index) return false;
    return true;
}

void TXc12XF::GetDebugText(int indent, std::string& text) const {
    text.clear();
    // The parts clear the string they are given, so each writes here and is then appended; passing
    // text itself would lose the lines before it.
    std::string part;
    DebugLine(text, indent, "This XF: " + std::to_string(Index));
    if (FNumFmt) {
        DebugLine(text, indent, "NumberFormat: " + std::to_string(FNumFmt->Index));
        FNumFmt->GetDebugText(indent + 1, part);
        text += part;
    }
    if (FFont) {
        DebugLine(text, indent, "Font: " + std::to_string(FFont->Index));
        FFont->GetDebugText(indent + 1, part);
        text += part;
    }
    if (FFill) {
        DebugLine(text, indent, "Fill: " + std::to_string(FFill->Index));
        FFill->GetDebugText(indent + 1, part);
        text += part;
    }
    if (FBorder) {
        DebugLine(text, indent, "Border: " + std::to_string(FBorder->Index));
        FBorder->GetDebugText(indent + 1, part);
        text += part;
    }
    DebugLine(text, indent, "Alignment: ");
    FAlignment.GetDebugText(indent + 1, part);
    text += part;
    std::string prot = "Protection:";
    // The protection is a bit set: 1 prints Locked, 2 prints Hidden, and 3 prints both.
    if (FProtection & 1) prot += " Locked";
    if (FProtection & 2) prot += " Hidden";
    DebugLine(text, indent, prot);
    if (FQuotePrefix) DebugLine(text, indent, "QuotePrfix: True");
    if (FPivotButton) DebugLine(text, indent, "PivotButton: True");
}

void TXc12XFs::AddDefaults() {
    TXc12XF* xf = Add();
    xf->Fixed = true;
}

TXc12XF* TXc12XFs::Add() {
    TXc12XF* xf = TXLSTypedStyleList::Add();
    // An XF added this way starts with item 0 of each part list. With no style sheet set, this
    // step is left out.
    if (FStyleSheet) FStyleSheet->SetDefaultXFParts(xf);
    return xf;
}

// Takes over the XF with the parts its maker gave it; unlike Add, it sets no default parts.
int32_t TXc12XFs::AddXF(std::unique_ptr<TXc12XF> xf) { return AddObject(std::move(xf)); }

void TXc12XFs::Reset() {
    // Needs a style sheet whose part lists are already filled, because the XFs take their parts
    // from it.
    Clear();
    AddDefaults();
    for (int32_t i = 0; i < Count(); ++i) FStyleSheet->SetDefaultXFParts(GetItems(i));
}

// ================================================================ DXFs

TXc12Font* TXc12DXF::AddFont() {
    // A DXF owns its parts instead of pointing into the shared lists. Each part can be added once:
    // a second call throws before it replaces anything, so the pointer returned first stays valid.
    if (FFont) throw std::runtime_error("DXF->Font is allready set");
    FFont = std::make_unique<TXc12Font>();
    HashValid = false;
    return FFont.get();
}
TXc12NumberFormat* TXc12DXF::AddNumFmt() {
    if (FNumFmt) throw std::runtime_error("DXF->NumFmt is allready set");
    FNumFmt = std::make_unique<TXc12NumberFormat>();
    HashValid = false;
    return FNumFmt.get();
}
TXc12Fill* TXc12DXF::AddFill() {
    if (FFill) throw std::runtime_error("DXF->Fill is allready set");
    FFill = std::make_unique<TXc12Fill>();
    HashValid = false;
    return FFill.get();
}
TXc12Border* TXc12DXF::AddBorder() {
    if (FBorder) throw std::runtime_error("DXF->Border is allready set");
    FBorder = std::make_unique<TXc12Border>();
    HashValid = false;
    return FBorder.get();
}
TXc12CellAlignment* TXc12DXF::AddAlignment() {
    if (FAlignment) throw std::runtime_error("DXF->Alignment is allready set");
    FAlignment = std::make_unique<TXc12CellAlignment>();
    HashValid = false;
    return FAlignment.get();
}

void TXc12DXF::CalcHash() {
    int32_t h = 0;
    // Calling CalcHash and not GetHash hashes each part anew, even if its HashValid is set. A
    // missing part adds nothing.
    if (FFont) { FFont->CalcHash(); h ^= FFont->Hash; }
    if (FNumFmt) { FNumFmt->CalcHash(); h ^= FNumFmt->Hash; }
    if (FFill) { FFill->CalcHash(); h ^= FFill->Hash; }
    if (FBorder) { FBorder->CalcHash(); h ^= FBorder->Hash; }
    if (FAlignment) h ^= FAlignment->GetHash();
    Hash = Wrap(static_cast<int64_t>(h) + Protection);
    HashValid = true;
}

bool TXc12DXF::IsEqual(const TXLSStyleObject*) const { throw std::runtime_error("TODO"); }

// ================================================================ cell styles

void TXc12CellStyle::CalcHash() {
    int64_t h = static_cast<int64_t>(Crc32OfUtf16(FName)) + FCustomBuiltin + FBuiltinId + FHidden + FLevel;
    Hash = Wrap(h) ^ (FXF ? FXF->Hash : 0);
    HashValid = true;
}

bool TXc12CellStyle::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12CellStyle*>(other);
    if (!o) return false;
    // Names have to agree byte for byte here, while TXc12CellStyles::Find compares them with
    // SameText.
    return FBuiltinId == o->FBuiltinId && FCustomBuiltin == o->FCustomBuiltin &&
           FHidden == o->FHidden && FLevel == o->FLevel && FName == o->FName &&
           SameStyleObject(FXF, o->FXF);
}

void TXc12CellStyles::AddDefaults() {
    TXc12CellStyle* s = Add();
    s->SetName("Normal");
    s->SetBuiltinId(0);
    s->Fixed = true;
}

TXc12CellStyle* TXc12CellStyles::Find(const std::string& name) const {
    for (int32_t i = 0; i < Count(); ++i)
        if (SameText(GetItems(i)->GetName(), name)) return GetItems(i);
    return nullptr;
}

TXc12CellStyle* TXc12CellStyles::FindOrAdd(const std::string& name) {
    // A style that is already in the list comes back with its settings untouched, so only a new
    // one gets the name as given.
    if (TXc12CellStyle* s = Find(name)) return s;
    TXc12CellStyle* s = Add();
    s->SetName(name);
    return s;
}

void TXc12CellStyles::Reset() {
    Clear();
    AddDefaults();
}

// ================================================================ table styles

TXc12TableStyleElement* TXc12TableStyleElements::Add() {
    // As with the gradient stops, each element is allocated by itself, so growth of the vector
    // does not move it.
    FItems.push_back(std::make_unique<TXc12TableStyleElement>());
    return FItems.back().get();
}

TXc12TableStyleElement* TXc12TableStyleElements::GetItems(int32_t index) const {
    if (index < 0 || index >= Count()) RaiseListIndexError(index);
    return FItems[static_cast<size_t>(index)].get();
}

void TXc12TableStyle::CalcHash() { throw std::runtime_error("TODO"); }
bool TXc12TableStyle::IsEqual(const TXLSStyleObject*) const { throw std::runtime_error("TODO"); }

void TXc12TableStyles::Clear() {
    TXLSTypedStyleList::Clear();
    // The default names refer to styles by name, so they are emptied together with the list.
    DefaultTableStyle.clear();
    DefaultPivotStyle.clear();
}

// ================================================================ colours

void TXc12ColorObj::CalcHash() {
    Hash = ColorHash(Color);
    HashValid = true;
}

bool TXc12ColorObj::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12ColorObj*>(other);
    return o && SameColor(Color, o->Color);
}

TXc12ColorObj* TXc12ColorObjs::AddColor(const TXc12Color& color) {
    TXc12ColorObj* c = Add();
    c->Color = color;
    return c;
}

void TXc12ColorObjs::UpdateIndexedColors() {
    for (int32_t i = 0; i < Count(); ++i) {
        TXc12Color& c = GetItems(i)->Color;
        if (c.ColorType == XC12_COLOR_INDEXED) c.RGB = Xc12IndexColorPalette[c.Index < 66 ? c.Index : 64];
    }
}

void TXc12IndexColorObj::CalcHash() {
    Hash = static_cast<int32_t>(FRGB);
    HashValid = true;
}

bool TXc12IndexColorObj::IsEqual(const TXLSStyleObject* other) const {
    auto o = dynamic_cast<const TXc12IndexColorObj*>(other);
    return o && FRGB == o->FRGB;
}

// ================================================================ XF editor

TXc12XFEditor::TXc12XFEditor(TXc12DataStyleSheet* styleSheet) : FStyleSheet(styleSheet) {}

void TXc12XFEditor::UseXF(TXc12XF* xf) {
    if (!xf) return;
    // Counts one use of the XF and one of each part it has, so two cells with the same XF add 2 to
    // its font. The parent is not counted. ReleaseXF reads the parts again to undo this, so they
    // must not be exchanged between the two calls.
    xf->IncUseCount();
    if (xf->GetNumFmt()) xf->GetNumFmt()->IncUseCount();
    if (xf->GetFont()) xf->GetFont()->IncUseCount();
    if (xf->GetFill()) xf->GetFill()->IncUseCount();
    if (xf->GetBorder()) xf->GetBorder()->IncUseCount();
}

void TXc12XFEditor::UseXFIndex(int32_t index) { UseXF(FStyleSheet->GetXFs()->GetItems(index)); }

TXc12XF* TXc12XFEditor::UseDefaultXF() {
    TXc12XF* xf = FStyleSheet->GetXFs()->GetItems(0);
    // The default XF is counted like the others, so it needs a matching ReleaseXF.
    UseXF(xf);
    return xf;
}

void TXc12XFEditor::ReleaseXF(TXc12XF* xf) {
    if (!xf) return;
    // Lowers what UseXF raised. A part whose count reaches 0 stays in its list; in this class only
    // ReleaseFontRuns deletes, and it deletes fonts alone.
    if (xf->GetNumFmt()) xf->GetNumFmt()->DecUseCount();
    if (xf->GetFont()) xf->GetFont()->DecUseCount();
    if (xf->GetFill()) xf->GetFill()->DecUseCount();
    if (xf->GetBorder()) xf->GetBorder()->DecUseCount();
    xf->DecUseCount();
}

TXc12Font* TXc12XFEditor::FindFont(const TXc12Font* font) {
    // The argument serves only as a pattern: the result is the equal font from the list, with one
    // use counted for the caller. No font is added when none matches; the call throws instead.
    TXc12Font* f = FStyleSheet->GetFonts()->Find(font);
    if (!f) throw std::runtime_error("Can not find font");
    f->IncUseCount();
    return f;
}

void TXc12XFEditor::UseFontRuns(const TXc12DynFontRunArray& runs) {
    UseFontRuns(runs.data(), static_cast<int32_t>(runs.size()));
}

void TXc12XFEditor::UseFontRuns(const TXc12FontRun* runs, int32_t count) {
    // Each run counts by itself, so a font named in two runs gets two uses. Runs without a font
    // are passed over.
    for (int32_t i = 0; i < count; ++i)
        if (runs[i].Font) runs[i].Font->IncUseCount();
}

void TXc12XFEditor::ReleaseFontRuns(const TXc12DynFontRunArray& runs) {
    ReleaseFontRuns(runs.data(), static_cast<int32_t>(runs.size()));
}

void TXc12XFEditor::ReleaseFontRuns(const TXc12FontRun* runs, int32_t count) {
    TXc12Fonts* fonts = FStyleSheet->GetFonts();
    for (int32_t i = 0; i < count; ++i) {
        TXc12Font* f = runs[i].Font;
        // A run may name a font that an earlier release already freed: only
        // fonts still in the list are touched (compared by address first).
        int32_t pos = f ? fonts->IndexOf(f) : -1;
        // The position is looked up anew for each run, because a deletion moves the fonts behind
        // it. If two runs name an unfixed font with a count of 1 and no XF, the first run deletes
        // it and the second finds no position, so the freed font is not read.
        if (pos < 0) continue;
        f->DecUseCount();
        // The search through the XFs comes last, so it runs only for fonts that are not fixed and
        // have no uses left.
        if (!f->Fixed && f->UseCount <= 0 && !FontInUseByXF(f)) fonts->Delete(pos);
    }
}

bool TXc12XFEditor::FontInUseByXF(const TXc12Font* font) const {
    // Both lists are searched by address, whatever the use count says: an XF can point at a font
    // before UseXF has counted it, and deleting that font would leave the XF with a dangling
    // pointer.
    for (TXc12XFs* list : {FStyleSheet->GetXFs(), FStyleSheet->GetStyleXFs()})
        for (int32_t i = 0; i < list->Count(); ++i)
            if (list->GetItems(i)->GetFont() == font) return true;
    return false;
}

void TXc12XFEditor::MarkFixed(TXLSStyleObjectList* list) {
    for (int32_t i = 0; i < list->Count(); ++i) list->GetStyleItem(i)->Fixed = true;
}

void TXc12XFEditor::MarkAllFixed() {
    // Number formats have their own method, as MarkFixed walks only a list and would not reach the
    // formats in the FCustom map.
    FStyleSheet->GetNumFmts()->MarkAllFixed();
    MarkFixed(FStyleSheet->GetFonts());
    MarkFixed(FStyleSheet->GetFills());
    MarkFixed(FStyleSheet->GetBorders());
}

// ================================================================ style sheet

TXc12DataStyleSheet::TXc12DataStyleSheet() { Reset(); }

TXc12DataStyleSheet::~TXc12DataStyleSheet() {
    // XFs point into the part lists; drop them first.
    FXFs.Clear();
    FStyleXFs.Clear();
    FDXFs.Clear();
}

void TXc12DataStyleSheet::Reset() {
    // The XFs go first, because emptying the part lists would leave their pointers dangling.
    FXFs.Clear();
    FStyleXFs.Clear();
    FNumFmts.Reset();
    FFonts.Reset();
    FFills.Reset();
    FBorders.Reset();
    FCellStyles.Reset();
    FTableStyles.Clear();
    FMRUColors.Clear();
    FIndexedColors.Clear();
    // Has to come after the part lists are reset, since the default XF takes item 0 of each.
    FXFs.Reset();
    FStyleXFs.Reset();
    FDXFs.Clear();
}

void TXc12DataStyleSheet::UpdateIndexedColors() {
    // An indexed colour keeps a copy of its palette entry in RGB, so a change of the palette shows
    // only after this has run.
    FFills.UpdateIndexedColors();
    FMRUColors.UpdateIndexedColors();
    FFonts.UpdateIndexedColors();
}

void TXc12DataStyleSheet::SetDefaultXFParts(TXc12XF* xf) {
    // A part list that is still empty gives a null part, which the hash, the comparison and the
    // use counts of an XF all accept.
    xf->SetBorder(FBorders.Count() > 0 ? FBorders.GetItems(0) : nullptr);
    xf->SetFill(FFills.Count() > 0 ? FFills.GetItems(0) : nullptr);
    xf->SetFont(FFonts.Count() > 0 ? FFonts.GetItems(0) : nullptr);
    // Find returns null when there is no format 0, where GetItems would raise an error on an empty
    // list.
    xf->SetNumFmt(FNumFmts.Find(0));
    xf->SetStyleXF(nullptr);
}

void TXc12DataStyleSheet::GetScreenDPI(int32_t& x, int32_t& y) const {
    // The callback, when set, has to fill both values, as the constants apply only without it.
    if (OnGetDPI) {
        OnGetDPI(x, y);
        return;
    }
    x = SL2_SCREEN_DPI;
    y = SL2_SCREEN_DPI;
}
