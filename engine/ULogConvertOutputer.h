// Writes a run to its log file only (the command-line road).
#pragma once

#include <string>

#include "engine/UConvertOutputer.h"

class TLogConvertOutputer : public TConvertOutputer {
    SL2_CLASS(TLogConvertOutputer)
    void DoError() override;
    void DoErrorLimit() override;
    void DoStart() override {}
    void DoEnd() override;
    void DoProgress() override {}

    // "hh:mm:ss" of whole seconds (rounded first, so 59,600 ms is 00:01:00).
    static std::string ElapsedText(double ms);
};
