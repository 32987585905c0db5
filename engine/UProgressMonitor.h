// The abstract progress sink of a run (bar, message and notice lines).
#pragma once

#include <cstdint>
#include <string>

#include "engine/URttiUtil.h"

class TProgressMonitor : public TObject {
    SL2_CLASS(TProgressMonitor)
    virtual void SetMax(int64_t total) = 0;
    // Shows the count when it is a multiple of Step.
    virtual void Progress(int64_t count) = 0;
    virtual void Finish(int64_t count) = 0;
    virtual void Reset() = 0;
    virtual void ShowNotify(const std::string& text) = 0;
    virtual void ShowMessage(const std::string& text) = 0;

    void SetStep(int64_t n) { Step = n == 0 ? 1 : n; }
    // The display step of a run of `total` rows: every row below 100 rows,
    // every hundredth of the run up to 10,000 rows, every 100th row above.
    static int64_t StepForTotal(int64_t total)
    {
        if (total < 100)
            return 1;
        if (total > 10000)
            return 100;
        return (total + 99) / 100;
    }

    double StartTick = 0; // monotonic milliseconds when counting began
    int64_t Step = 1;
    std::string Unit;
};
