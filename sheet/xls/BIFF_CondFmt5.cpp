/*
 * Turns the CONDFMT and CF records of a BIFF8 sheet into conditional formats and lets their
 * properties be read and changed in place. Font, border and pattern settings stay in their raw
 * block bytes: getters decode them on each call and setters patch the bits back, so unrecognised
 * bits survive a load. A load starts at the collection, which adds a format, reads its ranges and
 * then hands each CF record to one condition; that condition walks the record with a cursor and
 * passes the blocks to its font, border and pattern objects. Formulas are held as tokens and
 * become text only on request, through the shared formula handler and the ranges of the owning
 * format.
 */
#include "sheet/xls/BIFF_CondFmt5.h"

#include "sheet/xls/BIFF_FormulaHandler5.h"
#include "sheet/xls/formula/XLSBiffFormula.h"

#include <cstring>
#include <stdexcept>

namespace {

// DXFN presence bits (MS-XLS 2.5.70) and the fIfmtUser bit of the word after them.
constexpr uint32_t kDxfNum = 0x02000000, kDxfFont = 0x04000000, kDxfAlign = 0x08000000, kDxfBorder = 0x10000000,
                   kDxfPattern = 0x20000000, kDxfProt = 0x40000000;

// Font block offsets (DXFFntD).
constexpr size_t kFHeight = 64, kFOptions = 68, kFWeight = 72, kFEscape = 74, kFUnderline = 76, kFColor = 80,
                 kFModified = 88, kFEscUnchanged = 92, kFUlUnchanged = 96, kFClosing = 116;

} // namespace

// ---------------------------------------------------------------- font block

TCondFmtFont::TCondFmtFont()
{
    // A new block describes a font that changes nothing: all ones stands for no height and no
    // colour, and the modified and unchanged fields are filled so that no style, escapement or
    // underline counts as given. FAssigned stays false until a load or a setter.
    Set32(kFHeight, 0xFFFFFFFFu);
    Set16(kFWeight, 400);
    Set32(kFColor, 0xFFFFFFFFu);
    Set32(kFModified, 0x9A);
    Set32(kFEscUnchanged, 1);
    Set32(kFUlUnchanged, 1);
    Set16(kFClosing, 1);
}

uint32_t TCondFmtFont::Get32(size_t o) const
{
    // Bytes are combined lowest first, so the result does not depend on the byte order or
    // alignment of the host.
    return uint32_t(FData[o]) | uint32_t(FData[o + 1]) << 8 | uint32_t(FData[o + 2]) << 16 |
           uint32_t(FData[o + 3]) << 24;
}

void TCondFmtFont::Set32(size_t o, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        FData[o + size_t(i)] = uint8_t(v >> (8 * i));
}

void TCondFmtFont::Load(const uint8_t* block)
{
    // Copies exactly kSize bytes, so the caller must have checked that they exist; LoadFromRecord
    // does this by taking them from the cursor.
    std::memcpy(FData.data(), block, kSize);
    FAssigned = true;
}

int32_t TCondFmtFont::GetHeight20() const
{
    const int32_t h = int32_t(Get32(kFHeight));
    // All ones in the block means no height is given and reads as 0; SetHeight20 maps 0 back to
    // the same pattern.
    return h == -1 ? 0 : h;
}

void TCondFmtFont::SetHeight20(int32_t v)
{
    Set32(kFHeight, v == 0 ? 0xFFFFFFFFu : uint32_t(v));
    FAssigned = Get32(kFHeight) != 0xFFFFFFFFu;
}

TXc12FontStyles TCondFmtFont::GetFontStyle() const
{
    TXc12FontStyles s = 0;
    // Bold has no option bit here: it is derived from the weight, where 400 is normal and 700 or
    // more counts as bold.
    if (Get16(kFWeight) >= 700)
        s |= FontStyleBit(xfsBold);
    if (Get32(kFOptions) & 0x02)
        s |= FontStyleBit(xfsItalic);
    return s;
}

void TCondFmtFont::SetFontStyle(TXc12FontStyles v)
{
    if (v == GetFontStyle())
        return;
    // A set bit in the modified field means the style is left alone, so each style that is
    // switched on clears its bit. Bold and italic share bit 0x02: italic alone gives options 0x02
    // and modified 0x98, bold alone gives options 0, modified 0x98 and weight 700.
    uint32_t options = 0, modified = 0x9A;
    if (v & FontStyleBit(xfsItalic)) {
        options |= 0x02;
        modified &= ~0x02u;
    }
    if (v & FontStyleBit(xfsStrikeOut)) {
        options |= 0x80;
        modified &= ~0x80u;
    }
    if (v & FontStyleBit(xfsBold)) {
        Set16(kFWeight, 700);
        modified &= ~0x02u;
    } else {
        Set16(kFWeight, 400);
    }
    Set32(kFOptions, options);
    Set32(kFModified, modified);
    FAssigned = true;
}

void TCondFmtFont::SetEscapment(uint16_t v)
{
    if (v == GetEscapment())
        return;
    Set16(kFEscape, v);
    // Zero marks the escapement as given by this format; the constructor's 1 means it is inherited
    // from the cell.
    Set32(kFEscUnchanged, 0);
    FAssigned = true;
}

TXc12Underline TCondFmtFont::GetUnderline() const
{
    switch (FData[kFUnderline]) {
    case 1: return xulSingle;
    case 2: return xulDouble;
    case 0x21: return xulSingleAccount;
    case 0x22: return xulDoubleAccount;
    default: return xulNone;
    }
}

void TCondFmtFont::SetUnderline(TXc12Underline v)
{
    if (v == GetUnderline())
        return;
    // Indexed by the enum value, so the order must mirror the cases of GetUnderline. A value
    // beyond the last entry is stored as 0, no underline.
    static const uint8_t codes[] = {0, 1, 2, 0x21, 0x22};
    FData[kFUnderline] = codes[v <= xulDoubleAccount ? v : 0];
    Set32(kFUlUnchanged, 0);
    FAssigned = true;
}

int32_t TCondFmtFont::GetColor() const
{
    const int32_t c = int32_t(Get32(kFColor));
    // 64 stands for the automatic colour and is what callers see when the block holds no colour;
    // SetColor writes 64 back as all ones. Other indexes keep their low 7 bits.
    return c == -1 ? 64 : c;
}

void TCondFmtFont::SetColor(int32_t v)
{
    if (v == GetColor())
        return;
    Set32(kFColor, v == 64 ? 0xFFFFFFFFu : uint32_t(v & 0x7F));
    FAssigned = true;
}

// ---------------------------------------------------------------- border block

namespace {
// Bit positions of each side (left, right, top, bottom).
constexpr int kStyleShift[4] = {0, 4, 8, 12};
// Positions within the 32-bit value at bytes 2 to 5, 7 bits per side. Left and right fill bits 0
// to 13, and top starts at 16, so bits 14 and 15 belong to no side.
constexpr int kColorShift[4] = {0, 7, 16, 23};
} // namespace

TCondFmtBorder::TCondFmtBorder()
{
    // Every side starts with colour 64, which makes the packed value 0x20402040.
    uint32_t colors = 0;
    for (int s = 0; s < 4; ++s)
        colors |= 64u << kColorShift[s];
    for (int i = 0; i < 4; ++i)
        FData[2 + size_t(i)] = uint8_t(colors >> (8 * i));
}

void TCondFmtBorder::Load(const uint8_t* block, uint32_t flags)
{
    std::memcpy(FData.data(), block, kSize);
    // The record's flag bits mean "unchanged", so they are inverted: a clear bit 10 makes LeftSet
    // true.
    LeftSet = !(flags & (1u << 10));
    RightSet = !(flags & (1u << 11));
    TopSet = !(flags & (1u << 12));
    BottomSet = !(flags & (1u << 13));
}

bool& TCondFmtBorder::Flag(int side)
{
    switch (side) {
    case 0: return LeftSet;
    case 1: return RightSet;
    case 2: return TopSet;
    default: return BottomSet;
    }
}

uint8_t TCondFmtBorder::GetStyle(int side) const
{
    const uint16_t w = uint16_t(FData[0] | (FData[1] << 8));
    return uint8_t((w >> kStyleShift[side]) & 0x0F);
}

void TCondFmtBorder::SetStyle(int side, uint8_t v)
{
    if (v == GetStyle(side))
        return;
    uint16_t w = uint16_t(FData[0] | (FData[1] << 8));
    // Only the four bits of this side are replaced. With the top side and style 5, a word of
    // 0x0011 becomes 0x0511.
    w = uint16_t((w & ~(0x0F << kStyleShift[side])) | ((v & 0x0F) << kStyleShift[side]));
    FData[0] = uint8_t(w);
    FData[1] = uint8_t(w >> 8);
    // Reached only when the style differs, so storing the style a side already has leaves its flag
    // as loaded.
    Flag(side) = v != 0;
}

uint8_t TCondFmtBorder::GetColor(int side) const
{
    uint32_t c = 0;
    for (int i = 0; i < 4; ++i)
        c |= uint32_t(FData[2 + size_t(i)]) << (8 * i);
    const uint8_t v = uint8_t((c >> kColorShift[side]) & 0x7F);
    return v > 64 ? 64 : v;
}

void TCondFmtBorder::SetColor(int side, uint8_t v)
{
    if (v == GetColor(side))
        return;
    uint32_t c = 0;
    for (int i = 0; i < 4; ++i)
        c |= uint32_t(FData[2 + size_t(i)]) << (8 * i);
    // Clears the side's 7 bits before inserting the new index, which keeps the other sides and the
    // bits between them intact.
    c = (c & ~(0x7Fu << kColorShift[side])) | (uint32_t(v & 0x7F) << kColorShift[side]);
    for (int i = 0; i < 4; ++i)
        FData[2 + size_t(i)] = uint8_t(c >> (8 * i));
}

// ---------------------------------------------------------------- pattern block

void TCondFmtPattern::Load(const uint8_t* block, uint32_t flags)
{
    std::memcpy(FData.data(), block, kSize);
    // As with the borders, a set flag bit means "unchanged" and so gives false here.
    PatternSet = !(flags & (1u << 16));
    BackColorSet = !(flags & (1u << 17));
    ForeColorSet = !(flags & (1u << 18));
}

uint8_t TCondFmtPattern::GetFillPattern() const
{
    return uint8_t((Word(0) >> 10) & 0x3F);
}

void TCondFmtPattern::SetFillPattern(uint8_t v)
{
    // The pattern takes the top six bits of the first word and the low ten are kept; pattern 1
    // stores 0x0400 there.
    SetWord(0, uint16_t((Word(0) & 0x03FF) | ((v & 0x3F) << 10)));
    PatternSet = v != 0;
}

uint8_t TCondFmtPattern::GetBackColor() const
{
    const uint8_t c = uint8_t(Word(1) & 0x7F);
    // Index 0 and anything above 64 are reported as 64, so callers see one value for no specific
    // colour.
    return c == 0 || c > 64 ? 64 : c;
}

void TCondFmtPattern::SetBackColor(uint8_t v)
{
    // Both 0 and 64 mean no specific colour: the field is zeroed and the flag dropped, and the
    // getter then returns 64.
    const bool clear = v == 0 || v == 64;
    SetWord(1, uint16_t((Word(1) & ~0x007F) | (clear ? 0 : (v & 0x7F))));
    BackColorSet = !clear;
}

uint8_t TCondFmtPattern::GetForeColor() const
{
    const uint8_t c = uint8_t((Word(1) >> 7) & 0x7F);
    return c == 0 || c > 64 ? 64 : c;
}

void TCondFmtPattern::SetForeColor(uint8_t v)
{
    const bool clear = v == 0 || v == 64;
    // This colour sits in bits 7 to 13 of the word whose low 7 bits hold the back colour, so index
    // 10 adds 0x0500 and leaves the back colour alone.
    SetWord(1, uint16_t((Word(1) & ~0x3F80) | (clear ? 0 : (v & 0x7F) << 7)));
    ForeColorSet = !clear;
}

// ---------------------------------------------------------------- condition

TCondFmtData::TCondFmtData(TFormulaHandler* handler, const TBaseCellAreas97* areas)
    : FHandler(handler), FAreas(areas)
{
    // Layout of the fixed part: byte 0 condition type, byte 1 operator, bytes 2 to 5 the two
    // formula lengths, bytes 6 to 9 the format flags, bytes 10 and 11 the word that qualifies the
    // number format. The initial flags set the low 22 "unchanged" bits and no block-presence bit.
    FFixed[0] = 1;
    FFixed[1] = coEqual;
    const uint32_t flags = 0x3FFFFF;
    for (int i = 0; i < 4; ++i)
        FFixed[6 + size_t(i)] = uint8_t(flags >> (8 * i));
}

uint32_t TCondFmtData::DxfFlags() const
{
    return uint32_t(FFixed[6]) | uint32_t(FFixed[7]) << 8 | uint32_t(FFixed[8]) << 16 | uint32_t(FFixed[9]) << 24;
}

void TCondFmtData::Assign(const TCondFmtData& s)
{
    // The handler and the ranges pointer are deliberately not copied: this condition keeps
    // pointing at the ranges of its own format, not at those of the source.
    FFixed = s.FFixed;
    FFormula1 = s.FFormula1;
    FFormula2 = s.FFormula2;
    FFont.Assign(s.FFont);
    FBorder.Assign(s.FBorder);
    FPattern.Assign(s.FPattern);
}

std::string TCondFmtData::Decode(const std::vector<uint8_t>& tokens) const
{
    return DecodeAreaFormula(FHandler, tokens, FAreas);
}

void TCondFmtData::StoreLengths()
{
    // The lengths are duplicated in the fixed part, low byte first, so every change of a formula
    // outside a record load has to end here.
    FFixed[2] = uint8_t(FFormula1.size());
    FFixed[3] = uint8_t(FFormula1.size() >> 8);
    FFixed[4] = uint8_t(FFormula2.size());
    FFixed[5] = uint8_t(FFormula2.size() >> 8);
}

void TCondFmtData::SetFormulaTokens(int index, const uint8_t* tokens, size_t length)
{
    (index == 2 ? FFormula2 : FFormula1).assign(tokens, tokens + length);
    StoreLengths();
}

void TCondFmtData::SetFormula(int index, const std::string& text)
{
    // Text made only of blanks removes the formula, and this works without a handler.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) {
        (index == 2 ? FFormula2 : FFormula1).clear();
        StoreLengths();
        return;
    }
    if (!FHandler)
        throw std::runtime_error("The conditional format has no formula handler to encode \"" + text + "\"");
    uint8_t buffer[1024];
    // Encoding goes into a local buffer first, so an error raised by the encoder leaves the stored
    // tokens and lengths untouched.
    const int32_t n = FHandler->EncodeFormula(text, 0x40, int32_t(sizeof buffer), buffer);
    SetFormulaTokens(index, buffer, size_t(n));
}

void TCondFmtData::LoadFromRecord(const uint8_t* data, size_t length)
{
    // The cursor only moves forward, so the blocks must be taken in record order: number format,
    // font, alignment, border, pattern, protection, then the formulas. Members are overwritten as
    // reading goes on, so an error leaves the condition partly loaded; LoadFromRecords then drops
    // the whole format.
    TBiffRecordCursor c(data, length, "CF");
    std::memcpy(FFixed.data(), c.Take(12, "The condition's fixed part"), 12);
    const uint32_t flags = DxfFlags();
    if (flags & kDxfNum) {
        // DXFNum: a user format (fIfmtUser) is a DXFNumUsr whose first word is its own size.
        if (FFixed[10] & 0x01) {
            const uint16_t cb = c.U16("The number-format block");
            // The size includes its own two bytes, which are already read: 10 leaves 8 to skip.
            // Below 2 the subtraction would wrap round to a huge count.
            if (cb < 2)
                throw std::runtime_error("The number-format block of a CF record gives its size as " +
                                         std::to_string(cb));
            c.Take(cb - 2u, "The number-format block");
        } else {
            c.Take(2, "The number-format block");
        }
    }
    if (flags & kDxfFont)
        FFont.Load(c.Take(TCondFmtFont::kSize, "The font block"));
    if (flags & kDxfAlign)
        c.Take(8, "The alignment block");
    if (flags & kDxfBorder)
        FBorder.Load(c.Take(TCondFmtBorder::kSize, "The border block"), flags);
    if (flags & kDxfPattern)
        FPattern.Load(c.Take(TCondFmtPattern::kSize, "The pattern block"), flags);
    if (flags & kDxfProt)
        c.Take(2, "The protection block");
    // The lengths come from the fixed part, but the tokens lie behind the optional blocks, so they
    // can be located only once those are consumed.
    const uint16_t len1 = uint16_t(FFixed[2] | (FFixed[3] << 8)), len2 = uint16_t(FFixed[4] | (FFixed[5] << 8));
    const uint8_t* f1 = c.Take(len1, "Formula 1");
    FFormula1.assign(f1, f1 + len1);
    const uint8_t* f2 = c.Take(len2, "Formula 2");
    FFormula2.assign(f2, f2 + len2);
}

// ---------------------------------------------------------------- formats

void TConditionalFormat::Assign(const TConditionalFormat& s)
{
    // All three conditions are copied, whatever ConditionCount says.
    for (size_t i = 0; i < 3; ++i)
        FConditions[i].Assign(s.FConditions[i]);
    ConditionCount = s.ConditionCount;
    TBaseCellAreas97::Assign(FAreas, s.FAreas);
}

void TConditionalFormats::SetFormulaHandler(TFormulaHandler* handler)
{
    FHandler = handler;
    for (auto& f : FItems)
        for (int i = 1; i <= 3; ++i)
            f->Condition(i).SetFormulaHandler(handler);
}

TConditionalFormat* TConditionalFormats::Add()
{
    // Each format lives in its own heap object because its conditions hold the address of its
    // ranges, which must not move when the list grows.
    FItems.push_back(std::make_unique<TConditionalFormat>(FHandler));
    return FItems.back().get();
}

size_t TConditionalFormats::LoadFromRecords(const TBiffRecordRef& condfmt, const std::vector<TBiffRecordRef>& cfs)
{
    // Remembered so that the handler below can cut the list back to its earlier length, whichever
    // step fails.
    const int32_t before = Count();
    try {
        TConditionalFormat* f = Add();
        TBiffRecordCursor c(condfmt.Data, condfmt.Length, "CONDFMT");
        const uint16_t count = c.U16("The CF count");
        c.Take(10, "The bounding range");
        const uint16_t ranges = c.U16("The range count");
        // The whole list is checked against the record before any memory is reserved; 3 ranges
        // need 24 bytes.
        c.Need(size_t(ranges) * 8, "The range list");
        f->Areas().Reserve(ranges);
        for (uint16_t i = 0; i < ranges; ++i)
            f->Areas().AddRef8(c.Take(8, "The range list"));
        if (count == 0 || count > 3)
            throw std::runtime_error("Bad number of CF records.");
        for (uint16_t i = 0; i < count; ++i) {
            // Only the first count records are used. With a count of 2 and three records passed,
            // the third is ignored and 2 is returned.
            if (i >= cfs.size())
                throw std::runtime_error("Excpected record missing: CF");
            f->Condition(i + 1).LoadFromRecord(cfs[i].Data, cfs[i].Length);
            f->ConditionCount = i + 1;
        }
        return count;
    } catch (...) {
        Truncate(before);
        throw;
    }
}
