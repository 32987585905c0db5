// The summary backend over an Office data provider. On this platform the
// provider would be an ODBC driver of the name ExcelOdbcDriverName gives;
// none exists, so Open fails with a message and the native backend reads.
#pragma once

#include <functional>

#include "sheet/model/UExcelObject.h"

class TAdoExcelObject : public TExcelObject {
    SL2_CLASS(TAdoExcelObject)
    // Raises the provider's text + ". Excel file: " + file name.
    void Open() override;
    // The first sheet goes when it has no rows; a later one with at most two
    // rows goes when the first sheet has at least as many field names.
    bool IsSheetToDrop(int32_t index) override;
    void LoadSheetNames() override;
    // Drops "X$_" when "X$" is listed and "X$" when "X" is listed (ignoring case).
    void FilterSheetNames() override;
    int32_t GetRowCount(int32_t index) override;
    std::vector<std::string> GetFieldNames(int32_t index) override;
    void SelectSheet(int32_t index) override;
    void OpenCurrentSheet() override {}
    void CloseCurrentSheet() override {}
    std::string GetCellString(int32_t row, int32_t col) override;
    void GetCellFormattedString(int32_t row, int32_t col, std::string& text) override;
    using TExcelObject::GetCellFormattedString;

    // What the provider listed (tests put names here to check the filter).
    std::vector<std::string> ListedTables;

private:
    [[noreturn]] void NotOpen() const;
    bool FOpen = false;
};
