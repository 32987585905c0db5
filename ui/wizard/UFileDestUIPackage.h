// The page of a file destination: the file part (name and encoding) and the
// destination kind's own export package, bound to the same form.
#pragma once

#include "ui/framework/UPartUIPackage.h"
#include "ui/wizard/UFileDestPages.h"

#include <memory>
#include <string>

class TFileDestUIPackage : public TPartUIPackage {
    SL2_CLASS(TFileDestUIPackage)
    // The export package is the kind's (the factory's NewFileExportUIPackage).
    explicit TFileDestUIPackage(std::string destType);
    ~TFileDestUIPackage() override;
    void Bind(QWidget* form) override;
    TDestFileUIPackage FilePackage;
    std::unique_ptr<TPartUIPackage> ExportPackage;
    std::string DestType;
};
