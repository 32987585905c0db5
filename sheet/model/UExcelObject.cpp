/*
 * Runs the fixed sequence that loads a workbook summary and leaves the reading itself to the
 * backend's virtual methods. LoadWorkbook resets the lists, opens the file and collects names,
 * counts and fields, which stay parallel by position while sheets are dropped. The accessors then
 * answer from these stored lists without going back to the backend.
 */
#include "sheet/model/UExcelObject.h"

#include "core/UStringUtil.h"

TExcelObject::~TExcelObject() = default;

std::string TExcelObject::GetCellFormattedString(int32_t row, int32_t col)
{
    std::string s;
    GetCellFormattedString(row, col, s);
    return s;
}

void TExcelObject::LoadWorkbook(const std::string& fileName)
{
    // Cleared before Open, so a file that fails to open does not leave the previous workbook's
    // sheets behind.
    RowCounts.clear();
    FieldNames.clear();
    SheetNames.clear();
    TotalRowCount = 0;
    FileName = fileName;
    Open();
    LoadSheetInfo();
}

void TExcelObject::LoadSheetInfo()
{
    // The order matters: filtering first avoids reading sheets that go anyway, dropping needs the
    // counts and field names, and the total must cover only the sheets that remain.
    LoadSheetNames();
    FilterSheetNames();
    FillRowCounts();
    FillFieldNames();
    DropSheets();
    SumRowCounts();
}

void TExcelObject::FillRowCounts()
{
    RowCounts.assign(SheetNames.size(), 0);
    for (size_t i = 0; i < SheetNames.size(); ++i)
        RowCounts[i] = GetRowCount(int32_t(i));
}

void TExcelObject::FillFieldNames()
{
    FieldNames.assign(SheetNames.size(), {});
    for (size_t i = 0; i < SheetNames.size(); ++i)
        FieldNames[i] = GetFieldNames(int32_t(i));
}

void TExcelObject::DropSheets()
{
    for (int32_t i = int32_t(SheetNames.size()) - 1; i >= 0; --i)
        if (IsSheetToDrop(i)) {
            SheetNames.erase(SheetNames.begin() + i);
            // The lists may be shorter than SheetNames when this runs without the fill steps.
            if (size_t(i) < RowCounts.size())
                RowCounts.erase(RowCounts.begin() + i);
            if (size_t(i) < FieldNames.size())
                FieldNames.erase(FieldNames.begin() + i);
            // Told after the erase, with the position the sheet had before it.
            SheetDropped(i);
        }
}

void TExcelObject::SumRowCounts()
{
    TotalRowCount = 0;
    for (size_t i = 0; i < SheetNames.size(); ++i)
        TotalRowCount += RowCountOf(int32_t(i));
}

std::string TExcelObject::GetCurrentSheetName() const
{
    // SelectNextSheet can move the index past the last sheet, which gives an empty name here.
    if (CurrentSheetIndex < 0 || size_t(CurrentSheetIndex) >= SheetNames.size())
        return {};
    return SheetNames[size_t(CurrentSheetIndex)];
}

int32_t TExcelObject::RowCountOf(int32_t index) const
{
    return index < 0 || size_t(index) >= RowCounts.size() ? 0 : RowCounts[size_t(index)];
}

const std::vector<std::string>& TExcelObject::FieldNamesOf(int32_t index) const
{
    // Static because the caller gets a reference that must outlive this call.
    static const std::vector<std::string> none;
    return index < 0 || size_t(index) >= FieldNames.size() ? none : FieldNames[size_t(index)];
}

const std::vector<std::string>& TExcelObject::GetCurrentFieldNames() const { return FieldNamesOf(CurrentSheetIndex); }
int32_t TExcelObject::GetCurrentRowCount() const { return RowCountOf(CurrentSheetIndex); }

bool TExcelObject::GuessHeaderRow() const
{
    for (const std::string& name : GetCurrentFieldNames()) {
        const std::string up = UpperCase(name);
        auto ends = [&](const char* suffix) {
            const std::string s(suffix);
            return up.size() >= s.size() && up.compare(up.size() - s.size(), s.size(), s) == 0;
        };
        // Only the ending counts, not a whole word: "order_id" matches, and so does "Paid".
        if (ends("ID") || ends("NAME") || ends("DATE"))
            return true;
    }
    return false;
}
