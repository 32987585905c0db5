#include "sheet/model/UAdoExcelObject.h"

#include <stdexcept>

#include "core/ULog.h"
#include "sheet/model/UAdoExcelUtil.h"

namespace {

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

} // namespace

void TAdoExcelObject::Open()
{
    FOpen = false;
    const std::string cs = BuildExcelConnectionString(FileName);
    TLog::GetLogger("Global")->Debug("ConnectionString: " + cs);
    throw std::runtime_error("Data source name not found: no ODBC driver \"" + ExcelOdbcDriverName(cs) +
                             "\" is installed for the Office data provider. Excel file: " + FileName);
}

[[noreturn]] void TAdoExcelObject::NotOpen() const
{
    throw std::runtime_error("The Office data provider is not open. Excel file: " + FileName);
}

bool TAdoExcelObject::IsSheetToDrop(int32_t index)
{
    const int32_t rows = RowCountOf(SheetNames.at(size_t(index)));
    if (index == 0)
        return rows <= 0;
    if (rows > 2)
        return false;
    return FieldNamesOf(SheetNames.front()).size() >= FieldNamesOf(SheetNames.at(size_t(index))).size();
}

void TAdoExcelObject::LoadSheetNames() { SheetNames = ListedTables; }

void TAdoExcelObject::FilterSheetNames()
{
    for (int32_t i = int32_t(SheetNames.size()) - 1; i >= 0; --i) {
        const std::string& name = SheetNames[size_t(i)];
        const bool dollar = name.size() >= 1 && name.back() == '$';
        const bool dollarUnder = name.size() >= 2 && name.compare(name.size() - 2, 2, "$_") == 0;
        if (!dollar && !dollarUnder)
            continue;
        const std::string shorter = Lower(name.substr(0, name.size() - 1));
        for (const std::string& other : SheetNames)
            if (Lower(other) == shorter) {
                SheetNames.erase(SheetNames.begin() + i);
                break;
            }
    }
}

int32_t TAdoExcelObject::GetRowCount(int32_t) { if (!FOpen) NotOpen(); return 0; }
std::vector<std::string> TAdoExcelObject::GetFieldNames(int32_t) { if (!FOpen) NotOpen(); return {}; }
void TAdoExcelObject::SelectSheet(int32_t index) { CurrentSheetIndex = index; }
std::string TAdoExcelObject::GetCellString(int32_t, int32_t) { NotOpen(); }
void TAdoExcelObject::GetCellFormattedString(int32_t, int32_t, std::string&) { NotOpen(); }
