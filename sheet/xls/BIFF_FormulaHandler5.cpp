#include "sheet/xls/BIFF_FormulaHandler5.h"

#include "sheet/xls/formula/XLSBiffFormula.h"
#include "sheet/xls/formula/XLSFormulaDecoder.h"
#include "sheet/xls/formula/XLSFormulaTypes.h"

void TFormulaHandler::Clear()
{
    FExternalNames.Clear();
    FInternalNames.Clear();
}

void TFormulaHandler::DecodeFormula(const uint8_t* ptgs, size_t len, std::string& text)
{
    DecodeFormulaText(ptgs, len, -1, text, ',',
                      [this](int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex) {
                          return NameText(kind, index, col, row, nameIndex);
                      },
                      -1, -1);
}

std::string TFormulaHandler::NameText(int32_t kind, int32_t index, int32_t col, int32_t row, int32_t nameIndex)
{
    auto internalName = [&](int32_t i) -> std::string {
        if (i < 0 || i >= FInternalNames.Count())
            return "#NAME?";
        return FInternalNames.GetItems(i)->GetName();
    };
    if (kind == 2) {
        if (index == 0xFFFF)
            return "#REF!!";
        if (index < 0 || index >= int32_t(FExternalNames.ExtSheets().size()))
            return "#REF!!";
        const TExtSheetData& e = FExternalNames.ExtSheets()[size_t(index)];
        const int32_t sheet = FExternalNames.GetInternalSheet(index);
        if (sheet == 0xFFFE)
            return internalName(nameIndex - 1);
        if (sheet < 0)
            return FExternalNames.GetAsString(index, nameIndex);
        if (nameIndex >= 0)
            return internalName(nameIndex - 1);
        if (sheet == 0xFFFF)
            return "#REF!!";
        std::string first = SheetName ? SheetName(sheet) : std::to_string(sheet);
        if (e.LastSheet != e.FirstSheet && e.LastSheet < 0xFFFE) {
            std::string last = SheetName ? SheetName(e.LastSheet) : std::to_string(e.LastSheet);
            const std::string qf = XLSQuoteSheetName(first), ql = XLSQuoteSheetName(last);
            if (qf == first && ql == last)
                return first + ":" + last + "!";
            std::string s = "'";
            for (char c : first + ":" + last) {
                s += c;
                if (c == '\'')
                    s += '\'';
            }
            return s + "'!";
        }
        return XLSQuoteSheetName(first) + "!";
    }
    if (kind == 4)
        return (SheetName ? SheetName(index) : std::to_string(index)) + "!" + XLSCellText(col, row, false, false);
    return internalName(nameIndex - 1);
}
