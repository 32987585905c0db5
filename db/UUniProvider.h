// The provider component of a database kind. The access layer needs no
// per-kind set-up beyond the connection string, so the component only has to
// exist (and be found by name) while connections of its kind are used.
#pragma once

#include "engine/URttiUtil.h"

class TUniProvider : public TComponent {
    SL2_CLASS(TUniProvider)
    using TComponent::TComponent;
};

class TDB2UniProvider : public TUniProvider {
    SL2_CLASS(TDB2UniProvider)
    using TUniProvider::TUniProvider;
};
