// The base of every per-area package; created without a subclass it is the
// empty package of an area that has no controls on a given form.
#pragma once

#include "ui/framework/UUIPackage.h"

class TPartUIPackage : public TUIPackage {
    SL2_CLASS(TPartUIPackage)
};
