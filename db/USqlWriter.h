// Writes the statements of a table load into a SQL file instead of running
// them: one statement per row with the values as literals.
#pragma once

#include <memory>
#include <string>

#include "engine/UFlatFileWriter.h"

class TSqlCreator;
class TTableStruct;

class TSqlWriter : public TFlatFileWriter {
    SL2_CLASS(TSqlWriter)
    TSqlWriter();
    ~TSqlWriter() override;

    // Binds the SQL creator; the columns become the structure's field names.
    void SetTableStruct(TTableStruct* tableStruct);
    // Opens the file; "delete from" first for Replace; takes the statement template.
    void BeforeWork() override;
    // Notes the dates that went in as their cells hold them, then closes the file.
    void AfterWork() override;
    void NewRecord() override;
    // Replaces the column's placeholder in the row's statement by its literal;
    // texts already inserted are never searched again.
    void SetValue(int column, std::string_view value) override;
    void Write() override;
    void InitBySourceTableStruct(TTableStruct* tableStruct) override;
    // With the table's field types (a destination logged on) the masks are
    // settled as the database writer settles them; without, every column's
    // mask comes from the sample (a session of several items).
    bool NeedsDateDetection() override;
    void ReadSourceSample(const TSampleRows& sampleRows) override;
    bool SettlesDatesPerWriter() override;
    bool TakesCellDate(int column) override;
    void SetDateValue(int column, std::string_view text, const TCellDate& cell) override;
    TSqlCreator& GetSqlCreator() { return *SqlCreator; }

private:
    std::string Statement;
    std::unique_ptr<TSqlCreator> SqlCreator;
    bool FRecordOpen = false;
};
