// The page of a folder destination (one file per item): the folder part
// (folder and encoding) and the destination kind's own export package.
#pragma once

#include "ui/framework/UPartUIPackage.h"
#include "ui/wizard/UFileDestPages.h"

#include <memory>
#include <string>

class TFolderContainUIPackage : public TPartUIPackage {
    SL2_CLASS(TFolderContainUIPackage)
    explicit TFolderContainUIPackage(std::string destType);
    ~TFolderContainUIPackage() override;
    void Bind(QWidget* form) override;
    TDestFolderUIPackage FolderPackage;
    std::unique_ptr<TPartUIPackage> ExportPackage;
    std::string DestType;
};
