// A window of another reader's rows: inner row StartRow becomes row 1, and at
// most MaxRows rows are reported.
#pragma once

#include "engine/UFilterDataReader.h"

class TPartRowDataReader : public TFilterDataReader {
    SL2_CLASS(TPartRowDataReader)
    TPartRowDataReader(TDataReader* inner, int64_t startRow, int64_t maxRows)
        : TFilterDataReader(inner), StartRow(startRow), MaxRows(maxRows) {}

    int64_t GetRowNo() override { return Inner->GetRowNo() - (StartRow - 1); }
    void GotoIndex(int64_t row) override { Inner->GotoIndex(row + StartRow - 1); }
    // The window ends where the row number passes this count (the run loop's stop rule).
    int64_t GetRowCount() override;
    int64_t LastRowWithValues() override;

    int64_t StartRow;
    int64_t MaxRows;
};
