// The destination side of a set-to-set session: the contain part places the
// destination part for each item.
#pragma once

#include "engine/UDestSetOptions.h"

class TNItemDestSetOptions : public TDestSetOptions {
    SL2_CLASS(TNItemDestSetOptions)
    TNItemDestSetOptions(TConvertSessionObjectFactory& factory, std::string destType);
    ~TNItemDestSetOptions() override;
    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    void AfterLoad() override { Contain->AfterLoad(); }
    void ConfigItem(const TReferableItems& item) override;
    std::string GetDestText() const override { return Contain->GetFolder(); }

    std::unique_ptr<TDestSetContainOptions> Contain;
};
