// A UI package finds one page area's controls on a form by their component
// names and keeps them for the area's view.
#pragma once

#include "engine/URttiUtil.h"

class QWidget;

class TUIPackage : public TObject {
    SL2_CLASS(TUIPackage)
    // Finds the package's controls on the form (FindComponentOrRaise for the
    // required ones, FindComponentOrNil for optional ones). The base does nothing.
    virtual void Bind(QWidget* form) {}
};
