// The generic record loop: stop rules, counting and error reporting.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/UConvertStatus.h"

class TIterativeConverter {
public:
    TIterativeConverter();
    virtual ~TIterativeConverter();

    virtual void Init() {}
    virtual void StartConvert();
    virtual void EndConvert();
    virtual void Cleanup() {}
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool HasNoRowLimit() { return Status->Total == -1; }
    virtual void CalcTotalRows() = 0;
    virtual int64_t GetCurrentRowNo() = 0;
    // Called when Execute is left by an exception, before Cleanup.
    virtual void AbortConvert() {}
    // Where the reader stands, for the account of a run that ends early.
    virtual std::string CurrentPositionText() { return " Row " + std::to_string(GetCurrentRowNo()); }
    // Appended to a progress line: where a later run resumes when this one
    // ends here (empty when the converter cannot tell).
    virtual std::string ProgressResumeText() { return std::string(); }
    // Once a line that names a row to resume at is in the run's account.
    virtual void ResumeLineNoted() {}
    // The rows read so far, for a progress line.
    virtual int64_t ProgressRowsRead() { return GetCurrentRowNo(); }
    // False once every row of the item has been read: an error limit passed
    // on the last row leaves nothing to resume.
    virtual bool RowsLeftToRead() { return true; }
    // A line that tells how to take up the item where the error limit ended
    // it, beside the first row not read (empty when that row's SkipRows says all).
    virtual std::string ResumeAdvice() { return std::string(); }

    // Init, StartConvert, the loop, EndConvert; Cleanup in every case.
    bool Execute();
    void Stop() { Stopped = true; }
    bool IsStopped() const { return Stopped; }
    void DoAfterConvertOneRecord();
    void ReportError(const std::exception& e);
    void ReportError(const std::string& message);
    void ReportRowError(const std::string& text, const std::exception& e);

    TConvertStatus& GetStatus() { return *Status; }
    const std::string& GetStep() const { return Step; }
    int64_t GetLoopCount() const { return LoopCount; }
    // True when the last run ended at the error limit; LimitRowText then
    // names the first row not read.
    bool LimitReached() const { return FLimitReached; }
    const std::string& LimitRowText() const { return FLimitRowText; }
    // Writes "Progress: <read> rows read, <committed> rows committed" and
    // ProgressResumeText to the run's account.
    void NoteProgress();
    // The same line as of `rowsRead` rows read (an account settled late).
    void NoteProgress(int64_t rowsRead);
    // Long runs note their progress at least this often (milliseconds);
    // SL2_PROGRESS_NOTE_MS sets another interval, for tests and diagnosis.
    static constexpr double kProgressNoteMs = 10000;
    int64_t ErrorsToAllow = 0;

    // The window's message pump, run between rows so Stop and repaints get
    // through. The command line sets none. The loop calls it at most once per
    // interval; Stop is still tested before every row.
    static void SetMessagePump(std::function<void()> pump, double intervalMs = 30);

protected:
    bool ShouldStop();

    bool Stopped = false;
    std::unique_ptr<TConvertStatus> Status;
    int ErrorLogCount = 0;
    int64_t LoopCount = 0;
    std::string Step;

    bool FLimitReached = false;
    std::string FLimitRowText;

private:
    void RunLoop();
    double FLastPump = 0;
    double FLastNote = 0;
    double FProgressNoteMs = kProgressNoteMs;
    uint32_t FNoteCounter = 0;
};
