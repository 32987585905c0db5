// The database branch of the row destination: a table structure and the SQL
// creator bound to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/UDataWriter.h"

class TDBTableStruct;
class TTableStruct;
class TSqlCreator;

class TDBWriter : public TDataWriter {
    SL2_CLASS(TDBWriter)
    TDBWriter();
    ~TDBWriter() override;

    const std::vector<std::string>& GetFieldNames() override;
    bool UsesSourceTableStruct() override { return false; }
    bool NeedsDateDetection() override;
    void ReadSourceSample(const TSampleRows& sampleRows) override;
    bool SettlesDatesPerWriter() override { return true; }
    bool TakesCellDate(int column) override;
    void SetDateValue(int column, std::string_view text, const TCellDate& cell) override;
    // A new row: the cells of a row that was not written count no more.
    void NewRecord() override;

    // Keeps the structure (not owned) and binds the SQL creator to it.
    void SetTableStruct(TTableStruct* tableStruct);
    TTableStruct* GetTableStruct() const { return TableStruct; }
    std::string GetWriteMode() const;
    bool EmptiesDestFirst() const override;
    bool WritesByKey() const override;
    TSqlCreator& GetSqlCreator() { return *SqlCreator; }

protected:
    TTableStruct* TableStruct = nullptr;
    std::unique_ptr<TSqlCreator> SqlCreator;
    // The fields the current row gave a value (SetValue); a field given none
    // (mapped past the sheet's last column) is NULL.
    std::vector<uint8_t> FGiven;
    void NoteGiven(int column);
    // Raises where a field the row gave no value cannot be NULL (the key, a
    // NOT NULL column), as the SQL file's writer does.
    void CheckRowGiven() const;
};
