/*
 * Holds what database writers share: the link between the table structure and the SQL creator, the
 * write mode questions, and a record of which columns of the current row were given. NewRecord
 * starts a row, NoteGiven marks its columns, and CheckRowGiven then deals with the unmarked ones.
 * Without a table structure the field list is empty and the mode questions answer no.
 */
#include "db/UDBWriter.h"

#include <stdexcept>

#include "core/UStringUtil.h"
#include "db/USqlCreator.h"
#include "db/UTableStruct.h"

TDBWriter::TDBWriter() : SqlCreator(std::make_unique<TSqlCreator>())
{
    // PositionText is looked up at each call, so it may be set or replaced after construction.
    SqlCreator->CellPosition = [this] { return PositionText ? PositionText() : std::string(); };
}

TDBWriter::~TDBWriter() = default;

const std::vector<std::string>& TDBWriter::GetFieldNames()
{
    // The method returns a reference, so the empty list has to outlive the call.
    static const std::vector<std::string> none;
    return TableStruct ? TableStruct->FieldNames : none;
}

bool TDBWriter::NeedsDateDetection() { return TableStruct && TableStruct->NeedsDateDetection(); }

void TDBWriter::ReadSourceSample(const TSampleRows& sampleRows)
{
    if (TableStruct)
        TableStruct->ReadSourceSample(sampleRows);
}

bool TDBWriter::TakesCellDate(int column) { return SqlCreator->IsDateColumn(column); }

void TDBWriter::SetDateValue(int column, std::string_view text, const TCellDate& cell)
{
    SetValue(column, SqlCreator->CellDateText(column, text, cell, PositionText));
}

void TDBWriter::NewRecord()
{
    // Dates kept for the previous row must not carry over into the new one.
    SqlCreator->DropRowDates();
    FGiven.assign(GetFieldNames().size(), 0);
}

void TDBWriter::NoteGiven(int column)
{
    // A column outside the field list is ignored.
    if (column >= 0 && static_cast<size_t>(column) < FGiven.size())
        FGiven[static_cast<size_t>(column)] = 1;
}

void TDBWriter::CheckRowGiven() const
{
    for (size_t i = 0; i < FGiven.size(); ++i)
        if (!FGiven[i])
            SqlCreator->CheckNoValue(static_cast<int>(i));
}

void TDBWriter::SetTableStruct(TTableStruct* tableStruct)
{
    TableStruct = tableStruct;
    SqlCreator->SetTableStruct(tableStruct);
}

std::string TDBWriter::GetWriteMode() const { return TableStruct ? TableStruct->WriteMode : std::string(); }

bool TDBWriter::EmptiesDestFirst() const { return TableStruct && TableStruct->EmptiesTable(); }

bool TDBWriter::WritesByKey() const
{
    if (!TableStruct)
        return false;
    // The mode is compared in lower case, so "Upsert" counts as well.
    const std::string mode = LowerCase(TableStruct->WriteMode);
    return mode == "update" || mode == "upsert";
}
