#include "sheet/model/UNativeExcelObject.h"

#include <stdexcept>

TNativeExcelObject::TNativeExcelObject() : Workbook(std::make_unique<TGrivet5>())
{
    // The summary reads cell values only: the xls workbook object is freed as
    // soon as the sheets are read, so that an import holds the model alone.
    Workbook->KeepXlsWorkbook = false;
}
TNativeExcelObject::~TNativeExcelObject() = default;

void TNativeExcelObject::Open()
{
    FCurrent = nullptr;
    FCurrentFor = -1;
    Workbook->SetFilename(FileName);
    try {
        Workbook->Read();
    } catch (const std::exception& e) {
        throw std::runtime_error("Can not read file \"" + FileName + "\" as Excel file: " + e.what());
    }
}

bool TNativeExcelObject::IsSheetToDrop(int32_t index) { return RowCountOf(index) == 0; }

void TNativeExcelObject::LoadSheetNames()
{
    SheetNames.clear();
    FBookIndex.clear();
    for (int32_t i = 0; i < Workbook->GetCount(); ++i) {
        SheetNames.push_back(Workbook->GetItems(i)->GetName());
        FBookIndex.push_back(i);
    }
}

void TNativeExcelObject::SheetDropped(int32_t index)
{
    if (index >= 0 && size_t(index) < FBookIndex.size())
        FBookIndex.erase(FBookIndex.begin() + index);
}

TXLSWorksheet* TNativeExcelObject::SheetAt(int32_t index) const
{
    if (index < 0 || size_t(index) >= FBookIndex.size() || FBookIndex[size_t(index)] >= Workbook->GetCount())
        return nullptr;
    return Workbook->GetItems(FBookIndex[size_t(index)]);
}

int32_t TNativeExcelObject::GetRowCount(int32_t index)
{
    TXLSWorksheet* s = SheetAt(index);
    if (!s)
        return 0;
    // The session, the source's set-up and the run each load the summary:
    // the cached book's sheets are walked for their size only the first time.
    s->CalcDimensionsOnce();
    const int32_t last = s->GetLastRow();
    return last < 0 ? 0 : last + 1;
}

std::vector<std::string> TNativeExcelObject::GetFieldNames(int32_t index)
{
    std::vector<std::string> names;
    TXLSWorksheet* s = SheetAt(index);
    if (!s)
        return names;
    const int32_t last = s->GetLastCol();
    for (int32_t c = 0; c <= last; ++c)
        names.push_back(s->GetAsString(c, 0));
    return names;
}

void TNativeExcelObject::SelectSheet(int32_t index)
{
    CurrentSheetIndex = index;
    FCurrent = nullptr;
    FCurrentFor = -1;
}

TXLSWorksheet* TNativeExcelObject::CurrentSheet()
{
    if (FCurrentFor != CurrentSheetIndex || !FCurrent) {
        FCurrent = SheetAt(CurrentSheetIndex);
        if (!FCurrent) {
            // A place past the list has no name to give: its number says which.
            const std::string name = GetCurrentSheetName();
            throw std::runtime_error((name.empty() ? "No sheet " + std::to_string(int64_t(CurrentSheetIndex) + 1)
                                                   : "No sheet \"" + name + "\"") +
                                     " in " + FileName);
        }
        FCurrentFor = CurrentSheetIndex;
    }
    return FCurrent;
}

TXLSVariant TNativeExcelObject::GetCellVariant(int32_t row, int32_t col) { return CurrentSheet()->GetAsVariant(col - 1, row - 1); }
std::string TNativeExcelObject::GetCellString(int32_t row, int32_t col) { return CurrentSheet()->GetAsString(col - 1, row - 1); }

bool TNativeExcelObject::GetCellDate(int32_t row, int32_t col, TCellDate& date)
{
    return CurrentSheet()->GetAsCellDate(col - 1, row - 1, date);
}

void TNativeExcelObject::GetCellFormattedString(int32_t row, int32_t col, std::string& text)
{
    CurrentSheet()->GetAsFmtString(col - 1, row - 1, text);
}
