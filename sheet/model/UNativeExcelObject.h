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

private:
    // The worksheet of the current sheet name: positions differ from the
    // summary's once a sheet was dropped, so it is found by name.
    TXLSWorksheet* CurrentSheet();
    std::unique_ptr<TGrivet5> Workbook;
    TXLSWorksheet* FCurrent = nullptr;
    int32_t FCurrentFor = -1;
};
