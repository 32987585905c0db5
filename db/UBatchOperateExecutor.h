// Write strategy "batch_operate": the insert with parameters named by the
// field names, executed for the rows of each batch of RowsPerBatch rows.
#pragma once

#include "db/UBufferedInsertExecutor.h"

class TBatchOperateExecutor : public TBufferedInsertExecutor {
    SL2_CLASS(TBatchOperateExecutor)
    void BeforeWork() override;

protected:
    std::string DateValue(int column, std::string_view trimmed) override;
    const char* StrategyName() const override { return "BatchOperateExecutor"; }
};
