#include "db/USqlWriter.h"

#include "core/UStringUtil.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#include "core/ULog.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"

TSqlWriter::TSqlWriter() : SqlCreator(std::make_unique<TSqlCreator>()) { SqlCreator->LiteralValues = true; }

TSqlWriter::~TSqlWriter() = default;

void TSqlWriter::SetTableStruct(TTableStruct* tableStruct)
{
    SqlCreator->SetTableStruct(tableStruct);
    ColumnNames = tableStruct ? tableStruct->FieldNames : std::vector<std::string>();
}

void TSqlWriter::BeforeWork()
{
    if (!SqlCreator->GetTableStruct())
        throw std::runtime_error("TSqlWriter.BeforeWork: no table structure");
    if (ColumnNames.empty())
        throw std::runtime_error("FieldNames is not init.");
    // The statement first: a structure that cannot give one leaves no file behind.
    Statement = SqlCreator->BuildWriteSql() + ";\r\n";
    FUnitRows = 0;
    FLoss = TWriteLoss();
    // The file of an earlier run (a killed one, say) is kept as ".bak": the
    // log says so, since a run resumed after a kill needs both files.
    std::error_code ec;
    const bool earlier = std::filesystem::is_regular_file(WorkFileName, ec);
    const bool earlierKept = earlier && std::filesystem::is_regular_file(WorkFileName + ".bak", ec);
    SetHolding(true);
    OpenFile();
    if (earlier)
        LogRunNote(LOG_INFO, "The SQL file of an earlier run is kept as " + WorkFileName + ".bak" +
                                 (earlierKept ? " (in place of the copy kept there before)" : std::string()));
    const std::string mode = LowerCase(SqlCreator->WriteMode());
    if (mode == "replace")
        WriteText(SqlCreator->GetDeleteSql() + ";\r\n");
    if (mode == "update") {
        // The statements run later, elsewhere: whether a key matches a row is
        // known only then. The run's log says so, so that nobody takes the
        // file's rows for updated ones.
        const std::string note = "The SQL file's updates are not checked against the table: an update whose key "
                                 "matches no row changes nothing when the file runs; the client that runs it reports "
                                 "each statement's row count";
        LogRunNote(LOG_INFO, note);
    }
}

namespace {
// Rows of one unit, as the database road commits them.
constexpr int64_t kUnitRows = 1000;
} // namespace

void TSqlWriter::EndUnit()
{
    const int64_t rows = FUnitRows;
    FUnitRows = 0;
    try {
        Flush();
    } catch (...) {
        DropHeld();
        FLoss.Lost = rows > 0;
        throw;
    }
}

void TSqlWriter::CommitWork() { EndUnit(); }

TWriteLoss TSqlWriter::TakeWriteLoss()
{
    TWriteLoss loss = std::move(FLoss);
    FLoss = TWriteLoss();
    return loss;
}

void TSqlWriter::AfterWork()
{
    if (SqlCreator->GetTableStruct())
        SqlCreator->NoteHeldDates();
    const int64_t rows = FUnitRows;
    FUnitRows = 0;
    try {
        TFlatFileWriter::AfterWork();
    } catch (...) {
        FLoss.Lost = rows > 0;
        throw;
    }
}

void TSqlWriter::NewRecord()
{
    Line = Statement;
    FRecordOpen = true;
    SqlCreator->DropRowDates();
}

void TSqlWriter::SetValue(int column, std::string_view value)
{
    if (!IsOpen())
        throw std::runtime_error("TSqlWriter.SetValue: the file is not open (BeforeWork was not called or failed)");
    if (column < 0 || static_cast<size_t>(column) >= ColumnNames.size())
        throw std::runtime_error("TSqlWriter.SetValue: column " + std::to_string(column) + " beyond the " +
                                 std::to_string(ColumnNames.size()) + " fields");
    // A single-byte file would hold "?" in place of what it cannot hold: the
    // row is refused instead, and the bad-rows file keeps it whole.
    const std::string lost = FirstUnencodable(KindOf(Encoding), value);
    if (!lost.empty())
        throw std::runtime_error("The character " + lost + " of field " + ColumnNames[static_cast<size_t>(column)] +
                                 " cannot be written in the SQL file's encoding " + Encoding + " (Windows-1252)");
    Line = SqlCreator->ReplaceParamWithLiteral(Line, column, value);
}

void TSqlWriter::Write()
{
    if (!FRecordOpen)
        throw std::runtime_error("TSqlWriter.Write: no record was started");
    WriteText(Line);
    FRecordOpen = false;
    SqlCreator->KeepRowDates();
    if (++FUnitRows >= kUnitRows)
        EndUnit();
}

void TSqlWriter::InitBySourceTableStruct(TTableStruct* tableStruct)
{
    TFlatFileWriter::InitBySourceTableStruct(tableStruct);
    if (tableStruct)
        SqlCreator->SetSourceFieldTypes(tableStruct->FieldTypes);
}

namespace {
bool HasFieldTypes(const TSqlCreator& creator)
{
    return creator.GetTableStruct() && !creator.GetTableStruct()->FieldTypes.empty();
}
} // namespace

bool TSqlWriter::NeedsDateDetection()
{
    return !HasFieldTypes(*SqlCreator) || SqlCreator->GetTableStruct()->NeedsDateDetection();
}

bool TSqlWriter::SettlesDatesPerWriter() { return HasFieldTypes(*SqlCreator); }

void TSqlWriter::ReadSourceSample(const TSampleRows& sampleRows)
{
    if (HasFieldTypes(*SqlCreator))
        SqlCreator->GetTableStruct()->ReadSourceSample(sampleRows);
    else
        SqlCreator->ReadSourceSampleForToFile(sampleRows);
}

bool TSqlWriter::TakesCellDate(int column) { return SqlCreator->IsDateColumn(column); }

void TSqlWriter::SetDateValue(int column, std::string_view text, const TCellDate& cell)
{
    SetValue(column, SqlCreator->CellDateText(column, text, cell, PositionText));
}
