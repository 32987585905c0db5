// The part that places each item of an N-item destination set (a folder of
// files) by pointing the destination part at the item's own destination.
#pragma once

#include "engine/UDataConvertModel.h"

#include <string>

class TDestOptions;

// What a destination set is told about one item.
struct TReferableItems {
    std::string DestItemName;
    std::string SourceCaption;
};

class TDestSetContainOptions : public TDataConvertModel {
    SL2_CLASS(TDestSetContainOptions)
    virtual void ConfigItem(TDestOptions& dest, const TReferableItems& item) = 0;
    virtual bool ContainsItem(const std::string& name) const { return false; }
    virtual std::string GetFolder() const = 0;
    // The name with every "\" and "/" replaced by "_", so that it names one file.
    virtual std::string MakeFileName(const std::string& name) const;
};
