#include "ui/wizard/USetControllers.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UDestSetOptions.h"
#include "engine/USourceSetOptions.h"

#include <stdexcept>

namespace {
TConvertSessionObjectFactory& Factory() {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    return *f;
}
} // namespace

void TSourceSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    SourceSet = CheckedCast<TSourceSetOptions>(model, "TDataConvertModel");
}

void TSourceSetController::SetSourceFile(const std::string& fileName) {
    if (ItemSourceController) ItemSourceController->SetSourceFile(fileName);
}

T1ItemSourceSetController::T1ItemSourceSetController(const std::string& itemType) : TSourceSetController(itemType) {
    FItem = CheckedCast<TSourceController>(Factory().NewSourceController(itemType), "TObject");
    ItemSourceController = FItem.get();
    AddSubController(FItem.get());
    FItem->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

T1ItemSourceSetController::~T1ItemSourceSetController() = default;

void T1ItemSourceSetController::SetModel(TDataConvertModel* model) {
    TSourceSetController::SetModel(model);
    FItem->SetModel(SourceSet->Source.get());
}

void T1ItemSourceSetController::InitUIForSubControllers() { FItem->SetUIPackage(GetUIPackage()); }

void TDestSetController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    DestSet = CheckedCast<TDestSetOptions>(model, "TDataConvertModel");
}

T1ItemDestSetController::T1ItemDestSetController(const std::string& itemType) : TDestSetController(itemType) {
    FItem = CheckedCast<TDestController>(Factory().NewDestController(itemType), "TObject");
    ItemDestController = FItem.get();
    AddSubController(FItem.get());
    FItem->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

T1ItemDestSetController::~T1ItemDestSetController() = default;

void T1ItemDestSetController::SetSourceSet(TSourceSetOptions* sourceSet) {
    TDestSetController::SetSourceSet(sourceSet);
    FItem->SetSourceOptions(sourceSet->Source.get());
}

void T1ItemDestSetController::SetModel(TDataConvertModel* model) {
    TDestSetController::SetModel(model);
    FItem->SetModel(DestSet->Dest.get());
}

void T1ItemDestSetController::InitUIForSubControllers() { FItem->SetUIPackage(GetUIPackage()); }
void T1ItemDestSetController::SourceChanged() { FItem->SourceChanged(); }
void T1ItemDestSetController::View() { FItem->View(); }
