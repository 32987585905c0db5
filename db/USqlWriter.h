// Writes the statements of a table load into a SQL file instead of running
// them: one statement per row with the values as literals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/USqlCreator.h"
#include "engine/UFlatFileWriter.h"

class TSqlCreator;
struct TRunOutput;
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
    // The statements go to the file in units of rows, as the database road
    // commits them: a unit is handed to the file system whole, and only then
    // do its rows count as written (the run's log names the row after it).
    void Write() override;
    int64_t GetUncommittedRows() override { return FUnitRows; }
    // Once the file holds its "delete from" (a replace): a run taken up
    // again must append.
    bool EmptiesDestFirst() const override { return FDeleteWritten; }
    std::string LossPlace() const override;
    // The rows in the file's whole units: its last unit line counts them.
    int64_t DestRowsHeld() const override { return FFileRows; }
    void CommitWork() override;
    TWriteLoss TakeWriteLoss() override;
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
    // The files a run writing the SQL file `fileName` (as the session names
    // it, date placeholders and all) writes: that file as filled in now, and
    // the earlier file it keeps as ".bak" when there is one; appended to `outputs`.
    static void AddRunOutputs(const std::string& fileName, std::vector<TRunOutput>& outputs);

private:
    std::string Statement;
    TLiteralStatement FRow; // the record being built from Statement
    std::unique_ptr<TSqlCreator> SqlCreator;
    bool FRecordOpen = false;
    int64_t FUnitRows = 0; // rows written since the last unit went to the file
    TWriteLoss FLoss;
    int64_t FFileRows = 0; // rows in the file's whole units
    uint32_t FCrc = 0;     // CRC-32 of the bytes of the file's whole units
    bool FDeleteWritten = false;
    // Hands the unit to the file system, whole and followed by its end line;
    // when it refuses, the part written is cut back out of the file, the
    // unit's rows are a loss the run settles (they go to the bad-rows file)
    // and it raises.
    void EndUnit();
    // The line after every whole unit: a kept file that a kill cut inside a
    // unit is cut back to the last one (CutBackToWholeUnit). It counts the
    // rows and bytes before it and carries the CRC-32 of those bytes, so
    // that an edit of the same length is caught too.
    static std::string UnitEndLine(int64_t rows, int64_t offset, uint32_t crc);
    // The line before every unit of rows, written with it: its rows and the
    // bytes of its statements. Text after the last end line that does not
    // begin with one (or runs past what it names) is no unit a run wrote.
    static std::string UnitBeginLine(int64_t rows, int64_t bytes);
    // The earlier run's file kept at `path`: when it ends inside a unit (a
    // kill while it was written), it is cut back to its last whole unit and
    // the log names what was cut. Only a file whose every end line matches
    // the text before it (the statements and bytes it counts) is cut: a file
    // changed by hand is left as it is, the log names the first end line
    // that does not match, and the run's status becomes a failure. A file
    // without end lines is left as it is.
    void CutBackToWholeUnit(const std::string& path);
};
