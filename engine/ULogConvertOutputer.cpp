#include "engine/ULogConvertOutputer.h"

#include <cmath>
#include <cstdio>

#include "engine/UConvertStatus.h"

std::string TLogConvertOutputer::ElapsedText(double ms)
{
    if (!(ms > 0))
        ms = 0;
    long long seconds = std::llround(ms / 1000.0);
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld:%.2lld:%.2lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

void TLogConvertOutputer::DoError() { Output(Status->ErrorText); }

void TLogConvertOutputer::DoErrorLimit() { Output(Status->LimitText); }

void TLogConvertOutputer::DoEnd()
{
    std::string line = std::to_string(Status->Converted) + " records" + "    Elapsed: " + ElapsedText(Status->ElapsedMs());
    if (Status->ErrorRows > 0)
        line += ".  " + std::to_string(Status->ErrorRows) + " rows can not convert.";
    if (!Status->SourceDesc.empty() && !Status->DestDesc.empty()) {
        Output(Status->SourceDesc);
        Output(Status->DestDesc);
    }
    Output(line);
}
