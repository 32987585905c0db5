/*
 * Connects the parts of a pending format command to its changed flags. An edit through a colour
 * object overwrites the record it points at, then runs the callback its part supplied; the
 * callback marks the part, and PartChanged raises the command's flag for it. Reset writes the
 * parts' fields directly, bypassing those callbacks, so loading defaults doesn't count as an edit.
 */
#include "sheet/model/XLSCmdFormat5.h"

// Defined here because the header only forward-declares TXLSCmdFormat ahead of this class.
void TXLSCmdFormatSub::PartChanged() { FOwner->SetChanged(FPart); }

// ---------------------------------------------------------------- colour

void TXLSCmdFormatColor::Changed() {
    // Calling an empty std::function would throw, so a colour without a callback changes silently.
    if (FOnChanged) FOnChanged();
}

void TXLSCmdFormatColor::SetColor(const TXc12Color& color) {
    *FColor = color;
    Changed();
}

void TXLSCmdFormatColor::SetARGB(uint32_t argb) { SetColor(ARGBColor(argb)); }

void TXLSCmdFormatColor::SetIndexColor(TXc12IndexColor index) { SetColor(IndexedColor(index)); }

void TXLSCmdFormatColor::SetThemeColor(TXc12ClrSchemeColor index, double tint) { SetColor(ThemeColor(index, tint)); }

// Goes through SetColor so that choosing the automatic colour also counts as a change.
void TXLSCmdFormatColor::SetAutomatic() {
    TXc12Color c;
    MakeAutoColor(0, c);
    SetColor(c);
}

// ---------------------------------------------------------------- parts

void TXLSCmdFormatAlignment::Reset(const TXc12XF& defaultXF) {
    Changed.fill(false);
    Alignment.Assign(*defaultXF.GetAlignment());
}

// Color keeps a pointer into Font, so Font must stay declared before it.
TXLSCmdFormatFont::TXLSCmdFormatFont(TXLSCmdFormat* owner)
    : TXLSCmdFormatSub(owner, xcfpFont), Color(&Font.ColorRef(), this, [this] { MarkChanged(xcffoColor); }) {}

void TXLSCmdFormatFont::Reset(const TXc12Font& defaultFont) {
    Font.Assign(defaultFont);
    // The default font's own colour is dropped in favour of a default-constructed one.
    Font.ColorRef() = TXc12Color();
    Changed.fill(false);
}

TXLSCmdFormatFill::TXLSCmdFormatFill(TXLSCmdFormat* owner)
    : TXLSCmdFormatSub(owner, xcfpFill),
      FgColor(&Fill.FgColorRef(), this,
              [this] {
                  MarkChanged(xcfiPattern);
                  if (Fill.GetPatternType() == efpNone) Fill.SetPatternType(efpSolid);
              }),
      BgColor(&Fill.BgColorRef(), this, [this] {
          MarkChanged(xcfiPattern);
          MarkChanged(xcfiFgColor);
          MarkChanged(xcfiBgColor);
      }) {}

void TXLSCmdFormatFill::Reset(const TXc12Fill& defaultFill) {
    Changed.fill(false);
    Fill.SetIsGradient(false);
    Fill.Assign(defaultFill);
}

TXLSCmdFormatBorder::TXLSCmdFormatBorder(TXLSCmdFormat* owner)
    : TXLSCmdFormatSub(owner, xcfpBorder), Color(&ColorRec, this, [this] { PartChanged(); }) {}

void TXLSCmdFormatBorder::Reset(const TXc12Border& defaultBorder) {
    Edges.fill(XLS_CMDFORMAT_UNSET);
    ColorRec = defaultBorder.Line(0).Color;
    Style = defaultBorder.Line(0).Style;
}

// ---------------------------------------------------------------- command

TXLSCmdFormat::TXLSCmdFormat(TXc12Manager* model, TXc12DataStyleSheet* styleSheet)
    : FModel(model), FStyleSheet(styleSheet) {
    // FXF2 is given the addresses of members of this object; Reset leaves it and them alone.
    FXF2.SetNumFmt(&FXF2NumFmt);
    FXF2.SetFont(&FXF2Font);
    FXF2.SetFill(&FXF2Fill);
    FXF2.SetBorder(&FXF2Border);
    Reset();
}

void TXLSCmdFormat::Reset() {
    const TXc12XF* xf = FStyleSheet->GetXFs()->GetDefaultXF();
    FAlignment.Reset(*xf);
    FNumber.Reset(FStyleSheet->GetNumFmts()->GetDefaultNumFmt());
    FFont.Reset(*FStyleSheet->GetFonts()->GetDefaultFont());
    FFill.Reset(*FStyleSheet->GetFills()->GetDefaultFill());
    FBorder.Reset(*FStyleSheet->GetBorders()->GetDefaultBorder());
    FProtection.Reset();
    FXF.Assign(*xf);
    FChanged.fill(false);
}
