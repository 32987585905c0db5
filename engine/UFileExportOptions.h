// The kind-specific half of a file destination: the writer of one file kind
// (its extension and settings) and the field information it writes with.
// A build that registers a file destination kind supplies one descendant.
#pragma once

#include "engine/UDataConvertModel.h"

#include <memory>
#include <string>
#include <vector>

class TDateFormatParser;
class TFileDateFormatMatcher;
class TFileWriter;

class TFileExportOptions : public TDataConvertModel {
    SL2_CLASS(TFileExportOptions)
    TFileExportOptions();
    ~TFileExportOptions() override;

    virtual void CopySettings(const TFileExportOptions& other) = 0;
    // Makes Writer.
    virtual void CreateWriter() = 0;
    // Passes the settings to Writer.
    virtual void ConfigWriter() = 0;
    virtual void SetSourceCaption(const std::string& caption) {}
    virtual std::string GetExportDescription() const { return {}; }
    virtual std::string GetExportSummary() const { return {}; }
    // Without the dot; empty in the base.
    virtual std::string GetExtension() const { return {}; }

    // Copies of the four lists.
    void SetFieldInfo(const std::vector<std::string>& names, const std::vector<std::string>& dateMasks,
                      const std::vector<std::string>& numericNames, const std::vector<std::string>& nullIfValues);
    std::unique_ptr<TFileDateFormatMatcher> CreateMatcher();
    void FreeWriter();
    // The date parser the written values are prepared with (made on first use).
    TDateFormatParser& DateParser();

    std::string FileName;
    // Made by CreateWriter; the destination part takes it over for the run.
    std::unique_ptr<TFileWriter> Writer;
    std::vector<std::string> FieldNames;
    std::vector<std::string> DateMasks;
    std::vector<std::string> NumericFields;
    std::vector<std::string> NullIfValues;
    bool ExportFlag = false;

private:
    std::unique_ptr<TDateFormatParser> FParser;
};
