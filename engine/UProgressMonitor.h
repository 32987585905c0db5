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

    double StartTick = 0; // monotonic milliseconds when counting began
    int64_t Step = 1;
    std::string Unit;
};
