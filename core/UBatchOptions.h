// What a batch file runs: a session (or task) file and the log file of the run,
// written as a one-line POSIX shell script that starts this program.
#pragma once

#include <string>

class TBatchOptions {
public:
    virtual ~TBatchOptions() = default;

    // First failure wins; its text is kept in Message.
    virtual bool Validate();
    virtual void WriteBatchFile() = 0;

    // The command line of the script: the executable and the "key" and
    // "logfile" arguments, each single-quoted so that no file name can run
    // commands when a scheduler runs the script.
    std::string BuildBatchLine(const std::string& exePath) const;
    // The program a script starts: the running executable unless one is set
    // (a test process writes scripts that start the real program).
    static void SetScriptProgram(const std::string& path);
    // Writes "#!/bin/sh" and the line for the running executable into
    // BatchFile (mode 0755), atomically; raises with the file name on failure.
    void WriteBatchScript() const;

    // The log and batch file names proposed for a session file: its final
    // extension replaced by ".log" and ".sh" (the name unchanged without one).
    static std::string ProposeLogFile(const std::string& sessionFile);
    static std::string ProposeBatchFile(const std::string& sessionFile);
    // The text with the value of the first password="..." replaced by six asterisks.
    static std::string MaskPassword(const std::string& paramsText);
    // 'text' with every ' written as '\''.
    static std::string ShellQuote(const std::string& text);

    std::string Key = "session";
    std::string SessionFile;
    std::string LogFile;
    std::string BatchFile;
    std::string Message;
};
