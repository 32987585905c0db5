// The destination side of a session: one destination part, or (for a set of
// destinations) that part placed anew for each item.
#pragma once

#include "engine/UDataConvertModel.h"
#include "engine/UDestOptions.h"
#include "engine/UDestSetContainOptions.h"

#include <memory>
#include <string>

class TConvertSessionObjectFactory;

class TDestSetOptions : public TDataConvertModel {
    SL2_CLASS(TDestSetOptions)
    // The destination part is made by the factory for the destination type.
    TDestSetOptions(TConvertSessionObjectFactory& factory, std::string destType);
    ~TDestSetOptions() override;

    virtual void ConfigItem(const TReferableItems& item) = 0;
    virtual std::string GetDestText() const = 0;
    // The destination part's files.
    void AddRunOutputs(std::vector<TRunOutput>& outputs) const override {
        if (Dest) Dest->AddRunOutputs(outputs);
    }

    std::string DestType;
    std::unique_ptr<TDestOptions> Dest;
};
