// Named loggers with leveled messages passed to appenders (files, memory logs).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Message levels.
enum : uint8_t { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3, LOG_FATAL = 4 };

// Base of all sinks. An appender receives a message whose level is at least its own.
class TLogAppender {
public:
    virtual ~TLogAppender() = default;
    virtual void Append(const std::string& text) = 0;
    uint8_t Level = 0;
    void SetDebugLevel() { Level = LOG_DEBUG; }
    void SetInfoLevel() { Level = LOG_INFO; }
    void SetErrorLevel() { Level = LOG_ERROR; }
};

// Appends one timestamped line per message to a text file.
class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(std::string fileName) : FileName(std::move(fileName)) {}
    void Append(const std::string& text) override;
    std::string FileName;
};

// An in-memory log with a character budget that is checked once per 1001 appends.
// Append, GetText and Clear are locked: the debug log hangs on the default logger,
// which a background thread (the update check) may log to as well.
class TMemoryLogAppender : public TLogAppender {
public:
    void Append(const std::string& text) override;
    std::string GetText() const;
    void Clear();
    int32_t MaxChars = 0; // 0 = no budget
    int32_t Counter = 0;
    std::vector<std::string> Lines;

private:
    mutable std::mutex FLock;
};

// An ordered list of appenders; the list does not own them.
class TLogger {
public:
    void AddAppender(TLogAppender* appender);
    void RemoveAppender(TLogAppender* appender);
    void Debug(const std::string& text) { Log(LOG_DEBUG, text); }
    void Info(const std::string& text) { Log(LOG_INFO, text); }
    void Warn(const std::string& text) { Log(LOG_WARN, text); }
    void Error(const std::string& text) { Log(LOG_ERROR, text); }
    void Log(uint8_t level, const std::string& text);
    // True when some appender would receive a message of this level; lets hot
    // paths skip formatting text that nobody takes.
    bool Accepts(uint8_t level) const;
    static std::string FormatMessage(uint8_t level, const std::string& text);

private:
    mutable std::mutex FLock; // guards the list only; appenders are called outside it
    std::vector<TLogAppender*> FAppenders;
};

// The process-wide registry of loggers, looked up by name ignoring case.
class TLog {
public:
    static TLogger* GetLogger(std::string_view name);
    static TLogger* GetGlobalLogger() { return GetLogger("Global"); }
};

// Appends "[yyyy-mm-dd hh:mm:ss:zzz] " + text + CR LF to a file under the
// process-wide log lock. Nothing happens for an empty file name; I/O errors raise.
void AppendLogLine(const std::string& fileName, const std::string& text);

// The local time as "yyyy-mm-dd hh:mm:ss:zzz".
std::string LogTimestamp();

// A note about the run (how a value was taken, what was kept): to the default
// logger, and to the command line's run log ("cmdline"), where a user of the
// command line reads it. A run log that cannot be written does not stop the
// caller; the run's own outputer reports that.
void LogRunNote(uint8_t level, const std::string& text);

// The log files this process writes a run's account to (the command line's
// "logfile", a run's outputer). A folder of workbooks may hold one of them;
// it is the program's own output, never an item to import.
void NoteRunLogFile(const std::string& path);
// Empty while the run log `path` (as noted) keeps its room for the run's last
// lines; else why the file system refused that room (the disk is nearly
// full): the run should end while those lines still fit.
std::string RunLogShortOfRoom(const std::string& path);
// Gives the room a run log kept past its end back to the file system.
void ReleaseRunLogReserve(const std::string& path);
// The path names one of those files (compared as absolute, normalised paths).
bool IsRunLogFile(const std::string& path);
// Grows with every new file noted: a folder scanned before can tell that a
// log file was noted since.
uint64_t RunLogFilesVersion();
