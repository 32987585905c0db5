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
    // A log file that fails mid-run (disk full) does not stop the import:
    // the failure and every later line go to stderr, and the run's exit
    // status becomes a failure.
    void Output(const std::string& text) override;
    bool HasFailed() const override { return FLogFailed; }

private:
    bool FLogFailed = false;
};
