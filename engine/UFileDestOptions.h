// A destination that writes each item into one text file of a kind (the
// kind's export part knows the writer); the field map carries each field's
// date format and NULLIF text.
#pragma once

#include "engine/UDestFileOptions.h"
#include "engine/UDestOptions.h"
#include "engine/UFileExportOptions.h"

#include <memory>
#include <string>

class TConvertSessionObjectFactory;
class TFileDateFormatMatcher;

class TFileDestOptions : public TDestOptions {
    SL2_CLASS(TFileDestOptions)
    // The export part is the kind's (the factory's NewFileExportOptions).
    TFileDestOptions(std::string fileKind, std::unique_ptr<TFileExportOptions> exportPart);
    ~TFileDestOptions() override;

    // The file part's keys, the export part's, then "Fields". A field name,
    // date format or NULLIF text holding "|" or "*" can not be stored and raises.
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The file part's keys, the export part's, then "Fields": entries
    // "name*type*dateformat*nullif" joined by "|". A non-empty "Fields" replaces
    // the field map; an entry of fewer than 4 pieces raises.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    // The export part's writer goes with the destination's.
    void FreeParts() override;
    // Makes and configures the export part's writer and takes it as Writer.
    void PrepareDataWriter() override;
    std::string GetDestDescription() const override;
    // DestFile without its folder.
    std::string GetItemName() const override;
    void FillDefaultFields() override {}

    std::string GetFileName() const { return DestFilePart.DestFile; }

    std::string FileKind;
    TDestFileOptions DestFilePart;
    std::unique_ptr<TFileExportOptions> Export;
    std::unique_ptr<TFileDateFormatMatcher> OwnedMatcher; // Matcher points here
};

// Makes "TFileDestOptions" and "TFolderContainOptions" buildable by the
// factory for a file kind whose export part the factory names. A build that
// registers a file destination kind calls it once at start-up; the factory
// must outlive every build.
void RegisterFileDestinationBuilders(TConvertSessionObjectFactory* factory);
