/*
 * Holds one small memory appender that collects logged errors between Init and Done. Reports read
 * it and then empty it, so each report covers only what came since the last one. While no appender
 * exists HasErrors is false and Clear does nothing.
 */
#include "core/UExceptionStat.h"

#include "core/ULog.h"
#include "core/UUIServices.h"

#include <memory>

namespace {

std::unique_ptr<TMemoryLogAppender>& Stat()
{
    static std::unique_ptr<TMemoryLogAppender>* stat = new std::unique_ptr<TMemoryLogAppender>();
    return *stat;
}

} // namespace

void TExceptionStat::Init()
{
    auto& s = Stat();
    if (s)
        return; // already attached: a second one would count every error twice
    s = std::make_unique<TMemoryLogAppender>();
    s->SetErrorLevel();
    s->MaxChars = MaxChars;
    TLog::GetGlobalLogger()->AddAppender(s.get());
}

void TExceptionStat::Done()
{
    auto& s = Stat();
    if (!s)
        return;
    // Detached before it is freed, since the logger was given only a raw pointer.
    TLog::GetGlobalLogger()->RemoveAppender(s.get());
    s.reset();
}

bool TExceptionStat::HasErrors()
{
    auto& s = Stat();
    return s && !s->Lines.empty();
}

void TExceptionStat::Clear()
{
    if (auto& s = Stat())
        s->Clear();
}

void TExceptionStat::ReportIfErrors(const std::string& message)
{
    if (!HasErrors())
        return;
    ShowExceptionReport(message);
    Clear();
}

TMemoryLogAppender* TExceptionStat::Appender()
{
    return Stat().get();
}
