// A range of cells of a worksheet for the access layer.
#pragma once

#include "sheet/model/XLSCellAreas5.h"

class TXc12Manager;
class TXLSCell;

class TXLSRange : public TCellAreaImpl {
public:
    // model and cell: the worksheet's, not owned.
    TXLSRange(TXc12Manager* model, TXLSCell* cell) : FModel(model), FCell(cell) {}
    TXc12Manager* GetModel() const { return FModel; }
    TXLSCell* GetCell() const { return FCell; }

private:
    TXc12Manager* FModel;
    TXLSCell* FCell;
};
