// Counters, times, texts and events of one item's run, observed by the outputers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TConvertStatus;
using TStatusEvent = std::function<void(TConvertStatus&)>;

// ".  N warnings of the workbook reader (M of them lost or changed values)."
// for the run's summary line; empty without warnings.
std::string WarningsSummary(const TConvertStatus& status);

class TConvertStatus {
public:
    TStatusEvent OnStart, OnEnd, OnError, OnErrorLimit, OnProgress;
    // A line for the run's account that is no error: progress on long runs
    // (rows read, rows committed), where a run ended early.
    TStatusEvent OnNote;
    // A warning of the source's reader (WarningText), logged at warning level.
    TStatusEvent OnWarning;

    int64_t Total = 0;
    int64_t Converted = 0; // current row number minus ErrorRows, never below 0
    int64_t ErrorRows = 0; // rejected rows (read, set-value and write failures)
    int64_t Committed = 0; // rows known to be in the table (committed by the writer)
    int64_t SkippedEmptyRows = 0; // rows without a value in any cell: no records
    // Rows without a value in any column read that hold values in columns the
    // session does not read: skipped too, but their values are not imported.
    int64_t SkippedUnreadRows = 0;
    double StartTick = 0;
    double EndTick = 0;
    std::string LimitText;
    std::string ErrorText;
    std::string SourceDesc;
    std::string DestDesc;
    std::string NoteText;
    std::string WarningText;
    int64_t Warnings = 0;      // the source reader's warnings of this item
    int64_t LossyWarnings = 0; // those of them that left a cell empty, dropped or changed a value
    int64_t ColumnWarnings = 0; // those of them where the source's columns differ from the field map's
    // Set by the run's log outputer when its log cannot take the run's lines
    // (or soon will not): the item ends before its next row. The run's own
    // mark, so that another run in the same process (the window, tests) is
    // not ended by it; the converter clears it as an item begins.
    std::string OutputFailure;
    bool OutputFailed() const { return !OutputFailure.empty(); }

    void Start();
    void Finish();
    double ElapsedMs() const;
    // A run without errors that saw fewer rows than announced reports what it saw.
    void SettleTotal();
    // Clears the counters and texts between items, so an item that converts
    // nothing reports nothing of the item before.
    void Reset();
    void FireError() { Fire(OnError); }
    void FireErrorLimit() { Fire(OnErrorLimit); }
    void FireProgress() { Fire(OnProgress); }
    void FireNote(const std::string& text)
    {
        NoteText = text;
        Fire(OnNote);
    }
    void FireWarning(const std::string& text, bool lossy)
    {
        WarningText = text;
        ++Warnings;
        if (lossy)
            ++LossyWarnings;
        Fire(OnWarning);
    }
    void FireColumnWarning(const std::string& text)
    {
        ++ColumnWarnings;
        FireWarning(text, true);
    }

    // Monotonic milliseconds.
    static double Now();

private:
    void Fire(const TStatusEvent& event)
    {
        if (event)
            event(*this);
    }
};
