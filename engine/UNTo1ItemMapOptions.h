// Item map of a set-to-item session: every item of the source set goes into
// the one shared destination, the first item opening and the last closing it.
#pragma once

#include "engine/UItemMapOptions.h"

class TNTo1ItemMapOptions : public TItemMapOptions {
    SL2_CLASS(TNTo1ItemMapOptions)
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool Equals(const TDataConvertModel& other) const override { return dynamic_cast<const TNTo1ItemMapOptions*>(&other); }
    void ConfigItem(int i) override;
};
