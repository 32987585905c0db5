/*
 * Pairs the folder part of a folder destination's page with the export package that the session
 * object factory makes for the destination type; a current factory must be set before
 * construction, and both parts bind to the same form.
 */
#include "ui/wizard/UFolderContainUIPackage.h"

#include "engine/UConvertSessionObjectFactory.h"

#include <stdexcept>

TFolderContainUIPackage::TFolderContainUIPackage(std::string destType) : DestType(std::move(destType)) {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    ExportPackage = CheckedCast<TPartUIPackage>(f->NewFileExportUIPackage(DestType), "TObject");
}

TFolderContainUIPackage::~TFolderContainUIPackage() = default;

void TFolderContainUIPackage::Bind(QWidget* form) {
    FolderPackage.Bind(form);
    ExportPackage->Bind(form);
}
