// The source side of an item-to-item session: one source part, one item.
#pragma once

#include "engine/USourceSetOptions.h"

class T1ItemSourceSetOptions : public TSourceSetOptions {
    SL2_CLASS(T1ItemSourceSetOptions)
    using TSourceSetOptions::TSourceSetOptions;
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    // The source part's keys, then its names and sample rows.
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    void ConfigItem(int i) override {}
    int GetItemCount() override { return 1; }
    std::string GetSourceText() const override { return Source->GetSourceSummary(); }
};
