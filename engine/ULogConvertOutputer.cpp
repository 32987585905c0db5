#include "engine/ULogConvertOutputer.h"

#include "core/UTimeText.h"
#include "engine/UConvertStatus.h"

void TLogConvertOutputer::DoError() { Output(Status->ErrorText); }

void TLogConvertOutputer::DoErrorLimit() { Output(Status->LimitText); }

void TLogConvertOutputer::DoEnd()
{
    std::string line = std::to_string(Status->Converted) + " records" + "    Elapsed: " + MillisecondsToHms(Status->ElapsedMs());
    if (Status->ErrorRows > 0)
        line += ".  " + std::to_string(Status->ErrorRows) + " rows can not convert.";
    if (!Status->SourceDesc.empty() && !Status->DestDesc.empty()) {
        Output(Status->SourceDesc);
        Output(Status->DestDesc);
    }
    Output(line);
}
