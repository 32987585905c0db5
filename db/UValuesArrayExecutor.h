// Write strategy "values_array": rows gathered as literal value lists into one
// multi-row INSERT per RowsPerBatch rows.
#pragma once

#include <string>

#include "db/UDBWriteExecutor.h"
#include "db/USqlCreator.h"

class TValuesArrayExecutor : public TDBWriteExecutor {
    SL2_CLASS(TValuesArrayExecutor)
    void BeforeWork() override;
    void AfterWork() override;
    void Write(int64_t row) override;
    void SetValue(int64_t row, int column, std::string_view value) override;

    std::string Head;
    TLiteralStatement Row; // one row's value list
    std::string Pending;

private:
    void Flush() override;
    bool FStarted = false;
};
