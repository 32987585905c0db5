// Defined names of a loaded workbook. A name's definition is compiled after
// the load; until a formula compiler is wired in nothing compiles, so every
// name stays uncompiled (kind 0) with a warning and the workbook still loads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sheet/model/XLSHyperlinks5.h"

class TXLSErrorManager;

struct TXLSName {
    std::string Name;
    std::string Definition;
    int32_t LocalSheet = -1; // -1: the whole workbook
    // 0 any other formula, 1 one cell, 2 one area, 3 a sheet outside the workbook.
    uint8_t Kind = 0;
    bool Compiled = false;
};

class TXLSNames {
public:
    // Compiles every definition with the probe (none: nothing compiles); a
    // definition that does not compile is reported as warning 4011.
    void AfterLoad(TXLSErrorManager& errors, const TXLSFormulaProbe& compile);
    std::vector<TXLSName> Items;
};
