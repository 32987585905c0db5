// Runs one session file from the command line, writing the run to the log file.
#pragma once

#include <string>

class TConvertSessionObjectFactory;

class TConvertSessionCmdHandler {
public:
    explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory& factory) : FFactory(factory) {}
    // Loads the session, runs it with the log outputer and records each item's
    // rating for the exit status ("Partly": rejected rows, "Failed": failure).
    // Raises, before the session is read, while another run of the same
    // session file is running (TRunLock).
    void Run(const std::string& sessionFile, const std::string& logFile);

private:
    TConvertSessionObjectFactory& FFactory;
};
