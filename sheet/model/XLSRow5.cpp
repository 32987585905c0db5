/*
 * Carries cell formats between a row's header and the style sheet's XF list. One TXLSRow serves a
 * whole sheet, so it has to be pointed at a row before ApplyXF or GetRowXF, and a pointer fetched
 * for one row follows the next GetItems call to another.
 */
#include "sheet/model/XLSRow5.h"

#include <cstring>

#include "sheet/model/XLSCellMMU5.h"
#include "sheet/model/Xc12DataStyleSheet5.h"

TXLSRow::TXLSRow(TXLSRows* owner, TXc12DataStyleSheet* styleSheet) : TXLSFormattedObj(styleSheet), FOwner(owner) {
    if (styleSheet->GetXFs()->Count() > 0) FXF = styleSheet->GetXFs()->GetDefaultXF();
}

void TXLSRow::ApplyXF() {
    if (!FXF) return;
    const int32_t style = EditedXFIndex();
    // A new row counts a use of XF 0, the format its header starts with.
    uint8_t* h = FOwner->GetCells()->GetOrCreateRowHeader(FRow);
    uint16_t old = 0;
    std::memcpy(&old, h + XLS_ROWHDR_STYLE, sizeof old);
    // Reapplying the same XF must leave the use counts alone; each change of the stored index
    // pairs one release with one use.
    if (old == style) return;
    TXc12XFs* xfs = FStyleSheet->GetXFs();
    TXc12XFEditor* editor = FStyleSheet->GetXFEditor();
    if (old < xfs->Count()) editor->ReleaseXF(xfs->GetItems(old));
    const auto value = static_cast<uint16_t>(style);
    std::memcpy(h + XLS_ROWHDR_STYLE, &value, sizeof value);
    editor->UseXF(FXF);
}

TXc12XF* TXLSRow::GetRowXF() const {
    TXc12XFs* xfs = FStyleSheet->GetXFs();
    if (xfs->Count() == 0) return nullptr;
    const uint8_t* h = FOwner->GetCells() ? FOwner->GetCells()->FindRowHeader(FRow) : nullptr;
    uint16_t style = 0;
    if (h) std::memcpy(&style, h + XLS_ROWHDR_STYLE, sizeof style);
    return xfs->GetItems(style < xfs->Count() ? style : 0);
}

TXLSRows::TXLSRows(TXc12DataStyleSheet* styleSheet, TXLSCellMMU* cells)
    : FStyleSheet(styleSheet), FRow(std::make_unique<TXLSRow>(this, styleSheet)), FCells(cells) {}
