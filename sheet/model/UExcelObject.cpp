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
    LoadSheetNames();
    FilterSheetNames();
    FillRowCounts();
    FillFieldNames();
    DropSheets();
    SumRowCounts();
}

void TExcelObject::FillRowCounts()
{
    for (size_t i = 0; i < SheetNames.size(); ++i)
        RowCounts[SheetNames[i]] = GetRowCount(int32_t(i));
}

void TExcelObject::FillFieldNames()
{
    for (size_t i = 0; i < SheetNames.size(); ++i)
        FieldNames[SheetNames[i]] = GetFieldNames(int32_t(i));
}

void TExcelObject::DropSheets()
{
    for (int32_t i = int32_t(SheetNames.size()) - 1; i >= 0; --i)
        if (IsSheetToDrop(i)) {
            SheetNames.erase(SheetNames.begin() + i);
            SheetDropped(i);
        }
}

void TExcelObject::SumRowCounts()
{
    TotalRowCount = 0;
    for (const std::string& name : SheetNames)
        TotalRowCount += RowCountOf(name);
}

std::string TExcelObject::GetCurrentSheetName() const
{
    if (CurrentSheetIndex < 0 || size_t(CurrentSheetIndex) >= SheetNames.size())
        return {};
    return SheetNames[size_t(CurrentSheetIndex)];
}

int32_t TExcelObject::RowCountOf(const std::string& sheet) const
{
    auto it = RowCounts.find(sheet);
    return it == RowCounts.end() ? 0 : it->second;
}

const std::vector<std::string>& TExcelObject::FieldNamesOf(const std::string& sheet) const
{
    static const std::vector<std::string> none;
    auto it = FieldNames.find(sheet);
    return it == FieldNames.end() ? none : it->second;
}

const std::vector<std::string>& TExcelObject::GetCurrentFieldNames() const { return FieldNamesOf(GetCurrentSheetName()); }
int32_t TExcelObject::GetCurrentRowCount() const { return RowCountOf(GetCurrentSheetName()); }

bool TExcelObject::GuessHeaderRow() const
{
    for (const std::string& name : GetCurrentFieldNames()) {
        const std::string up = UpperCase(name);
        auto ends = [&](const char* suffix) {
            const std::string s(suffix);
            return up.size() >= s.size() && up.compare(up.size() - s.size(), s.size(), s) == 0;
        };
        if (ends("ID") || ends("NAME") || ends("DATE"))
            return true;
    }
    return false;
}
