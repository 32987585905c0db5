// The formula service of a BIFF workbook: its external and internal names,
// the BIFF8 encoder and decoder wired to them and to the workbook's sheets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sheet/xls/BIFF_Names5.h"
#include "sheet/xls/formula/BIFFFormulaEncode5.h"

class TXc12DefinedNames;

class TFormulaHandler {
public:
    TFormulaHandler();
    TFormulaHandler(const TFormulaHandler&) = delete;
    TFormulaHandler& operator=(const TFormulaHandler&) = delete;

    // Sheet index to its name; by default the sheet list below.
    std::function<std::string(int32_t)> SheetName;
    // Sheet name to its index (-1: none) and the sheet count; by default the
    // sheet list below, ignoring letter case.
    std::function<int32_t(const std::string& name, int32_t& count)> SheetIndex;
    // The workbook's sheets in BOUNDSHEET order, as formula tokens number them,
    // and each one's index among the model's worksheets (-1: none, a chart sheet).
    std::vector<std::string> Sheets;
    std::vector<int32_t> ModelSheets;

    TExternalNames& ExternalNames() { return FExternalNames; }
    TInternalNames& InternalNames() { return FInternalNames; }
    TEncodeFormula& Encoder() { return FEncoder; }
    void Clear();
    void AdjustForInsertedSheet(int32_t sheet) { FExternalNames.AdjustForInsertedSheet(sheet); }

    // BIFF8 tokens to text with names and sheets resolved.
    void DecodeFormula(const uint8_t* ptgs, size_t len, std::string& text);
    // Text to BIFF8 tokens (no marker) in `buffer`; returns their length.
    // `operandClass` 0 (value) for chart series and conditional formats,
    // 0x20 (reference) for data validations. Raises the encoder's errors.
    int32_t EncodeFormula(const std::string& text, uint8_t operandClass, int32_t capacity, uint8_t* buffer);
    // The name-text callback of the decoder (kind 0 names, 2 EXTERNSHEET
    // entries and ptgNameX, 4 extended tokens).
    std::string NameText(int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex);
    // EXTERNSHEET index to a sheet of this workbook; -1 otherwise.
    int32_t ExternSheetToSheet(uint16_t index) const { return FExternalNames.GetInternalSheet(index); }
    // The same as an index among the model's worksheets; -1 otherwise.
    int32_t ExternSheetToModelSheet(uint16_t index) const;

    // The record reader's entries: SUPBOOK, EXTERNNAME and EXTERNSHEET records,
    // the CRN records of an XCT, and a NAME record, which formula tokens count
    // by its position.
    void LoadExternRecord(uint16_t id, const uint8_t* data, size_t len);
    void LoadName(const uint8_t* data, size_t len);
    // After a read: every defined name kept as BIFF8 tokens gets its text and
    // is classified as one cell, one area or another formula.
    void ResolveNames(TXc12DefinedNames& names);

private:
    std::string SheetText(int32_t sheet) const;
    bool FindAddIn(const std::string& name, int32_t& nameIndex, int32_t& externSheet) const;
    void ExternSheet(const std::string& path, const std::string& file, int32_t& sheetOrName, int32_t& externSheet,
                     bool withSheet, const std::string& name, const std::string& sheet);

    TExternalNames FExternalNames;
    TInternalNames FInternalNames;
    TEncodeFormula FEncoder;
};
