// Data validations of a worksheet for the access layer: each validation
// follows sheet edits through its cell areas.
#pragma once

#include <cstdint>

#include "sheet/model/Xc12DataWorksheet5.h"

class TXLSDataValidation : public TXc12DataValidation {
public:
    // True when any area of the validation meets the block.
    bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
        return Sqref.Intersects(col1, row1, col2, row2);
    }
    void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs, int32_t rowOffs) {
        Sqref.CopyCells(col1, row1, col2, row2, colOffs, rowOffs);
    }
    void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
        Sqref.DeleteCells(col1, row1, col2, row2);
    }
    // A validation keeps its areas when cells are clipped.
    void ClipCells(int32_t, int32_t, int32_t, int32_t) {}
    void Move(int32_t colOffs, int32_t rowOffs) { Sqref.Move(colOffs, rowOffs); }
    void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs, int32_t rowOffs) {
        Sqref.MoveCells(col1, row1, col2, row2, colOffs, rowOffs);
    }
    // Raises "Assign not implemented".
    [[noreturn]] void Assign(const TXc12DataValidation& source);
};

// A plain owning list of access-layer validations.
class TXLSDataValidations : public TXc12DataValidations {
public:
    TXLSDataValidation* Add() {
        FItems.push_back(std::make_unique<TXLSDataValidation>());
        return static_cast<TXLSDataValidation*>(FItems.back().get());
    }
    // nullptr for a plain validation added through the model's own Add.
    TXLSDataValidation* GetItems(int32_t index) const {
        return dynamic_cast<TXLSDataValidation*>(TXc12DataValidations::GetItems(index));
    }
    TXLSDataValidation* operator[](int32_t index) const { return GetItems(index); }
};
