// A pending formatting command: what a user chose in the parts of a format
// dialog (alignment, number, font, fill, border, protection), each with
// changed flags so that only what was touched is applied. Reset goes back to
// the style sheet's defaults with nothing changed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/Xc12DataStyleSheet5.h"

class TXc12Manager;
class TXLSCmdFormat;

// The parts of a command; each has one changed flag in the command.
enum TXLSCmdFormatPart : uint8_t {
    xcfpAlignment, xcfpNumber, xcfpFont, xcfpFill, xcfpBorder, xcfpProtection
};
constexpr int XLS_CMDFORMAT_PARTS = 6;

// "Not set": a border edge or protection setting the command leaves alone.
constexpr uint8_t XLS_CMDFORMAT_UNSET = 2;

// Base of the parts: marking a setting changed also marks the part changed
// in its command.
class TXLSCmdFormatSub {
public:
    TXLSCmdFormatSub(TXLSCmdFormat* owner, TXLSCmdFormatPart part) : FOwner(owner), FPart(part) {}
    virtual ~TXLSCmdFormatSub() = default;
    TXLSCmdFormat* GetOwner() const { return FOwner; }
    TXLSCmdFormatPart GetPart() const { return FPart; }

protected:
    void PartChanged();

private:
    TXLSCmdFormat* FOwner;
    TXLSCmdFormatPart FPart;
};

// Edits one colour record of a part and tells the part.
class TXLSCmdFormatColor {
public:
    TXLSCmdFormatColor(TXc12Color* color, TXLSCmdFormatSub* owner, std::function<void()> onChanged)
        : FColor(color), FOwner(owner), FOnChanged(std::move(onChanged)) {}
    const TXc12Color& GetColor() const { return *FColor; }
    TXLSCmdFormatSub* GetOwner() const { return FOwner; }
    void SetColor(const TXc12Color& color);
    void SetARGB(uint32_t argb);
    void SetIndexColor(TXc12IndexColor index);
    void SetThemeColor(TXc12ClrSchemeColor index, double tint);
    void SetAutomatic();

private:
    void Changed();
    TXc12Color* FColor;
    TXLSCmdFormatSub* FOwner;
    std::function<void()> FOnChanged;
};

enum TXLSCmdAlignFlag : uint8_t {
    xcafHorizontal, xcafVertical, xcafRotation, xcafWrapText, xcafShrinkToFit, xcafIndent,
    xcafRelativeIndent, xcafJustifyLastLine, xcafReadingOrder
};

class TXLSCmdFormatAlignment : public TXLSCmdFormatSub {
public:
    using TXLSCmdFormatSub::TXLSCmdFormatSub;
    void Reset(const TXc12XF& defaultXF);
    void MarkChanged(TXLSCmdAlignFlag flag) {
        Changed[flag] = true;
        PartChanged();
    }
    TXc12CellAlignment Alignment;
    std::array<bool, 9> Changed{};
};

class TXLSCmdFormatNumber : public TXLSCmdFormatSub {
public:
    using TXLSCmdFormatSub::TXLSCmdFormatSub;
    void Reset(TXc12NumberFormat* defaultFormat) {
        NumFmt = defaultFormat;
        Mask.clear();
    }
    // Sets a format text to apply.
    void SetMask(const std::string& mask) {
        Mask = mask;
        PartChanged();
    }
    TXc12NumberFormat* NumFmt = nullptr; // not owned
    std::string Mask;
};

enum TXLSCmdFontFlag : uint8_t {
    xcffoName, xcffoSize, xcffoColor, xcffoStyle, xcffoUnderline, xcffoSubSuperscript, xcffoFamily
};

class TXLSCmdFormatFont : public TXLSCmdFormatSub {
public:
    explicit TXLSCmdFormatFont(TXLSCmdFormat* owner);
    void Reset(const TXc12Font& defaultFont);
    void MarkChanged(TXLSCmdFontFlag flag) {
        Changed[flag] = true;
        PartChanged();
    }
    TXc12Font Font;
    TXLSCmdFormatColor Color; // sets xcffoColor
    std::array<bool, 7> Changed{};
};

// The foreground colour travels with the pattern: it marks the pattern.
enum TXLSCmdFillFlag : uint8_t { xcfiPattern, xcfiFgColor, xcfiBgColor };

class TXLSCmdFormatFill : public TXLSCmdFormatSub {
public:
    explicit TXLSCmdFormatFill(TXLSCmdFormat* owner);
    void Reset(const TXc12Fill& defaultFill);
    void MarkChanged(TXLSCmdFillFlag flag) {
        Changed[flag] = true;
        PartChanged();
    }
    TXc12Fill Fill;
    TXLSCmdFormatColor FgColor; // sets xcfiPattern; a fill without pattern becomes solid
    TXLSCmdFormatColor BgColor; // sets all three flags
    std::array<bool, 3> Changed{};
};

enum TXLSCmdBorderEdge : uint8_t {
    xcbeLeft, xcbeTop, xcbeRight, xcbeBottom, xcbeDiagonalUp, xcbeDiagonalDown, xcbeInsideHorizontal,
    xcbeInsideVertical
};

class TXLSCmdFormatBorder : public TXLSCmdFormatSub {
public:
    explicit TXLSCmdFormatBorder(TXLSCmdFormat* owner);
    void Reset(const TXc12Border& defaultBorder);
    // 0 off, 1 on, XLS_CMDFORMAT_UNSET left alone.
    void SetEdge(TXLSCmdBorderEdge edge, uint8_t value) {
        Edges[edge] = value;
        PartChanged();
    }
    void SetStyle(TXc12CellBorderStyle style) {
        Style = style;
        PartChanged();
    }
    std::array<uint8_t, 8> Edges{};
    TXc12Color ColorRec;
    TXLSCmdFormatColor Color;
    TXc12CellBorderStyle Style = cbsNone;
};

class TXLSCmdFormatProtection : public TXLSCmdFormatSub {
public:
    using TXLSCmdFormatSub::TXLSCmdFormatSub;
    void Reset() { Locked = Hidden = XLS_CMDFORMAT_UNSET; }
    void SetLocked(uint8_t v) {
        Locked = v;
        PartChanged();
    }
    void SetHidden(uint8_t v) {
        Hidden = v;
        PartChanged();
    }
    uint8_t Locked = XLS_CMDFORMAT_UNSET, Hidden = XLS_CMDFORMAT_UNSET;
};

class TXLSCmdFormat {
public:
    // model and styleSheet: not owned; the style sheet must hold its defaults.
    TXLSCmdFormat(TXc12Manager* model, TXc12DataStyleSheet* styleSheet);
    TXLSCmdFormat(const TXLSCmdFormat&) = delete;
    TXLSCmdFormat& operator=(const TXLSCmdFormat&) = delete;

    // Every part back to the style sheet's defaults, nothing changed.
    void Reset();
    bool IsChanged(TXLSCmdFormatPart part) const { return FChanged[part]; }
    void SetChanged(TXLSCmdFormatPart part) { FChanged[part] = true; }

    TXLSCmdFormatAlignment* Alignment() { return &FAlignment; }
    TXLSCmdFormatNumber* Number() { return &FNumber; }
    TXLSCmdFormatFont* Font() { return &FFont; }
    TXLSCmdFormatFill* Fill() { return &FFill; }
    TXLSCmdFormatBorder* Border() { return &FBorder; }
    TXLSCmdFormatProtection* Protection() { return &FProtection; }
    // The scratch cell format the command is built in (not in any list).
    TXc12XF* ScratchXF() { return &FXF; }
    TXc12DataStyleSheet* GetStyleSheet() const { return FStyleSheet; }
    TXc12Manager* GetModel() const { return FModel; }

    // Format texts offered as defaults; empty unless filled by a caller.
    std::vector<std::string> DefaultFormats;

private:
    TXc12Manager* FModel;
    TXc12DataStyleSheet* FStyleSheet;
    TXLSCmdFormatAlignment FAlignment{this, xcfpAlignment};
    TXLSCmdFormatNumber FNumber{this, xcfpNumber};
    TXLSCmdFormatFont FFont{this};
    TXLSCmdFormatFill FFill{this};
    TXLSCmdFormatBorder FBorder{this};
    TXLSCmdFormatProtection FProtection{this, xcfpProtection};
    std::array<bool, XLS_CMDFORMAT_PARTS> FChanged{};
    TXc12XF FXF;
    // A second cell format with parts of its own.
    TXc12XF FXF2;
    TXc12NumberFormat FXF2NumFmt;
    TXc12Font FXF2Font;
    TXc12Fill FXF2Fill;
    TXc12Border FXF2Border;
};
