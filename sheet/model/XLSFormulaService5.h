// The seam between the workbook model and the formula layer. The formula
// code lives above this library (it reads the model's names and sheets), so
// the model and the readers reach it through this interface, registered at
// start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sheet/model/XLSHyperlinks5.h"

class TXc12Manager;
class TXLSCellMMU;

class TXLSFormulaService {
public:
    virtual ~TXLSFormulaService() = default;
    // Compiles `text` for `sheet` (-1: workbook scope) into `out`; returns its
    // length, 0 for a blank text. Raises on a text that does not compile.
    virtual int32_t EncodeFormula(const std::string& text, std::vector<uint8_t>& out, int32_t sheet) = 0;
    // A token string of either form to text (no "=").
    virtual void DecodeFormula(const TXLSCellMMU* cells, int32_t sheet, std::string& text, const uint8_t* ptgs,
                               size_t len) = 0;
    // Moves the relative references of a token string in place; returns how
    // many the move took off the sheet (each now reads #REF!).
    virtual int32_t OffsetSharedFormula(uint8_t* ptgs, size_t len, int32_t dRow, int32_t dCol) = 0;
    // 1 one cell, 2 an area, 3 a sheet outside the workbook, 0 any other formula.
    virtual int32_t ClassifyName(const uint8_t* ptgs, size_t len, int32_t& sheet, int32_t& col1, int32_t& row1,
                                 int32_t& col2, int32_t& row2) = 0;
};

using TXLSFormulaServiceFactory = std::function<std::unique_ptr<TXLSFormulaService>(TXc12Manager& manager)>;
void RegisterFormulaService(TXLSFormulaServiceFactory factory);
// nullptr when no formula layer is registered.
std::unique_ptr<TXLSFormulaService> CreateFormulaService(TXc12Manager& manager);

// The reader's warning for a shared formula's copy at (col, row) whose move
// took `refs` references of the anchor's formula off the sheet.
std::string OffSheetSharedFormulaText(int32_t col, int32_t row, int32_t anchorCol, int32_t anchorRow, int32_t refs);

// A hyperlink-location probe: true when the text compiles as a reference,
// with the manager's error manager muted meanwhile. Empty without a service.
TXLSFormulaProbe MakeLocationProbe(TXc12Manager& manager);
