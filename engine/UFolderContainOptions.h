// Places each item of a set into its own file of one folder.
#pragma once

#include "engine/UDestFolderOptions.h"
#include "engine/UDestSetContainOptions.h"
#include "engine/UFileExportOptions.h"

#include <memory>
#include <string>

class TFolderContainOptions : public TDestSetContainOptions {
    SL2_CLASS(TFolderContainOptions)
    TFolderContainOptions(std::string fileKind, std::unique_ptr<TFileExportOptions> exportPart);
    ~TFolderContainOptions() override;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    std::string GetFolder() const override { return Folder.DestFolder; }
    // The file destination writes DestFolder/<item name as one file name>.<extension>
    // with the folder's encoding and this part's export settings.
    void ConfigItem(TDestOptions& dest, const TReferableItems& item) override;

    std::string FileKind;
    TDestFolderOptions Folder;
    std::unique_ptr<TFileExportOptions> Export;
};
