// The process exit status of a run: 0 when every item succeeded, 1 when the run
// completed with rejected rows or values the reader lost, 2 on any failure.
// Outcomes only ever raise the status, so a later success cannot hide an
// earlier failure.
#pragma once

#include <string>

enum TExitStatus : int { esSuccess = 0, esRejectedRows = 1, esFailure = 2 };

// The outcome of one run. The run owns it (the application's command-line
// branch makes one per run and hands it down to what notes outcomes): two
// runs in one process, or a test after another, never see each other's.
class TRunStatus {
public:
    // Rows were rejected but the run went on.
    void NoteRejectedRows();
    // The workbook reader left cells empty, dropped cells or rows, or changed
    // values: the run completed, but not every value landed as the sheet shows it.
    void NoteLostValues();
    // Something failed (logon, missing or invalid file, a failed item, an escaped
    // exception, an unwritable log file); the reason is kept for the caller to show.
    void NoteFailure(const std::string& reason);
    TExitStatus Current() const { return FStatus; }
    // Failures noted so far: a caller tells whether a step of its own failed.
    int FailureCount() const { return FFailures; }
    // The first failure's reason, empty when none.
    const std::string& FirstFailure() const { return FReason; }

private:
    TExitStatus FStatus = esSuccess;
    std::string FReason;
    int FFailures = 0;
};
