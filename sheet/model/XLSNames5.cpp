#include "sheet/model/XLSNames5.h"

#include "sheet/model/XLSUtils5.h"

void TXLSNames::AfterLoad(TXLSErrorManager& errors, const TXLSFormulaProbe& compile)
{
    for (TXLSName& n : Items) {
        // A definition the reader kept as tokens (a binary workbook) is compiled already.
        n.Compiled = n.Compiled || (compile && compile(n.Definition));
        n.Kind = 0;
        if (!n.Compiled)
            // A warning, not an error: a name the compiler cannot take must not
            // cost the user the cells of the whole workbook.
            errors.Warning("Defined name \"" + n.Name + "\" (" + n.Definition + ") was not compiled", XLSERR_INVALID_SHEET_NAME);
    }
}
