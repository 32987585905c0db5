// Writes a run to its log file only (the command-line road).
#pragma once

#include "engine/UConvertOutputer.h"

#include <string>
#include <vector>

class TRunStatus;

class TLogConvertOutputer : public TConvertOutputer {
    SL2_CLASS(TLogConvertOutputer)
    void DoError() override;
    void DoErrorLimit() override;
    void DoStart() override {}
    void DoEnd() override;
    void DoProgress() override {}
    ~TLogConvertOutputer() override;
    // A log file that fails mid-run (a full disk) ends the run before its
    // next row: a run going on would commit rows no line of its log names.
    // The log takes whole lines only (a line written in part is cut back);
    // the reason and every later line go to stderr, and the run's exit
    // status becomes a failure. A disk nearly full ends the run the same
    // way, while the room the log keeps (ULog) still takes its last lines.
    void Output(const std::string& text) override;
    bool HasFailed() const override { return FLogFailed || FLogShort; }
    // The run whose outcome a failing log makes a failure (not owned; none:
    // the failure ends the run all the same).
    void SetRunStatus(TRunStatus* status) { FRunStatus = status; }
    // The last line of the run that says where it resumes (one naming a
    // SkipRows, or one saying to run the session again as it stands); empty
    // when none was output. A workspace's last lines repeat it.
    const std::string& LastResumeLine() const { return FLastResume; }
    // A folder session's lines, one per workbook it did not import in full
    // ("To resume WORKBOOK alone, ...", "To import WORKBOOK, which this run
    // did not reach, ...", "Not reached, ..."), in their order.
    const std::vector<std::string>& WorkbookResumeLines() const { return FBookLines; }

private:
    std::string FLastResume;
    std::vector<std::string> FBookLines;
    bool FLogFailed = false; // a line did not reach the log
    bool FLogShort = false;  // the log is short of room: the run ends
    TRunStatus* FRunStatus = nullptr;
    void EndRun(const std::string& reason);
};
