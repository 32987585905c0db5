// libFuzzer target: loads the input as an .xls workbook from memory into the workbook
// model (the record loop with every handler, the VBA project read too; the default
// password tried on FILEPASS), walks every cell it stored and decodes the formulas of
// every data validation and conditional format. Anything but a clean error is a find; each find is
// copied to tests/data/xls/fuzz/ and replayed by the ordinary tests.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "sheet/model/Xc12Manager5.h"
#include "sheet/xls/BIFF5.h"
#include "sheet/xls/XLSVBA5.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TXLSErrorManager errors;
    TXc12Manager book(&errors);
    TBIFF5 xls(&book);
    xls.SetKeepVBA(true);
    try {
        xls.LoadFromStream(&bytes);
    } catch (const std::runtime_error&) {
        return 0;
    }
    uint64_t sum = 0;
    ForEachStoredCell(book, [&sum](int32_t, TXLSCellMMU& cells, const TXLSCellLocator& c) {
        switch (cells.CellType(c)) {
        case xctString: sum += cells.GetSSTText(c).size(); break;
        case xctStringFormula: sum += cells.GetFormulaString(c).size(); break;
        case xctFloat: sum += uint64_t(cells.GetNumber(c) != 0); break;
        default: sum += 1; break;
        }
    });
    for (int32_t i = 0; i < xls.Sheets().Count(); ++i) {
        TSheet& sheet = *xls.GetSheet(i);
        try {
            for (int32_t k = 0; k < sheet.DataValidations().Count(); ++k)
                sum += sheet.DataValidations()[k]->GetExpression1().size() +
                       sheet.DataValidations()[k]->GetExpression2().size();
            for (int32_t k = 0; k < sheet.ConditionalFormats().Count(); ++k)
                for (int c = 1; c <= 3; ++c)
                    sum += sheet.ConditionalFormats()[k]->Condition(c).GetFormula1().size() +
                           sheet.ConditionalFormats()[k]->Condition(c).GetFormula2().size();
        } catch (const std::runtime_error&) {
            // A formula the decoder refuses ("Function arguments missing").
        }
        sum += uint64_t(sheet.AutoFilters().Count());
    }
    if (const TXLSVBA* vba = xls.VBA())
        for (int32_t k = 0; k < vba->Count(); ++k)
            sum += vba->Modules(k)->Source.size();
    (void)sum;
    return 0;
}
