// Formatting commands: Reset goes back to the style sheet's defaults with no
// flag set; changing a colour marks its part (and for a fill, which flags).
#include <gtest/gtest.h>

#include <array>

#include "sheet/model/XLSCmdFormat5.h"

namespace {

// Gives each test a fresh style sheet and a command object bound to it. Styles must stay declared
// before Cmd: members are built in declaration order and destroyed in reverse, so the sheet
// outlives the object holding its address.
struct CmdFixture : ::testing::Test {
    TXc12DataStyleSheet Styles;
    TXLSCmdFormat Cmd{nullptr, &Styles};

    // Casting each p to the enum relies on the part values running from 0 to XLS_CMDFORMAT_PARTS -
    // 1 without gaps.
    bool AnyPartChanged() const {
        for (int p = 0; p < XLS_CMDFORMAT_PARTS; ++p)
            if (Cmd.IsChanged(static_cast<TXLSCmdFormatPart>(p))) return true;
        return false;
    }
};

// N is deduced, so flag arrays of different lengths can share this check.
template <size_t N>
bool AllOff(const std::array<bool, N>& flags) {
    for (bool f : flags)
        if (f) return false;
    return true;
}

TEST_F(CmdFixture, ResetTakesTheStyleSheetDefaults) {
    // Dirty every part first, then reset.
    Cmd.Alignment()->Alignment.SetHorizAlignment(3);
    Cmd.Alignment()->MarkChanged(xcafHorizontal);
    Cmd.Number()->SetMask("0.00");
    Cmd.Font()->Font.SetName("Arial");
    Cmd.Font()->Color.SetARGB(0xFFFF0000);
    Cmd.Fill()->BgColor.SetIndexColor(xcRed);
    Cmd.Border()->SetEdge(xcbeTop, 1);
    Cmd.Border()->SetStyle(cbsThick);
    Cmd.Protection()->SetLocked(0);
    Cmd.ScratchXF()->SetProtection(0);
    // Stops the test here if nothing was marked, since the checks after Reset would then pass
    // without proving anything.
    ASSERT_TRUE(AnyPartChanged());

    Cmd.Reset();
    // Expected values are mostly read from the style sheet rather than written as literals, so the
    // test keeps holding if the defaults change.
    const TXc12XF* xf0 = Styles.GetXFs()->GetDefaultXF();
    EXPECT_FALSE(AnyPartChanged());
    EXPECT_TRUE(AllOff(Cmd.Alignment()->Changed));
    EXPECT_TRUE(Cmd.Alignment()->Alignment.IsEqual(*xf0->GetAlignment()));
    EXPECT_EQ(Cmd.Number()->NumFmt, Styles.GetNumFmts()->GetDefaultNumFmt());
    EXPECT_TRUE(Cmd.Number()->Mask.empty());
    const TXc12Font* font0 = Styles.GetFonts()->GetDefaultFont();
    EXPECT_EQ(Cmd.Font()->Font.GetName(), font0->GetName());
    EXPECT_EQ(Cmd.Font()->Font.GetSize(), font0->GetSize());
    EXPECT_EQ(Cmd.Font()->Font.GetColor().ColorType, XC12_COLOR_AUTO);
    // The red set above must not linger in RGB behind the automatic colour type.
    EXPECT_EQ(Cmd.Font()->Font.GetColor().RGB, 0u);
    EXPECT_TRUE(AllOff(Cmd.Font()->Changed));
    EXPECT_TRUE(AllOff(Cmd.Fill()->Changed));
    EXPECT_TRUE(Cmd.Fill()->Fill.IsEqual(Styles.GetFills()->GetDefaultFill()));
    for (uint8_t e : Cmd.Border()->Edges) EXPECT_EQ(e, XLS_CMDFORMAT_UNSET);
    const TXc12BorderPr& edge0 = Styles.GetBorders()->GetDefaultBorder()->Line(0);
    EXPECT_EQ(Cmd.Border()->Style, edge0.Style);
    EXPECT_TRUE(SameColor(Cmd.Border()->Color.GetColor(), edge0.Color));
    EXPECT_EQ(Cmd.Protection()->Locked, XLS_CMDFORMAT_UNSET);
    EXPECT_EQ(Cmd.Protection()->Hidden, XLS_CMDFORMAT_UNSET);
    EXPECT_TRUE(Cmd.ScratchXF()->IsEqual(xf0));
}

TEST_F(CmdFixture, ColourChangesMarkTheirPart) {
    struct Case {
        const char* what;
        void (*change)(TXLSCmdFormat&);
        TXLSCmdFormatPart part;
        std::array<bool, 3> fill;   // fill flags after the change
        bool fontColor;
        TXc12FillPattern pattern;   // fill pattern after the change
    };
    const Case cases[] = {
        {"font colour", [](TXLSCmdFormat& c) { c.Font()->Color.SetIndexColor(xcBlue); }, xcfpFont,
         {false, false, false}, true, efpNone},
        {"fill foreground", [](TXLSCmdFormat& c) { c.Fill()->FgColor.SetARGB(0xFF00FF00); }, xcfpFill,
         {true, false, false}, false, efpSolid},
        {"foreground keeps a pattern",
         [](TXLSCmdFormat& c) {
             // Setting the pattern directly on the fill raises no flag of its own: the expected
             // flags equal those of the plain foreground case. Only a fill without a pattern turns
             // solid.
             c.Fill()->Fill.SetPatternType(efpGray125);
             c.Fill()->FgColor.SetIndexColor(xcRed);
         },
         xcfpFill, {true, false, false}, false, efpGray125},
        {"fill background", [](TXLSCmdFormat& c) { c.Fill()->BgColor.SetThemeColor(cscAccent1, 0.5); }, xcfpFill,
         {true, true, true}, false, efpNone},
        {"border colour", [](TXLSCmdFormat& c) { c.Border()->Color.SetAutomatic(); }, xcfpBorder,
         {false, false, false}, false, efpNone},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // All cases share one Cmd, so flags from the previous case would otherwise carry over.
        Cmd.Reset();
        k.change(Cmd);
        // Exactly one part may be marked: for a fill case, IsChanged must be true at xcfpFill and
        // false for every other p.
        for (int p = 0; p < XLS_CMDFORMAT_PARTS; ++p)
            EXPECT_EQ(Cmd.IsChanged(static_cast<TXLSCmdFormatPart>(p)), p == k.part) << p;
        // Checked for font and border cases too, which must leave the fill untouched.
        EXPECT_EQ(Cmd.Fill()->Changed, k.fill);
        EXPECT_EQ(Cmd.Font()->Changed[xcffoColor], k.fontColor);
        EXPECT_EQ(Cmd.Fill()->Fill.GetPatternType(), k.pattern);
    }
    // The loop looked at flags only; this confirms that the colour itself reaches the font.
    Cmd.Font()->Color.SetIndexColor(xcBlue);
    EXPECT_EQ(Cmd.Font()->Font.GetColor().ColorType, XC12_COLOR_INDEXED);
    EXPECT_EQ(Cmd.Font()->Font.GetColor().Index, xcBlue);
}

} // namespace
