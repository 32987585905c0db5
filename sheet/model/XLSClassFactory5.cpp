/*
 * Turns a kind number and an untyped owner into a new object of the access layer's class, which
 * the caller owns. List kinds also get this factory as their Factory, so it has to outlive their
 * use of it. Hyperlinks and conditional formats receive one shared text test, which builds its
 * compiler from the current model on first use and drops it when the model changes.
 */
#include "sheet/model/XLSClassFactory5.h"

#include "sheet/model/XLSAutofilter5.h"
#include "sheet/model/XLSCondFormat5.h"
#include "sheet/model/XLSFormulaService5.h"
#include "sheet/model/XLSHyperlinks5.h"
#include "sheet/model/XLSMergedCells5.h"
#include "sheet/model/XLSValidate5.h"
#include "sheet/model/Xc12Manager5.h"

// The probe the factory's hyperlinks and formats share: it asks for the
// formula layer only when a text first needs compiling, so that a read whose
// hyperlinks all carry a scheme never makes one.
struct TXLSClassFactoryImpl::TProbe {
    TXc12Manager* Model = nullptr;
    TXLSFormulaProbe Compiler;
    bool Made = false;
    // Captures the address of this TProbe, so the struct must stay where it is, on the heap. With
    // no model the answer is false and Made stays false, so a model set later still gets its
    // compiler.
    TXLSFormulaProbe Lazy = [this](const std::string& text) {
        if (!Made && Model) {
            Compiler = MakeLocationProbe(*Model);
            Made = true;
        }
        return Compiler ? Compiler(text) : false;
    };
};

TXLSClassFactoryImpl::TXLSClassFactoryImpl(TXc12Manager* model) : FModel(model), FProbe(std::make_unique<TProbe>())
{
    FProbe->Model = model;
}

// Defined here because unique_ptr needs the complete TProbe to delete it.
TXLSClassFactoryImpl::~TXLSClassFactoryImpl() = default;

void TXLSClassFactoryImpl::SetModel(TXc12Manager* model)
{
    FModel = model;
    FProbe->Model = model;
    // Objects already holding Lazy reach this same TProbe, so their next test compiles against the
    // new model.
    FProbe->Compiler = nullptr;
    FProbe->Made = false;
}

std::unique_ptr<TXLSClassObject> TXLSClassFactoryImpl::CreateAClass(int32_t kind, void* owner)
{
    switch (kind) {
    case xckNames: {
        auto names = std::make_unique<TXc12DefinedNames>();
        names->Factory = this;
        return names;
    }
    case xckName: return std::make_unique<TXc12DefinedName>();
    case xckMergedCells: {
        auto cells = std::make_unique<TXLSMergedCells>();
        cells->Factory = this;
        return cells;
    }
    case xckMergedCell: return std::make_unique<TXLSMergedCell>();
    case xckHyperlinks: {
        auto links = std::make_unique<TXLSHyperlinks>(FProbe->Lazy);
        links->Factory = this;
        return links;
    }
    case xckHyperlink:
        return std::make_unique<TXLSHyperlink>(static_cast<TXc12Hyperlinks*>(owner), &FProbe->Lazy);
    case xckDataValidations: {
        auto list = std::make_unique<TXLSDataValidations>();
        list->Factory = this;
        return list;
    }
    case xckDataValidation: return std::make_unique<TXLSDataValidation>();
    // The void pointer must go back to the base list type before dynamic_cast can test it; a null
    // owner gives a null worksheet.
    case xckConditionalFormat: {
        // A format made for the access layer's list knows its worksheet.
        auto* list = dynamic_cast<TXLSConditionalFormats*>(static_cast<TXc12ConditionalFormattings*>(owner));
        return std::make_unique<TXLSConditionalFormat>(FModel, FProbe->Lazy, list ? list->GetWorksheet() : nullptr);
    }
    case xckConditionalFormats: {
        auto list = std::make_unique<TXLSConditionalFormats>(FModel, FProbe->Lazy, static_cast<TXc12DataWorksheet*>(owner));
        list->Factory = this;
        return list;
    }
    // SetNames has to come first, or the filter receives a null list.
    case xckAutofilter: {
        auto filter = std::make_unique<TXLSAutofilter>(FNames, owner);
        filter->FilterColumns.Factory = this;
        return filter;
    }
    case xckAutofilterColumn: return std::make_unique<TXLSAutofilterColumn>(FNames, owner);
    case xckDrawingDoc: return CreateXc12DrawingDoc(FModel ? FModel->GetGraphicManager() : nullptr);
    // A null result makes CreateByFactory fall back to the model's own class.
    default: return nullptr;
    }
}
