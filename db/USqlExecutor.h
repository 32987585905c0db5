// Runs SQL text (one or more statements) on a database side.
#pragma once

#include <string>

#include "engine/URttiUtil.h"

class TSqlExecutor : public TObject {
    SL2_CLASS(TSqlExecutor)
    // True when the text ran; a failing statement raises.
    virtual bool ExecuteSql(const std::string& sql) = 0;
};
