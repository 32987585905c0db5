// The source side of a session: one source part (item to item) or a set of
// items read one after another through the same source part.
#pragma once

#include "engine/UDataConvertModel.h"
#include "engine/USourceOptions.h"

#include <memory>
#include <string>
#include <vector>

class TConvertSessionObjectFactory;

class TSourceSetOptions : public TDataConvertModel {
    SL2_CLASS(TSourceSetOptions)
    // The source part is made by the factory for the source type.
    TSourceSetOptions(TConvertSessionObjectFactory& factory, std::string sourceType);
    ~TSourceSetOptions() override;

    // Names of the items that succeeded in a run. Returns what could not be
    // done with them (a workbook not moved), one text each; empty when all went.
    virtual std::vector<std::string> AfterConvertAll(const std::vector<std::string>& names) { return {}; }
    // True when AfterConvertAll moves the source files.
    virtual bool MovesFiles() const { return false; }
    virtual void ConfigItem(int i) = 0;
    virtual int GetItemCount() = 0;
    virtual std::string GetSourceText() const = 0;
    // The files a run reads: the file source's file (none for another kind
    // of source).
    virtual std::vector<std::string> GetSourceFiles() const;

    std::string SourceType;
    std::unique_ptr<TSourceOptions> Source;
};
