#include "ui/framework/UFrameworkClasses.h"

#include "ui/framework/UDataConvertController.h"
#include "ui/framework/UDataConvertView.h"
#include "ui/framework/USourceUIPackage.h"

void RegisterUiFrameworkClasses() {
    TRttiUtil::RegisterRttiClass<TUIPackage>();
    TRttiUtil::RegisterRttiClass<TPartUIPackage>();
    TRttiUtil::RegisterRttiClass<TSourceUIPackage>();
    TRttiUtil::RegisterRttiClass<TDataConvertView>();
    TRttiUtil::RegisterRttiClass<TDataConvertController>();
}
