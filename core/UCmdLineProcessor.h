// The command-line run's base: the "name=value" parameters and the log file
// that every message of the "cmdline" logger goes to.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TFileLogAppender;
class TLogger;
class TRunLock;
class TRunMoment;
class TRunStatus;
struct TLockedFile;

class TCmdLineProcessor {
public:
    // The process's own parameters. The run's outcomes are noted in
    // `status` (not owned), which outlives the processor.
    explicit TCmdLineProcessor(TRunStatus& status);
    // Given parameters (one "name=value" text each).
    TCmdLineProcessor(TRunStatus& status, std::vector<std::string> params);
    virtual ~TCmdLineProcessor();
    TCmdLineProcessor(const TCmdLineProcessor&) = delete;
    TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

    // ParseArgs, then Process. An exception is logged at error level on the
    // "cmdline" logger and recorded as a failure of the run; the result is false.
    bool Execute();
    // False without parameters. Takes "logfile" and attaches a file appender on it
    // (info level) to the "cmdline" logger. A log file that cannot be written is
    // reported on stderr and recorded as a failure instead of running blind;
    // so is a run whose outputs RefuseOutputs refuses (false).
    bool ParseArgs();
    virtual bool Process() { return false; }
    // Why the run must not start because an output of it names an input or
    // another output, or "". Called before a byte is written, the log file
    // included; `logAtFault` is set when the log file itself is refused (the
    // refusal then goes to stderr alone).
    virtual std::string RefuseOutputs(const std::string& logFile, bool& logAtFault) const { return {}; }
    // The session files the run runs and the files it writes besides the
    // log `logFile`: ParseArgs locks them and the log (TRunLock) before a
    // byte is written, and the run stops (a failure) when another run holds
    // one. None by default.
    virtual void RunFilesToLock(const std::string& logFile, std::vector<std::string>& sessions,
                                std::vector<TLockedFile>& outputs) const {}

    // The trimmed value of the first parameter with that name (any case); "" when absent.
    std::string GetParam(const std::string& name) const;
    // Some parameter name, lower-cased, contains one of the words.
    bool HasParamNameContaining(const std::vector<std::string>& words) const;
    const std::vector<std::string>& GetParams() const { return FParams; }
    const std::string& GetLogFile() const { return FLogFile; }
    TLogger* GetLogger() const { return FLogger; }

protected:
    // Logs at error level and records the failure for the exit status.
    void LogFailure(const std::string& text);

    TRunStatus& FStatus; // the outcome of the run (not owned)
    std::vector<std::string> FArgs;   // as given
    std::vector<std::string> FParams; // filled by ParseArgs
    std::string FLogFile;
    TLogger* FLogger;
    std::unique_ptr<TFileLogAppender> FAppender;

private:
    // The moment the run's date placeholders name, from its check on.
    std::unique_ptr<TRunMoment> FMoment;
    // Held for the life of the run: the log's lock, then the others'.
    std::unique_ptr<TRunLock> FLogLock;
    std::unique_ptr<TRunLock> FRunLock;
};
