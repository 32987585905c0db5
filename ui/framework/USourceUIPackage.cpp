/*
 * Registers the UI package classes with TRttiUtil, TPartUIPackage ahead of TSourceUIPackage, which
 * derives from it.
 */
#include "ui/framework/USourceUIPackage.h"

void RegisterUiFrameworkClasses() {
    TRttiUtil::RegisterRttiClass<TUIPackage>();
    TRttiUtil::RegisterRttiClass<TPartUIPackage>();
    TRttiUtil::RegisterRttiClass<TSourceUIPackage>();
}
