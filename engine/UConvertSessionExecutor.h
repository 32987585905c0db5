// Runs a convert session item by item through one grid converter, rates each
// item and writes the totals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UMoveJournal.h"
#include "engine/USessionExecutor.h"

class TConvertSession;
class TConvertOutputer;
class TBatchOutputer;
class TGridDataConverter;
class TConvertItem;

class TConvertSessionExecutor : public TSessionExecutor {
    SL2_CLASS(TConvertSessionExecutor)
    TConvertSessionExecutor();
    ~TConvertSessionExecutor() override;

    void SetSession(TTaskSession* session) override;
    bool Execute() override;
    // Ends the item loop before the next item and the current item before its next row.
    void Stop() override;
    virtual void RunAll();

    void SetBatchOutputer(TBatchOutputer* outputer) { BatchOutputer = outputer; }
    TGridDataConverter& GetConverter() { return *Converter; }
    int64_t GetTotalRecords() const { return TotalRecords; }
    bool IsStopRequested() const { return StopRequested; }


protected:
    // What the run needs of the session. The defaults ask the convert session;
    // a runner of another kind of session overrides them.
    // In a window run: saves the session's parts as "recent.<ext>" in the
    // per-user folder and logs them at debug level.
    virtual void DumpSession();
    virtual int64_t SessionItemCount();
    virtual void SessionConfigOne(int64_t index);
    // The source part's GetSourcePath (the name shown for the item).
    virtual std::string SessionSourcePath();
    // The source part's file path, handed to AfterConvertAll.
    virtual std::string SessionSourceFile();
    virtual bool SessionIsItemToConvert();
    virtual void SessionAfterConvertOne(int64_t index);
    virtual std::string SessionSourceItemName();
    virtual std::string SessionDestItemName();
    virtual std::string SessionSetNoun();
    // Called with each item rated "Success" as soon as it ends (its rows are
    // committed): what could not be done (a workbook not moved), one text each.
    virtual std::vector<std::string> SessionAfterConvertAll(const std::vector<std::string>& succeeded);
    // True when the source set moves the workbooks of succeeded items.
    virtual bool SessionMovesFiles();
    // The source set's NoteCommitted, ForgetCommitted and MoveNotedEarlier.
    virtual void SessionNoteCommitted(const std::vector<std::string>& files);
    virtual void SessionForgetCommitted(const std::vector<std::string>& files);
    virtual TMoveNotes SessionMoveNotedEarlier();
    // Shows the error report when errors were logged in the run (a window hook).
    virtual void ReportIfErrors();

    void OutputLine(const std::string& text);
    void ItemFailure(const std::exception& e, const std::string& context);
    void ReportItemStatus(const std::string& status);
    // Ends a shared writer still open after the item loop. When that fails,
    // Execute returns false.
    void FinishPendingWork();
    // Hands a converted item's file to the source set (a folder source moves
    // the workbook); what could not be done is a warning of the run. True
    // when nothing was to be said.
    bool MoveConvertedSource(const std::string& file);
    void RunWarning(const std::string& text);
    void RunFailure(const std::string& reason);

    bool StopRequested = false;
    bool PendingWorkFailed = false;
    int64_t ItemCount = 0;
    int64_t TotalRecords = 0;
    TConvertSession* ConvertSession = nullptr; // the session, seen as a convert session
    std::unique_ptr<TGridDataConverter> Converter;
    TConvertOutputer* ConvertOutputer = nullptr;
    TBatchOutputer* BatchOutputer = nullptr; // not owned
};
