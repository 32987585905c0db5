#include "app/UConvertSessionCmdHandler.h"

#include "core/UExitStatus.h"
#include "core/URunLock.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UOutputer.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/ULogConvertOutputer.h"
#include "engine/UTaskSession.h"

#include <cstdio>
#include <memory>

namespace {

// Turns the executor's per-item ratings into the run's exit status; shows nothing.
class TExitStatusOutputer : public TBatchOutputer {
    SL2_CLASS(TExitStatusOutputer)
    explicit TExitStatusOutputer(TRunStatus& run) : Run(run) {}
    void BeginItem(const std::string& itemName) override { ItemName = itemName; }
    void SetItemStatus(const std::string& status) override {
        if (status == "Partly") Run.NoteRejectedRows();
        else if (status == "Failed") Run.NoteFailure("item " + ItemName + " failed");
    }
    void SetItemRows(int64_t) override {}
    void SetItemDest(const std::string&) override {}
    void Reset() override {}
    void SetItemCount(int64_t) override {}
    void Finish(int64_t) override {}
    void ShowNotice(const std::string&) override {}
    // Rows after the error limit were never read: the run is not complete.
    void SetItemIncomplete(const std::string& reason) override { Run.NoteFailure(reason); }
    // Values the reader lost or changed count like rejected rows; warnings
    // that lose nothing leave the status as it is.
    void SetItemWarnings(int64_t, int64_t lossy) override {
        if (lossy > 0) Run.NoteLostValues();
    }
    // The rows are in, but a workbook left unmoved is taken again by the
    // next run: exit status 1, as for a run that completed with rejects.
    void SetRunWarning(const std::string&) override { Run.NoteRejectedRows(); }
    void SetRunFailure(const std::string& reason) override { Run.NoteFailure(reason); }

private:
    TRunStatus& Run;
};

} // namespace

void TConvertSessionCmdHandler::Run(const std::string& sessionFile, const std::string& logFile,
                                    const std::vector<std::string>& runInputs) {
    // Taken before the session is read: loading it may already download its
    // workbook, and a second run of it at once would import every row twice.
    std::unique_ptr<TRunLock> running;
    try {
        running = std::make_unique<TRunLock>(sessionFile);
    } catch (const std::exception& e) {
        // Refused (exit status 2): said here and, by the caller, in the log.
        std::fprintf(stderr, "%s\n", e.what());
        throw;
    }
    auto session = FFactory.LoadSession(sessionFile);
    if (auto* convert = dynamic_cast<TConvertSession*>(session.get())) convert->SetRunInputs(runInputs);
    auto outputer = FFactory.NewLogOutputer(sessionFile, logFile);
    // A log that fails mid-run ends the run as a failure of this run.
    if (auto* logOutputer = dynamic_cast<TLogConvertOutputer*>(outputer.get())) logOutputer->SetRunStatus(&FStatus);
    auto executor = FFactory.NewExecutor();
    TExitStatusOutputer ratings(FStatus);
    executor->SetSession(session.get());
    executor->SetOutputer(outputer.get());
    if (auto* convertExecutor = dynamic_cast<TConvertSessionExecutor*>(executor.get()))
        convertExecutor->SetBatchOutputer(&ratings);
    auto* logOutputer = dynamic_cast<TLogConvertOutputer*>(outputer.get());
    bool ran = false;
    try {
        ran = executor->Execute();
    } catch (...) {
        if (logOutputer) FLastResume = logOutputer->LastResumeLine();
        if (logOutputer) FBookResumes = logOutputer->WorkbookResumeLines();
        throw;
    }
    if (logOutputer) FLastResume = logOutputer->LastResumeLine();
    if (logOutputer) FBookResumes = logOutputer->WorkbookResumeLines();
    if (!ran) FStatus.NoteFailure("the session " + sessionFile + " did not run");
}
