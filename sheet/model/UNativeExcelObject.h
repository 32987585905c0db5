// The summary backend over the system's own workbook reader.
#pragma once

#include <memory>

#include "sheet/model/Grivet5.h"
#include "sheet/model/UExcelObject.h"

class TNativeExcelObject : public TExcelObject {
    SL2_CLASS(TNativeExcelObject)
    TNativeExcelObject();
    ~TNativeExcelObject() override;

    // Raises "Can not read file \"<name>\" as Excel file: " + the reader's text.
    void Open() override;
    bool IsSheetToDrop(int32_t index) override;
    void LoadSheetNames() override;
    int32_t GetRowCount(int32_t index) override;
    std::vector<std::string> GetFieldNames(int32_t index) override;
    void SelectSheet(int32_t index) override;
    void OpenCurrentSheet() override {}
    void CloseCurrentSheet() override {}
    TXLSVariant GetCellVariant(int32_t row, int32_t col);
    std::string GetCellString(int32_t row, int32_t col) override;
    void GetCellFormattedString(int32_t row, int32_t col, std::string& text) override;
    bool GetCellDate(int32_t row, int32_t col, TCellDate& date) override;
    using TExcelObject::GetCellFormattedString;

    TGrivet5& GetWorkbook() { return *Workbook; }
    std::vector<std::string> GetLoadWarnings() const override { return Workbook->GetLoadWarnings(); }

    void SheetDropped(int32_t index) override;
    int32_t BookPlace(int32_t index) const override
    {
        return index >= 0 && size_t(index) < FBookIndex.size() ? FBookIndex[size_t(index)] : index;
    }

private:
    // The worksheet behind a position of SheetNames: by the workbook position
    // kept beside it, not by name, so that two sheets whose names differ
    // only in case (which a lookup by name cannot tell apart) each read
    // their own cells.
    TXLSWorksheet* SheetAt(int32_t index) const;
    TXLSWorksheet* CurrentSheet();
    std::unique_ptr<TGrivet5> Workbook;
    std::vector<int32_t> FBookIndex; // per entry of SheetNames
    TXLSWorksheet* FCurrent = nullptr;
    int32_t FCurrentFor = -1;
};
