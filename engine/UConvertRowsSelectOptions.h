// Which rows of the source an item converts: all, or a window of LoadRows rows
// after SkipRows rows when LoadRowsType is "part" (any case).
#pragma once

#include "engine/UDataConvertModel.h"

#include <cstdint>
#include <string>

class TConvertRowsSelectOptions : public TDataConvertModel {
    SL2_CLASS(TConvertRowsSelectOptions)
    std::string LoadRowsType; // "All" or "part"; empty takes all rows
    int32_t LoadRows = 0;
    int32_t SkipRows = 0;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;

    // True when LoadRowsType in lower case is "part".
    bool IsPartialLoad() const;
};
