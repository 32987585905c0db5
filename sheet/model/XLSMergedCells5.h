// Merged cells of a worksheet for the access layer.
#pragma once

#include <memory>

#include "sheet/model/XLSCellAreas5.h"

class TXLSMergedCell : public TXc12MergedCell {};

class TXLSMergedCells : public TXc12MergedCells {
public:
    TXLSMergedCell* GetMergedCell(int32_t index) const { return static_cast<TXLSMergedCell*>(GetItems(index)); }

protected:
    // Through the class factory when the list has one, else this layer's own.
    std::unique_ptr<TCellArea> CreateArea() override {
        if (Factory)
            return TXc12MergedCells::CreateArea();
        return std::make_unique<TXLSMergedCell>();
    }
};
