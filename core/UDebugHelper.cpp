/*
 * Keeps one process-wide memory log and one set of names in a single state object, built on first
 * use. AttachDebugLogToGlobal hands the log's appender to a logger, after which the static methods
 * read or clear its text. The mutex here covers the name set, so marking and testing names may
 * come from several threads.
 */
#include "core/UDebugHelper.h"

#include "core/ULog.h"

#include <mutex>
#include <unordered_set>

namespace {

struct TDebugState {
    std::mutex Lock;
    TMemoryLogAppender Appender;
    std::unordered_set<std::string> Seen;
    TDebugState()
    {
        Appender.SetDebugLevel();
        Appender.MaxChars = TDebugHelper::MaxChars;
    }
};

TDebugState& State()
{
    // Never destroyed: loggers may still log during process exit.
    static TDebugState* state = new TDebugState();
    return *state;
}

} // namespace

void AttachDebugLogToGlobal(TLogger* global)
{
    global->AddAppender(&State().Appender);
}

std::string TDebugHelper::GetLog()
{
    return State().Appender.GetText();
}

void TDebugHelper::ClearLog()
{
    TDebugState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    // Text and names go together, so a name marked before this call counts as unseen again.
    s.Appender.Clear();
    s.Seen.clear();
}

void TDebugHelper::MarkSeen(const std::string& name)
{
    TDebugState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    s.Seen.insert(name);
}

bool TDebugHelper::IsSeen(const std::string& name)
{
    TDebugState& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    return s.Seen.count(name) != 0;
}

TMemoryLogAppender* TDebugHelper::Appender()
{
    return &State().Appender;
}
