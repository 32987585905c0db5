// Turns a session into a list of items and configures the source and
// destination sides before each item is run.
#pragma once

#include "engine/UDataConvertModel.h"

class TSourceSetOptions;
class TDestSetOptions;

class TItemMapOptions : public TDataConvertModel {
    SL2_CLASS(TItemMapOptions)
    // The sets are the session's; the map only observes them.
    virtual void SetSourceSet(TSourceSetOptions* set) { SourceSet = set; }
    virtual void SetDestSet(TDestSetOptions* set) { DestSet = set; }
    virtual int GetItemCount();
    virtual void ConfigItem(int i) = 0;
    virtual void AfterConvertOne(int i) {}

    TSourceSetOptions* SourceSet = nullptr;
    TDestSetOptions* DestSet = nullptr;
};
