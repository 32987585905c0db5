/*
 * Raises a run's status: rejected rows lift only a success, while a failure overrides either.
 */
#include "core/UExitStatus.h"

void TRunStatus::NoteRejectedRows()
{
    if (FStatus < esRejectedRows)
        FStatus = esRejectedRows;
}

void TRunStatus::NoteLostValues() { NoteRejectedRows(); }

void TRunStatus::NoteFailure(const std::string& reason)
{
    if (FStatus != esFailure)
        FReason = reason;
    FStatus = esFailure;
    ++FFailures;
}
