// Conditional formats of a worksheet for the access layer: each format
// follows sheet edits through its cell areas.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "sheet/model/XLSHyperlinks5.h"
#include "sheet/model/Xc12DataWorksheet5.h"

class TXc12Manager;

class TXLSConditionalFormat : public TXc12ConditionalFormatting {
public:
    // model and worksheet: not owned.
    TXLSConditionalFormat(TXc12Manager* model, TXLSFormulaProbe formulas, TXc12DataWorksheet* worksheet)
        : FModel(model), FFormulas(std::move(formulas)), FWorksheet(worksheet) {}

    // True when any area of the format meets the block.
    bool Intersects(int32_t col1, int32_t row1, int32_t col2, int32_t row2) const {
        return Refs.Intersects(col1, row1, col2, row2);
    }
    void CopyCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs, int32_t rowOffs) {
        Refs.CopyCells(col1, row1, col2, row2, colOffs, rowOffs);
    }
    void DeleteCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
        Refs.DeleteCells(col1, row1, col2, row2);
    }
    TCellArea* ClipCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2) {
        return Refs.ClipCells(col1, row1, col2, row2);
    }
    void Move(int32_t colOffs, int32_t rowOffs) { Refs.Move(colOffs, rowOffs); }
    void MoveCells(int32_t col1, int32_t row1, int32_t col2, int32_t row2, int32_t colOffs, int32_t rowOffs) {
        Refs.MoveCells(col1, row1, col2, row2, colOffs, rowOffs);
    }
    // Raises "Assign not implemented".
    [[noreturn]] void Assign(const TXc12ConditionalFormatting& source);

    TXc12Manager* GetModel() const { return FModel; }
    const TXLSFormulaProbe& GetFormulas() const { return FFormulas; }
    TXc12DataWorksheet* GetWorksheet() const { return FWorksheet; }

private:
    TXc12Manager* FModel;
    TXLSFormulaProbe FFormulas;
    TXc12DataWorksheet* FWorksheet;
};

class TXLSConditionalFormats : public TXc12ConditionalFormattings {
public:
    // model and worksheet: not owned.
    TXLSConditionalFormats(TXc12Manager* model, TXLSFormulaProbe formulas, TXc12DataWorksheet* worksheet)
        : FModel(model), FFormulas(std::move(formulas)), FWorksheet(worksheet) {}
    // A new format that knows the list's model, formulas and worksheet, appended.
    TXLSConditionalFormat* Add() {
        FItems.push_back(std::make_unique<TXLSConditionalFormat>(FModel, FFormulas, FWorksheet));
        return static_cast<TXLSConditionalFormat*>(FItems.back().get());
    }
    // nullptr for a plain format added through the model's own Add.
    TXLSConditionalFormat* GetItems(int32_t index) const {
        return dynamic_cast<TXLSConditionalFormat*>(TXc12ConditionalFormattings::GetItems(index));
    }
    TXLSConditionalFormat* operator[](int32_t index) const { return GetItems(index); }
    TXc12DataWorksheet* GetWorksheet() const { return FWorksheet; }

private:
    TXc12Manager* FModel;
    TXLSFormulaProbe FFormulas;
    TXc12DataWorksheet* FWorksheet;
};
