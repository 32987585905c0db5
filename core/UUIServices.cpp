/*
 * Keeps the two callbacks a user interface may register and calls them for the core, or falls back
 * to logging. Setters and callers share one locked store.
 */
#include "core/UUIServices.h"

#include "core/ULog.h"

#include <cstdio>
#include <mutex>

namespace {

struct THooks {
    std::mutex Lock;
    TShowExceptionReportHook Report;
    TNotifyUpdateHook Notify;
};

THooks& Hooks()
{
    // Allocated once and never destroyed, so the hooks and their mutex remain usable while other
    // static objects are torn down at exit.
    static THooks* hooks = new THooks();
    return *hooks;
}

} // namespace

void SetShowExceptionReportHook(TShowExceptionReportHook hook)
{
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    Hooks().Report = std::move(hook);
}

void ShowExceptionReport(const std::string& message)
{
    TShowExceptionReportHook hook;
    {
        std::lock_guard<std::mutex> guard(Hooks().Lock);
        // The hook is copied under the lock but called after its release, so it may set hooks
        // itself without deadlock.
        hook = Hooks().Report;
    }
    try {
        if (hook) {
            hook(message);
            return;
        }
        TLog::GetLogger("cmdline")->Error(message);
    } catch (const std::exception& e) {
        // The report must never raise to its caller; say on stderr what was lost.
        std::fprintf(stderr, "Cannot report error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "Cannot report error\n");
    }
    // Reached even if the logger raised, so the message still gets to stderr.
    if (!hook)
        std::fprintf(stderr, "%s\n", message.c_str());
}

void SetNotifyUpdateHook(TNotifyUpdateHook hook)
{
    std::lock_guard<std::mutex> guard(Hooks().Lock);
    Hooks().Notify = std::move(hook);
}

void NotifyUpdate()
{
    TNotifyUpdateHook hook;
    {
        std::lock_guard<std::mutex> guard(Hooks().Lock);
        hook = Hooks().Notify;
    }
    if (hook)
        hook();
    else
        TLog::GetGlobalLogger()->Debug("Update notice skipped: no user interface");
}
