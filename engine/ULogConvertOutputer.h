// Writes a run to its log file only (the command-line road).
#pragma once

#include "engine/UConvertOutputer.h"

class TLogConvertOutputer : public TConvertOutputer {
    SL2_CLASS(TLogConvertOutputer)
    void DoError() override;
    void DoErrorLimit() override;
    void DoStart() override {}
    void DoEnd() override;
    void DoProgress() override {}
};
