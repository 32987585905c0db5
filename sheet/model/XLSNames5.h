// Defined names of a loaded workbook. A name's definition is compiled after
// the load; one that does not compile stays uncompiled (kind 0) with a
// warning and the workbook still loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/model/XLSHyperlinks5.h"

class TXLSErrorManager;
class TXLSFormulaService;
class TXc12DefinedNames;

struct TXLSName {
    std::string Name;
    std::string Definition;
    int32_t LocalSheet = -1; // -1: the whole workbook
    // 0 any other formula, 1 one cell, 2 one area, 3 a sheet outside the workbook.
    uint8_t Kind = 0;
    bool Compiled = false;
    int32_t ModelIndex = -1; // in the model's defined names
    // The reference of kinds 1 and 2 (coordinates keep their flag bits).
    int32_t Sheet = -1, Col1 = 0, Row1 = 0, Col2 = 0, Row2 = 0;
};

class TXLSNames {
public:
    // Compiles every definition with the probe (none: nothing compiles); a
    // definition that does not compile is reported as warning 4011.
    void AfterLoad(TXLSErrorManager& errors, const TXLSFormulaProbe& compile);
    // Compiles every definition with the formula layer, classifies it and
    // keeps the tokens in the model's name; a definition that does not
    // compile keeps its text with warning 4011.
    void AfterLoad(TXLSErrorManager& errors, TXLSFormulaService* formulas, TXc12DefinedNames* model);
    std::vector<TXLSName> Items;
};
