// Item map of a set-to-set session: a list of source items, each mapped to a
// destination name resolved by the destination side. This program registers no
// set-to-set convert type; the sides come from factory operations a product
// that wants this shape must supply.
#pragma once

#include "engine/UItemMapItem.h"
#include "engine/UItemMapOptions.h"

#include <memory>
#include <vector>

class TConvertSessionObjectFactory;
class TConvertTypeOptions;

using TItemMapItems = std::vector<std::unique_ptr<TItemMapItem>>;

// One side of a set-to-set item map; it shares the map's Items list.
class TItemMapSideOptions : public TDataConvertModel {
    SL2_CLASS(TItemMapSideOptions)
    virtual void SetSourceSet(TSourceSetOptions* set) { SourceSet = set; }
    virtual void SetDestSet(TDestSetOptions* set) { DestSet = set; }
    // Told that the item of this source has been configured.
    virtual void ItemConfigured(const std::string& sourceName) {}
    // The resolved destination name for a name; raises when it cannot be resolved.
    virtual std::string ResolveDestName(const std::string& name) { return name; }
    // Called after an item was converted.
    virtual void AfterItemConverted() {}
    // The destination name of the Items entry at that position.
    virtual std::string DestNameAt(int position);

    TItemMapItems* Items = nullptr;
    TSourceSetOptions* SourceSet = nullptr;
    TDestSetOptions* DestSet = nullptr;
};

class TNToNItemMapOptions : public TItemMapOptions {
    SL2_CLASS(TNToNItemMapOptions)
    TNToNItemMapOptions(TConvertSessionObjectFactory& factory, const TConvertTypeOptions& options);
    ~TNToNItemMapOptions() override;

    void SaveToFile(const std::string& fileName, const std::string& section) override;
    void LoadFromFile(const std::string& fileName, const std::string& section) override;
    bool Equals(const TDataConvertModel& other) const override;
    void SetSourceSet(TSourceSetOptions* set) override;
    void SetDestSet(TDestSetOptions* set) override;
    // The number of Selected items.
    int GetItemCount() override;
    void ConfigItem(int i) override;
    void AfterConvertOne(int i) override { DestSide->AfterItemConverted(); }

    TItemMapItems Items;
    std::unique_ptr<TItemMapSideOptions> SourceSide;
    std::unique_ptr<TItemMapSideOptions> DestSide;
};
