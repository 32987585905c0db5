/*
 * Obtains the export package of a destination type from the current session object factory,
 * throwing when there is none, and binds it to the same form as the file package.
 */
#include "ui/wizard/UFileDestUIPackage.h"

#include "engine/UConvertSessionObjectFactory.h"

#include <stdexcept>

TFileDestUIPackage::TFileDestUIPackage(std::string destType) : DestType(std::move(destType)) {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    ExportPackage = CheckedCast<TPartUIPackage>(f->NewFileExportUIPackage(DestType), "TObject");
}

TFileDestUIPackage::~TFileDestUIPackage() = default;

void TFileDestUIPackage::Bind(QWidget* form) {
    FilePackage.Bind(form);
    ExportPackage->Bind(form);
}
