// A session's source part for a workbook: the file part plus the sheet to
// read ("ALL" for every sheet, empty for the first) and the header flag.
#pragma once

#include <string>

#include "engine/UFileSourceOptions.h"

class TAdaptiveExcelReader;

class TExcelSourceOptions : public TFileSourceOptions {
    SL2_CLASS(TExcelSourceOptions)
    // The file keys, then "Sheet" (a name that begins and ends with a single
    // quote gets one more pair) and "Header" ("-1" or "0").
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    void CreateDataReader() override;
    // File name, sheet (folder sessions fall back to the first sheet when the
    // workbook lacks it) and header flag into the reader.
    void ConfigDataReader() override;
    bool GetHeader() const override { return Header; }
    // The base's reader; the workbook reader learns which columns are read,
    // so that "ALL" warns only of a later sheet's missing columns that matter.
    TDataReader* GetDataReader() override;
    std::string GetSourcePath() const override;
    // A workbook from a URL is read from the copy it was downloaded to: the
    // URL with the sheet (as a file's path is given with it), then that copy.
    std::string GetSourceSummary() const override;

    // Unless the name is "ALL" (any case), the caption becomes it without "$".
    void SetSheet(const std::string& name);
    TAdaptiveExcelReader* GetExcelReader() const;

    std::string Sheet;
    bool Header = false;
};

// Registers TExcelSourceOptions and the reader classes by name; called once
// at start-up (after the engine's own registrations).
void RegisterExcelSourceClasses();
