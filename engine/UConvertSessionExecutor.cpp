#include "engine/UConvertSessionExecutor.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/UApp.h"
#include "core/UExceptionStat.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "core/USystemUtil.h"
#include "engine/UBadFileCreator.h"
#include "engine/UBatchOutputer.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertOutputer.h"
#include "engine/UConvertStatus.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UFolderScanner.h"
#include "engine/UGridDataConverter.h"
#include "engine/UDestOptions.h"
#include "engine/USourceOptions.h"
#include "engine/USourceSetOptions.h"


namespace {

TLogger* Log() { return TLog::GetGlobalLogger(); }

[[noreturn]] void NoSession() { throw std::runtime_error("TConvertSessionExecutor: no convert session to run"); }

} // namespace

TConvertSessionExecutor::TConvertSessionExecutor() : Converter(std::make_unique<TGridDataConverter>()) {}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

void TConvertSessionExecutor::SetSession(TTaskSession* session)
{
    TSessionExecutor::SetSession(session);
    ConvertSession = CheckedCast<TConvertSession>(session, "TTaskSession");
    Converter->SetItem(ConvertSession ? &ConvertSession->GetConvertItem() : nullptr);
}

void TConvertSessionExecutor::Stop()
{
    StopRequested = true;
    Converter->Stop();
    if (Outputer)
        Outputer->Output("Stopped");
}

bool TConvertSessionExecutor::Execute()
{
    bool result = true;
    PendingWorkFailed = false;
    DumpSession();
    try {
        // Workbooks an earlier run committed and did not get to move are
        // moved first: their rows are in the table already.
        const TMoveNotes earlier = SessionMovesFiles() ? SessionMoveNotedEarlier() : TMoveNotes();
        ItemCount = SessionItemCount();
        // An SQL file that names a workbook (or the log) would replace it:
        // refused once the items are known, before anything is written.
        if (ConvertSession) {
            const std::string log = Outputer ? Outputer->GetLogFile() : std::string();
            const std::string refusal =
                ConvertSession->RefuseOutputs(log, TApp::IsGuiRunning() ? "The Log File " + log : std::string());
            if (!refusal.empty())
                throw std::runtime_error(refusal);
            // The check keeps the run's own files out of a folder's items.
            ItemCount = SessionItemCount();
        }
        if (BatchOutputer) {
            BatchOutputer->Reset();
            BatchOutputer->SetItemCount(ItemCount);
        }
        if (!Outputer)
            throw std::runtime_error("TConvertSessionExecutor: no outputer");
        ConvertOutputer = CheckedCast<TConvertOutputer>(Outputer, "TOutputer");
        ConvertOutputer->SetStatus(&Converter->GetStatus());
        ConvertOutputer->Attach();
        for (const std::string& text : earlier.Notes)
            OutputLine(text);
        for (const std::string& text : earlier.Warnings)
            RunWarning(text);
        // Said by the run, in the window as in the command line's log; they
        // lose nothing (a workbook taken once), so the run's status stays.
        if (ConvertSession)
            for (const std::string& text : ConvertSession->GetSourceSet().ScanNotes())
                Outputer->Output("[warn]\t" + text);
        if (ConvertSession)
            for (const std::string& text : ConvertSession->GetSourceSet().SettleLeftCommitFiles())
                RunWarning(text);
        RunAll();
        result = !PendingWorkFailed && !Outputer->HasFailed();
    } catch (const std::exception& e) {
        try {
            if (Outputer)
                Outputer->Output(e.what());
        } catch (const std::exception& inner) {
            Log()->Error(std::string("In TConvertSessionExecutor.Execute, ") + inner.what());
        }
        Log()->Error(std::string("In TConvertSessionExecutor.Execute, ") + e.what());
        // A shared writer left open by the broken run still ends its work.
        try {
            Converter->FinishPendingWork();
        } catch (const std::exception& inner) {
            Log()->Error(std::string("In DataWriter.AfterWork, ") + inner.what());
        }
        result = false;
    }
    ReportIfErrors();
    return result;
}

void TConvertSessionExecutor::OutputLine(const std::string& text)
{
    Outputer->Output(text);
    Log()->Debug(text);
}

void TConvertSessionExecutor::ReportItemStatus(const std::string& status)
{
    if (!BatchOutputer)
        return;
    BatchOutputer->BeginItem(SessionSourceItemName());
    BatchOutputer->SetItemStatus(status);
    if (status != "Failed")
        BatchOutputer->SetItemRows(Converter->GetStatus().Converted);
    BatchOutputer->SetItemDest(SessionDestItemName());
    const TConvertStatus& s = Converter->GetStatus();
    if (s.Warnings > 0)
        BatchOutputer->SetItemWarnings(s.Warnings, s.LossyWarnings);
}

void TConvertSessionExecutor::ItemFailure(const std::exception& e, const std::string& context)
{
    Outputer->Output("Convert Failed");
    Outputer->Output("ConvertSessionExecutor.Convert " + context + " Exception");
    Outputer->Output(e.what());
    if (TrimCharsView(e.what(), " \t\r\n") == "I/O error 32")
        Outputer->Output("Please close data file if it is opened in other application.");
    ReportItemStatus("Failed");
    Log()->Error("In " + context + ", " + e.what());
}

void TConvertSessionExecutor::FinishPendingWork()
{
    if (!Converter->HasPendingWork())
        return;
    try {
        Converter->FinishPendingWork();
    } catch (const std::exception& e) {
        // The rows the shared writer had not committed yet are lost: the run
        // must not end as if it went through.
        PendingWorkFailed = true;
        Outputer->Output("Convert Failed");
        Outputer->Output("ConvertSessionExecutor.Convert DataWriter.AfterWork Exception");
        Outputer->Output(e.what());
        Log()->Error(std::string("In DataWriter.AfterWork, ") + e.what());
    }
}

void TConvertSessionExecutor::RunAll()
{
    std::string noun = SessionSetNoun();
    TotalRecords = 0;
    int64_t started = 0;
    std::vector<std::string> failed, succeeded;
    TConvertStatus& status = Converter->GetStatus();
    // A workbook is moved once every row of it is in the table or in its
    // bad-rows file; those the error limit, a lost connection or a failure
    // ended stay, named in the "Not moved" lines.
    const bool moves = SessionMovesFiles();
    bool replaces = false; // the destination is emptied first (Replace)
    std::vector<std::string> notMoved;
    struct TDone {
        std::string File;
        std::string BadFile; // where its refused rows are, when it has any
    };
    std::vector<TDone> done; // whole workbooks of a Replace run, moved at its end
    std::string journaled;   // the current item's file, once its rows are committed
    bool allWhole = true;    // every item's rows are all in the table or their bad-rows file
    bool folderRun = false;  // the items are a folder's workbooks, however many
    TBadFileCreator::DropKeptCommitFiles(false);
    Converter->OnRunWarning = [this](const std::string& text) { RunWarning(text); };
    Converter->OnRunFailure = [this](const std::string& reason) { RunFailure(reason); };
    Converter->OnItemCommitted = [&] {
        // A Replace run moves nothing before its end: a run after a kill
        // must find every workbook again to fill the emptied table.
        if (!moves || Converter->EmptiesDestFirst())
            return;
        const std::string file = SessionSourceFile();
        try {
            SessionNoteCommitted({file});
            journaled = file;
        } catch (const std::exception& e) {
            RunWarning("The workbook " + file + " can not be noted as imported before its move (" + e.what() +
                       "): should this run end before moving it, the next run imports it again");
        }
    };
    // The handler sees this call's locals: gone with them, however RunAll ends.
    struct TUnhook {
        TGridDataConverter& Converter;
        ~TUnhook() {
            Converter.OnItemCommitted = nullptr;
            Converter.OnRunWarning = nullptr;
            Converter.OnRunFailure = nullptr;
        }
    } unhook{*Converter};
    Converter->BeginRun();
    OutputLine("Start Convert");
    // A log that cannot take the run's lines ends the run, not just its item.
    // So does a bad-rows file that cannot take a refused row.
    for (int64_t i = 0; i < ItemCount && !StopRequested && !Outputer->HasFailed() && !Converter->EndsRun(); ++i) {
        ++started;
        // Counters are per item: an item that converts nothing reports nothing.
        status.Reset();
        journaled.clear();
        std::string name;
        bool configured = true;
        try {
            SessionConfigOne(i);
        } catch (const std::exception& e) {
            configured = false;
            try {
                name = SessionSourcePath();
            } catch (...) {
            }
            ItemFailure(e, "ConvertSession.ConfigOne(" + std::to_string(i) + ")");
        }
        if (!configured) {
            if (name.empty())
                name = "Item on index: " + std::to_string(i);
            failed.push_back(name);
            notMoved.push_back(name);
            allWhole = false;
            continue;
        }
        name = SessionSourcePath();
        if (const TConvertItem* item = Converter->GetItem())
            folderRun = folderRun || item->FolderRun;
        const bool convert = SessionIsItemToConvert();
        if (convert) {
            try {
                Converter->Execute();
            } catch (const std::exception& e) {
                std::string reason = Converter->GetStep().empty() ? std::string(e.what()) : Converter->GetStep();
                char text[512];
                std::snprintf(text, sizeof text, "MaybeExceptReason: %s , DataIndex: %lld. ", reason.c_str(),
                              static_cast<long long>(Converter->GetLoopCount()));
                Log()->Debug(text);
                ItemFailure(e, "GridDataConverter.Execute");
                // Rows the writer committed before the failure are in the table: count them.
                if (!Converter->RowsLost())
                    TotalRecords += status.Committed;
                // What became of the rows read: the total counts only those in the table.
                if (Converter->GetLoopCount() > 0)
                    OutputLine("Rows read: " + std::to_string(Converter->ProgressRowsRead()) + ", committed: " +
                               std::to_string(Converter->RowsLost() ? 0 : status.Committed) +
                               ", rejected: " + std::to_string(status.ErrorRows) + ".");
                // Failed after its last commit (its refused rows lost): it stays.
                if (!journaled.empty())
                    SessionForgetCommitted({journaled});
                failed.push_back(name);
                notMoved.push_back(name);
                allWhole = false;
                continue;
            }
            replaces = replaces || Converter->EmptiesDestFirst();
        }
        try {
            SessionAfterConvertOne(i);
        } catch (const std::exception& e) {
            Log()->Debug("ConvertSession.AfterConvertOne(" + std::to_string(i) + "): " + e.what());
        }
        TotalRecords += status.Converted;
        std::string itemStatus;
        // An item whose columns differ from the field map's is not complete
        // either: its workbook stays for a second look.
        if (Converter->IsStopped() || status.ErrorRows > 0 || status.ColumnWarnings > 0) {
            itemStatus = "Partly";
            failed.push_back(name);
        } else {
            itemStatus = "Success";
            succeeded.push_back(name);
        }
        ReportItemStatus(itemStatus);
        const bool whole = convert ? Converter->ItemWhole() : itemStatus == "Success";
        if (whole) {
            TDone item{SessionSourceFile(), std::string()};
            TConvertItem* run = Converter->GetItem();
            if (status.ErrorRows > 0 && run && run->BadFile && run->BadFile->GetHasRows())
                item.BadFile = run->BadFile->GetFileName();
            // A workbook wholly imported is moved at once, not after the
            // run: a run killed in a later workbook must not leave it to be
            // imported again by the next one.
            if (replaces) {
                if (moves)
                    done.push_back(std::move(item));
            } else if (MoveConvertedSource(item.File) && moves && !item.BadFile.empty()) {
                OutputLine("The workbook " + item.File + " is moved: every row of it is in the table or in its "
                           "bad-rows file " + item.BadFile + ".");
            }
        } else {
            allWhole = false;
            if (!journaled.empty())
                SessionForgetCommitted({journaled});
            if (moves)
                notMoved.push_back(name);
        }
        if (Converter->LimitReached() && BatchOutputer)
            BatchOutputer->SetItemIncomplete("the error limit ended item " + name + " before the row" +
                                             Converter->LimitRowText());
    }
    const bool stoppedEarly = started < ItemCount;
    StopRequested = false;
    // A shared destination whose last item was not reached still commits.
    FinishPendingWork();
    OutputLine("Total Convert Records: " + std::to_string(TotalRecords));
    OutputLine("End Convert");
    // A folder run's account names the workbooks not imported in full,
    // also when the folder held one.
    if (ItemCount > 1 || folderRun) {
        int64_t f = static_cast<int64_t>(failed.size());
        OutputLine("Total " + std::to_string(ItemCount) + " " + noun);
        OutputLine("Converted " + std::to_string(started) + " " + noun);
        OutputLine("Succeeded " + std::to_string(started - f) + " " + noun);
        OutputLine("Failed (partly) " + std::to_string(f) + " " + noun);
        if (f > 0) {
            OutputLine("Failed (partly) " + noun + ":");
            for (const std::string& n : failed)
                OutputLine(n);
        }
    }
    // The workbooks a folder run that ended never reached. A session that
    // empties the table is run again whole (its converter said so). One
    // that moves its workbooks has moved those it imported in full, so run
    // as it stands it takes the rest; one that leaves them would import
    // those again, so each of these is named with the values that take it
    // alone.
    if (stoppedEarly && folderRun && !Converter->EmptiesDestFirst() && ConvertSession) {
        const std::vector<std::string> files = ConvertSession->GetSourceSet().GetSourceFiles();
        std::vector<std::string> notReached;
        for (int64_t i = started; i < ItemCount && static_cast<size_t>(i) < files.size(); ++i)
            notReached.push_back(files[static_cast<size_t>(i)]);
        if (!notReached.empty() && moves) {
            OutputLine("Not reached, the run ended before these " + noun + ": once every workbook named in a \"To "
                       "resume\" line above is resumed, run this session as it stands to import them (the " + noun +
                       " it imported in full are moved):");
            for (const std::string& n : notReached)
                OutputLine(n);
        } else {
            for (const std::string& n : notReached) {
                const std::filesystem::path path(n);
                OutputLine("To import " + n + ", which this run did not reach, without importing the other "
                           "workbooks again, run this session with DataFolder=" + path.parent_path().string() +
                           ", Filter=" + ExactFilter(path.filename().string()) + ", Recursive=0.");
            }
        }
    }
    if (BatchOutputer)
        BatchOutputer->Finish(TotalRecords);
    // A run that empties the table first and went through: the rows its
    // workbooks refused are theirs for good. One that did not is run again
    // whole, and cuts them back out of the bad-rows files first.
    const bool wentThrough = notMoved.empty() && !stoppedEarly && !PendingWorkFailed && allWhole;
    if (done.empty() || !moves)
        TBadFileCreator::DropKeptCommitFiles(wentThrough);
    if (!done.empty()) {
        if (notMoved.empty() && !stoppedEarly && !PendingWorkFailed) {
            // Noted first: a run killed among the moves leaves the rest to
            // the next run, which moves them instead of filling the table
            // with them alone.
            std::vector<std::string> files;
            for (const TDone& d : done)
                files.push_back(d.File);
            try {
                SessionNoteCommitted(files);
            } catch (const std::exception& e) {
                RunWarning(std::string("The imported workbooks can not be noted before their move (") + e.what() +
                           "): should this run end among the moves, the next run replaces the table with the "
                           "workbooks left");
            }
            // Noted, they are not imported again: their refused rows stay.
            TBadFileCreator::DropKeptCommitFiles(wentThrough);
            for (const TDone& d : done)
                if (MoveConvertedSource(d.File) && !d.BadFile.empty())
                    OutputLine("The workbook " + d.File + " is moved: every row of it is in the table or in its "
                               "bad-rows file " + d.BadFile + ".");
        } else {
            TBadFileCreator::DropKeptCommitFiles(false);
            OutputLine("Not moved: the session replaces the table (LoadType=1), so its " + noun +
                       " are moved only once every one of them is imported; the next run imports them all again.");
        }
    }
    // Only workbooks whose rows are all committed (or in their bad-rows
    // file) are moved; the others stay where they are, for a second run.
    if (!notMoved.empty() && moves) {
        OutputLine("Not moved, the rows of these " + noun + " are not all imported:");
        for (const std::string& n : notMoved)
            OutputLine(n);
    }
}

bool TConvertSessionExecutor::MoveConvertedSource(const std::string& file)
{
    // A workbook that could not be moved is imported again by the next run:
    // a warning in the run's log, and the run is not complete.
    bool quiet = true;
    for (const std::string& text : SessionAfterConvertAll({file})) {
        RunWarning(text);
        quiet = false;
    }
    return quiet;
}

void TConvertSessionExecutor::RunWarning(const std::string& text)
{
    Outputer->Output("[warn]\t" + text);
    if (BatchOutputer)
        BatchOutputer->SetRunWarning(text);
}

void TConvertSessionExecutor::RunFailure(const std::string& reason)
{
    if (BatchOutputer)
        BatchOutputer->SetRunFailure(reason);
}

// ---- what the run needs of the session ----

void TConvertSessionExecutor::DumpSession()
{
    if (!TApp::IsGuiRunning() || !ConvertSession)
        return;
    // A folder that cannot be made ends the run before it starts.
    std::string path = GetAppDataSubfolder("Sheetlane2") + "recent." + ConvertSession->GetDefaultExt();
    std::string error = TryWriteTextFile(path);
    if (!error.empty()) {
        Log()->Debug("Cannot create template session file \"" + path + "\": " + error);
        return;
    }
    try {
        ConvertSession->SaveModels(path);
        Log()->Debug(LoadTextFile(path));
    } catch (const std::exception& e) {
        Log()->Debug(std::string("Cannot dump session file: ") + e.what());
    }
}

int64_t TConvertSessionExecutor::SessionItemCount()
{
    if (ConvertSession)
        return ConvertSession->GetItemCount();
    NoSession();
}

void TConvertSessionExecutor::SessionConfigOne(int64_t index)
{
    if (ConvertSession) {
        ConvertSession->ConfigOne(static_cast<int>(index));
        return;
    }
    NoSession();
}

std::string TConvertSessionExecutor::SessionSourcePath()
{
    TConvertItem* item = Converter->GetItem();
    if (item && item->Source)
        return item->Source->GetSourcePath();
    // The first item that fails while it is set up has not reached the run
    // item yet; the session's source part already names its file.
    return ConvertSession ? ConvertSession->GetCurrentSource().GetSourcePath() : std::string();
}

std::string TConvertSessionExecutor::SessionSourceFile()
{
    TConvertItem* item = Converter->GetItem();
    if (!item || !item->Source)
        return std::string();
    if (auto* file = dynamic_cast<TFileSourceOptions*>(item->Source))
        return file->GetFileName();
    return item->Source->GetSourcePath();
}

bool TConvertSessionExecutor::SessionIsItemToConvert()
{
    TConvertItem* item = Converter->GetItem();
    return item ? item->IsItemToConvert() : true;
}

void TConvertSessionExecutor::SessionAfterConvertOne(int64_t index)
{
    if (ConvertSession)
        ConvertSession->AfterConvertOne(static_cast<int>(index));
}

std::string TConvertSessionExecutor::SessionSourceItemName()
{
    TConvertItem* item = Converter->GetItem();
    return item && item->Source ? item->Source->GetItemName() : std::string();
}

std::string TConvertSessionExecutor::SessionDestItemName()
{
    TConvertItem* item = Converter->GetItem();
    return item && item->Dest ? item->Dest->GetItemName() : std::string();
}

std::string TConvertSessionExecutor::SessionSetNoun()
{
    if (ConvertSession)
        return TConvertTypeOptions::SetNoun(ConvertSession->GetConvertType().SourceType);
    return "files";
}

std::vector<std::string> TConvertSessionExecutor::SessionAfterConvertAll(const std::vector<std::string>& succeeded)
{
    if (ConvertSession)
        return ConvertSession->GetSourceSet().AfterConvertAll(succeeded);
    return {};
}

bool TConvertSessionExecutor::SessionMovesFiles()
{
    return ConvertSession && ConvertSession->GetSourceSet().MovesFiles();
}

void TConvertSessionExecutor::SessionNoteCommitted(const std::vector<std::string>& files)
{
    if (ConvertSession)
        ConvertSession->GetSourceSet().NoteCommitted(files);
}

void TConvertSessionExecutor::SessionForgetCommitted(const std::vector<std::string>& files)
{
    if (ConvertSession)
        ConvertSession->GetSourceSet().ForgetCommitted(files);
}

TMoveNotes TConvertSessionExecutor::SessionMoveNotedEarlier()
{
    return ConvertSession ? ConvertSession->GetSourceSet().MoveNotedEarlier(ConvertSession->GetCurrentDest().GetLoadType())
                          : TMoveNotes();
}

void TConvertSessionExecutor::ReportIfErrors()
{
    TExceptionStat::ReportIfErrors("Convert Has Exception.");
}
