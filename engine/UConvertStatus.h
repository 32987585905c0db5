// Counters, times, texts and events of one item's run, observed by the outputers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TConvertStatus;
using TStatusEvent = std::function<void(TConvertStatus&)>;

class TConvertStatus {
public:
    TStatusEvent OnStart, OnEnd, OnError, OnErrorLimit, OnProgress;

    int64_t Total = 0;
    int64_t Converted = 0; // current row number minus ErrorRows, never below 0
    int64_t ErrorRows = 0; // rejected rows (read, set-value and write failures)
    double StartTick = 0;
    double EndTick = 0;
    std::string LimitText;
    std::string ErrorText;
    std::string SourceDesc;
    std::string DestDesc;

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

    // Monotonic milliseconds.
    static double Now();

private:
    void Fire(const TStatusEvent& event)
    {
        if (event)
            event(*this);
    }
};
