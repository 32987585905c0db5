#include "engine/UGridDataConverter.h"

#include "core/UStringUtil.h"

#include "core/ULog.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertItem.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"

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
    FWriteCountLogged = false;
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
    Status->DestDesc = Writer->GetDestDesc();
    Debug("TGridDataConverter.SetupNeedDebugOnRecordLevel: -1");
    Debug("TGridDataConverter.Init DataReader.Open");
    Reader->Open();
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
    try {
        if (!Item->IsSharedDest() || WorkWriter == nullptr) {
            Debug("TGridDataConverter.StartConvert DataWriter.BeforeWork");
            Writer->BeforeWork();
            WorkWriter = Writer;
        }
        Debug("TGridDataConverter.StartConvert DataReader.GotoIndex");
        if (!Reader->IsPositioned() && Reader->GetRowCount() > 0)
            Reader->GotoIndex(1);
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

void TGridDataConverter::EndConvert()
{
    try {
        if (!Item->IsSharedDest() || Item->IsLastItem()) {
            Debug("TGridDataConverter.EndConvert DataWriter.AfterWork");
            if (WorkWriter)
                EndWork(WorkWriter);
        }
        Debug("TGridDataConverter.EndConvert Done");
    } catch (const std::exception& e) {
        // The final commit failed: the item fails instead of passing for a success.
        ReportError(e);
        throw std::runtime_error(e.what());
    }
    if (BadFile && BadFile->GetHasRows())
        ReportError("Please see the Bad File: " + BadFile->GetFileName() + ".");
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::AbortConvert()
{
    if (!WorkWriter || (Item && Item->IsSharedDest()))
        return;
    try {
        EndWork(WorkWriter);
    } catch (const std::exception& e) {
        Log()->Error(std::string("In TGridDataConverter.AbortConvert DataWriter.AfterWork, ") + e.what());
    }
}

void TGridDataConverter::FinishPendingWork()
{
    if (WorkWriter)
        EndWork(WorkWriter);
}

void TGridDataConverter::Cleanup()
{
    if (BadFile)
        BadFile->EndCreate();
    if (Reader) {
        try {
            Reader->Close();
        } catch (const std::exception& e) {
            Log()->Error(std::string("In TGridDataConverter.Cleanup DataReader.Close, ") + e.what());
        }
    }
}

bool TGridDataConverter::HasNext() { return Reader->HasRow(); }

void TGridDataConverter::Next() { Reader->Next(); }

bool TGridDataConverter::HasNoRowLimit() { return Reader->IsPositioned(); }

void TGridDataConverter::CalcTotalRows()
{
    Status->Total = Reader->GetRowCount();
    Log()->Debug("CalcTotalRows: " + std::to_string(Status->Total));
}

int64_t TGridDataConverter::GetCurrentRowNo()
{
    if (!Reader)
        return 0;
    try {
        return Reader->GetRowNo();
    } catch (...) {
        return 0;
    }
}

void TGridDataConverter::ConvertOneRecord()
{
    Writer->NewRecord();
    for (int i = 0; i < FieldCount; ++i) {
        std::string_view value;
        try {
            value = Reader->FilteredValue(i);
        } catch (const std::exception& e) {
            if (Log()->Accepts(LOG_DEBUG))
                Log()->Debug("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(" + std::to_string(i) + ")");
            ++Status->ErrorRows;
            ReportRowError("Read Data Error, at: " + Reader->GetPositionText(), e);
            return;
        }
        try {
            Writer->SetValue(i, value);
        } catch (const std::exception& e) {
            // The value view dies with the next reader call: copy it first.
            std::string valueCopy(value);
            if (Log()->Accepts(LOG_DEBUG))
                Log()->Debug("TGridDataConverter.ConvertOneRecord DataWriter.SetValue(" + std::to_string(i) + ")");
            ++Status->ErrorRows;
            FText = "Set Value Error, at " + Reader->GetPositionText() + ", Col: " + std::to_string(i) + " [" +
                    Reader->GetFieldName(i) + "], Value: " + valueCopy;
            if (BadFile)
                BadFile->WriteRow();
            ReportRowError(FText, e);
            return;
        }
    }
    try {
        Writer->Write();
    } catch (const std::exception& e) {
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
            BadFile->WriteRow();
        ReportRowError(FText, e);
    }
}
