#include "core/UExitStatus.h"

#include <mutex>

namespace {

struct TState {
    std::mutex Lock;
    TExitStatus Status = esSuccess;
    std::string Reason;
    int Failures = 0;
};

TState& State()
{
    static TState* s = new TState();
    return *s;
}

} // namespace

void TRunStatus::NoteRejectedRows()
{
    std::lock_guard<std::mutex> guard(State().Lock);
    if (State().Status < esRejectedRows)
        State().Status = esRejectedRows;
}

void TRunStatus::NoteFailure(const std::string& reason)
{
    std::lock_guard<std::mutex> guard(State().Lock);
    if (State().Status != esFailure)
        State().Reason = reason;
    State().Status = esFailure;
    ++State().Failures;
}

int TRunStatus::FailureCount()
{
    std::lock_guard<std::mutex> guard(State().Lock);
    return State().Failures;
}

void TRunStatus::NoteLostValues() { NoteRejectedRows(); }

TExitStatus TRunStatus::Current()
{
    std::lock_guard<std::mutex> guard(State().Lock);
    return State().Status;
}

std::string TRunStatus::FirstFailure()
{
    std::lock_guard<std::mutex> guard(State().Lock);
    return State().Reason;
}

void TRunStatus::Reset()
{
    std::lock_guard<std::mutex> guard(State().Lock);
    State().Status = esSuccess;
    State().Reason.clear();
    State().Failures = 0;
}

