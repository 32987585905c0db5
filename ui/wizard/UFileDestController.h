// The destination of a session kind that writes one file: the file page
// (name and encoding) and the kind's export page. The file name follows the
// source; View shows the written file.
#pragma once

#include "ui/wizard/UFileDestPages.h"
#include "ui/wizard/UFileExportController.h"
#include "ui/wizard/USetControllers.h"

#include <memory>
#include <string>

class TFileDestOptions;

class TFileDestController : public TDestController {
    SL2_CLASS(TFileDestController)
    explicit TFileDestController(std::string destType);
    ~TFileDestController() override;
    void SetModel(TDataConvertModel* model) override;
    // Binds both pages; a destination without a file name yet gets "query".
    void InitUIForSubControllers() override;
    // A name from the source's item (the source's caption when one file takes
    // every item); never the source file itself.
    void SourceChanged() override;
    // The written file in the file viewer; "Excel" and "Html" files open in
    // the desktop's program for them.
    void View() override;
    TDestFileController& FileController() { return FFile; }
    TFileExportController* ExportController() const { return FExport.get(); }
    std::string DestType;
    TFileDestOptions* Options = nullptr;

private:
    void FileChanged(QObject* sender);
    void ExportChanged(QObject* sender);
    TDestFileController FFile;
    std::unique_ptr<TFileExportController> FExport;
};

// Makes the file and folder destination pages and the source data grid
// buildable by the session object factory, for a build that registers a
// session kind using them. This program's own kinds use none of them.
void RegisterFileDestinationPages();
