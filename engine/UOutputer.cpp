/*
 * Appends run text to a log file; an empty file name disables this.
 */
#include "engine/UOutputer.h"

#include "core/ULog.h"

void TOutputer::Output(const std::string& text)
{
    if (!LogFile.empty())
        AppendLogLine(LogFile, text);
}

void TOutputer::SetLogFile(const std::string& fileName)
{
    LogFile = fileName;
    NoteRunLogFile(fileName);
}
