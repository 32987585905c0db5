// Base of every page controller: moves data between its session part (model)
// and its view, may own a tree of sub-controllers, and loads, saves and
// validates that whole tree.
#pragma once

#include "engine/URttiUtil.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/UPartUIPackage.h"

#include <memory>
#include <vector>

class TDataConvertModel;

class TDataConvertController : public TObject {
    SL2_CLASS(TDataConvertController)
    TDataConvertController();
    ~TDataConvertController() override;
    TDataConvertController(const TDataConvertController&) = delete;
    TDataConvertController& operator=(const TDataConvertController&) = delete;

    // Set by the owner (a parent controller or the session view configuration).
    TNotifyEvent OnChange;

    virtual void SaveToModel() {}
    virtual void LoadFromModel() {}
    // Subclasses cast the package (CastUIPackage) and create their view here.
    virtual void InitUI() {}
    // A controller with sub-controllers overrides this and binds each of them to
    // its part of the package; the base raises "Should inherited
    // InitUIForSubControllers for " + class name when there are sub-controllers.
    virtual void InitUIForSubControllers();
    virtual bool Validate() { return true; }
    virtual void SetModel(TDataConvertModel* model) { FModel = model; }

    // Keeps the package, InitUI, wires the view's OnChange to ViewChanged,
    // InitUIForSubControllers.
    void SetUIPackage(TPartUIPackage* package);
    // Own LoadFromModel first, then each sub-controller's (parents before leaves).
    // A failure is logged ("Class: X.LoadSessionOptions, " + message) and raised
    // as "Can not load session".
    void LoadSessionOptions();
    // Each sub-controller's SaveSessionOptions first, then own SaveToModel
    // (leaves before parents); failures as above with "Can not save session".
    void SaveSessionOptions();
    // False at the first failing view, controller or sub-controller.
    bool ValidateAll();
    void SaveAndNotify();
    void ViewChanged(QObject* sender);
    void NotifyChange(QObject* sender);

    TPartUIPackage* GetUIPackage() const { return FUIPackage; }
    TDataConvertModel* GetModel() const { return FModel; }
    TDataConvertView* GetView() const { return FView.get(); }
    const std::vector<TDataConvertController*>& GetSubControllers() const { return FSubControllers; }

protected:
    // The package as T; "Cast Error: TPartUIPackage to T, Real type: ..." otherwise.
    template <class T>
    T* CastUIPackage() const {
        return CheckedCast<T>(FUIPackage, TPartUIPackage::StaticClassName());
    }
    void SetView(std::unique_ptr<TDataConvertView> view) { FView = std::move(view); }
    // The list does not own them; the subclass that made them frees them.
    void AddSubController(TDataConvertController* controller) { FSubControllers.push_back(controller); }

    TPartUIPackage* FUIPackage = nullptr; // not owned
    TDataConvertModel* FModel = nullptr;  // not owned
    std::unique_ptr<TDataConvertView> FView;
    std::vector<TDataConvertController*> FSubControllers;
};
