#include "ui/framework/UDataConvertController.h"

#include "core/ULog.h"
#include "engine/UDataConvertModel.h"

#include <stdexcept>

TDataConvertController::TDataConvertController() = default;
TDataConvertController::~TDataConvertController() = default;

void TDataConvertController::InitUIForSubControllers() {
    if (!FSubControllers.empty())
        throw std::runtime_error(std::string("Should inherited InitUIForSubControllers for ") + ClassName());
}

void TDataConvertController::SetUIPackage(TPartUIPackage* package) {
    FUIPackage = package;
    InitUI();
    if (FView) FView->OnChange = [this](QObject* sender) { ViewChanged(sender); };
    InitUIForSubControllers();
}

void TDataConvertController::LoadSessionOptions() {
    try {
        LoadFromModel();
        for (TDataConvertController* c : FSubControllers) c->LoadSessionOptions();
    } catch (const std::exception& e) {
        TLog::GetGlobalLogger()->Error(std::string("Class: ") + ClassName() + ".LoadSessionOptions, " + e.what());
        throw std::runtime_error("Can not load session");
    }
}

void TDataConvertController::SaveSessionOptions() {
    try {
        for (TDataConvertController* c : FSubControllers) c->SaveSessionOptions();
        SaveToModel();
    } catch (const std::exception& e) {
        TLog::GetGlobalLogger()->Error(std::string("Class: ") + ClassName() + ".SaveSessionOptions, " + e.what());
        throw std::runtime_error("Can not save session");
    }
}

bool TDataConvertController::ValidateAll() {
    if (FView && !FView->Validate()) return false;
    if (!Validate()) return false;
    for (TDataConvertController* c : FSubControllers)
        if (!c->ValidateAll()) return false;
    return true;
}

void TDataConvertController::SaveAndNotify() {
    SaveSessionOptions();
    NotifyChange(nullptr);
}

void TDataConvertController::ViewChanged(QObject* sender) {
    SaveToModel();
    NotifyChange(sender);
}

void TDataConvertController::NotifyChange(QObject* sender) {
    if (!OnChange) return;
    if (FModel) FModel->AfterLoad();
    OnChange(sender);
}
