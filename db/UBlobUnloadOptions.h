// Large objects of a database source written to files of their own, in
// numbered folders of FolderFileCount rows each.
#pragma once

#include <cstdint>
#include <string>

#include "db/ULobConvertOptions.h"

class TBlobUnloadOptions : public TLobConvertOptions {
    SL2_CLASS(TBlobUnloadOptions)
    bool ToSeparateFile = false;
    std::string FolderRoot;
    int32_t FolderFileCount = 1000;

    void Assign(const TLobConvertOptions& other) override;
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

    // FolderRoot/<row div FolderFileCount, 8 digits>/<row, 8 digits>.
    std::string GetBlobFilePath(int64_t row) const;
    // Creates FolderRoot and the row's folder when missing.
    void EnsureBlobFolder(int64_t row) const;
};
