// Runs one session file from the command line, writing the run to the log file.
#pragma once

#include <string>
#include <vector>

class TConvertSessionObjectFactory;
class TRunStatus;

class TConvertSessionCmdHandler {
public:
    TConvertSessionCmdHandler(TConvertSessionObjectFactory& factory, TRunStatus& status)
        : FFactory(factory), FStatus(status) {}
    // Loads the session, runs it with the log outputer and records each item's
    // rating in the run's status ("Partly": rejected rows, "Failed": failure).
    // Raises, before the session is read, while another run of the same
    // session file is running (TRunLock). `runInputs`: the other files the
    // run reads (a workspace list and its sessions), never a folder's items.
    void Run(const std::string& sessionFile, const std::string& logFile,
             const std::vector<std::string>& runInputs = {});
    // After Run: the run's last line saying where it resumes (empty: none).
    const std::string& LastResumeLine() const { return FLastResume; }
    // After Run: a folder session's lines for each workbook it did not import in full.
    const std::vector<std::string>& WorkbookResumeLines() const { return FBookResumes; }

private:
    std::string FLastResume;
    std::vector<std::string> FBookResumes;
    TConvertSessionObjectFactory& FFactory;
    TRunStatus& FStatus; // the outcome of the run this session is part of
};
