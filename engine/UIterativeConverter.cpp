/*
 * Drives a conversion row by row: a derived class supplies the reading and converting of records,
 * and Execute calls its hooks in a fixed order. The stop rules are tested after HasNext and before
 * each row, so a row at which the loop stops is left unconverted. Counts and messages go through
 * the shared Status object, whose Fire calls report progress, notes and errors.
 */
#include "engine/UIterativeConverter.h"

#include "core/ULog.h"

#include <cstdlib>

namespace {
// One pump and one interval serve all converters of the process.
std::function<void()> GPump;
double GPumpInterval = 30;
} // namespace

void TIterativeConverter::SetMessagePump(std::function<void()> pump, double intervalMs)
{
    GPump = std::move(pump);
    GPumpInterval = intervalMs;
}

TIterativeConverter::TIterativeConverter() : Status(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() = default;

void TIterativeConverter::StartConvert()
{
    Stopped = false;
    ErrorLogCount = 0;
    FLimitReached = false;
    FLimitRowText.clear();
    CalcTotalRows();
    Status->Start();
    // Counting from the start tick makes the first progress note due one full interval into the
    // run.
    FLastNote = Status->StartTick;
    FProgressNoteMs = kProgressNoteMs;
    if (const char* env = std::getenv("SL2_PROGRESS_NOTE_MS"); env && *env) {
        char* end = nullptr;
        const double ms = std::strtod(env, &end);
        // The whole value must parse as a number of 0 or more, else the default stays: "500ms" is
        // ignored, while 0 makes a note due at every clock reading.
        if (end && *end == '\0' && ms >= 0)
            FProgressNoteMs = ms;
    }
}

void TIterativeConverter::EndConvert()
{
    // The error limit and the row total end the loop without setting Stopped, so those runs settle
    // their total too.
    if (!Stopped)
        Status->SettleTotal();
    Status->Finish();
}

bool TIterativeConverter::Execute()
{
    try {
        Init();
        StartConvert();
        RunLoop();
        EndConvert();
    } catch (...) {
        // A second failure in AbortConvert is swallowed, so that Cleanup still runs and the caller
        // gets the first exception.
        try {
            AbortConvert();
        } catch (...) {
        }
        Cleanup();
        throw;
    }
    Cleanup();
    return true;
}

void TIterativeConverter::RunLoop()
{
    LoopCount = 0;
    // Step is set ahead of each call, so after an exception in the loop it still names the stage
    // that failed.
    Step = "HasNext";
    while (HasNext() && !ShouldStop()) {
        Step = "ConvertOneRecord";
        ConvertOneRecord();
        Step = "DoAfterConvertOneRecord";
        DoAfterConvertOneRecord();
        Step = "Next";
        Next();
        ++LoopCount;
        Step = "HasNext";
    }
}

bool TIterativeConverter::ShouldStop()
{
    if (Stopped)
        return true;
    // With ErrorsToAllow at 10, the tenth bad row passes and the eleventh ends the run; 0 turns
    // the limit off.
    if (ErrorsToAllow > 0 && Status->ErrorRows > ErrorsToAllow) {
        Status->LimitText = "Maxinum error count (" + std::to_string(ErrorsToAllow) + ") exceeded. ";
        TLog::GetGlobalLogger()->Info(Status->LimitText);
        Status->FireErrorLimit();
        if (!RowsLeftToRead()) {
            // The limit fell on the last row: nothing is left unread, and a
            // resume line would point past the end.
            Status->FireNote("No row is left to read: every row is in the table or in the bad-rows file.");
            return true;
        }
        // The reader stands on the next row: the first one this run did not read.
        FLimitReached = true;
        FLimitRowText = CurrentPositionText();
        Status->FireNote("The first row not read:" + FLimitRowText);
        const std::string advice = ResumeAdvice();
        if (!advice.empty())
            Status->FireNote(advice);
        return true;
    }
    if (!HasNoRowLimit()) {
        // A total of 0 or less means no rows, also for a row window whose
        // unpositioned row numbers would still be below 1.
        int64_t total = Status->Total;
        // With a Total of 100, row 100 is still converted and row 101 ends the loop.
        if (total <= 0 || total < GetCurrentRowNo())
            return true;
    }
    return false;
}

void TIterativeConverter::DoAfterConvertOneRecord()
{
    // At row 100 with 3 error rows and 2 empty ones skipped, 95 count as converted.
    int64_t converted = GetCurrentRowNo() - Status->ErrorRows - Status->SkippedEmptyRows - Status->SkippedUnreadRows;
    Status->Converted = converted < 0 ? 0 : converted;
    Status->FireProgress();
    // The clock is read every 64 rows (rows take far less than 1/64 of the
    // progress interval), and at every row when a window waits for its pump.
    if (GPump || (++FNoteCounter & 63) == 0) {
        double tick = TConvertStatus::Now();
        if (tick - FLastNote >= FProgressNoteMs)
            NoteProgress();
        if (GPump && tick - FLastPump >= GPumpInterval) {
            FLastPump = tick;
            GPump();
        }
    }
}

void TIterativeConverter::NoteProgress() { NoteProgress(ProgressRowsRead()); }

void TIterativeConverter::NoteProgress(int64_t rowsRead)
{
    // Restarting the interval here also puts off the next timed note when a caller asked for this
    // one.
    FLastNote = TConvertStatus::Now();
    Status->FireNote("Progress: " + std::to_string(rowsRead) + " rows read, " +
                     std::to_string(Status->Committed) + " rows committed" + ProgressResumeText());
    // Follows FireNote, so a resume row counts as noted only once its line went out without an
    // exception.
    ResumeLineNoted();
}

void TIterativeConverter::ReportError(const std::string& message)
{
    Status->ErrorText = "On record index " + std::to_string(GetCurrentRowNo()) + ", " + message;
    Status->FireError();
    TLog::GetGlobalLogger()->Error(message);
}

void TIterativeConverter::ReportError(const std::exception& e) { ReportError(std::string(e.what())); }

void TIterativeConverter::ReportRowError(const std::string& text, const std::exception& e)
{
    Status->ErrorText = text + "\r\n" + e.what();
    Status->FireError();
    // The global log gets the first five row errors of a run; Status is told of each one.
    if (ErrorLogCount < 5) {
        TLog::GetGlobalLogger()->Error(e.what());
        ++ErrorLogCount;
    }
}
