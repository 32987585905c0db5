// Style sheet: defaults, number formats by id, equality and hash rules of
// the style objects, use counting through the XF editor.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/ULog.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

namespace {

// A new sheet must already hold the entries that others refer to by position, such as font 0, fill
// 0 and number format 0, which the default XF points at.
TEST(StyleSheet, NewSheetHasTheDefaults) {
    TXc12DataStyleSheet ss;
    EXPECT_EQ(ss.GetNumFmts()->Count(), 50);
    EXPECT_EQ(ss.GetNumFmts()->GetItems(14)->GetMask(), "m/d/yy");
    EXPECT_EQ(ss.GetNumFmts()->GetItems(48)->GetMask(), "##0.0E+0");
    EXPECT_EQ(ss.GetNumFmts()->GetItems(13)->GetMask(), "# ?" "?/?" "?");
    EXPECT_EQ(ss.GetNumFmts()->GetItems(0)->GetMask(), "");
    // Id 5 has a slot but no mask, so an empty mask does not mean the id is out of range.
    EXPECT_EQ(ss.GetNumFmts()->GetItems(5)->GetMask(), "");
    EXPECT_EQ(ss.GetFonts()->Count(), 1);
    EXPECT_EQ(ss.GetFonts()->GetDefaultFont()->GetName(), "Calibri");
    EXPECT_EQ(ss.GetFonts()->GetDefaultFont()->GetSize(), 11.0);
    EXPECT_EQ(ss.GetFills()->Count(), 2);
    EXPECT_EQ(ss.GetFills()->GetItems(1)->GetPatternType(), efpGray125);
    EXPECT_EQ(ss.GetBorders()->Count(), 1);
    EXPECT_EQ(ss.GetXFs()->Count(), 1);
    EXPECT_EQ(ss.GetStyleXFs()->Count(), 1);
    ASSERT_EQ(ss.GetCellStyles()->Count(), 1);
    EXPECT_EQ(ss.GetCellStyles()->GetItems(0)->GetName(), "Normal");
    // Style names are looked up without regard to case.
    EXPECT_EQ(ss.GetCellStyles()->Find("normal"), ss.GetCellStyles()->GetItems(0));
    EXPECT_EQ(ss.GetDXFs()->Count(), 0);
    EXPECT_EQ(ss.GetIndexedColors()->Count(), 0);

    // The fixed counts equal the counts above: the default entries are all fixed.
    EXPECT_EQ(ss.GetNumFmts()->FixedCount(), 50);
    EXPECT_EQ(ss.GetFonts()->FixedCount(), 1);
    EXPECT_EQ(ss.GetFills()->FixedCount(), 2);
    EXPECT_EQ(ss.GetBorders()->FixedCount(), 1);
    EXPECT_EQ(ss.GetXFs()->FixedCount(), 1);

    TXc12XF* xf = ss.GetXFs()->GetDefaultXF();
    EXPECT_EQ(xf->GetFont(), ss.GetFonts()->GetItems(0));
    EXPECT_EQ(xf->GetFill(), ss.GetFills()->GetItems(0));
    EXPECT_EQ(xf->GetNumFmt(), ss.GetNumFmts()->GetItems(0));
    EXPECT_EQ(xf->GetProtection(), 1);
    EXPECT_EQ(ss.GetFonts()->DefaultCharWidth, 7);
    // 11 points at 96 dpi are 11 * 96 / 72 = 14.67 pixels, rounded to 15; the height is stored
    // negative.
    EXPECT_EQ(ss.GetFonts()->DefaultFontHeight, -15);
}

TEST(NumberFormats, DefineFormatById) {
    TXc12DataStyleSheet ss;
    TXc12NumberFormats* nf = ss.GetNumFmts();
    TXc12NumberFormat* f = nf->DefineFormat("0.000", 164);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetId(), 164);
    // Once custom ids exist, Count is the highest id plus 2: 164 gives 166. Index 165 is still
    // readable with an empty mask, and 166 raises.
    EXPECT_EQ(nf->Count(), 166);
    EXPECT_EQ(nf->GetItems(100)->GetMask(), "");
    EXPECT_EQ(nf->GetItems(165)->GetMask(), "");
    EXPECT_THROW(nf->GetItems(166), std::runtime_error);
    nf->DefineFormat("0.0", 165);
    EXPECT_EQ(nf->Count(), 167);

    // Redefining a built-in id replaces its mask in place, and the entry stays fixed.
    TXc12NumberFormat* d = nf->DefineFormat("yyyy-mm-dd", 14);
    EXPECT_TRUE(d->Fixed);
    EXPECT_TRUE(d->IsDefined());
    EXPECT_EQ(nf->GetItems(14)->GetMask(), "yyyy-mm-dd");

    // A hostile id costs one entry, not billions; ids beyond 31 bits are refused.
    TXc12NumberFormat* big = nf->DefineFormat("0.0000", 2000000000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(nf->GetItems(2000000000)->GetMask(), "0.0000");
    TMemoryLogAppender log;
    log.Level = LOG_WARN;
    // The global logger is given the address of a local object, so the appender must be removed
    // before the test ends.
    TLog::GetGlobalLogger()->AddAppender(&log);
    EXPECT_EQ(nf->DefineFormat("0", 4000000000LL), nullptr);
    EXPECT_EQ(nf->DefineFormat("0", -1), nullptr);
    TLog::GetGlobalLogger()->RemoveAppender(&log);
    ASSERT_EQ(log.Lines.size(), 2u);
    EXPECT_NE(log.Lines[0].find("4000000000"), std::string::npos) << log.Lines[0];
    // The three are 164, 165 and 2000000000. The redefined 14 and the two refused ids add none.
    EXPECT_EQ(nf->CustomIds().size(), 3u);

    // Reset discards the custom ids and restores the mask of 14, while the nf pointer obtained
    // earlier remains usable.
    ss.Reset();
    EXPECT_EQ(nf->Count(), 50);
    EXPECT_EQ(nf->GetItems(14)->GetMask(), "m/d/yy");
}

TEST(NumberFormats, HashIsCrcOfUtf16Text) {
    TXc12NumberFormat f;
    f.CalcHash();
    // An empty mask has no bytes to hash, so the result is the starting value -1.
    EXPECT_EQ(f.Hash, -1);
    f.SetMask("0");
    // Changing the mask marks the hash as stale; CalcHash must run before Hash is read again.
    EXPECT_FALSE(f.HashValid);
    f.CalcHash();
    // The character 0 as UTF-16 with the low byte first.
    const unsigned char bytes[] = {'0', 0};
    EXPECT_EQ(f.Hash, CalcCrc32(bytes, 2));
}

TEST(Fonts, EqualityAndHandle) {
    TXc12Fonts fonts;
    TXc12Font* a = fonts.Add();
    a->SetName("arial");
    a->SetSize(10);
    TXc12Font b;
    b.SetName("ARIAL");
    b.SetSize(10);
    // Font names compare without regard to case.
    EXPECT_TRUE(a->IsEqual(&b));
    EXPECT_EQ(fonts.Find(&b), a);
    // Sizes compare exactly, so even a difference of 0.000001 makes the fonts unequal.
    b.SetSize(10.000001);
    EXPECT_FALSE(a->IsEqual(&b));
    b.SetSize(10);
    b.SetColor(IndexedColor(10));
    EXPECT_FALSE(a->IsEqual(&b));

    TXc12Font f;
    f.SetName("Calibri");
    f.SetSize(11);
    EXPECT_EQ(f.GetHandle(96)->LogFont.lfHeight, -15);
    f.SetSize(11.5);
    // 11.5 points give 15.33 pixels, which round to the same 15 as 11 points do.
    EXPECT_EQ(f.GetHandle(96)->LogFont.lfHeight, -15);
    f.SetStyle(FontStyleBit(xfsBold) | FontStyleBit(xfsItalic));
    // The handle was already requested with the old style, so this also shows that a style change
    // reaches later calls.
    EXPECT_EQ(f.GetHandle(96)->LogFont.lfWeight, FW_BOLD);
    EXPECT_EQ(f.GetHandle(96)->LogFont.lfItalic, 1);
    // A resolution of 0 yields a positive height in twentieths of a point: 11.5 * 20 = 230.
    EXPECT_EQ(f.GetHandle(0)->LogFont.lfHeight, 230);
}

TEST(Fonts, DefaultCharWidthFollowsFontZero) {
    TXc12DataStyleSheet ss;
    TXc12Font* f0 = ss.GetFonts()->GetItems(0);
    int32_t w11 = ss.GetFonts()->DefaultCharWidth;
    f0->SetSize(20);
    EXPECT_GT(ss.GetFonts()->DefaultCharWidth, w11);
    int32_t w20 = ss.GetFonts()->DefaultCharWidth;
    // A size of 0 gives nothing to measure, so the previous width is kept.
    f0->SetSize(0);
    EXPECT_EQ(ss.GetFonts()->DefaultCharWidth, w20);
}

TEST(Fonts, UpdateIndexedColorsRefreshesOnlyIndexed) {
    TXc12DataStyleSheet ss;
    TXc12Font* idx = ss.GetFonts()->Add();
    idx->SetColor(IndexedColor(10));
    TXc12Font* argb = ss.GetFonts()->Add();
    argb->SetColor(ARGBColor(0xFF112233));
    // The palette is shared by the whole process, so the entry is put back right after the
    // refresh, before any check can fail.
    uint32_t saved = Xc12IndexColorPalette[10];
    Xc12IndexColorPalette[10] = 0x00ABCDEF;
    ss.UpdateIndexedColors();
    Xc12IndexColorPalette[10] = saved;
    // An indexed colour keeps its own copy of the RGB value, which is why a palette change needs
    // the explicit update.
    EXPECT_EQ(idx->GetColor().RGB, 0x00ABCDEFu);
    EXPECT_EQ(argb->GetColor().RGB, 0xFF112233u);
}

TEST(FillsAndBorders, Equality) {
    TXc12Fill grad, pattern;
    grad.SetIsGradient(true);
    grad.GetGradient()->SetGradientType(1);
    EXPECT_FALSE(grad.IsEqual(&pattern));
    TXc12Fill copy;
    // Assign must carry the gradient over along with the flag, or the comparison below would fail.
    copy.Assign(grad);
    ASSERT_TRUE(copy.IsGradient());
    EXPECT_EQ(copy.GetGradient()->GetGradientType(), 1);
    EXPECT_TRUE(copy.IsEqual(&grad));

    TXc12Fill p1, p2;
    p1.SetPatternType(efpSolid);
    p1.SetFgColor(IndexedColor(10));
    p2.Assign(p1);
    EXPECT_TRUE(p1.IsEqual(&p2));
    p2.SetFgColor(IndexedColor(11));
    EXPECT_FALSE(p1.IsEqual(&p2));

    TXc12Border left, top;
    // The same line style on different sides must not compare equal, so sides are matched by
    // position.
    left.Left().Style = cbsThin;
    top.Top().Style = cbsThin;
    EXPECT_FALSE(left.IsEqual(&top));
    TXc12Border left2;
    left2.Left().Style = cbsThin;
    EXPECT_TRUE(left.IsEqual(&left2));
    left.CalcHash();
    left2.CalcHash();
    // Equal objects must hash alike, or a look-up by hash would miss them.
    EXPECT_EQ(left.Hash, left2.Hash);
}

TEST(XFs, EqualityIgnoresApplyFlagsButNotQuotePrefix) {
    TXc12DataStyleSheet ss;
    TXc12XF* a = ss.GetXFs()->Add();
    TXc12XF* b = ss.GetXFs()->Add();
    a->SetApply(0x3F);
    b->SetApply(0);
    // Apply flags count neither for equality nor for the hash, so XFs that differ in them alone
    // are treated as the same.
    EXPECT_TRUE(a->IsEqual(b));
    a->CalcHash();
    b->CalcHash();
    EXPECT_EQ(a->Hash, b->Hash);
    b->SetQuotePrefix(true);
    EXPECT_FALSE(b->HashValid);
    EXPECT_FALSE(a->IsEqual(b));
    // The prefix is cleared again so that the alignment is the one remaining difference.
    b->SetQuotePrefix(false);
    b->GetAlignment()->SetHorizAlignment(2);
    EXPECT_FALSE(a->IsEqual(b));
    // An XF cannot be its own style XF: the link stays null, which keeps a walk along it from
    // looping.
    b->SetStyleXF(b);
    EXPECT_EQ(b->GetStyleXF(), nullptr);
}

TEST(XFEditor, UseCountsAndFontRuns) {
    TXc12DataStyleSheet ss;
    TXc12XFEditor* ed = ss.GetXFEditor();
    ed->UseXFIndex(0);
    ed->UseXFIndex(0);
    TXc12XF* xf0 = ss.GetXFs()->GetItems(0);
    EXPECT_EQ(xf0->UseCount, 2);
    // Using an XF also counts a use of its font.
    EXPECT_EQ(xf0->GetFont()->UseCount, 2);
    ed->ReleaseXF(xf0);
    EXPECT_EQ(xf0->UseCount, 1);
    EXPECT_THROW(ed->UseXFIndex(5), std::runtime_error);

    TXc12Font probe;
    probe.SetName("Nope");
    // FindFont raises when nothing matches instead of returning null.
    EXPECT_THROW(ed->FindFont(&probe), std::runtime_error);

    // A run on the fixed default font keeps it; an unfixed font with no other
    // users goes; one that an XF still points at stays.
    TXc12Font* extra = ss.GetFonts()->Add();
    extra->SetName("Extra");
    TXc12Font* xfFont = ss.GetFonts()->Add();
    xfFont->SetName("ByXF");
    ss.GetXFs()->Add()->SetFont(xfFont);
    TXc12DynFontRunArray runs = {{0, ss.GetFonts()->GetItems(0)}, {2, extra}, {4, xfFont}};
    ed->UseFontRuns(runs);
    ed->ReleaseFontRuns(runs);
    EXPECT_EQ(ss.GetFonts()->Count(), 2);
    EXPECT_EQ(ss.GetFonts()->GetItems(1), xfFont);
    // Removing the unused font at position 1 moves this one down from 2, and its Index follows.
    EXPECT_EQ(xfFont->Index, 1);
    // Releasing again (a font already gone) touches nothing freed.
    ed->ReleaseFontRuns(runs);
    EXPECT_EQ(ss.GetFonts()->Count(), 2);

    TXc12Font* note = ss.GetFonts()->AddNoteFont(true);
    // A second request returns the existing note font instead of adding another.
    EXPECT_EQ(ss.GetFonts()->AddNoteFont(true), note);
    EXPECT_TRUE(note->Fixed);
}

TEST(DXFsAndStyles, PartsAndLookups) {
    TXc12DataStyleSheet ss;
    TXc12DXF* dxf = ss.GetDXFs()->Add();
    dxf->AddFont()->SetName("X");
    // A DXF holds one font and one fill at most; a second request raises rather than replacing the
    // first.
    EXPECT_THROW(dxf->AddFont(), std::runtime_error);
    dxf->AddFill();
    EXPECT_THROW(dxf->AddFill(), std::runtime_error);
    // Comparison is not supported for DXFs, and it raises even for an object and itself.
    EXPECT_THROW(dxf->IsEqual(dxf), std::runtime_error);
    TXc12CellStyle* s = ss.GetCellStyles()->FindOrAdd("Good");
    EXPECT_EQ(ss.GetCellStyles()->FindOrAdd("GOOD"), s);
    // The two are Normal and Good; the differently cased GOOD added none.
    EXPECT_EQ(ss.GetCellStyles()->Count(), 2);
    TXc12TableStyle* ts = ss.GetTableStyles()->Add();
    EXPECT_TRUE(ts->GetPivot());
    EXPECT_EQ(ts->GetElements()->Add()->ElementType, 255);
    ss.GetTableStyles()->DefaultTableStyle = "TableStyleMedium2";
    ss.Reset();
    EXPECT_EQ(ss.GetTableStyles()->Count(), 0);
    // Reset clears the default style's name as well as the table styles, so no name is left
    // pointing at a removed style.
    EXPECT_EQ(ss.GetTableStyles()->DefaultTableStyle, "");
    EXPECT_EQ(ss.GetCellStyles()->Count(), 1);
}

} // namespace
