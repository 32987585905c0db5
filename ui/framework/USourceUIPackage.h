// The base of the source-type packages: the kind of set the source page serves.
#pragma once

#include "ui/framework/UPartUIPackage.h"

#include <string>

class TSourceUIPackage : public TPartUIPackage {
    SL2_CLASS(TSourceUIPackage)
    // "SetType1To1", "SetTypeNTo1" or "SetTypeNToN".
    std::string SetType = "SetType1To1";
};
