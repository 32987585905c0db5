/*
 * Writes cell formats into column records, each covering a range of columns. GetItems points one
 * shared TXLSColumn at a column, so a pointer obtained earlier then stands for the new column too.
 * ApplyXF creates or splits records so that just that column changes, keeps the XF use counts in
 * step and reports through the owner.
 */
#include "sheet/model/XLSColumn5.h"

#include <stdexcept>
#include <string>

#include "sheet/model/Xc12DataStyleSheet5.h"
#include "sheet/model/Xc12DataWorksheet5.h"

TXLSColumn::TXLSColumn(TXLSColumns* owner, TXc12DataStyleSheet* styleSheet)
    : TXLSFormattedObj(styleSheet), FOwner(owner) {
    if (styleSheet->GetXFs()->Count() > 0) FXF = styleSheet->GetXFs()->GetDefaultXF();
}

void TXLSColumn::ApplyXF() {
    if (!FXF) return;
    if (FCol < 0 || FCol > XLS_MAXCOL) throw std::runtime_error("Column " + std::to_string(FCol) + " is outside the sheet");
    TXc12XFs* xfs = FStyleSheet->GetXFs();
    // A column without a record already has the default format, so no record is made for it.
    if (!FRecord && FXF == xfs->GetDefaultXF()) return;
    if (FRecord && FRecord->Style == FXF) return;
    EditedXFIndex(); // a foreign XF is refused before anything changes
    TXc12XFEditor* editor = FStyleSheet->GetXFEditor();
    TXc12Columns* list = FOwner->GetColumns();
    if (FRecord) {
        // Gives back one use, for this column alone; the other columns of a wider record keep
        // theirs.
        editor->ReleaseXF(FRecord->Style);
        TXc12Column* rec = FRecord;
        if (rec->Col1 != rec->Col2) {
            // The other columns keep the old record and its XF; this one gets
            // a copy of it of its own.
            TXc12Column* own = list->Add(nullptr);
            own->Assign(*rec);
            own->Col1 = own->Col2 = FCol;
            if (rec->Col1 == FCol) {
                rec->Col1 = FCol + 1;
            } else if (rec->Col2 == FCol) {
                rec->Col2 = FCol - 1;
            } else {
                // A column inside the range leaves three records: 2 to 6 split at 4 becomes 2 to
                // 3, 4 alone and 5 to 6.
                TXc12Column* tail = list->Add(nullptr);
                tail->Assign(*rec);
                tail->Col1 = FCol + 1;
                rec->Col2 = FCol - 1;
            }
            FRecord = own;
        }
        FRecord->Style = FXF;
    } else {
        FRecord = list->Add(FXF);
        FRecord->Col1 = FRecord->Col2 = FCol;
        FRecord->Width = XLS_DEFAULT_COLUMN_WIDTH;
    }
    editor->UseXF(FXF);
    // By now the record covers this column only, so both arguments are the same.
    FOwner->ColumnChanged(FRecord->Col1, FRecord->Col2);
}

TXLSColumns::TXLSColumns(TXc12Columns* columns, TXc12DataStyleSheet* styleSheet, TXc12DataWorksheet* worksheet)
    : FColumns(columns), FColumn(std::make_unique<TXLSColumn>(this, styleSheet)), FStyleSheet(styleSheet),
      FWorksheet(worksheet) {}

TXc12Column* TXLSColumns::FindRecord(int32_t col) const {
    // Both ends of a record are inclusive, and the scan doesn't rely on the records being sorted.
    for (int32_t i = 0; i < FColumns->Count(); ++i) {
        TXc12Column* c = FColumns->GetItems(i);
        if (col >= c->Col1 && col <= c->Col2) return c;
    }
    return nullptr;
}

TXLSColumn* TXLSColumns::GetItems(int32_t col) {
    FColumn->SetCol(col, FindRecord(col));
    return FColumn.get();
}
