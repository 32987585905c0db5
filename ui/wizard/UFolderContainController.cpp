/*
 * Joins a folder page and the settings page of one destination type under a single controller. The
 * constructor obtains the export controller from the current session object factory, throwing when
 * there is none, and routes the changes of both pages to ViewChanged. SetModel and
 * InitUIForSubControllers then give each page its own part of the options and of the UI package.
 */
#include "ui/wizard/UFolderContainController.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFolderContainOptions.h"
#include "ui/wizard/UFolderContainUIPackage.h"

#include <stdexcept>

TFolderContainController::TFolderContainController(std::string destType) : DestType(std::move(destType)) {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    FExport = CheckedCast<TFileExportController>(f->NewFileExportController(DestType), "TObject");
    AddSubController(&FFolder);
    AddSubController(FExport.get());
    FFolder.OnChange = [this](QObject* sender) { ViewChanged(sender); };
    FExport->OnChange = [this](QObject* sender) { ViewChanged(sender); };
}

TFolderContainController::~TFolderContainController() = default;

void TFolderContainController::SetModel(TDataConvertModel* model) {
    TDestSetContainController::SetModel(model);
    Options = CheckedCast<TFolderContainOptions>(model, "TDataConvertModel");
    // The sub-controllers receive plain pointers into Options, so they edit its parts in place.
    FFolder.SetModel(&Options->Folder);
    FExport->SetModel(Options->Export.get());
}

void TFolderContainController::InitUIForSubControllers() {
    auto* p = CastUIPackage<TFolderContainUIPackage>();
    FFolder.SetUIPackage(&p->FolderPackage);
    FExport->SetUIPackage(p->ExportPackage.get());
}

void TFolderContainController::SourceChanged(TSourceOptions* source) { FExport->SourceChanged(source); }
