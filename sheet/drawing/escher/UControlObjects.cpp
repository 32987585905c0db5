/*
 * Carries cell references, texts and macro names between the items and their shapes' control
 * interfaces, and empties the five lists together. References are parsed and range-checked first,
 * so a refused one never reaches the control. Assigning a macro also changes the workbook's names,
 * through the formula handler held by the owning TControlObjects.
 */
#include "sheet/drawing/escher/UControlObjects.h"

#include <algorithm>
#include <stdexcept>

#include "sheet/model/Xc12Utils5.h"
#include "sheet/xls/BIFF_FormulaHandler5.h"

namespace {
// A control's formulas hold BIFF8 cells: 256 columns, 65536 rows.
bool InBiff8(int32_t col, int32_t row)
{
    // Indexes count from 0: IV65536 is (255, 65535), the last cell accepted, and IW1, column 256,
    // is refused.
    return col >= 0 && col <= 0xFF && row >= 0 && row <= 0xFFFF;
}

// The text cut to 32767 characters (UTF-16 units counted by lead bytes).
std::string CutText(const std::string& text)
{
    size_t chars = 0, at = 0;
    for (; at < text.size(); ++at) {
        const auto c = uint8_t(text[at]);
        if ((c & 0xC0) != 0x80) {
            if (chars == 32767)
                break;
            chars += c >= 0xF0 ? 2 : 1;
        }
    }
    return text.substr(0, at);
}
} // namespace

std::string TControlListBox::GetSourceArea() const
{
    int32_t sheet, c1, r1, c2, r2;
    Control().GetSourceRange(sheet, c1, r1, c2, r2);
    return FormatAreaRefAbs(c1, r1, c2, r2, true, true, true, true);
}

void TControlListBox::SetSourceArea(const std::string& area)
{
    int32_t c1, r1, c2, r2;
    bool a, b, c, d;
    // Both corners must pass before they are put in order: $B$10:$A$1 is then stored as columns 0
    // to 1 and rows 0 to 9.
    if (!ParseAreaRefAbs(area, c1, r1, c2, r2, a, b, c, d) || !InBiff8(c1, r1) || !InBiff8(c2, r2))
        throw std::runtime_error("Invalid area reference");
    // Corners given the other way round name the same area.
    Control().SetSourceRange(std::min(c1, c2), std::min(r1, r2), std::max(c1, c2), std::max(r1, r2));
}

std::string TControlListBox::GetDestCell() const
{
    int32_t c, r;
    Control().GetLinkedCell(c, r);
    return FormatCellRefAbs(c, r, true, true);
}

void TControlListBox::SetDestCell(const std::string& cell)
{
    int32_t c, r;
    bool rowAbs, colAbs;
    if (!ParseCellRef(cell, c, r, rowAbs, colAbs) || !InBiff8(c, r))
        throw std::runtime_error("Invalid cell reference");
    Control().SetLinkedCell(c, r);
}

void TControlText::SetText(const std::string& text)
{
    Control().SetText(CutText(text));
}

void TControlTextMacro::SetMacroName(const std::string& name)
{
    // Read at each call, so a handler set after the items were made is found.
    TFormulaHandler* formulas = FOwner ? FOwner->Formulas : nullptr;
    if (!formulas)
        throw std::runtime_error("The control's workbook names are not available: no macro can be assigned");
    // Checked before anything changes: a refused name adds nothing.
    TInternalName probe(nullptr);
    probe.SetName(name);
    TInternalNames& names = formulas->InternalNames();
    // Macros of several controls share one defined name: a second name of
    // the same text would make the workbook's names ambiguous.
    if (names.Find(name) < 0) {
        TInternalName* added = names.Add();
        added->SetProcedure(true);
        added->SetName(name);
    }
    const int32_t externSheet = formulas->ExternalNames().FindOrAddInternalSheet(0xFFFE, 1);
    Control().SetMacroName(name, names, uint16_t(externSheet));
}

// The lists are given the drawing parameter, not FDrawing, which is declared last and still unset
// while they are built.
TControlObjects::TControlObjects(TEscherDrawing* drawing, TFormulaHandler* formulas)
    : Formulas(formulas),
      ListBoxes(this, drawing, "ListBox "),
      ComboBoxes(this, drawing, "ComboBox "),
      Buttons(this, drawing, "Button "),
      CheckBoxes(this, drawing, "CheckBox "),
      RadioButtons(this, drawing, "RadioButton "),
      FDrawing(drawing)
{
}

// Destroying the lists frees the items but leaves their shapes in the drawing.
TControlObjects::~TControlObjects() = default;

// Deletes shapes through the drawing, which must still exist. Collection ids keep counting: after
// three items are cleared from a fresh list, the next one gets id 3.
void TControlObjects::Clear()
{
    ListBoxes.Clear();
    ComboBoxes.Clear();
    Buttons.Clear();
    CheckBoxes.Clear();
    RadioButtons.Clear();
}

// Item destructors do not touch the shapes, so this also works once the shapes are gone.
void TControlObjects::Forget()
{
    ListBoxes.Forget();
    ComboBoxes.Forget();
    Buttons.Forget();
    CheckBoxes.Forget();
    RadioButtons.Forget();
}
