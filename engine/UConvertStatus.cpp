/*
 * Keeps the account of one item's run and passes itself to the handlers set on its events. Reset
 * clears what the item before left, Start zeroes the row counters and stamps the clock, and Finish
 * stamps the end.
 */
#include "engine/UConvertStatus.h"

#include <chrono>

double TConvertStatus::Now()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TConvertStatus::Start()
{
    // Total, the warning counts and the descriptions are left alone, so values set before Start
    // survive it.
    Converted = 0;
    ErrorRows = 0;
    Committed = 0;
    SkippedEmptyRows = 0;
    SkippedUnreadRows = 0;
    LimitText.clear();
    ErrorText.clear();
    StartTick = Now();
    Fire(OnStart);
}

void TConvertStatus::Finish()
{
    EndTick = Now();
    Fire(OnEnd);
}

double TConvertStatus::ElapsedMs() const { return Now() - StartTick; }

void TConvertStatus::SettleTotal()
{
    // With 100 rows announced, 97 converted and none rejected, Total becomes 97; a single rejected
    // row leaves it at 100.
    if (Converted != Total && ErrorRows == 0)
        Total = Converted;
}

void TConvertStatus::Reset()
{
    Total = 0;
    Converted = 0;
    ErrorRows = 0;
    Committed = 0;
    SkippedEmptyRows = 0;
    SkippedUnreadRows = 0;
    LimitText.clear();
    ErrorText.clear();
    NoteText.clear();
    WarningText.clear();
    Warnings = 0;
    LossyWarnings = 0;
    ColumnWarnings = 0;
    SourceDesc.clear();
    DestDesc.clear();
}

std::string WarningsSummary(const TConvertStatus& status)
{
    if (status.Warnings <= 0)
        return {};
    std::string text = ".  " + std::to_string(status.Warnings) + (status.Warnings == 1 ? " warning" : " warnings") +
                       " of the source reader";
    if (status.LossyWarnings > 0)
        text += " (" + std::to_string(status.LossyWarnings) + " of them left cells empty, dropped or changed values)";
    return text + ".";
}
