/*
 * Turns the cell format held by a formatting object into its position in the style sheet and
 * stores that position on one cell. The position is looked up before the cell store is touched, so
 * a failed lookup leaves the cell unchanged.
 */
#include "sheet/model/XLSFormattedObj5.h"

#include <stdexcept>

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

int32_t TXLSFormattedObj::EditedXFIndex() const {
    TXc12XFs* xfs = FStyleSheet->GetXFs();
    const int32_t index = FXF ? xfs->IndexOf(FXF) : -1;
    // A cell refers to its format by a 16-bit position in the cell formats.
    if (index < 0 || index > 0xFFFF) throw std::runtime_error("The cell format is not one of the workbook's cell formats");
    return index;
}

bool TXLSCell::IsValidRef() const { return IsValidCell(FCol, FRow); }

void TXLSCell::ApplyXF() {
    // This test comes first because EditedXFIndex raises when no XF is set.
    if (!FXF || !IsValidRef()) return;
    const int32_t style = EditedXFIndex();
    TXLSCellLocator l;
    if (FCells->FindCell(FCol, FRow, l))
        FCells->SetCellStyle(FCol, FRow, style, l);
    else
        FCells->WriteBlankCell(FCol, FRow, style);
}
