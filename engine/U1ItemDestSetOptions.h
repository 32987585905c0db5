// The destination side with one destination for every item.
#pragma once

#include "engine/UDestSetOptions.h"

class T1ItemDestSetOptions : public TDestSetOptions {
    SL2_CLASS(T1ItemDestSetOptions)
    using TDestSetOptions::TDestSetOptions;
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    // Nothing to do between items: the same Dest serves them all, which is also why GetDestText
    // can describe it without knowing the current item.
    void ConfigItem(const TReferableItems& item) override {}
    std::string GetDestText() const override { return Dest->GetDestDescription(); }
};
