// The number of rejected rows an item may have before it is ended, and the
// run's log file.
#pragma once

#include "engine/UDataConvertModel.h"

#include <cstdint>
#include <string>

class TConvertMiscOptions : public TDataConvertModel {
    SL2_CLASS(TConvertMiscOptions)
    int32_t ErrorsToAllow = 50; // 0 or less allows any number
    std::string LogFile;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
};
