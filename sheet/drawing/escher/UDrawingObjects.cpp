/*
 * Converts between the values the items offer and the fields their shapes store: anchor positions,
 * margins, shape types, picture references and the macro formula in the OBJ record. Reads and
 * writes go straight to the shape, with only the item's name kept outside it. Picture setters
 * consult the picture store of the drawing's group, and macros need the drawing's AddMacroName
 * callback.
 */
#include "sheet/drawing/escher/UDrawingObjects.h"

#include <cmath>
#include <iterator>

#include "sheet/drawing/escher/UEscherGroup.h"

// A row offset of 0.3 with unit 256 gives 76.8 and is stored as 77; 1 or more gives the full 256.
uint32_t TDrwAnchor::Scaled(double v, int unit)
{
    if (v > 1)
        v = 1;
    // The negated test also catches NaN, which fails every comparison, so it becomes 0 before the
    // integer conversion.
    if (!(v >= 0))
        v = 0;
    // nearbyint rounds halves to even in the default rounding mode.
    return uint32_t(std::nearbyint(v * unit));
}

uint32_t TDrwAnchor::Cell(int32_t v)
{
    // Tested while still signed, since a negative value would become a huge unsigned one.
    if (v < 0 || v > 0xFFFF)
        throw std::runtime_error("Cell position " + std::to_string(v) + " is out of range (0 to 65535)");
    return uint32_t(v);
}

void TDrwCustom::SetMacro(const std::string& macroName)
{
    if (!FDrawing || !FDrawing->AddMacroName)
        throw std::runtime_error("Can not assign a macro: the workbook's defined names are not available");
    std::vector<TObjSubRecord> subs = FShape->ObjRecords;
    // Tested before AddMacroName, so that a shape without the record adds no name to the workbook.
    if (subs.empty())
        throw std::runtime_error("Can not assign a macro to a shape without an OBJ record");
    // The index enters the formula low byte first: 300 becomes 0x2C, 0x01.
    const uint16_t index = FDrawing->AddMacroName(macroName);
    // Token size 7, 4 reserved bytes, PtgNameX with external sheet 0 and the
    // name's index, 16 zero bits and a pad byte.
    std::vector<uint8_t> formula = {7, 0, 0, 0, 0, 0, 0x39, 0, 0, uint8_t(index), uint8_t(index >> 8), 0, 0, 0};
    bool replaced = false;
    // An existing macro sub-record after the first entry is overwritten in place, which keeps the
    // order of the others.
    for (size_t i = 1; i < subs.size(); ++i)
        if (subs[i].Ft == 0x04) {
            subs[i].Data = formula;
            replaced = true;
            break;
        }
    if (!replaced) {
        // The end mark has to stay last, so an existing one is taken off and a new one follows the
        // macro.
        if (subs.back().Ft == 0)
            subs.pop_back();
        subs.push_back(TObjSubRecord{0x04, formula});
        subs.push_back(TObjSubRecord{});
    }
    FShape->ObjRecords = std::move(subs);
    FShape->AddMacroProperties();
}

std::string TCustomDrwText::GetName() const
{
    std::string n = FShape->Properties.GetString(0x0380);
    return n.empty() ? FName : n;
}

void TCustomDrwText::SetName(const std::string& name)
{
    // The property is changed only where it already holds a name; otherwise GetName falls back on
    // FName.
    if (!FShape->Properties.GetString(0x0380).empty())
        FShape->Properties.SetString(0x0380, name);
    FName = name;
}

std::string TCustomDrwText::GetText() const
{
    // A shape without a text interface reads as empty here, whereas SetText raises for it.
    auto* t = FShape->Interface ? FShape->Interface->AsText() : nullptr;
    return t ? t->Text : std::string();
}

void TCustomDrwText::SetText(const std::string& text)
{
    auto* t = dynamic_cast<TShapeOutsideMsoBaseText*>(FShape->Interface.get());
    // A text box read without a text id has no text to set.
    if (!t)
        throw std::runtime_error("The shape " + std::to_string(FShape->Spid) + " holds no text");
    // At most 32767 UTF-16 characters, counted by their UTF-8 lead bytes.
    size_t chars = 0, at = 0;
    for (; at < text.size(); ++at) {
        const auto c = uint8_t(text[at]);
        if ((c & 0xC0) != 0x80) {
            const size_t units = c >= 0xF0 ? 2 : 1;
            // With 32766 units counted, a four-byte character needs two more and is left out
            // whole.
            if (chars + units > 32767)
                break;
            chars += units;
        }
    }
    t->SetText(text.substr(0, at));
}

double TCustomDrwText::Margin(uint16_t id) const
{
    // The stored 32 bits are signed, with 360000 EMU to the centimetre: 90000 reads as 0.25.
    return double(int32_t(FShape->Properties.GetValueById(id))) / 360000.0;
}

void TCustomDrwText::SetMargin(uint16_t id, double cm)
{
    const double emu = std::nearbyint(cm * 360000.0);
    // Checked as a double because converting an out-of-range value to int32_t is undefined; the
    // negated form refuses NaN too.
    if (!(emu >= -2147483648.0 && emu <= 2147483647.0))
        throw std::runtime_error("A margin of " + std::to_string(cm) + " cm is out of range");
    FShape->Properties.SetValueById(id, uint32_t(int32_t(emu)));
}

TBasicShapeType TDrwBasic::GetShapeType() const
{
    switch (FShape->ShapeType) {
    case 1: return bstRectangle;
    case 3: return bstEllipse;
    // Lines and arrows share type 20, so the value SetShapeType writes to 0x01D1 tells them apart.
    case 20: return FShape->Properties.GetValueById(0x01D1) == 1 ? bstArrow : bstLine;
    default: return bstLine;
    }
}

void TDrwBasic::SetShapeType(TBasicShapeType type)
{
    const uint32_t shapeType = type == bstEllipse ? 3 : type == bstRectangle ? 1 : 20;
    TOPT p;
    if (shapeType == 1 || shapeType == 3) {
        p.AddValue(0x00BF, 0x00080008, false);
        p.AddValue(0x0181, 0x0800000D, false);
        p.AddValue(0x01BF, 0x00100010, false);
        p.AddValue(0x01C0, 0x08000040, false);
    } else {
        p.AddValue(0x00BF, 0x00080008, false);
        p.AddValue(0x0144, 4, false);
        p.AddValue(0x017F, 0x00010000, false);
        p.AddValue(0x01BF, 0x00100000, false);
        p.AddValue(0x01C0, 0x08000040, false);
        p.AddValue(0x01D1, type == bstArrow ? 1 : 0, false);
        p.AddValue(0x01FF, 0x00100010, false);
    }
    p.FixCount();
    FShape->SetShapeType(shapeType);
    // The whole set is replaced: properties given to the shape earlier are gone unless they are
    // listed above.
    FShape->Properties = std::move(p);
}

namespace {
// Indexed by TAutoShapeType, so the order must match the enum: astMoon is 1 and gives 184.
constexpr uint32_t kAutoShapeTypes[] = {183, 184, 66, 67, 68, 69, 70, 76, 77, 78, 79, 80, 81, 82, 83};
} // namespace

TAutoShapeType TDrwAutoShape::GetShapeType() const
{
    for (size_t i = 0; i < std::size(kAutoShapeTypes); ++i)
        if (kAutoShapeTypes[i] == FShape->ShapeType)
            return TAutoShapeType(i);
    return astSun;
}

void TDrwAutoShape::SetShapeType(TAutoShapeType type)
{
    // As size_t a negative value becomes huge, so one comparison refuses both ends.
    if (size_t(type) >= std::size(kAutoShapeTypes))
        throw std::runtime_error("Unknown auto shape type " + std::to_string(int(type)));
    FShape->SetShapeType(kAutoShapeTypes[type]);
}

int64_t TDrwPicture::GetPictureId() const
{
    // The 64-bit result keeps -1 apart from every stored id up to 0xFFFFFFFE.
    const uint32_t v = FShape->Properties.GetValueById(0x0104);
    return v == 0xFFFFFFFFu ? -1 : int64_t(v);
}

void TDrwPicture::SetPictureId(int64_t id)
{
    TEscherGroup* group = FDrawing ? FDrawing->Group() : nullptr;
    // With an empty store or no group there is nothing to check against: an id up to 0xFFFFFFFE is
    // accepted and the shape's picture name stays.
    if (group && group->Count() > 0) {
        if (id < 0 || id > group->Count())
            throw std::runtime_error("Picture Id out of range.");
        std::string name;
        if (id != 0) {
            name = group->GetMSOPicture(int32_t(id - 1))->Name;
            // Either separator counts, so "media/logo.png" leaves "logo.png".
            const size_t slash = name.find_last_of("/\\");
            if (slash != std::string::npos)
                name.erase(0, slash + 1);
        }
        FShape->Properties.SetString(0x0105, name);
    } else if (id < 0 || id > 0xFFFFFFFEll) {
        throw std::runtime_error("Picture Id out of range.");
    }
    FShape->Properties.SetValueById(0x0104, uint32_t(id));
}

void TDrwPicture::SetPictureName(const std::string& name)
{
    TEscherGroup* group = FDrawing ? FDrawing->Group() : nullptr;
    // The whole stored name is compared, path included, although SetPictureId gives the shape only
    // the file part.
    const std::string key = MSOUpperCase(name);
    if (group)
        for (int32_t i = 0; i < group->Count(); ++i)
            if (MSOUpperCase(group->GetMSOPicture(i)->Name) == key) {
                // The store position, whatever id the picture carries.
                SetPictureId(i + 1);
                return;
            }
    throw std::runtime_error("Can not find picture: " + name);
}
