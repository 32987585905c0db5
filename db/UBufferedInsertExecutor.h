// The common part of the write strategies that gather typed rows and insert
// them batch by batch ("batch_operate" and "loader"): a buffer of converted
// values and its flush through the writer's prepared insert.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/UFieldType.h"
#include "db/UDBWriteExecutor.h"

class TUniParam;

class TBufferedInsertExecutor : public TDBWriteExecutor {
    SL2_CLASS(TBufferedInsertExecutor)
    void AfterWork() override;
    void Write(int64_t row) override;
    void SetValue(int64_t row, int column, std::string_view value) override;
    bool TracksRows() const override { return true; }

    int64_t CurrentRow = -1;
    std::vector<TFieldType> ColumnTypes;

protected:
    struct TSlot {
        enum TKind { Null, Int32, Double, Bool, Text } Kind = Null;
        int32_t Int = 0;
        double Dbl = 0;
        bool Boolean = false;
        std::string Str;
    };
    // The converted value of one cell text (TSqlCreator::ConvertValue, the
    // dates by DateValue); the slot starts as Null.
    void Convert(int column, std::string_view text, TSlot& slot);
    // The text a date cell is sent as.
    virtual std::string DateValue(int column, std::string_view trimmed) = 0;
    virtual const char* StrategyName() const = 0;

    // Prepares `sql` on the writer's query and takes one parameter per field
    // by `paramNames`; `paramTypes` is the type each parameter is sent as.
    void Start(const std::string& sql, const std::vector<std::string>& paramNames,
               const std::vector<TFieldType>& paramTypes);
    // Runs the insert once per buffered row. Every row is tried; failures
    // are raised together afterwards, so a bad row costs only itself, and
    // Loss names the failed rows by their place in the batch. A lost
    // connection ends the batch: its remaining rows count as failed.
    void Flush() override;


private:
    void LoadRow(const std::vector<TSlot>& row);
    // Sends the batch as one array; false when it has to go row by row.
    bool FlushAsArray(const std::vector<std::vector<TSlot>>& rows);

    bool FArrays = false;
    std::vector<std::vector<TSlot>> FRows;  // complete rows of the batch
    std::vector<TSlot> FCurrent;            // the row being filled
    std::vector<TUniParam*> FParams;
    std::vector<TFieldType> FParamTypes;
    bool FStarted = false;
};
