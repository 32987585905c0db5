// One session's pages tied together: the composite UI package of the
// wizard's areas, the form mapper that keeps the controllers in a fixed
// order, and the session view configuration that binds each controller to
// its part of the session and relays change notices between the areas.
#pragma once

#include "ui/framework/UUIPackage.h"

#include <memory>
#include <string>
#include <vector>

class TConvertExecuteUIPackage;
class TConvertMiscController;
class TConvertMiscUIPackage;
class TConvertRowsSelectController;
class TConvertRowsSelectUIPackage;
class TConvertSession;
class TConvertSessionExecuteController;
class TConvertSessionSaveLoadAgent;
class TConvertTypeOptions;
class TDataConvertController;
class TDestSetController;
class TFieldMapController;
class TItemMapController;
class TPartUIPackage;
class TPreviewController;
class TSourceSetController;

class TConvertUIPackage : public TUIPackage {
    SL2_CLASS(TConvertUIPackage)
    explicit TConvertUIPackage(const TConvertTypeOptions& options);
    ~TConvertUIPackage() override;
    void Bind(QWidget* form) override;
    std::unique_ptr<TPartUIPackage> SourceArea, DestArea, ItemMap, FieldMap, Preview;
    std::unique_ptr<TConvertRowsSelectUIPackage> RowsSelect;
    std::unique_ptr<TPartUIPackage> Execute;
    std::unique_ptr<TConvertMiscUIPackage> Misc;
    const TConvertTypeOptions& Options;
};

// The convert UI package of set-to-set sessions: the per-item grid of the
// convert step uses the item map's column indexes.
class TBatchConvertUIPackage : public TConvertUIPackage {
    SL2_CLASS(TBatchConvertUIPackage)
    // Raises the "Cast Error: " text when the execute package is not a
    // TNItemConvertExecuteUIPackage or the item-map package not a TItemMapUIPackage.
    explicit TBatchConvertUIPackage(const TConvertTypeOptions& options);
};

class TConvertSessionFormMapper {
public:
    void Register(TDataConvertController* controller) { FControllers.push_back(controller); }
    void LoadSessionOptions();
    void SaveSessionOptions();
    bool ValidateAll();

private:
    std::vector<TDataConvertController*> FControllers;
};

class TConvertSessionViewConfiguration : public TObject {
    SL2_CLASS(TConvertSessionViewConfiguration)
    TConvertSessionViewConfiguration(TConvertSession* session, TConvertUIPackage* package);
    ~TConvertSessionViewConfiguration() override;
    void SaveAll();
    void LoadSessionFile(const std::string& fileName);
    bool Execute();
    void Stop();
    bool SaveSession();
    bool QuerySaveOnClose();
    void View();

    TSourceSetController* SourceSet = nullptr;
    TDestSetController* DestSet = nullptr;
    TItemMapController* ItemMapC = nullptr;
    TFieldMapController* FieldMapC = nullptr;
    TPreviewController* PreviewC = nullptr;
    TConvertRowsSelectController* RowsSelectC = nullptr;
    TConvertSessionExecuteController* ExecuteC = nullptr;
    TConvertMiscController* MiscC = nullptr;
    TConvertSessionFormMapper FormMapper;
    std::unique_ptr<TConvertSessionSaveLoadAgent> Agent;

private:
    void SourceChanged();
    void DestChanged();
    void FieldMapChanged();
    TConvertSession* FSession;
    TConvertUIPackage* FPackage;
    std::vector<std::unique_ptr<TDataConvertController>> FControllers;
};

// Makes the wizard's packages, controllers, forms and the view configuration
// creatable by the session object factory; called once at start-up.
void RegisterWizardClasses();
