// One entry of a set-to-set item map: which source item goes to which destination.
#pragma once

#include "engine/URttiUtil.h"

#include <string>

class TItemMapItem : public TObject {
    SL2_CLASS(TItemMapItem)
    bool Selected = false;
    std::string SourceName;
    std::string DestName;
    bool Equals(const TItemMapItem& o) const {
        return Selected == o.Selected && SourceName == o.SourceName && DestName == o.DestName;
    }
};
