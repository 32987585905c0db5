/*
 * Puts the DB2 writer alone into the class registry.
 */
#include "db/UDB2Writer.h"

void RegisterDB2Writer() { TRttiUtil::RegisterRttiClass<TDB2Writer>(); }
