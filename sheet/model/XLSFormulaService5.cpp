/*
 * Holds the one factory through which the model obtains a formula service, and builds on it a
 * probe that tells whether a text names a place in the workbook. A factory has to be registered
 * before a probe is made, since the probe keeps the service created at that moment.
 */
#include "sheet/model/XLSFormulaService5.h"

#include "sheet/model/XLSUtils5.h"
#include "sheet/model/Xc12Manager5.h"
#include "sheet/model/Xc12Utils5.h"

namespace {
TXLSFormulaServiceFactory& Factory()
{
    // A function-local static is built on first use, so registration also works from another
    // file's static initialiser.
    static TXLSFormulaServiceFactory f;
    return f;
}
} // namespace

void RegisterFormulaService(TXLSFormulaServiceFactory factory) { Factory() = std::move(factory); }

std::unique_ptr<TXLSFormulaService> CreateFormulaService(TXc12Manager& manager)
{
    return Factory() ? Factory()(manager) : nullptr;
}

TXLSFormulaProbe MakeLocationProbe(TXc12Manager& manager)
{
    // Shared, because std::function needs a copyable callable and a captured unique_ptr is not.
    std::shared_ptr<TXLSFormulaService> service(CreateFormulaService(manager));
    if (!service)
        return {};
    // The probe keeps this bare pointer, so the manager must outlive it.
    TXc12Manager* m = &manager;
    return [service, m](const std::string& text) {
        TXLSErrorManager* errors = m->Errors();
        const bool mute = errors ? errors->Mute : false;
        if (errors) {
            errors->Mute = true;
            // Cleared so that a nonzero value after the compile stems from this text.
            errors->LastError = 0;
        }
        bool ok = false;
        try {
            std::vector<uint8_t> out;
            if (service->EncodeFormula(text, out, -1) > 0 && !(errors && errors->LastError != 0)) {
                // Only a reference or a defined name is a place in the workbook:
                // "report.pdf" compiles to #NAME? and stays a file name.
                int32_t s, c1, r1, c2, r2;
                ok = service->ClassifyName(out.data(), out.size(), s, c1, r1, c2, r2) != 0 ||
                     (out.size() == 7 && out[0] == 0x84) || (out.size() == 13 && out[0] == 0x86) ||
                     (out.size() == 3 && out[0] == 0x83 && !(out[1] == 0xFF && out[2] == 0xFF));
            }
        } catch (const std::exception&) {
            // Swallowing the exception turns it into "no" and lets the Mute state be restored
            // below.
            ok = false;
        }
        if (errors)
            errors->Mute = mute;
        return ok;
    };
}

std::string OffSheetSharedFormulaText(int32_t col, int32_t row, int32_t anchorCol, int32_t anchorRow, int32_t refs)
{
    return "Shared formula of " + FormatCellRef(col, row) + ": " +
           (refs == 1 ? std::string("a reference") : std::to_string(refs) + " references") + " of the formula of " +
           FormatCellRef(anchorCol, anchorRow) + " would lie off the sheet here; the cell's formula shows #REF! in " +
           (refs == 1 ? "its" : "their") + " place";
}
