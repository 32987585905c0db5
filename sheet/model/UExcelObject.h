// The workbook summary: one workbook's sheet names, per-sheet row counts and
// field names (the first row's texts), and single cells of its current sheet.
// Rows and columns here are 1-based. Backends implement the virtual steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/UDateFormatParser.h"
#include "engine/URttiUtil.h"

class TExcelObject : public TObject {
    SL2_CLASS(TExcelObject)
    ~TExcelObject() override;

    virtual void Open() = 0;
    virtual bool IsSheetToDrop(int32_t index) = 0;
    virtual void LoadSheetNames() = 0;
    virtual void FilterSheetNames() {}
    virtual int32_t GetRowCount(int32_t index) = 0;
    virtual std::vector<std::string> GetFieldNames(int32_t index) = 0;
    virtual void SelectSheet(int32_t index) = 0;
    virtual void OpenCurrentSheet() = 0;
    virtual void CloseCurrentSheet() = 0;
    virtual std::string GetCellString(int32_t row, int32_t col) = 0;
    // The text a spreadsheet application shows, into a reused buffer.
    virtual void GetCellFormattedString(int32_t row, int32_t col, std::string& text) = 0;
    std::string GetCellFormattedString(int32_t row, int32_t col);
    // The date, time or duration a number cell holds under its date or time
    // format; false for other cells and for backends that cannot tell.
    virtual bool GetCellDate(int32_t /*row*/, int32_t /*col*/, TCellDate& /*date*/) { return false; }

    // Clears what an earlier load left, then Open and LoadSheetInfo.
    void LoadWorkbook(const std::string& fileName);
    void LoadSheetInfo();
    void FillRowCounts();
    void FillFieldNames();
    // Backwards, so that a backend's rule can still compare with the first sheet.
    void DropSheets();
    // The sheet at the position was dropped from SheetNames (a backend that
    // keeps its own per-position list drops it too).
    virtual void SheetDropped(int32_t /*index*/) {}
    // The 0-based place in the workbook of the sheet at a position of
    // SheetNames (sheets dropped from the list still count there).
    virtual int32_t BookPlace(int32_t index) const { return index; }
    void SumRowCounts();
    void SelectNextSheet() { SelectSheet(CurrentSheetIndex + 1); }
    std::string GetCurrentSheetName() const;
    const std::vector<std::string>& GetCurrentFieldNames() const;
    int32_t GetCurrentRowCount() const;
    // The row count and field names of the sheet at a position of SheetNames
    // (0 and none outside it).
    int32_t RowCountOf(int32_t index) const;
    const std::vector<std::string>& FieldNamesOf(int32_t index) const;
    // True when a field name of the current sheet, upper-cased, ends with ID, NAME or DATE.
    bool GuessHeaderRow() const;
    // What the backend's reader met in the file and worked around (none by default).
    virtual std::vector<std::string> GetLoadWarnings() const { return {}; }

    std::string FileName;
    int32_t CurrentSheetIndex = 0;
    std::vector<std::string> SheetNames;
    int64_t TotalRowCount = 0;
    // Per position of SheetNames, not per name: two sheets of one name (a
    // workbook may list a name twice) each keep their own counts and names.
    std::vector<int32_t> RowCounts;
    std::vector<std::vector<std::string>> FieldNames;
};
