#include "engine/UGridDataConverter.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <filesystem>

#include "core/UExitStatus.h"
#include "core/ULog.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UFolderScanner.h"
#include "engine/USourceOptions.h"

namespace {
TLogger* Log() { return TLog::GetGlobalLogger(); }
void Debug(const char* text) { Log()->Debug(text); }

// Characters of a UTF-8 text (continuation bytes are not counted).
size_t CharCount(std::string_view v)
{
    size_t n = 0;
    for (char c : v)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}
} // namespace

void TGridDataConverter::BeginRun()
{
    WorkWriter = nullptr;
    FRunCommitted = 0;
    FEndsRun = false;
    if (Item)
        Item->BeginRun();
}

void TGridDataConverter::Init()
{
    Reader = nullptr;
    Writer = nullptr;
    BadFile = nullptr;
    FieldCount = 0;
    FRowsLost = false;
    FNotedCommitted = 0;
    FCommittingAt = -1;
    FLineOwed = false;
    FRefusedSinceLine = false;
    FLastRowWithValues = -1;
    FConnectionLost = false;
    FEndedAtRowNo = -1;
    FWriteCountLogged = false;
    FUnitCount = 0;
    FInWrite = false;
    FRejected.clear();
    FStopAt = -1;
    FStopRowNo = -1;
    FStopNextRowNo = -1;
    FStopAdvanced = false;
    FStopNextPosition.clear();
    FRowNo = 0;
    FRowDone = true;
    FRowCommitted = 0;
    FReadingRow = false;
    // A log that failed before this item stops the run before the item
    // (the executor asks its outputer); a mark left by another run does not.
    Status->OutputFailure.clear();
    if (!Item)
        throw std::runtime_error("TGridDataConverter has no convert item");
    Debug("TGridDataConverter.Init ConvertItem.Prepare");
    Item->Prepare();
    Debug("TGridDataConverter.Init DataReader");
    Reader = Item->Reader;
    Debug("TGridDataConverter.Init DataWriter");
    Writer = Item->Writer;
    Debug("TGridDataConverter.Init BadFileCreator");
    BadFile = Item->BadFile.get();
    if (!Reader || !Writer)
        throw std::runtime_error("TGridDataConverter.Init: the convert item has no data reader or data writer");
    ErrorsToAllow = Item->GetErrorsToAllow();
    Status->SourceDesc = Reader->GetSourceDesc();
    FCommitSource = Status->SourceDesc;
    Status->DestDesc = Writer->GetDestDesc();
    Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
    Debug("TGridDataConverter.Init DataReader.Open");
    Reader->Open();
    // Open chose what it reads (a workbook's first sheet when the session
    // names none): the log names that.
    Status->SourceDesc = Reader->GetSourceDesc();
    // What the reader worked around in the file reaches the run's log before any row.
    for (const TSourceWarning& w : Reader->GetLoadWarnings()) {
        if (w.Columns)
            Status->FireColumnWarning(w.Text);
        else
            Status->FireWarning(w.Text, w.Lossy);
    }
    // The item's columns against the field map's (a folder's workbook).
    if (Item->Source)
        for (const std::string& text : Item->Source->ColumnWarnings)
            Status->FireColumnWarning(text);
    Debug("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen");
    Item->DoAfterDataReaderOpen();
    Debug("TGridDataConverter.Init BadFileCreator.StartCreate");
    if (BadFile)
        BadFile->StartCreate();
    FieldCount = Reader->GetFieldCount();
}

void TGridDataConverter::StartConvert()
{
    TIterativeConverter::StartConvert();
    // Rows the writer rejects after their Write come back here, so the
    // writer may send them in arrays.
    Writer->RowRejected = [this](int64_t position, const std::string& message) {
        return RowRejected(position, message);
    };
    Writer->PositionText = [this]() { return Reader ? Reader->GetPositionText() : std::string(); };
    Writer->RunFailed = [this](const std::string& reason) {
        if (OnRunFailure)
            OnRunFailure(reason);
    };
    // The rows refused in a unit wait for the unit's line; while the
    // database commits the unit they are in the commit file, so that a run
    // killed there leaves them where the next run finds them.
    // When they can be kept nowhere (a full disk), the unit is not
    // committed: committed, a run resumed from the log would meet them in
    // no file, or its line would have to resume before rows in the table.
    // The line that names the unit comes first: a commit file is thus never
    // left without a line that says how to take the run up.
    Writer->BeforeCommit = [this](const TUnitCommit& unit) {
        NoteCommitting(unit);
        if (BadFile && !BadFile->WriteCommitFile(FCommitSource, ResumeSkipRows(1)))
            throw std::runtime_error(BadFile->CommitFailureText());
    };
    try {
        if (!Item->IsSharedDest() || WorkWriter == nullptr) {
            Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
            Writer->BeforeWork();
            WorkWriter = Writer;
        }
        // The columns whose cells' own dates travel beside their texts.
        FDateColumns.assign(static_cast<size_t>(std::max(FieldCount, 0)), 0);
        for (int i = 0; i < FieldCount; ++i)
            FDateColumns[static_cast<size_t>(i)] = Writer->TakesCellDate(i) ? 1 : 0;
        // The columns selected past the sheet's last one: their fields get no value.
        FPastColumns.assign(static_cast<size_t>(std::max(FieldCount, 0)), 0);
        for (int i = 0; i < FieldCount; ++i)
            FPastColumns[static_cast<size_t>(i)] = Reader->ColumnPastSource(i) ? 1 : 0;
        Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
        if (!Reader->IsPositioned() && Reader->GetRowCount() > 0)
            Reader->GotoIndex(1);
        // Refused rows of a unit that an earlier run was killed committing.
        if (BadFile) {
            BadFile->SetCommitSource(FCommitSource, ResumeSkipRows(1));
            if (!Item->NothingLeft)
                RefuseUnsettledRerun(ResumeSkipRows(GetCurrentRowNo()) + 1);
            // A folder session that empties the table first is run again
            // whole after a kill: every row it refused is recorded to its end.
            BadFile->SetKeepCommitFile(Item->FolderRun && Writer->EmptiesDestFirst());
            for (const std::string& w : BadFile->SettleCommitFile(
                     Item->NothingLeft ? ResumeSkipRows(1) + 1 : ResumeSkipRows(GetCurrentRowNo()) + 1,
                     FCommitSource)) {
                if (OnRunWarning)
                    OnRunWarning(w);
                else
                    Status->FireWarning(w, true);
            }
        }
        if (Item->NothingLeft) {
            std::string what = Status->SourceDesc;
            if (what.rfind("From File: ", 0) == 0)
                what.erase(0, 11);
            if (Item->RowsSelect && Item->RowsSelect->LoadRows <= 0)
                LogRunNote(LOG_INFO, "LoadRows=0 reads no row of " + what + " after SkipRows=" +
                                         std::to_string(ResumeSkipRows(1)) + ": no row is left to read");
            else
                LogRunNote(LOG_INFO, "SkipRows=" + std::to_string(ResumeSkipRows(1)) + " is every row of " + what +
                                         ": no row is left to read");
        }
        Debug("TGridDataConverter.StartConvert Done");
    } catch (const std::exception& e) {
        ReportError(e);
        throw std::runtime_error(e.what());
    }
}

void TGridDataConverter::EndWork(TDataWriter* writer)
{
    // Marked done before the call: a failing AfterWork must not be retried.
    WorkWriter = nullptr;
    try {
        writer->AfterWork();
    } catch (...) {
        FRowsLost = true;
        throw;
    }
}

void TGridDataConverter::CommitItem(bool endWork)
{
    TDataWriter* writer = WorkWriter;
    if (!writer)
        return;
    try {
        if (endWork)
            EndWork(writer);
        else
            writer->CommitWork();
        ApplyRejects(writer);
        Status->Committed += static_cast<int64_t>(FUnitCount);
        FUnitCount = 0;
    } catch (const std::exception& e) {
        ApplyRejects(writer);
        TWriteLoss loss = writer->TakeWriteLoss();
        if (!loss.Any())
            throw;
        // The rows that failed are accounted for (bad-rows file), not lost.
        FRowsLost = false;
        SettleLoss(loss, e.what(), nullptr);
    }
}

void TGridDataConverter::EndConvert()
{
    try {
        const bool last = !Item->IsSharedDest() || Item->IsLastItem();
        if (last)
            Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
        // A shared destination commits each item's rows at the item's end, so
        // that an item is done (and its workbook may be moved) once it ends.
        CommitItem(last);
        if (OnItemCommitted && ItemWhole())
            OnItemCommitted();
        NoteCommitted();
        Debug("TGridDataConverter.EndConvert Done");
    } catch (const std::exception& e) {
        // The final commit failed: the item fails instead of passing for a success.
        ReportError(e);
        throw std::runtime_error(e.what());
    }
    // Closed here, so that a write the file system refused is known now.
    if (BadFile)
        BadFile->Close();
    if (BadFile && BadFile->GetHasRows())
        ReportError("Please see the Bad File: " + BadFile->GetFileName() + ".");
    TIterativeConverter::EndConvert();
    if (BadFile && !BadFile->GetFailure().empty()) {
        FEndsRun = true;
        throw std::runtime_error(BadFile->FailureText());
    }
}

bool TGridDataConverter::ItemWhole() const
{
    return !IsStopped() && !LimitReached() && Status->ColumnWarnings == 0;
}

void TGridDataConverter::AbortConvert()
{
    if (!WorkWriter)
        return;
    // After a lost connection the uncommitted rows are gone with it: ending
    // the writer's work commits none of them, whatever the writer says.
    if (FConnectionLost)
        FUnitCount = 0;
    // A run ended by its log says once more where it resumes, also when
    // the last commit's line said it already: that line may not be there.
    if (Status->OutputFailed())
        FLineOwed = true;
    try {
        // The rows written before the failure are committed (and counted);
        // a shared destination keeps its work open for the next item.
        CommitItem(!(Item && Item->IsSharedDest()));
        NoteCommitted();
        // A folder run ended by its log: how to resume this workbook alone,
        // as a run ended by the error limit says it.
        if (Status->OutputFailed() &&
            (RunsAgainWhole() || ResumeText(std::string()).find(" resumes ") != std::string::npos)) {
            const std::string advice = ResumeAdviceAt(FirstRowInNoFile());
            if (!advice.empty())
                Status->FireNote(advice);
        }
    } catch (const std::exception& e) {
        Log()->Error(std::string("In TGridDataConverter.AbortConvert DataWriter.AfterWork, ") + e.what());
    }
}

int64_t TGridDataConverter::ResumeSkipRows(int64_t rowNo) const
{
    // A row window counts its rows from the first row after SkipRows.
    int64_t skip = rowNo - 1;
    if (Item && Item->RowsSelect && Item->RowsSelect->IsPartialLoad())
        skip += Item->RowsSelect->SkipRows;
    return skip;
}

bool TGridDataConverter::WindowRowsLeft(int64_t rowNo, int64_t& left) const
{
    if (!Item || !Item->RowsSelect || !Item->RowsSelect->IsPartialLoad())
        return false;
    left = std::max<int64_t>(0, static_cast<int64_t>(Item->RowsSelect->LoadRows) - (rowNo - 1));
    return true;
}

std::string TGridDataConverter::ResumeValues(int64_t rowNo) const
{
    std::string text = "SkipRows=" + std::to_string(ResumeSkipRows(rowNo));
    // A window resumed with a LoadRows to the last row would import the rows
    // after the window too: the resumed window ends where this one does.
    int64_t left = 0;
    if (WindowRowsLeft(rowNo, left))
        text += ", LoadRows=" + std::to_string(left);
    return text;
}

std::string TGridDataConverter::LossPlace() const
{
    const TDataWriter* writer = WorkWriter ? WorkWriter : Writer;
    return writer ? writer->LossPlace() : std::string("the table");
}

std::string TGridDataConverter::ResumeLoadType() const
{
    // A replace run resumed as it stands would empty the table again and
    // lose the rows this run committed.
    if (Writer && Writer->EmptiesDestFirst())
        return " with LoadType=0 (Append)";
    return std::string();
}

std::string TGridDataConverter::MultiItemSource() const
{
    if (!Item || !Item->FolderRun || !Item->Source)
        return std::string();
    return Item->Source->GetSourcePath();
}

namespace {
// How a folder session that empties the table first is taken up: a workbook
// resumed alone would be emptied out of the table by the session's next
// run, or moved away and left out of it.
const char* const kRunAgainWhole = "the session run again as it stands empties the table and imports every "
                                   "workbook once more";
} // namespace

bool TGridDataConverter::RunsAgainWhole() const
{
    return Writer && Writer->EmptiesDestFirst() && !MultiItemSource().empty();
}

std::string TGridDataConverter::ResumeHint(int64_t rowNo) const
{
    if (rowNo < 1)
        return std::string();
    const std::string source = MultiItemSource();
    if (RunsAgainWhole())
        return " of " + source + " (" + kRunAgainWhole + ")";
    if (!source.empty())
        return " of " + source + " (" + ResumeValues(rowNo) + ResumeLoadType() + " resumes there, for that workbook alone)";
    return " (" + ResumeValues(rowNo) + ResumeLoadType() + " resumes there)";
}

std::string TGridDataConverter::ResumeAdvice()
{
    // The rows before the first row not read are committed at the item's end.
    return ResumeAdviceAt(FStopRowNo >= 0 ? FStopNextRowNo : GetCurrentRowNo());
}

std::string TGridDataConverter::ResumeAdviceAt(int64_t rowNo)
{
    if (MultiItemSource().empty())
        return std::string();
    auto* file = dynamic_cast<TFileSourceOptions*>(Item->Source);
    if (!file || file->GetFileName().empty())
        return std::string();
    if (rowNo < 1)
        return std::string();
    if (RunsAgainWhole())
        return "To import every row once, run this session again as it stands, once the cause is seen to: it "
               "empties the table and imports every workbook again, and first takes the rows this run refused out "
               "of their bad-rows files. Resume no workbook alone: the session's next run would empty the table of "
               "its rows, or, once it is moved, leave it out.";
    const std::filesystem::path path(file->GetFileName());
    std::string text = "To resume " + file->GetFileName() +
                       " alone, without importing the other workbooks again, run this session with DataFolder=" +
                       path.parent_path().string() + ", Filter=" + ExactFilter(path.filename().string()) +
                       ", Recursive=0, LoadRowsType=Part, SkipRows=" + std::to_string(ResumeSkipRows(rowNo));
    // LoadRows takes the rest: of the session's own window, else of the sheet.
    int64_t left = 2147483647;
    if (!WindowRowsLeft(rowNo, left) && Status->Total > 0)
        left = Status->Total - (rowNo - 1);
    text += ", LoadRows=" + std::to_string(left > 0 ? left : 0);
    return text + ".";
}

int64_t TGridDataConverter::WriteRefusedRows()
{
    return BadFile ? BadFile->WriteHeldBefore(FirstRowNotCommitted()) : 0;
}

int64_t TGridDataConverter::LastRowWithValues()
{
    // Rows holding only empty texts after the last one with a value are
    // empty rows: nothing is left to import in them. Looked up once an item.
    if (FLastRowWithValues < 0) {
        try {
            FLastRowWithValues = std::min(Reader->LastRowWithValues(), Status->Total);
        } catch (...) {
            FLastRowWithValues = Status->Total;
        }
    }
    return FLastRowWithValues;
}

bool TGridDataConverter::RowsLeftToRead()
{
    if (FStopRowNo >= 0)
        return true; // rows read past the stopping row were dropped unwritten
    if (!Reader)
        return false;
    try {
        if (!Reader->HasRow())
            return false;
    } catch (...) {
        return true;
    }
    return HasNoRowLimit() || (Status->Total > 0 && LastRowWithValues() >= GetCurrentRowNo());
}

void TGridDataConverter::NoteCommitted()
{
    // The rows refused before the row the line names reach the bad-rows
    // file first: a run resumed from the line meets none of them again.
    const bool wroteRefused = WriteRefusedRows() > 0 || FRefusedSinceLine;
    if (Status->Committed == FNotedCommitted && !wroteRefused && !FLineOwed)
        return;
    FNotedCommitted = Status->Committed;
    FCommittingAt = -1;
    FLineOwed = false;
    FRefusedSinceLine = false;
    const std::string source = MultiItemSource();
    std::string text = "Committed: " + std::to_string(Status->Committed) + " rows";
    if (!source.empty())
        text += " of " + source;
    text += ResumeText(source.empty() ? std::string() : "it ");
    text += RunCommittedText(Status->Committed);
    Status->FireNote(text);
    ResumeLineNoted();
}

std::string TGridDataConverter::RunCommittedText(int64_t committed) const
{
    if (MultiItemSource().empty())
        return std::string();
    return "; this run has committed " + std::to_string(FRunCommitted + committed) + " rows in all";
}

int64_t TGridDataConverter::RowAfterUnit(const TUnitCommit& unit)
{
    if (FStopRowNo >= 0)
        return FStopNextRowNo;
    // The rows written and not yet committed, in their order: the rows
    // gathered behind the unit are the last of them.
    const bool current = FInWrite && !FReadingRow;
    const int64_t count = static_cast<int64_t>(FUnitCount) + (current ? 1 : 0);
    if (unit.RowsBehind > 0 && unit.RowsBehind <= count) {
        const int64_t at = count - unit.RowsBehind;
        return at < static_cast<int64_t>(FUnitCount) ? FUnit[static_cast<size_t>(at)].RowNo : GetCurrentRowNo();
    }
    // Nothing behind it: the unit ends with the last row written, the row
    // in its Write, or before the row being read (whose value was refused).
    return FReadingRow || (!FRowDone && !current) ? FRowNo : FRowNo + 1;
}

void TGridDataConverter::NoteCommitting(const TUnitCommit& unit)
{
    FCommittingAt = -1;
    if (!Reader || unit.Rows <= 0)
        return;
    const std::string source = MultiItemSource();
    const int64_t from = FirstRowNotCommitted();
    const int64_t after = std::max(from + 1, RowAfterUnit(unit));
    // Rows counted as the SkipRows beside them counts, from the sheet's
    // start (a row window's too).
    std::string text = "Committing rows " + std::to_string(ResumeSkipRows(from) + 1) + " to " +
                       std::to_string(ResumeSkipRows(after - 1) + 1) + " (at most)";
    if (!source.empty())
        text += " of " + source;
    // A folder session run again whole needs no row of a workbook.
    if (RunsAgainWhole()) {
        Status->FireNote(text + RunCommittedText(Status->Committed) + " before them");
        return;
    }
    const std::string alone = source.empty() ? std::string() : "it alone ";
    text += " (" + ResumeValues(from) + ResumeLoadType() + " resumes " + alone + "before them)" +
            RunCommittedText(Status->Committed) + (source.empty() ? std::string() : " before them");
    // While the commit is in flight a progress line names no row to
    // resume at: this line is the one to take up the run from.
    FCommittingAt = Status->Committed;
    // Rows written by key are written again whatever the table holds: the
    // run resumes before them.
    if (Writer->WritesByKey()) {
        Status->FireNote(text);
        return;
    }
    // The one count that tells whether the unit landed, and where to go on then.
    const TDataWriter* writer = WorkWriter ? WorkWriter : Writer;
    const int64_t held = writer->DestRowsHeld();
    const std::string place = writer->LossPlace();
    std::string landed;
    if (held < 0)
        landed = "; once they land, " + place + " holds the rows it held before the run and " +
                 std::to_string(FRunCommitted + Status->Committed + unit.Rows) + " more";
    else if (place == "the table")
        landed = "; once they land, the table holds " + std::to_string(held + unit.Rows) + " rows";
    else
        landed = "; once they land, the last unit line of " + place + " counts " + std::to_string(held + unit.Rows) +
                 " rows";
    bool left = true;
    int64_t window = 0;
    if (WindowRowsLeft(after, window))
        left = window > 0 && (HasNoRowLimit() || after <= LastRowWithValues());
    else if (!HasNoRowLimit())
        left = after <= LastRowWithValues();
    if (left) {
        landed += ", and " + ResumeValues(after) + ResumeLoadType() + " resumes " + alone + "after them";
    } else if (BadFile && BadFile->HasHeldRows()) {
        // Their refused rows wait in the commit file for a run that starts
        // after them: one that reads no row.
        int64_t skip = ResumeSkipRows(after);
        std::string values = "SkipRows=" + std::to_string(skip);
        if (WindowRowsLeft(after, window))
            values += ", LoadRows=0";
        else if (Status->Total > 0)
            values = "SkipRows=" + std::to_string(std::max(skip, ResumeSkipRows(Status->Total + 1)));
        landed += ", and no row " + std::string(source.empty() ? "" : "of it ") + "is left to import after them: " +
                  values + ResumeLoadType() + " reads none and puts the rows refused in them in the bad-rows file";
    } else {
        landed += ", and no row " + std::string(source.empty() ? "" : "of it ") + "is left to import after them";
    }
    Status->FireNote(text + landed);
}

void TGridDataConverter::RefuseUnsettledRerun(int64_t firstRowNo)
{
    // A run that empties the table first lands every row once whatever the
    // last run left; an SQL file's units are settled against its kept file.
    if (!BadFile || !Writer || Writer->EmptiesDestFirst() || Writer->LossPlace() != "the table")
        return;
    if (Item->RowsSelect && Item->RowsSelect->IsPartialLoad())
        return;
    std::string commitFile;
    int64_t row = 0;
    if (!BadFile->UnsettledCommitRow(firstRowNo, FCommitSource, commitFile, row))
        return;
    const std::string source = MultiItemSource();
    std::string what = source.empty() ? Status->SourceDesc : source;
    if (what.rfind("From File: ", 0) == 0)
        what.erase(0, 11);
    const std::string advice = ResumeAdviceAt(1);
    auto how = [&](const std::string& skip) {
        return (!advice.empty() ? " " + advice.substr(0, advice.find(", LoadRowsType=Part")) + ","
                                : std::string(" Run this session with")) +
               " LoadRowsType=Part, SkipRows=" + skip + " and a LoadRows that reaches its last row.";
    };
    // The file lists the rows refused since its record began: those of
    // units whose line is in the log too, not just the unit in doubt.
    const std::string ended =
        "An earlier run of this session ended while committing a unit of rows of " + what + " (or before its line "
        "was in the log, or with refused rows its bad-rows file could not take): its commit file " + commitFile +
        " lists rows it refused from row " + std::to_string(row) + " on. ";
    // An update holds every key already: the last row the table holds by
    // its key is the workbook's last, and a resume after it would apply none
    // of the updates after the unit. Written again, the unit's rows leave the
    // table as they were written once.
    if (Writer->WritesByKey())
        throw std::runtime_error(
            ended + "An Update or Upsert writes each row by its key, so the unit is written again whether or not "
            "the table holds it: " + what + " resumes at the unit's first row (never after the last row the table "
            "holds, which holds the keys of every row it updates), with the SkipRows of " +
            (source.empty() ? "the log's last \"Committing\" line" : "the run's last \"Committing\" line for it") +
            ", or SkipRows=0 when there is none; its refused rows are refused again. It is not imported again from "
            "its first row as the session stands: rows refused before that unit may be in its bad-rows file "
            "already." + how("that line's SkipRows"));
    // The line before each unit's commit tells by one count whether it landed.
    throw std::runtime_error(
        ended + "Whether the table holds the unit of the last of them is not known, so " + what +
        " is not imported again from its first row: take " + (source.empty() ? "it" : "it alone") +
        " up from the run's last \"Committing\" line" + (source.empty() ? "" : " for it") +
        ": when the table holds the rows that line says it holds once they land, resume with the values it gives "
        "after them (none when no row is left), else with those before them." +
        how("that line's SkipRows"));
}

void TGridDataConverter::ResumeLineNoted()
{
    // The refused rows written before the line are recorded until it is in
    // the log: a line that did not reach it leaves them recorded.
    if (BadFile && !Status->OutputFailed())
        BadFile->LineWritten();
}

int64_t TGridDataConverter::FirstRowInNoFile()
{
    // A refused row still held before the first row not committed is one
    // the bad-rows file could not take.
    const int64_t rowNo = FirstRowNotCommitted();
    return BadFile ? std::min(rowNo, BadFile->FirstHeldRowNo()) : rowNo;
}

std::string TGridDataConverter::ResumeText(const std::string& what)
{
    const int64_t rowNo = FirstRowInNoFile();
    // Refused rows kept in the commit file for want of room in the bad-rows
    // file wait for a resumed run, also after the workbook's last row.
    bool left = FUnitCount > 0 || FStopRowNo >= 0 || rowNo < FirstRowNotCommitted() ||
                (BadFile && BadFile->GetKeptRows() > 0);
    if (!left && Reader) {
        if (!HasNoRowLimit()) {
            left = rowNo <= LastRowWithValues();
        } else {
            // Rows of unknown number: known to be done only once the reader has none.
            try {
                left = Reader->HasRow();
            } catch (...) {
                left = true;
            }
        }
    }
    if (!left)
        return ", no row is left to import";
    if (rowNo < 1)
        return std::string();
    if (RunsAgainWhole())
        return std::string(", ") + kRunAgainWhole;
    return ", " + ResumeValues(rowNo) + ResumeLoadType() + " resumes " + what + "at the first row not committed";
}

int64_t TGridDataConverter::FirstRowNotCommitted()
{
    if (FEndedAtRowNo >= 0)
        return FEndedAtRowNo;
    // Rows are taken in order, so the first uncommitted row comes before the
    // row being converted; rejected rows went to the bad-rows file at once.
    if (FUnitCount > 0)
        return FUnit[0].RowNo;
    // After a stop at the error limit the rows read past the stopping row
    // were dropped unwritten.
    if (FStopRowNo >= 0)
        return FStopNextRowNo;
    return FRowDone ? FRowNo + 1 : FRowNo;
}

std::string TGridDataConverter::FirstRowNotCommittedText()
{
    const int64_t rowNo = FirstRowNotCommitted();
    std::string position;
    if (FUnitCount > 0) {
        position = FUnit[0].Position;
    } else if (FStopRowNo >= 0) {
        position = FStopNextPosition;
    } else {
        position = " Row " + std::to_string(rowNo);
        if (Reader) {
            try {
                if (Reader->GetRowNo() == rowNo)
                    position = Reader->GetPositionText();
            } catch (...) {
            }
        }
    }
    return position + ResumeHint(rowNo);
}

int64_t TGridDataConverter::ProgressRowsRead()
{
    // A stop at the limit counts the rows up to the stopping row as read.
    return FStopRowNo >= 0 ? GetCurrentRowNo() : FRowNo;
}

std::string TGridDataConverter::ProgressResumeText()
{
    if (!Reader)
        return std::string();
    // A unit's commit in flight: whether it lands is not known yet, so the
    // line before the commit (with the count that tells) is the one to
    // resume from, not this one.
    if (FCommittingAt >= 0 && FCommittingAt == Status->Committed)
        return ", a unit of rows is being committed (the \"Committing\" line before this one says where to resume)";
    // The line names a row to resume at: the rows refused before it are
    // written now, as for a commit's line.
    if (WriteRefusedRows() > 0)
        FRefusedSinceLine = true;
    // In a folder session the value is for the item's workbook alone.
    const std::string source = MultiItemSource();
    return ResumeText(source.empty() ? std::string() : source + " ");
}

std::string TGridDataConverter::CurrentPositionText()
{
    if (FStopRowNo >= 0)
        return FStopNextPosition + ResumeHint(FStopNextRowNo);
    if (!Reader)
        return TIterativeConverter::CurrentPositionText();
    try {
        return Reader->GetPositionText() + ResumeHint(GetCurrentRowNo());
    } catch (...) {
        return TIterativeConverter::CurrentPositionText();
    }
}

void TGridDataConverter::FillCurrentRow(TPendingRow& row)
{
    row.RowNo = GetCurrentRowNo();
    try {
        row.Position = Reader->GetPositionText();
    } catch (...) {
        row.Position = " Row " + std::to_string(row.RowNo);
    }
    // The entries are reused from unit to unit: their texts keep their buffers.
    row.Values.resize(static_cast<size_t>(FieldCount));
    for (int i = 0; i < FieldCount; ++i) {
        try {
            row.Values[static_cast<size_t>(i)].assign(Reader->GetFieldValue(i));
        } catch (...) {
            row.Values[static_cast<size_t>(i)].clear();
        }
    }
}

void TGridDataConverter::DropCommittedFront(TDataWriter* writer)
{
    const int64_t n = writer ? writer->TakeCommittedRows() : 0;
    if (n <= 0)
        return;
    const size_t k = std::min(static_cast<size_t>(n), FUnitCount);
    std::rotate(FUnit.begin(), FUnit.begin() + static_cast<std::ptrdiff_t>(k),
                FUnit.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
    FUnitCount -= k;
    Status->Committed += static_cast<int64_t>(k);
}

void TGridDataConverter::RowWritten()
{
    if (Writer->GetUncommittedRows() == 0) {
        // Committed, with every row of its unit.
        Status->Committed += static_cast<int64_t>(FUnitCount) + 1;
        FUnitCount = 0;
        return;
    }
    if (FUnitCount == FUnit.size())
        FUnit.emplace_back();
    FillCurrentRow(FUnit[FUnitCount++]);
}

void TGridDataConverter::SettleLoss(const TWriteLoss& loss, const std::string& message, const TPendingRow* current)
{
    // A lost connection ends the item with its own account of the rows, as
    // does a unit held back because its refused rows could be kept nowhere.
    const bool endsItem = loss.ConnectionLost || loss.HeldBack;
    FLineOwed = !endsItem;
    // The unit in flight did not land: the lines from here name where to resume.
    FCommittingAt = -1;
    if (loss.Lost && loss.LostRows >= 0 && !endsItem) {
        // Only the unit at the front is gone (its commit failed); the rows
        // read behind it (the current one too) were held back unsent.
        const size_t n = std::min(static_cast<size_t>(loss.LostRows), FUnitCount);
        for (size_t i = 0; i < n; ++i) {
            ++Status->ErrorRows;
            if (BadFile)
                BadFile->HoldValues(FUnit[i].RowNo, FUnit[i].Values);
        }
        if (!current)
            Status->Converted = Status->Converted > static_cast<int64_t>(n) ? Status->Converted - static_cast<int64_t>(n) : 0;
        const int64_t lastRowNo = n > 0 ? FUnit[n - 1].RowNo : GetCurrentRowNo();
        if (n > 0) {
            const std::string text = "Commit Error, " + std::to_string(n) + " rows are not in " + LossPlace() + ", from" +
                                     FUnit[0].Position + " to" + FUnit[n - 1].Position +
                                     "; they are written to the bad file";
            ReportRowError(text, std::runtime_error(message));
        }
        std::rotate(FUnit.begin(), FUnit.begin() + static_cast<std::ptrdiff_t>(n),
                    FUnit.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
        FUnitCount -= n;
        if (current) {
            if (FUnitCount == FUnit.size())
                FUnit.emplace_back();
            FUnit[FUnitCount++] = *current;
            FRowDone = true;
        }
        // The account as it stood when the unit's last row was read.
        NoteProgress(lastRowNo);
        TDataWriter* writer = WorkWriter ? WorkWriter : Writer;
        if (!writer || writer->UnsentRows() == 0)
            return;
        if (ErrorsToAllow > 0 && Status->ErrorRows > ErrorsToAllow) {
            // The error limit ends the run at the unit's end: the rows read
            // after it go unwritten, as if reading had stopped there.
            writer->ResendRows(false);
            if (FUnitCount > 0 || (FReadingRow && Reader)) {
                // The first row behind the unit, or else the row being read
                // when the rows were sent (its value refused by the tool):
                // row by row the run stopped at the unit's commit, before it.
                FStopNextRowNo = FUnitCount > 0 ? FUnit[0].RowNo : GetCurrentRowNo();
                FStopNextPosition = FUnitCount > 0 ? FUnit[0].Position : Reader->GetPositionText();
                FStopRowNo = lastRowNo;
                FUnitCount = 0;
                const int64_t converted =
                    GetCurrentRowNo() - Status->ErrorRows - Status->SkippedEmptyRows - Status->SkippedUnreadRows;
                Status->Converted = converted < 0 ? 0 : converted;
            }
            return;
        }
        // The rows read after the unit go to the server now.
        const bool inWrite = FInWrite;
        FInWrite = false;
        try {
            writer->ResendRows(true);
            // Settled outside a Write (the loop's end, a row that could not
            // be read): they go now, so their rejects are counted in turn.
            if (!current)
                writer->FlushRows();
            ApplyRejects(writer);
        } catch (const std::exception& e) {
            ApplyRejects(writer);
            TWriteLoss again = writer->TakeWriteLoss();
            FInWrite = inWrite;
            if (!again.Any())
                throw;
            SettleLoss(again, e.what(), nullptr);
            return;
        }
        FInWrite = inWrite;
        return;
    }
    // The unit's rows, then the current row (when given), by reference.
    std::vector<const TPendingRow*> rows;
    rows.reserve(FUnitCount + 1);
    for (size_t i = 0; i < FUnitCount; ++i)
        rows.push_back(&FUnit[i]);
    FUnitCount = 0;
    if (current)
        rows.push_back(current);
    std::vector<bool> failed(rows.size(), loss.Lost);
    if (!loss.Lost) {
        for (int64_t p : loss.FailedRows)
            if (p >= 0 && static_cast<size_t>(p) < rows.size())
                failed[static_cast<size_t>(p)] = true;
    }
    size_t first = rows.size(), last = 0;
    int64_t kept = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!failed[i]) {
            ++kept;
        } else {
            if (first == rows.size())
                first = i;
            last = i;
        }
    }
    Status->Committed += kept;
    if (current)
        FRowDone = true;
    if (endsItem) {
        // The uncommitted rows are gone: nothing commits them later.
        FConnectionLost = true;
        // The next workbook would meet the same full disk.
        if (loss.HeldBack)
            FEndsRun = true;
        // Nothing more can be written: reading on would only reject every
        // row. The rows from the first one that failed on are not imported:
        // they stay the uncommitted ones, so that the progress line and the
        // account below name the same row to resume at.
        std::vector<TPendingRow> notImported;
        notImported.reserve(rows.size() - std::min(first, rows.size()));
        for (size_t i = first; i < rows.size(); ++i)
            notImported.push_back(*rows[i]);
        rows.clear();
        FUnit = std::move(notImported);
        FUnitCount = FUnit.size();
        // Still the first row not imported once the item drops these rows
        // (AbortConvert): the refused rows from there on stay out of the
        // bad-rows file, for the resumed run refuses them again.
        FEndedAtRowNo = FirstRowNotCommitted();
        NoteProgress();
        // A refused row of the unit held before its first row kept is
        // where the run resumes (the progress line's SkipRows).
        const int64_t firstInNoFile = FirstRowInNoFile();
        const std::string counts =
            std::to_string(Status->Committed) + " rows of this item are committed; the first row not imported:" +
            (firstInNoFile < FirstRowNotCommitted() ? " Row " + std::to_string(firstInNoFile) + ResumeHint(firstInNoFile)
                                                    : FirstRowNotCommittedText());
        const std::string text =
            loss.HeldBack ? message + ". The rows a unit refused wait there until the unit is committed and they "
                                      "are in the bad-rows file, so this unit is not committed (none of its rows "
                                      "is in " + LossPlace() + ") and the run ends here: once that file can be "
                                      "written (room on its file system, a folder where it can be made, or an "
                                      "earlier run's file there seen to as the log says), " +
                                      (RunsAgainWhole() ? std::string("run the session again as it stands. ")
                                                        : std::string("resume from the log's last line. ")) +
                                      counts
                          : "The connection to the database was lost. " + counts;
        Status->FireNote(text);
        const std::string advice = ResumeAdviceAt(firstInNoFile);
        if (!advice.empty())
            Status->FireNote(advice);
        throw std::runtime_error(loss.HeldBack ? text : text + "\r\n" + message);
    }
    int64_t n = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!failed[i])
            continue;
        ++n;
        ++Status->ErrorRows;
        if (BadFile)
            BadFile->HoldValues(rows[i]->RowNo, rows[i]->Values);
    }
    if (!current)
        Status->Converted = Status->Converted > n ? Status->Converted - n : 0;
    if (n > 0) {
        std::string text = std::string(loss.Lost ? "Commit Error, " : "Write Data Error, ") + std::to_string(n) +
                           " rows are not in " + LossPlace() + ", from" + rows[first]->Position + " to" + rows[last]->Position +
                           "; they are written to the bad file";
        ReportRowError(text, std::runtime_error(message));
    }
    if (loss.Lost && n > 0 && FReadingRow && Reader && FStopRowNo < 0 && ErrorsToAllow > 0 &&
        Status->ErrorRows > ErrorsToAllow) {
        // The lost unit passed the error limit while the row being read
        // waited (its value refused by the tool): row by row the run
        // stopped at the unit's commit, before reading it. It is left unread.
        FStopNextRowNo = GetCurrentRowNo();
        FStopNextPosition = Reader->GetPositionText();
        FStopRowNo = rows[last]->RowNo;
        const int64_t converted =
            GetCurrentRowNo() - Status->ErrorRows - Status->SkippedEmptyRows - Status->SkippedUnreadRows;
        Status->Converted = converted < 0 ? 0 : converted;
    }
    NoteProgress();
}

void TGridDataConverter::FinishPendingWork()
{
    if (WorkWriter)
        EndWork(WorkWriter);
}

void TGridDataConverter::Cleanup()
{
    // The writer may outlive this item (a shared destination): it must not
    // call back into an item that has ended.
    if (Writer) {
        Writer->RowRejected = nullptr;
        Writer->PositionText = nullptr;
        Writer->RunFailed = nullptr;
        Writer->BeforeCommit = nullptr;
    }
    if (BadFile) {
        // Rows refused at or after the first row not imported (a lost
        // connection, a failure) are left to the run that resumes there.
        WriteRefusedRows();
        const int64_t left = BadFile->DropHeld();
        if (left > 0)
            Status->FireNote(std::to_string(left) +
                             " rows refused at or after the first row not imported are not in the bad file: a run "
                             "resumed there refuses them again");
        // A log that failed may lack the last line: the record stays for
        // the next run, which resumes from the line before it or after it.
        if (!Status->OutputFailed())
            BadFile->DropCommitFile();
        BadFile->EndCreate();
    }
    if (!FRowsLost)
        FRunCommitted += Status->Committed;
    if (Reader) {
        try {
            Reader->Close();
        } catch (const std::exception& e) {
            Log()->Error(std::string("In TGridDataConverter.Cleanup DataReader.Close, ") + e.what());
        }
    }
}

bool TGridDataConverter::HasNext()
{
    // Refused rows that reach no file end the run at once: the rows read on
    // would only widen the gap a resumed run has to fill.
    if (BadFile && !BadFile->GetFailure().empty()) {
        FEndsRun = true;
        throw std::runtime_error(BadFile->FailureText());
    }
    // A log that cannot take the run's lines ends it the same way: the rows
    // read on would be committed with no line to resume after them.
    if (Status->OutputFailed())
        throw std::runtime_error(Status->OutputFailure);
    if (FStopRowNo >= 0)
        return true; // the limit check that follows ends the loop
    if (Reader->HasRow())
        return true;
    // The loop ends: rows the writer gathered go now, so that their rejects
    // are counted (and may reach the error limit) within the loop.
    if (WorkWriter && WorkWriter == Writer && FUnitCount > 0) {
        FlushWriterRows();
        if (FStopRowNo >= 0)
            FStopAdvanced = true;
        NoteCommitted();
        if (FStopAt >= 0 || FStopRowNo >= 0 || (ErrorsToAllow > 0 && Status->ErrorRows > ErrorsToAllow))
            ShouldStop();
    }
    return false;
}

void TGridDataConverter::WriteErrorText(const std::string& position, const std::vector<std::string>& values)
{
    FText = "Write Data Error, at: " + position + "\r\n";
    for (size_t i = 0; i < values.size(); ++i) {
        std::string_view v = TrimView(values[i]);
        FText += "Col: " + std::to_string(i) + "  Value: ";
        FText.append(v);
        FText += "  Length: " + std::to_string(CharCount(v)) + "\r\n";
    }
}

bool TGridDataConverter::RowRejected(int64_t position, const std::string& message)
{
    FRejected.push_back(position);
    TPendingRow current;
    const TPendingRow* row = nullptr;
    if (position >= 0 && static_cast<size_t>(position) < FUnitCount) {
        row = &FUnit[static_cast<size_t>(position)];
    } else if (FInWrite && static_cast<size_t>(position) == FUnitCount) {
        FillCurrentRow(current);
        row = &current;
    }
    if (row) {
        if (Status->ErrorRows < 20) {
            if (Log()->Accepts(LOG_DEBUG))
                Log()->Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + row->Position + ": " + message);
        } else if (Status->ErrorRows == 20 && !FWriteCountLogged) {
            FWriteCountLogged = true;
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        }
        ++Status->ErrorRows;
        // Within a Write the row count follows from the reader; later the
        // row leaves the converted ones here.
        if (!FInWrite && Status->Converted > 0)
            --Status->Converted;
        WriteErrorText(row->Position, row->Values);
        if (BadFile)
            BadFile->HoldValues(row->RowNo, row->Values);
        ReportRowError(FText, std::runtime_error(message));
    }
    if (ErrorsToAllow > 0 && Status->ErrorRows > ErrorsToAllow) {
        FStopAt = position;
        return false;
    }
    return true;
}

bool TGridDataConverter::ApplyRejects(TDataWriter* writer)
{
    bool currentGone = false;
    const int64_t unit = static_cast<int64_t>(FUnitCount);
    std::vector<int64_t> rejected;
    rejected.swap(FRejected);
    std::sort(rejected.begin(), rejected.end());
    if (FStopAt >= 0) {
        const int64_t stop = FStopAt;
        FStopAt = -1;
        // Rows read after the stopping row were dropped unwritten: the run
        // ends as if it had stopped reading there.
        const bool rowsAfter = stop + 1 < unit || (FInWrite && stop < unit);
        if (rowsAfter) {
            TPendingRow current;
            const TPendingRow* next = nullptr;
            if (stop + 1 < unit) {
                next = &FUnit[static_cast<size_t>(stop + 1)];
            } else {
                FillCurrentRow(current);
                next = &current;
            }
            FStopNextRowNo = next->RowNo;
            FStopNextPosition = next->Position;
            FStopRowNo = stop < unit ? FUnit[static_cast<size_t>(stop)].RowNo : next->RowNo - 1;
            if (FInWrite)
                currentGone = true;
        }
        FUnitCount = static_cast<size_t>(std::min<int64_t>(unit, stop + 1));
        // Settled at the loop's end the reader stands past the last row read.
        const int64_t rowsRead = FStopRowNo < 0 && !FInWrite ? FRowNo : GetCurrentRowNo();
        const int64_t converted =
            rowsRead - Status->ErrorRows - Status->SkippedEmptyRows - Status->SkippedUnreadRows;
        Status->Converted = converted < 0 ? 0 : converted;
    }
    for (auto it = rejected.rbegin(); it != rejected.rend(); ++it) {
        if (*it == unit && FInWrite) {
            currentGone = true;
        } else if (*it >= 0 && *it < static_cast<int64_t>(FUnitCount)) {
            std::rotate(FUnit.begin() + *it, FUnit.begin() + *it + 1,
                        FUnit.begin() + static_cast<std::ptrdiff_t>(FUnitCount));
            --FUnitCount;
        }
    }
    DropCommittedFront(writer);
    return currentGone;
}

void TGridDataConverter::Next()
{
    // After a stop on a row before the reader's, the loop's step forward
    // goes to the first row not imported, as it would have row by row.
    if (FStopRowNo >= 0) {
        FStopAdvanced = true;
        return;
    }
    Reader->Next();
}

bool TGridDataConverter::HasNoRowLimit() { return Reader->IsPositioned(); }

void TGridDataConverter::CalcTotalRows()
{
    Status->Total = Reader->GetRowCount();
    Log()->Debug("CalcTotalRows: " + std::to_string(Status->Total));
}

int64_t TGridDataConverter::GetCurrentRowNo()
{
    if (FStopRowNo >= 0)
        return FStopAdvanced ? FStopNextRowNo : FStopRowNo;
    if (!Reader)
        return 0;
    try {
        return Reader->GetRowNo();
    } catch (...) {
        return 0;
    }
}

bool TGridDataConverter::SettleGatheredRows()
{
    if (FUnitCount == 0 || WorkWriter != Writer)
        return false;
    // The row counts as read after the gathered ones: a stop among them
    // leaves it unread.
    FInWrite = true;
    FReadingRow = true;
    try {
        FlushWriterRows();
    } catch (...) {
        FInWrite = false;
        FReadingRow = false;
        throw;
    }
    FInWrite = false;
    FReadingRow = false;
    return FStopRowNo >= 0;
}

void TGridDataConverter::FlushWriterRows()
{
    // False when a loss was settled (the rows behind a lost unit are sent
    // by SettleLoss itself).
    auto send = [&](void (TDataWriter::*how)()) {
        try {
            (Writer->*how)();
            ApplyRejects(Writer);
        } catch (const std::exception& e) {
            ApplyRejects(Writer);
            FInWrite = false;
            TWriteLoss loss = Writer->TakeWriteLoss();
            if (!loss.Any())
                throw;
            SettleLoss(loss, e.what(), nullptr);
            return false;
        }
        return true;
    };
    // Row by row a unit commits with its last row and gets its line then,
    // before any row behind it is read: the line names the unit's last row
    // as the one to resume after. A unit whose commit went with its last
    // rows while the next were read gets the same line here, before the
    // rows behind it are written (one refused among them, or the current
    // row, would otherwise be put before the line and move it on).
    const int64_t committed = Status->Committed;
    if (!send(&TDataWriter::SettleSentRows) || FStopRowNo >= 0)
        return;
    if (Status->Committed - committed > 1) {
        NoteCommitted();
        FRowCommitted = Status->Committed;
    }
    send(&TDataWriter::FlushRows);
}

void TGridDataConverter::ConvertOneRecord()
{
    FRowNo = GetCurrentRowNo();
    FRowDone = false;
    FRowCommitted = Status->Committed;
    ConvertRow();
    // Committed, rejected, or among the uncommitted rows. A row left by an
    // exception is none of these.
    FRowDone = true;
    // A unit's commit takes several rows at once. A writer that commits (or
    // writes out) every row on its own gets its line at the item's end only.
    if (Status->Committed - FRowCommitted > 1)
        NoteCommitted();
}

bool TGridDataConverter::RestOfRowEmpty()
{
    for (int i = 1; i < FieldCount; ++i) {
        try {
            if (!Reader->GetFieldValue(i).empty())
                return false;
        } catch (...) {
            return false; // a cell that cannot be read is no empty one
        }
    }
    return true;
}

void TGridDataConverter::SkipRowWithoutValues()
{
    bool empty = true;
    try {
        empty = Reader->SourceRowEmpty();
    } catch (...) {
        empty = false; // a cell that cannot be read is no empty one
    }
    if (empty) {
        ++Status->SkippedEmptyRows;
        return;
    }
    // Its values sit only in columns the session does not read (a selected
    // name the header lacks, a title row taken for the header): the row is
    // not imported, and the run must say so rather than call it empty.
    if (++Status->SkippedUnreadRows == 1)
        Status->FireColumnWarning(std::string(TrimView(Reader->GetPositionText())) +
                                  " has values only in columns the session does not read; it is skipped, as is "
                                  "every such row (counted in the summary)");
}

void TGridDataConverter::ConvertRow()
{
    Writer->NewRecord();
    for (int i = 0; i < FieldCount; ++i) {
        std::string_view value;
        bool cellDate = false;
        try {
            // The date first: the text's view lasts until the next reader call.
            cellDate = static_cast<size_t>(i) < FDateColumns.size() && FDateColumns[static_cast<size_t>(i)] &&
                       Reader->GetFieldDate(i, FCellDate);
            value = Reader->FilteredValue(i);
            // A row without a value in any column read is no record (a
            // blank line between blocks of data): it is skipped, and keeps
            // its row number. Only rows whose first value is empty are looked at.
            if (i == 0 && value.empty() && RestOfRowEmpty()) {
                SkipRowWithoutValues();
                return;
            }
            if (i == 0 && value.empty())
                value = std::string_view(); // the reads above ended the view's life
        } catch (const std::exception& e) {
            // Rows gathered by the writer are settled first, so that rows
            // are reported in their order and the error limit falls where it
            // falls row by row.
            if (SettleGatheredRows())
                return;
            if (Log()->Accepts(LOG_DEBUG))
                Log()->Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
            ++Status->ErrorRows;
            ReportRowError("Read Data Error, at: " + Reader->GetPositionText(), e);
            return;
        }
        // No value lands NULL on both roads, as for a field past the reader's
        // columns; an empty text would land as an empty cell does ('' in a text field).
        if (static_cast<size_t>(i) < FPastColumns.size() && FPastColumns[static_cast<size_t>(i)])
            continue;
        try {
            if (cellDate)
                Writer->SetDateValue(i, value, FCellDate);
            else
                Writer->SetValue(i, value);
        } catch (const std::exception& e) {
            // The value view dies with the next reader call: copy it first.
            std::string valueCopy(value);
            // A NUL would end the log's line for most readers: it is shown by name.
            for (size_t at = valueCopy.find('\0'); at != std::string::npos; at = valueCopy.find('\0', at + 8))
                valueCopy.replace(at, 1, "<U+0000>");
            if (SettleGatheredRows())
                return;
            if (Log()->Accepts(LOG_DEBUG))
                Log()->Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
            ++Status->ErrorRows;
            FText = "Set Value Error, at " + Reader->GetPositionText() + ", Col: " + std::to_string(i) + " [" +
                    Reader->GetFieldName(i) + "], Value: " + valueCopy;
            if (BadFile)
                BadFile->HoldRow(GetCurrentRowNo());
            ReportRowError(FText, e);
            return;
        }
    }
    bool written = true;
    try {
        FInWrite = true;
        Writer->Write();
    } catch (const std::exception& e) {
        written = false;
        const bool currentGone = ApplyRejects(Writer);
        FInWrite = false;
        TWriteLoss loss = Writer->TakeWriteLoss();
        if (loss.Any()) {
            // The failure took rows back (a failed commit, a lost connection,
            // a batch with failing rows): each is settled against its own row.
            // A row gone already was rejected into the bad-rows file.
            if (currentGone)
                FRowDone = true;
            TPendingRow row;
            FillCurrentRow(row);
            SettleLoss(loss, e.what(), currentGone ? nullptr : &row);
            return;
        }
        if (currentGone)
            return;
        if (Status->ErrorRows < 20) {
            if (Log()->Accepts(LOG_DEBUG))
                Log()->Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write " + Reader->GetPositionText() +
                             ": " + e.what());
        } else if (Status->ErrorRows == 20 && !FWriteCountLogged) {
            FWriteCountLogged = true;
            Debug("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20");
        }
        ++Status->ErrorRows;
        FText = "Write Data Error, at: " + Reader->GetPositionText() + "\r\n";
        for (int i = 0; i < FieldCount; ++i) {
            std::string_view v;
            try {
                v = TrimView(Reader->GetFieldValue(i));
            } catch (...) {
                v = std::string_view();
            }
            FText += "Col: " + std::to_string(i) + "  Value: ";
            FText.append(v);
            FText += "  Length: " + std::to_string(CharCount(v)) + "\r\n";
        }
        if (BadFile)
            BadFile->HoldRow(GetCurrentRowNo());
        ReportRowError(FText, e);
    }
    if (written) {
        const bool currentGone = ApplyRejects(Writer);
        FInWrite = false;
        if (!currentGone)
            RowWritten();
    }
}
