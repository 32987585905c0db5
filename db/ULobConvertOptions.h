// How large-object columns of a database source are exported.
#pragma once

#include <string>

#include "engine/UDataConvertModel.h"

// Two independent switches, both off until they are set or loaded; a new one has to be added to
// the copy, the save, the load and the comparison.
class TLobConvertOptions : public TDataConvertModel {
    SL2_CLASS(TLobConvertOptions)
    bool ExportClob = false;
    bool ExportBlob = false;

    virtual void Assign(const TLobConvertOptions& other);
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
};
