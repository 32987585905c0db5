#include "engine/ULogConvertOutputer.h"

#include <algorithm>

#include <cstdio>
#include <stdexcept>

#include "core/UExitStatus.h"
#include "core/ULog.h"
#include "core/UTimeText.h"
#include "engine/UConvertStatus.h"

TLogConvertOutputer::~TLogConvertOutputer()
{
    if (!LogFile.empty())
        ReleaseRunLogReserve(LogFile);
}

void TLogConvertOutputer::DoError()
{
    // Once the log is short of room, a rejected row's lines (it is in the
    // bad-rows file) leave the room to the lines that end the run.
    if (FLogShort || FLogFailed) {
        std::fprintf(stderr, "%s\n", Status->ErrorText.c_str());
        return;
    }
    Output(Status->ErrorText);
}

void TLogConvertOutputer::DoErrorLimit() { Output(Status->LimitText); }

void TLogConvertOutputer::DoEnd()
{
    std::string line = std::to_string(Status->Converted) + " records" + "    Elapsed: " + MillisecondsToHms(Status->ElapsedMs());
    // Each sentence after the first ends with its own full stop; the one
    // before it gets none of its own then.
    auto add = [&line](const std::string& sentence) {
        line += line.back() == '.' ? "  " : ".  ";
        line += sentence;
    };
    if (Status->ErrorRows > 0)
        add(std::to_string(Status->ErrorRows) + " rows can not convert.");
    if (Status->SkippedEmptyRows > 0)
        add(std::to_string(Status->SkippedEmptyRows) + " empty rows skipped.");
    if (Status->SkippedUnreadRows > 0)
        add(std::to_string(Status->SkippedUnreadRows) +
            " rows skipped whose values are only in columns the session does not read.");
    if (const std::string warnings = WarningsSummary(*Status); warnings.size() > 3)
        add(warnings.substr(3)); // after its own ".  "
    if (!Status->SourceDesc.empty() && !Status->DestDesc.empty()) {
        Output(Status->SourceDesc);
        Output(Status->DestDesc);
    }
    Output(line);
}

void TLogConvertOutputer::EndRun(const std::string& reason)
{
    if (FRunStatus)
        FRunStatus->NoteFailure(reason);
    if (Status && Status->OutputFailure.empty())
        Status->OutputFailure = reason;
}

void TLogConvertOutputer::Output(const std::string& text)
{
    // The line of the text that says where the run resumes (a failure's
    // message may go on with the driver's lines after it).
    for (size_t at = 0; at < text.size();) {
        const size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        const bool resume = line.find("SkipRows=") != std::string::npos || line.find(" as it stands") != std::string::npos;
        if (resume) FLastResume = line;
        // A folder session names each workbook it did not import in full on
        // a line of its own: its steps are all of them, not the last alone.
        const bool book = (line.rfind("To resume ", 0) == 0 && resume) ||
                          (line.rfind("To import ", 0) == 0 && line.find(", which this run did not reach") != std::string::npos) ||
                          line.rfind("Not reached, the run ended before these files", 0) == 0;
        if (book && std::find(FBookLines.begin(), FBookLines.end(), line) == FBookLines.end()) FBookLines.push_back(line);
    }
    if (!FLogFailed) {
        try {
            TConvertOutputer::Output(text);
        } catch (const std::exception& e) {
            FLogFailed = true;
            const std::string reason = "Can not write the log file " + LogFile + ": " + e.what() +
                                       "; the run ends here, and its last lines are on stderr";
            std::fprintf(stderr, "%s\n", reason.c_str());
            EndRun(reason);
            std::fprintf(stderr, "%s\n", text.c_str());
            return;
        }
        if (FLogShort) {
            std::fprintf(stderr, "%s\n", text.c_str());
            return;
        }
        const std::string shortOf = RunLogShortOfRoom(LogFile);
        if (shortOf.empty())
            return;
        FLogShort = true;
        const std::string reason = "The log file " + LogFile + " is nearly out of room (" + shortOf +
                                   "): the run ends here, while the log still takes its last lines";
        EndRun(reason);
        Output(reason);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}
