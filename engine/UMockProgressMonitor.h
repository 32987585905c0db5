// A progress sink that shows nothing, for runs without a window.
#pragma once

#include "engine/UProgressMonitor.h"

class TMockProgressMonitor : public TProgressMonitor {
    SL2_CLASS(TMockProgressMonitor)
    void SetMax(int64_t) override {}
    void Progress(int64_t) override {}
    void Finish(int64_t) override {}
    void Reset() override {}
    void ShowNotify(const std::string&) override {}
    void ShowMessage(const std::string&) override {}
};
