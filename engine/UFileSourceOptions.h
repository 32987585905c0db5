// A source part that reads one file, optionally fetched from a URL first.
#pragma once

#include "engine/USourceOptions.h"

#include <string>

class TFileSourceOptions : public TSourceOptions {
    SL2_CLASS(TFileSourceOptions)
    // The inherited keys, then "SourceFile" and "SourceUrl".
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // "SourceFile", falling back to the older key "DataFile" when empty. With a
    // "SourceUrl", the file is downloaded first on the command line, and in the
    // window only when the local file is missing.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    void CheckSelectedColumns() override {} // a file part keeps the user's selection
    // Reader (a file reader) gets FileNameColumn and FileNameWithoutExt.
    void ConfigDataReader() override;
    // Every column selected; the structure gets all column names and the field
    // types the sample rows suggest.
    void InitTableStruct() override;

    // The URL when one is set, else the file name.
    std::string GetSourcePath() const override { return Url.empty() ? FileName : Url; }
    // The file name without its folder.
    std::string GetItemName() const override;
    void SetSourceName(const std::string& name) override { SetFileName(name); }
    void SetParam(const std::string& key, const std::string& value) override;
    void GetParam(const std::string& key, std::string& result) const override;

    std::string GetFileName() const { return FileName; }
    // Fetches Url into FileName, with "Start download" ... "End download" on the
    // "cmdline" logger; raises "Download exception: " + the cause.
    void Download();
    // ItemName and Caption become the name without folder and extension.
    virtual void SetFileName(const std::string& name);

    std::string FileName;
    std::string Url;
    bool FileNameColumn = false;
    bool FileNameWithoutExt = false;
};
