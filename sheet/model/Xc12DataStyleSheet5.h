// The style sheet of a workbook: fonts, fills, borders, alignment, number
// formats, cell formats (XFs), cell styles, differential formats, table
// styles and colour lists, with the use counts that cells register through
// the XF editor. A cell refers to a cell XF by its position in CellXFs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSFontMetrics.h"
#include "sheet/model/Xc12Common5.h"
#include "sheet/model/Xc12Utils5.h"

// Declares the formatting parts that cells share and the sheet object that owns them. A cell
// format only points at a font, fill, border and number format living in the sheet's lists, while
// a differential format owns its parts. Style objects cache a hash, which setters such as SetFont
// mark stale; IsEqual decides whether two objects really match. Position 0 of a list such as the
// fonts or fills is its default, so the defaults must be in place before a cell format is given
// its default parts. Use counts go through the XF editor, which deletes an unused font unless it
// is marked fixed.
enum TXc12FillPattern : uint8_t {
    efpNone, efpSolid, efpMediumGray, efpDarkGray, efpLightGray, efpDarkHorizontal,
    efpDarkVertical, efpDarkDown, efpDarkUp, efpDarkGrid, efpDarkTrellis, efpLightHorizontal,
    efpLightVertical, efpLightDown, efpLightUp, efpLightGrid, efpLightTrellis, efpGray125,
    efpGray0625
};

enum TXc12CellBorderStyle : uint8_t {
    cbsNone, cbsThin, cbsMedium, cbsDashed, cbsDotted, cbsThick, cbsDouble, cbsHair,
    cbsMediumDashed, cbsDashDot, cbsMediumDashDot, cbsDashDotDot, cbsMediumDashDotDot,
    cbsSlantedDashDot
};

enum TXc12FontStyle : uint8_t {
    xfsBold, xfsItalic, xfsStrikeOut, xfsOutline, xfsShadow, xfsCondense, xfsExtend
};
using TXc12FontStyles = uint8_t; // bit n = TXc12FontStyle n

// Turns the position of a style in the enum into its bit: xfsStrikeOut is 2, so it gives 4, and
// bold with italic is 1 | 2 = 3. The last style, xfsExtend, is 6 and gives 64. The 8-bit set has
// room for one more style; a further one would be cut off by the cast.
constexpr TXc12FontStyles FontStyleBit(TXc12FontStyle s) { return static_cast<TXc12FontStyles>(1u << s); }

enum TXc12Underline : uint8_t { xulNone, xulSingle, xulDouble, xulSingleAccount, xulDoubleAccount };
enum TXc12SubSuperscript : uint8_t { xssNone, xssSuperscript, xssSubscript };
enum TXc12GradientFillCorners : uint8_t { gfcLeft, gfcRight, gfcTop, gfcBottom };

class TXc12Fonts;
// Needed ahead of its definition because the XF lists and the XF editor hold pointers to the
// sheet, while the sheet holds both of them by value.
class TXc12DataStyleSheet;

// ---------------------------------------------------------------- fonts

class TXc12Font : public TXLSStyleObject {
public:
    // The owner may be left out, so a font can exist outside any list, for example as a pattern to
    // search with.
    explicit TXc12Font(TXLSStyleObjectList* owner = nullptr);
    ~TXc12Font() override;

    const std::string& GetName() const { return FName; }
    int32_t GetCharset() const { return FCharset; }
    int32_t GetFamily() const { return FFamily; }
    TXc12FontStyles GetStyle() const { return FStyle; }
    TXc12Underline GetUnderline() const { return FUnderline; }
    TXc12SubSuperscript GetSubSuperscript() const { return FSubSuperscript; }
    const TXc12Color& GetColor() const { return FColor; }
    double GetSize() const { return FSize; }
    uint8_t GetScheme() const { return FScheme; }

    void SetName(const std::string& value);
    void SetCharset(int32_t value);
    void SetFamily(int32_t value);
    void SetStyle(TXc12FontStyles value);
    void SetUnderline(TXc12Underline value);
    void SetSubSuperscript(TXc12SubSuperscript value);
    void SetColor(const TXc12Color& value);
    void SetSize(double value);
    void SetScheme(uint8_t value);
    // Writable colour for readers that set the fields one by one.
    TXc12Color& ColorRef() {
        // The hash is marked stale when the reference is handed out, not when the colour is
        // written. Ask for the reference again for each change; a write through an old one after
        // the hash has been rebuilt goes unnoticed.
        HashValid = false;
        return FColor;
    }

    void Clear();
    void Assign(const TXc12Font& other);
    // The realised font for a resolution (dpi <= 0: the plain description);
    // cached until a property that affects it changes.
    const TFontHandle* GetHandle(int32_t dpi);
    // The colour comes back separately because a Windows LOGFONTW has no member for it.
    void ToLogFont(TLogFontW& logFont, uint32_t& color) const;

    // Must agree with IsEqual: two fonts that compare equal have to get the same hash, or a
    // comparison that looks at hashes first would take them for different. A field added to one
    // belongs in the other only with that rule kept.
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;
    // IsEqual for a font known to be one.
    bool SameFont(const TXc12Font& o) const;
    void GetDebugText(int indent, std::string& text) const override;

private:
    // The reset is inline and destroys the handle, so TFontHandle has to be a complete type in
    // this header; a forward declaration would not compile.
    void DropHandle() { FHandle.reset(); }
    std::string FName;
    int32_t FCharset = 0;
    int32_t FFamily = 0;
    TXc12FontStyles FStyle = 0;
    TXc12Underline FUnderline = xulNone;
    TXc12SubSuperscript FSubSuperscript = xssNone;
    TXc12Color FColor;
    double FSize = 0.0;
    uint8_t FScheme = 0;
    // Owned by the font, so a pointer to the handle is good only until DropHandle runs or the font
    // is destroyed.
    std::unique_ptr<TFontHandle> FHandle;
};

class TXc12Fonts : public TXLSTypedStyleList<TXc12Font> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    // The caller gives up the font by passing the unique_ptr and has to carry on with the returned
    // pointer.
    TXc12Font* AddFont(std::unique_ptr<TXc12Font> font);
    TXc12Font* Find(const TXc12Font* font) const;
    // The default font is known by its position alone, so nothing may be inserted before it, and
    // AddDefaults must have run first.
    TXc12Font* GetDefaultFont() const { return GetItems(0); }
    void Reset();
    void UpdateIndexedColors();
    void CalcDefaultCharWidth();
    // Tahoma 8, black, bold or not: the list's first such font, else a new
    // one; marked fixed.
    TXc12Font* AddNoteFont(bool bold);
    int32_t DefaultCharWidth = 7;
    int32_t DefaultFontHeight = -15;

private:
    // The note fonts as asked for (plain, bold), made once, and the position
    // each was last found at: every note asks for one.
    std::unique_ptr<TXc12Font> FNoteProbe[2];
    // Same order as the probes: 0 is plain, 1 is bold, and -1 means no position is known yet. A
    // position is only a hint, since deleting an earlier font from the list can shift the ones
    // after it, so the font there has to be compared with the probe again.
    int32_t FNoteAt[2] = {-1, -1};
};

// ---------------------------------------------------------------- fills

struct TXc12GradientStop {
    TXc12Color Color;
    double Position = 0.0;
};

// Each stop is allocated on its own, so a pointer from AddStop stays good while the vector grows
// with further stops. It ends with Clear or with the list.
class TXc12GradientStopList {
public:
    TXc12GradientStop* AddStop(const TXc12Color& color, double position);
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TXc12GradientStop* GetItems(int32_t index) const;
    void Clear() { FItems.clear(); }

private:
    std::vector<std::unique_ptr<TXc12GradientStop>> FItems;
};

class TXc12GradientFill : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    // Changing the stops through this pointer does not mark the gradient's hash stale. None is
    // needed, because CalcHash takes nothing from the contents.
    TXc12GradientStopList* GetStops() { return &FStops; }
    const TXc12GradientStopList* GetStops() const { return &FStops; }
    void SetGradientType(uint8_t value) { FGradientType = value; HashValid = false; }
    void SetDegree(double value) { FDegree = value; HashValid = false; }
    // The flag tells an edge set to 0 from an edge never given, as GetLeft returns 0 for both. The
    // other three edges work the same way, and none of these setters takes a flag back.
    void SetLeft(double value) { FLeft = value; FLeftSet = true; HashValid = false; }
    void SetRight(double value) { FRight = value; FRightSet = true; HashValid = false; }
    void SetTop(double value) { FTop = value; FTopSet = true; HashValid = false; }
    void SetBottom(double value) { FBottom = value; FBottomSet = true; HashValid = false; }
    uint8_t GetGradientType() const { return FGradientType; }
    double GetDegree() const { return FDegree; }
    double GetLeft() const { return FLeft; }
    double GetRight() const { return FRight; }
    double GetTop() const { return FTop; }
    double GetBottom() const { return FBottom; }
    void Assign(const TXc12GradientFill& other);
    // The hash of a gradient is never computed; it stays 0.
    void CalcHash() override { HashValid = true; }
    // Gradients all carry the same hash, so this comparison alone tells two of them apart.
    bool IsEqual(const TXLSStyleObject* other) const override;

private:
    TXc12GradientStopList FStops;
    uint8_t FGradientType = 0;
    double FDegree = 0, FLeft = 0, FRight = 0, FTop = 0, FBottom = 0;
    bool FLeftSet = false, FRightSet = false, FTopSet = false, FBottomSet = false;
};

class TXc12Fill : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    // Leaves the gradient alone, so a fill can hold a pattern and a gradient at once. Code that
    // reads a fill should ask IsGradient before it looks at the pattern.
    void SetPatternType(TXc12FillPattern value) { FPattern = value; HashValid = false; }
    void SetFgColor(const TXc12Color& value) { FFgColor = value; HashValid = false; }
    void SetBgColor(const TXc12Color& value) { FBgColor = value; HashValid = false; }
    void SetIsGradient(bool value);
    // The presence of the gradient object is the flag itself; there is no separate bool that could
    // disagree with it.
    bool IsGradient() const { return FGradient != nullptr; }
    // Null for a fill without a gradient, so call SetIsGradient or test IsGradient before using
    // the result.
    TXc12GradientFill* GetGradient() const { return FGradient.get(); }
    TXc12FillPattern GetPatternType() const { return FPattern; }
    const TXc12Color& GetFgColor() const { return FFgColor; }
    const TXc12Color& GetBgColor() const { return FBgColor; }
    TXc12Color& FgColorRef() { HashValid = false; return FFgColor; }
    TXc12Color& BgColorRef() { HashValid = false; return FBgColor; }
    void Clear();
    void Assign(const TXc12Fill& other);
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;
    void GetDebugText(int indent, std::string& text) const override;

private:
    std::unique_ptr<TXc12GradientFill> FGradient;
    TXc12FillPattern FPattern = efpNone;
    TXc12Color FFgColor;
    TXc12Color FBgColor;
};

class TXc12Fills : public TXLSTypedStyleList<TXc12Fill> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    // Relies on AddDefaults having filled position 0, which is also the fill that
    // SetDefaultXFParts hands to a cell format.
    TXc12Fill* GetDefaultFill() const { return GetItems(0); }
    void Reset();
    void UpdateIndexedColors();
};

// ---------------------------------------------------------------- borders

struct TXc12BorderPr {
    TXc12Color Color;
    TXc12CellBorderStyle Style = cbsNone;
    // Adds the style number to the colour hash, so different lines can share a value: a colour
    // hash of 100 with cbsDashed (3) gives 103, and so does 101 with cbsMedium (2). Equal hashes
    // therefore never prove equal lines.
    int32_t Hash() const { return ColorHash(Color) + Style; }
};

class TXc12Border : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    uint8_t GetOptions() const { return FOptions; }
    void SetOptions(uint8_t value) { FOptions = value; HashValid = false; }
    // Lines are set directly by the readers; they mark the hash stale.
    TXc12BorderPr& Left() { HashValid = false; return FLines[0]; }
    TXc12BorderPr& Top() { HashValid = false; return FLines[1]; }
    TXc12BorderPr& Right() { HashValid = false; return FLines[2]; }
    TXc12BorderPr& Bottom() { HashValid = false; return FLines[3]; }
    TXc12BorderPr& Diagonal() { HashValid = false; return FLines[4]; }
    TXc12BorderPr& Horizontal() { HashValid = false; return FLines[5]; }
    TXc12BorderPr& Vertical() { HashValid = false; return FLines[6]; }
    // The positions are 0 left, 1 top, 2 right, 3 bottom, 4 diagonal, 5 horizontal and 6 vertical.
    // Use this for reading, because the named accessors mark the hash stale even if nothing is
    // written. There is no range check: i must be 0 to 6, and a negative value turns into a huge
    // index.
    const TXc12BorderPr& Line(int i) const { return FLines[static_cast<size_t>(i)]; }
    void Clear();
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;
    void GetDebugText(int indent, std::string& text) const override;

private:
    uint8_t FOptions = 0;
    TXc12BorderPr FLines[7];
};

class TXc12Borders : public TXLSTypedStyleList<TXc12Border> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    TXc12Border* GetDefaultBorder() const { return GetItems(0); }
    void Reset();
};

// ---------------------------------------------------------------- alignment

class TXc12CellAlignment {
public:
    // The alignment is not a style object, so it keeps a hash and a valid flag of its own. Each
    // setter here has to clear that flag, and a new property needs a setter that does the same.
    void SetHorizAlignment(uint8_t v) { FHoriz = v; FHashValid = false; }
    void SetVertAlignment(uint8_t v) { FVert = v; FHashValid = false; }
    void SetRotation(int32_t v) { FRotation = v; FHashValid = false; }
    void SetOptions(uint8_t v) { FOptions = v; FHashValid = false; }
    void SetIndent(int32_t v) { FIndent = v; FHashValid = false; }
    void SetRelativeIndent(int32_t v) { FRelativeIndent = v; FHashValid = false; }
    void SetReadingOrder(uint8_t v) { FReadingOrder = v; FHashValid = false; }
    uint8_t GetHorizAlignment() const { return FHoriz; }
    uint8_t GetVertAlignment() const { return FVert; }
    int32_t GetRotation() const { return FRotation; }
    uint8_t GetOptions() const { return FOptions; }
    int32_t GetIndent() const { return FIndent; }
    int32_t GetRelativeIndent() const { return FRelativeIndent; }
    uint8_t GetReadingOrder() const { return FReadingOrder; }
    void Assign(const TXc12CellAlignment& other);
    bool IsEqual(const TXc12CellAlignment& other) const;
    // Not const, unlike the getters, so it cannot be called on an alignment reached through a
    // const cell format. FHashValid starts false, which keeps the initial 0 in FHash from being
    // taken for a computed hash.
    int32_t GetHash();
    void GetDebugText(int indent, std::string& text) const;

private:
    uint8_t FHoriz = 0;
    // Starts at 2 while the other properties start at 0, so zeroing the fields does not give a
    // default alignment.
    uint8_t FVert = 2;
    int32_t FRotation = 0;
    uint8_t FOptions = 0;
    int32_t FIndent = 0;
    int32_t FRelativeIndent = 0;
    uint8_t FReadingOrder = 0;
    int32_t FHash = 0;
    bool FHashValid = false;
};

// ---------------------------------------------------------------- number formats

class TXc12NumberFormat : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    const std::string& GetMask() const { return FMask; }
    void SetMask(const std::string& value) { FMask = value; HashValid = false; }
    bool IsDefined() const { return FDefined; }
    // Leaves the hash as it is, unlike SetMask, so CalcHash must not take this flag into account.
    void SetDefined(bool value) { FDefined = value; }
    // The format id (its position in the list).
    int32_t GetId() const { return Index; }
    void Assign(const TXc12NumberFormat& other);
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;
    void GetDebugText(int indent, std::string& text) const override;

private:
    std::string FMask;
    bool FDefined = false;
};

// Number formats by id. Ids 0..49 are the built-ins; custom ids live in a
// map, so a file naming a huge id costs one entry, not that many.
class TXc12NumberFormats : public TXLSTypedStyleList<TXc12NumberFormat> {
public:
    // Splits the storage: ids below this are positions in the base list, ids from here on are keys
    // in FCustom. With 164 as the only custom id, Count() is 166, and ids 50 to 163 and 165 read
    // as the empty format.
    static constexpr int32_t BuiltInCount = 50;
    // This is 2147483632, 15 below the largest int32_t, so the highest id + 2 in Count() still
    // fits. DefineFormat takes an int64_t so that an oversized id can be refused before it is
    // narrowed.
    static constexpr int64_t MaxId = 0x7FFFFFF0;
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    // Sets the text of an id (0..49 redefine a built-in and mark it defined).
    // An id outside 0..MaxId is refused with a logged warning: nullptr.
    TXc12NumberFormat* DefineFormat(const std::string& text, int64_t id);
    TXc12NumberFormat* AddFixed(const std::string& text, bool fixed);
    // A new empty format under the next free id.
    TXc12NumberFormat* Add();
    TXc12NumberFormat* GetDefaultNumFmt() const { return GetItems(0); }
    // The format of an id; ids below Count() that were never defined read as
    // an empty (General) format; others raise the list index error.
    TXc12NumberFormat* GetItems(int32_t id) const;
    // Declared here so that indexing goes through the GetItems of this class, which knows the
    // custom ids as well as the base list.
    TXc12NumberFormat* operator[](int32_t id) const { return GetItems(id); }
    // The format of an id when defined or built in, else nullptr.
    TXc12NumberFormat* Find(int32_t id) const;
    // Number of ids: 50, or the highest custom id + 2.
    int32_t Count() const;
    // Every custom id, ascending.
    std::vector<int32_t> CustomIds() const;
    void Reset();
    // The base list cannot see FCustom, so emptying the formats needs this override.
    void Clear() override;
    // Marks every entry fixed (built-ins and customs).
    void MarkAllFixed();

private:
    // The map is ordered, which yields the ids ascending and puts the highest one, needed for
    // Count(), at the end. A format keeps its address while other ids are added, so cell formats
    // can go on pointing at it.
    std::map<int32_t, std::unique_ptr<TXc12NumberFormat>> FCustom;
    // One object stands for all undefined ids, so it must not be edited through the pointer from
    // GetItems: the change would show under each of them. Use DefineFormat to give an id its own
    // format.
    std::unique_ptr<TXc12NumberFormat> FEmpty = std::make_unique<TXc12NumberFormat>(this);
};

// ---------------------------------------------------------------- cell formats

class TXc12XF : public TXLSStyleObject {
public:
    explicit TXc12XF(TXLSStyleObjectList* owner = nullptr) : TXLSStyleObject(owner) {}
    TXc12CellAlignment* GetAlignment() { return &FAlignment; }
    const TXc12CellAlignment* GetAlignment() const { return &FAlignment; }
    TXc12NumberFormat* GetNumFmt() const { return FNumFmt; }
    TXc12Font* GetFont() const { return FFont; }
    TXc12Fill* GetFill() const { return FFill; }
    TXc12Border* GetBorder() const { return FBorder; }
    TXc12XF* GetStyleXF() const { return FParent; }
    uint8_t GetProtection() const { return FProtection; }
    uint8_t GetApply() const { return FApply; }
    bool GetQuotePrefix() const { return FQuotePrefix; }
    bool GetPivotButton() const { return FPivotButton; }

    // Swaps the pointer and nothing else; no use count changes here or in the other part setters.
    // The old and new parts have to be counted by whoever makes the change.
    void SetNumFmt(TXc12NumberFormat* v) { FNumFmt = v; HashValid = false; }
    void SetFont(TXc12Font* v) { FFont = v; HashValid = false; }
    void SetFill(TXc12Fill* v) { FFill = v; HashValid = false; }
    void SetBorder(TXc12Border* v) { FBorder = v; HashValid = false; }
    // Does not mark the hash stale as its neighbours do, so CalcHash must stay independent of this
    // value.
    void SetApply(uint8_t v) { FApply = v; }
    void SetProtection(uint8_t v);
    void SetQuotePrefix(bool v);
    void SetPivotButton(bool v);
    // A format named as its own parent gets none, since code that climbs from parent to parent
    // would otherwise never reach the end. Passing nullptr removes the parent.
    void SetStyleXF(TXc12XF* v) { FParent = v == this ? nullptr : v; HashValid = false; }
    void Assign(const TXc12XF& other);
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;
    void GetDebugText(int indent, std::string& text) const override;

    uint16_t FileAttributes = 0; // raw type-and-parent word of an xls XF

private:
    TXc12CellAlignment FAlignment;
    uint8_t FProtection = 1;
    // These pointers are borrowed from the lists of the style sheet and are null in a new object.
    // SetDefaultXFParts fills them; until then code that follows them has to test for null. A part
    // must stay in its list as long as a cell format points at it.
    TXc12NumberFormat* FNumFmt = nullptr;
    TXc12Font* FFont = nullptr;
    TXc12Border* FBorder = nullptr;
    TXc12Fill* FFill = nullptr;
    TXc12XF* FParent = nullptr;
    uint8_t FApply = 0;
    bool FQuotePrefix = false;
    bool FPivotButton = false;
};

class TXc12XFs : public TXLSTypedStyleList<TXc12XF> {
public:
    // Runs while the style sheet is still being built, before its fonts, fills and borders exist,
    // so it may only store the pointer. Anything that needs the parts belongs in AddDefaults.
    explicit TXc12XFs(TXc12DataStyleSheet* owner) : FStyleSheet(owner) {}
    void AddDefaults() override;
    // A new XF with the default parts, appended.
    TXc12XF* Add();
    int32_t AddXF(std::unique_ptr<TXc12XF> xf);
    // Cells without a format of their own can fall back on position 0, so this entry has to exist
    // before the first lookup.
    TXc12XF* GetDefaultXF() const { return GetItems(0); }
    void Reset();
    TXc12DataStyleSheet* StyleSheet() const { return FStyleSheet; }

private:
    TXc12DataStyleSheet* FStyleSheet;
};

// ---------------------------------------------------------------- differential formats

class TXc12DXF : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    TXc12Font* AddFont();
    TXc12NumberFormat* AddNumFmt();
    TXc12Fill* AddFill();
    TXc12Border* AddBorder();
    TXc12CellAlignment* AddAlignment();
    TXc12Font* GetFont() const { return FFont.get(); }
    TXc12NumberFormat* GetNumFmt() const { return FNumFmt.get(); }
    TXc12Fill* GetFill() const { return FFill.get(); }
    TXc12Border* GetBorder() const { return FBorder.get(); }
    TXc12CellAlignment* GetAlignment() const { return FAlignment.get(); }
    // A plain field, so writing it does not mark the hash stale. Set it before the hash is first
    // needed.
    uint8_t Protection = 0;
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;

private:
    // Null means that the differential format has no such part, so test each getter's result
    // before use. The parts belong to this object and are destroyed with it, unlike those of a
    // cell format, which are shared.
    std::unique_ptr<TXc12Font> FFont;
    std::unique_ptr<TXc12NumberFormat> FNumFmt;
    std::unique_ptr<TXc12Fill> FFill;
    std::unique_ptr<TXc12Border> FBorder;
    std::unique_ptr<TXc12CellAlignment> FAlignment;
};

class TXc12DXFs : public TXLSTypedStyleList<TXc12DXF> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    // Nothing is added because the list has no default entry at position 0, as the fonts and fills
    // do; an empty list is valid.
    void AddDefaults() override {}
};

// ---------------------------------------------------------------- cell styles

class TXc12CellStyle : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    void SetBuiltinId(int32_t v) { FBuiltinId = v; HashValid = false; }
    void SetCustomBuiltin(bool v) { FCustomBuiltin = v; HashValid = false; }
    void SetHidden(bool v) { FHidden = v; HashValid = false; }
    void SetLevel(int32_t v) { FLevel = v; HashValid = false; }
    void SetName(const std::string& v) { FName = v; HashValid = false; }
    // Stores a borrowed pointer, so the cell format has to outlive the style or be replaced here
    // first.
    void SetXF(TXc12XF* v) { FXF = v; HashValid = false; }
    int32_t GetBuiltinId() const { return FBuiltinId; }
    bool GetCustomBuiltin() const { return FCustomBuiltin; }
    bool GetHidden() const { return FHidden; }
    int32_t GetLevel() const { return FLevel; }
    const std::string& GetName() const { return FName; }
    TXc12XF* GetXF() const { return FXF; }
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;

private:
    int32_t FBuiltinId = 0;
    bool FCustomBuiltin = false;
    bool FHidden = false;
    int32_t FLevel = 0;
    std::string FName;
    TXc12XF* FXF = nullptr;
};

class TXc12CellStyles : public TXLSTypedStyleList<TXc12CellStyle> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override;
    // First style whose name equals ignoring the case of A-Z; nullptr if none.
    TXc12CellStyle* Find(const std::string& name) const;
    TXc12CellStyle* FindOrAdd(const std::string& name);
    void Reset();
};

// ---------------------------------------------------------------- table styles

struct TXc12TableStyleElement {
    uint8_t ElementType = 255;
    int32_t Size = 1;
    // Borrowed and null at first: the element never deletes it, so the differential format must
    // outlive the table style.
    TXc12DXF* Dxf = nullptr;
    void SetElementType(uint8_t v) { ElementType = v; }
    void SetSize(int32_t v) { Size = v; }
    void SetDxf(TXc12DXF* v) { Dxf = v; }
};

// Elements can be added but not removed, and each is allocated on its own, so a pointer from Add
// stays good for as long as the table style exists.
class TXc12TableStyleElements {
public:
    TXc12TableStyleElement* Add();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TXc12TableStyleElement* GetItems(int32_t index) const;

private:
    std::vector<std::unique_ptr<TXc12TableStyleElement>> FItems;
};

class TXc12TableStyle : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    void SetName(const std::string& v) { FName = v; }
    void SetPivot(bool v) { FPivot = v; }
    void SetTable(bool v) { FTable = v; }
    const std::string& GetName() const { return FName; }
    bool GetPivot() const { return FPivot; }
    bool GetTable() const { return FTable; }
    TXc12TableStyleElements* GetElements() { return &FElements; }
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;

private:
    std::string FName;
    // Both flags start true, so a reader has to call a setter only where the file says otherwise.
    bool FPivot = true;
    bool FTable = true;
    TXc12TableStyleElements FElements;
};

class TXc12TableStyles : public TXLSTypedStyleList<TXc12TableStyle> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
    // The base can empty only the list; the two default names below are held beside it.
    void Clear() override;
    // Kept as a name and not as a pointer, so it can refer to a style that is not in this list and
    // does not dangle when the list is cleared.
    std::string DefaultTableStyle;
    std::string DefaultPivotStyle;
};

// ---------------------------------------------------------------- colour lists

class TXc12ColorObj : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    TXc12Color Color;
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;
};

class TXc12ColorObjs : public TXLSTypedStyleList<TXc12ColorObj> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
    TXc12ColorObj* AddColor(const TXc12Color& color);
    void UpdateIndexedColors();
};

class TXc12IndexColorObj : public TXLSStyleObject {
public:
    using TXLSStyleObject::TXLSStyleObject;
    void SetRGB(uint32_t v) { FRGB = v; HashValid = false; }
    uint32_t GetRGB() const { return FRGB; }
    void CalcHash() override;
    bool IsEqual(const TXLSStyleObject* other) const override;

private:
    uint32_t FRGB = 0;
};

class TXc12IndexColorObjs : public TXLSTypedStyleList<TXc12IndexColorObj> {
public:
    using TXLSTypedStyleList::TXLSTypedStyleList;
    void AddDefaults() override {}
};

// ---------------------------------------------------------------- XF editor

class TXc12XFEditor {
public:
    explicit TXc12XFEditor(TXc12DataStyleSheet* styleSheet);
    // Each call has to be matched by one ReleaseXF. A missing release keeps the format counted as
    // used, and an extra one takes away a use that another cell still relies on.
    void UseXF(TXc12XF* xf);
    // An index outside the cell XFs raises the list index error.
    void UseXFIndex(int32_t index);
    TXc12XF* UseDefaultXF();
    void ReleaseXF(TXc12XF* xf);
    // First font equal to the given one, use count + 1; raises "Can not find font".
    TXc12Font* FindFont(const TXc12Font* font);
    // Counting must mirror ReleaseFontRuns, which works run by run. With runs in fonts A, B and A,
    // the release takes 2 uses from A and 1 from B, so the same runs must have been registered
    // before.
    void UseFontRuns(const TXc12DynFontRunArray& runs);
    void UseFontRuns(const TXc12FontRun* runs, int32_t count);
    // Use count - 1 on each run's font; an unfixed unused font is deleted.
    void ReleaseFontRuns(const TXc12DynFontRunArray& runs);
    void ReleaseFontRuns(const TXc12FontRun* runs, int32_t count);
    // Fixed entries survive with a use count of zero, which protects defaults and other entries
    // that no cell has registered yet.
    void MarkFixed(TXLSStyleObjectList* list);
    void MarkAllFixed();

private:
    // A cell format still pointing at a font keeps it alive.
    bool FontInUseByXF(const TXc12Font* font) const;
    TXc12DataStyleSheet* FStyleSheet;
};

// ---------------------------------------------------------------- style sheet

class TXc12DataStyleSheet : public TXc12Data {
public:
    TXc12DataStyleSheet();
    ~TXc12DataStyleSheet() override;
    // Copying is ruled out because the XF lists and the editor hold a pointer to this sheet, and
    // cell formats point into its part lists. A copy made member by member would still refer to
    // the source.
    TXc12DataStyleSheet(const TXc12DataStyleSheet&) = delete;
    TXc12DataStyleSheet& operator=(const TXc12DataStyleSheet&) = delete;

    void Reset();
    void UpdateIndexedColors();
    // Sets border 0, fill 0, font 0, number format 0 and no parent.
    void SetDefaultXFParts(TXc12XF* xf);
    // OnGetDPI may be empty, and calling an empty std::function throws std::bad_function_call, so
    // it has to be tested before it is called.
    void GetScreenDPI(int32_t& x, int32_t& y) const;

    // This and the getters below return the address of a member: never null, owned by the sheet
    // and gone when the sheet is destroyed.
    TXc12XFs* GetXFs() { return &FXFs; }
    TXc12DXFs* GetDXFs() { return &FDXFs; }
    // A separate list of the same class, so positions here and in GetXFs are unrelated. The index
    // stored in a cell counts in GetXFs only.
    TXc12XFs* GetStyleXFs() { return &FStyleXFs; }
    TXc12NumberFormats* GetNumFmts() { return &FNumFmts; }
    TXc12Fonts* GetFonts() { return &FFonts; }
    TXc12Fills* GetFills() { return &FFills; }
    TXc12Borders* GetBorders() { return &FBorders; }
    TXc12CellStyles* GetCellStyles() { return &FCellStyles; }
    TXc12TableStyles* GetTableStyles() { return &FTableStyles; }
    TXc12ColorObjs* GetMRUColors() { return &FMRUColors; }
    TXc12IndexColorObjs* GetIndexedColors() { return &FIndexedColors; }
    TXc12XFEditor* GetXFEditor() { return &FXFEditor; }

    // Yields horizontal and vertical pixels per inch; unset by default.
    std::function<void(int32_t& x, int32_t& y)> OnGetDPI;

private:
    // Members are built in this order and destroyed in reverse. The cell formats therefore outlive
    // the fonts, fills and borders they point at, so destroying a TXc12XF must not touch its
    // parts.
    TXc12XFs FXFs{this};
    TXc12DXFs FDXFs;
    TXc12XFs FStyleXFs{this};
    TXc12NumberFormats FNumFmts;
    TXc12Fonts FFonts;
    TXc12Fills FFills;
    TXc12Borders FBorders;
    TXc12CellStyles FCellStyles;
    TXc12TableStyles FTableStyles;
    TXc12ColorObjs FMRUColors;
    TXc12IndexColorObjs FIndexedColors;
    // Receives the sheet as a bare pointer. Being declared last, it is built after the lists it
    // works on and destroyed before them.
    TXc12XFEditor FXFEditor{this};
};
