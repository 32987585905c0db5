#include "sheet/model/XLSNames5.h"

#include "sheet/model/XLSFormulaService5.h"
#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12DataWorkbook5.h"

namespace {

// A hostile definition may run to megabytes: a warning shows its start.
std::string Shown(const std::string& definition)
{
    return definition.size() > 64 ? definition.substr(0, 64) + "..." : definition;
}

} // namespace

void TXLSNames::AfterLoad(TXLSErrorManager& errors, const TXLSFormulaProbe& compile)
{
    for (TXLSName& n : Items) {
        // A definition the reader kept as tokens (a binary workbook) is compiled already.
        n.Compiled = n.Compiled || (compile && compile(n.Definition));
        n.Kind = 0;
        if (!n.Compiled)
            // A warning, not an error: a name the compiler cannot take must not
            // cost the user the cells of the whole workbook.
            errors.Warning("Defined name \"" + n.Name + "\" (" + Shown(n.Definition) + ") was not compiled",
                           XLSERR_INVALID_SHEET_NAME);
    }
}

void TXLSNames::AfterLoad(TXLSErrorManager& errors, TXLSFormulaService* formulas, TXc12DefinedNames* model)
{
    for (size_t i = 0; i < Items.size(); ++i) {
        TXLSName& n = Items[i];
        // A definition the reader kept as its stored tokens (a binary workbook)
        // is compiled already; its text comes from those tokens, not the
        // compiler, and the reader classified it through its sheet table.
        if (n.Compiled)
            continue;
        n.Kind = 0;
        std::vector<uint8_t> tokens;
        std::string why;
        if (formulas) {
            // Errors raise while compiling; a name that does not compile keeps
            // its text with a warning instead of ending the read.
            const bool mute = errors.Mute;
            errors.Mute = false;
            try {
                n.Compiled = formulas->EncodeFormula(n.Definition, tokens, n.LocalSheet) > 0;
            } catch (const std::exception& e) {
                why = e.what();
                n.Compiled = false;
            }
            errors.Mute = mute;
        }
        if (!n.Compiled) {
            errors.Warning("Defined name \"" + n.Name + "\" (" + Shown(n.Definition) + ") was not compiled" +
                               (why.empty() ? std::string() : ": " + why),
                           XLSERR_INVALID_SHEET_NAME);
            continue;
        }
        int32_t s = -1, c1 = 0, r1 = 0, c2 = 0, r2 = 0;
        n.Kind = uint8_t(formulas->ClassifyName(tokens.data(), tokens.size(), s, c1, r1, c2, r2));
        n.Sheet = s, n.Col1 = c1, n.Row1 = r1, n.Col2 = c2, n.Row2 = r2;
        if (model && n.ModelIndex >= 0 && n.ModelIndex < model->Count()) {
            TXc12DefinedName* d = model->GetItems(n.ModelIndex);
            d->SetCompiled(tokens.data(), int32_t(tokens.size()));
            d->DefinitionKind = n.Kind;
            d->RefSheet = s, d->RefCol1 = c1, d->RefRow1 = r1, d->RefCol2 = c2, d->RefRow2 = r2;
        }
    }
}
