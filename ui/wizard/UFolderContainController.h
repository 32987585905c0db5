// The folder destination of a set-to-set session: the folder page and the
// destination kind's export page; a new source goes on to the export page.
#pragma once

#include "ui/wizard/UFileDestPages.h"
#include "ui/wizard/UFileExportController.h"
#include "ui/wizard/USetControllers.h"

#include <memory>
#include <string>

class TFolderContainOptions;

class TFolderContainController : public TDestSetContainController {
    SL2_CLASS(TFolderContainController)
    explicit TFolderContainController(std::string destType);
    ~TFolderContainController() override;
    void SetModel(TDataConvertModel* model) override;
    void InitUIForSubControllers() override;
    void SourceChanged(TSourceOptions* source) override;
    TDestFolderController& FolderController() { return FFolder; }
    TFileExportController* ExportController() const { return FExport.get(); }
    std::string DestType;
    TFolderContainOptions* Options = nullptr;

private:
    TDestFolderController FFolder;
    std::unique_ptr<TFileExportController> FExport;
};
