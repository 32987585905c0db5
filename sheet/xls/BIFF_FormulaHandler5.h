// The formula service of a BIFF workbook: its external and internal names and
// the BIFF8 decoder wired to them through the name-text callback.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "sheet/xls/BIFF_Names5.h"

class TFormulaHandler {
public:
    // Sheet index to its name (the workbook's sheet list).
    std::function<std::string(int32_t)> SheetName;

    TExternalNames& ExternalNames() { return FExternalNames; }
    TInternalNames& InternalNames() { return FInternalNames; }
    void Clear();
    void AdjustForInsertedSheet(int32_t sheet) { FExternalNames.AdjustForInsertedSheet(sheet); }

    // BIFF8 tokens to text with names and sheets resolved.
    void DecodeFormula(const uint8_t* ptgs, size_t len, std::string& text);
    // The name-text callback of the decoder (kind 0 names, 2 EXTERNSHEET
    // entries and ptgNameX, 4 extended tokens).
    std::string NameText(int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex);
    // EXTERNSHEET index to a sheet of this workbook; -1 otherwise.
    int32_t ExternSheetToSheet(uint16_t index) const { return FExternalNames.GetInternalSheet(index); }

private:
    TExternalNames FExternalNames;
    TInternalNames FInternalNames;
};
