// Item map of an item-to-item session: one item, nothing to configure, no keys.
#pragma once

#include "engine/UItemMapOptions.h"

class T1To1ItemMapOptions : public TItemMapOptions {
    SL2_CLASS(T1To1ItemMapOptions)
    void SaveToFile(const std::string&, const std::string&) override {}
    void LoadFromFile(const std::string&, const std::string&) override {}
    bool Equals(const TDataConvertModel& other) const override { return dynamic_cast<const T1To1ItemMapOptions*>(&other); }
    void ConfigItem(int) override {}
};
