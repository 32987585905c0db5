#include "db/UDB2Registration.h"

#include "db/UDB2DBDictionary.h"
#include "db/UDB2DBHelper.h"
#include "db/UDB2DateFormatParser.h"
#include "db/UDBUtil.h"
#include "db/UUniProvider.h"
#include "engine/URttiUtil.h"

void RegisterDB2DatabaseRoles() {
    TRttiUtil::RegisterRttiClassAs<TDB2UniProvider>(BuildProviderComponentClassName("DB2"));
    TRttiUtil::RegisterRttiClass<TDB2DBHelper>();
    TRttiUtil::RegisterRttiClass<TDB2DBDictionary>();
}

void RegisterDB2ConversionRoles() {
    TRttiUtil::RegisterRttiClass<TDB2DateFormatParser>();
}
