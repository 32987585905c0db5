#include "engine/UConvertItem.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/ULog.h"
#include "engine/UBadFileCreator.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDataReader.h"
#include "engine/UDataWriter.h"
#include "engine/UDestOptions.h"
#include "engine/UFileSourceOptions.h"
#include "engine/UPartRowDataReader.h"
#include "engine/USourceOptions.h"

namespace {

void Debug(const std::string& text) { TLog::GetGlobalLogger()->Debug(text); }

// The source part's table structure, where the part keeps one.
template <class S>
TTableStruct* CallTableStruct(S* source)
{
    if constexpr (requires { source->TableStruct.get(); })
        return source->TableStruct.get();
    else if constexpr (requires { static_cast<TTableStruct*>(source->TableStruct); })
        return source->TableStruct;
    else
        return nullptr;
}

} // namespace

TConvertItem::TConvertItem() : BadFile(std::make_unique<TBadFileCreator>()) {}

TConvertItem::~TConvertItem() = default;

void TConvertItem::PrepareSource()
{
    if (!Source)
        throw std::runtime_error("Convert item has no source part");
    Source->PrepareConvert();
}

TDataReader* TConvertItem::GetSourceReader() { return Source ? Source->GetDataReader() : nullptr; }

TTableStruct* TConvertItem::GetSourceTableStruct() { return Source ? CallTableStruct(Source) : nullptr; }

bool TConvertItem::IsSharedDest() const { return Dest && Dest->SharedDest; }
bool TConvertItem::IsFirstItem() const { return Dest && Dest->FirstItem; }
bool TConvertItem::IsLastItem() const { return Dest && Dest->LastItem; }

void TConvertItem::Prepare()
{
    Debug("SourceOptions.PrepareConvert");
    TLog::GetLogger("cmdline")->Info("SourceOptions.PrepareConvert");
    PrepareSource();

    Debug("SourceOptions.DataReader");
    Reader = GetSourceReader();
    if (!Reader)
        throw std::runtime_error("Source part gave no data reader");

    // A shared destination is made once per run: at its first item, or at the
    // first item that gets here when the ones before it failed earlier.
    if (!IsSharedDest() || !SharedWriterReady) {
        if (!Dest)
            throw std::runtime_error("Convert item has no destination part");
        Debug("DestOptions.PrepareConvert");
        Dest->PrepareConvert();
        Debug("DestOptions.DataWriter");
        Writer = Dest->Writer.get();
        if (!Writer)
            throw std::runtime_error(std::string("Destination part ") + Dest->ClassName() + " gave no data writer");
        SharedWriterReady = IsSharedDest();
        DatesSettled = false;
    }

    Debug("ConfigDataReaderWithConvertRowsSelectOptions");
    ConfigDataReaderWithConvertRowsSelectOptions();

    if (Writer->UsesSourceTableStruct()) {
        Debug("FDataWriter.InitBySourceTableStruct");
        Writer->InitBySourceTableStruct(GetSourceTableStruct());
    }
    // The masks the field map leaves to the sample ("auto detect") are settled
    // in every session: left open, the texts reach the database unconverted
    // and it reads 03/04/2023 month first.
    if (Source && Writer->NeedsDateDetection() &&
        (Writer->SettlesDatesPerWriter() ? !DatesSettled : MultiItem)) {
        Debug("FDataWriter.ReadSourceSample");
        // A writer that settles only what the field map left open reads the
        // texts (cells that hold a date land as they are); one that takes
        // every column's mask from the sample reads every shown text.
        Writer->ReadSourceSample(Writer->SettlesDatesPerWriter() ? Source->GetSelectedSampleTexts()
                                                                 : Source->GetSelectedSampleRows());
        DatesSettled = true;
    }
    if (TLog::GetGlobalLogger()->Accepts(LOG_DEBUG)) {
        if (Source)
            Debug(Source->GetDescription());
        if (Dest)
            Debug(Dest->GetDescription());
        Debug(Reader->GetDescription());
        Debug(Writer->GetDescription());
    }
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions()
{
    NothingLeft = false;
    if (!RowsSelect || !RowsSelect->IsPartialLoad())
        return;
    int64_t skip = RowsSelect->SkipRows;
    int64_t total = Reader->GetRowCount();
    // A window of no rows reads nothing as a SkipRows of every row does: it
    // takes up the window of a run whose last unit landed without its line.
    NothingLeft = (total > 0 && skip == total) || (RowsSelect->LoadRows <= 0 && (total < 0 || skip <= total));
    if (total > 0 && total < skip)
        throw std::runtime_error("Error: Skip rows (" + std::to_string(skip) + ") >= Total rows (" +
                                 std::to_string(total) + ")");
    RowWindow = std::make_unique<TPartRowDataReader>(Reader, skip + 1, RowsSelect->LoadRows);
    Reader = RowWindow.get();
}

void TConvertItem::DoAfterDataReaderOpen()
{
    BadFile->Prepare(Reader);
    if (auto* file = dynamic_cast<TFileSourceOptions*>(Source))
        BadFile->SetSourcePath(file->GetFileName());
    int read = Reader->GetFieldCount();
    int write = Writer->GetFieldCount();
    if (write < read) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "ReadColumnCount: %d > WriteColumnCount: %d, SourceOptions.SelectedColumnCount: %d, "
                      "SourceOptions.OriginColumnCount: %d. ",
                      read, write, Source ? Source->SelectedColumnCount() : 0,
                      Source ? Source->OriginColumnCount() : 0);
        throw std::runtime_error(text);
    }
}

bool TConvertItem::IsItemToConvert() { return Dest ? Dest->IsItemToConvert() : true; }

int64_t TConvertItem::GetErrorsToAllow() { return Misc ? Misc->ErrorsToAllow : 50; }
