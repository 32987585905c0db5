// The process exit status of a run: 0 when every item succeeded, 1 when the run
// completed with rejected rows or values the reader lost, 2 on any failure.
// Outcomes only ever raise the status, so a later success cannot hide an
// earlier failure.
#pragma once

#include <string>

enum TExitStatus : int { esSuccess = 0, esRejectedRows = 1, esFailure = 2 };

class TRunStatus {
public:
    // Rows were rejected but the run went on.
    static void NoteRejectedRows();
    // The workbook reader left cells empty, dropped cells or rows, or changed
    // values: the run completed, but not every value landed as the sheet shows it.
    static void NoteLostValues();
    // Something failed (logon, missing or invalid file, a failed item, an escaped
    // exception, an unwritable log file); the reason is kept for the caller to show.
    static void NoteFailure(const std::string& reason);
    static TExitStatus Current();
    // Failures noted so far: a caller tells whether a step of its own failed.
    static int FailureCount();
    // The first failure's reason, empty when none.
    static std::string FirstFailure();
    // Back to success (a new run in the same process, tests).
    static void Reset();
};
