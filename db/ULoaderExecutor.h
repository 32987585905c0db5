// Write strategy "loader": rows gathered with their values converted to the
// column types (dates parsed with masks detected from the data) and loaded
// into the table every RowsPerBatch rows.
#pragma once

#include "db/UBufferedInsertExecutor.h"

class TLoaderExecutor : public TBufferedInsertExecutor {
    SL2_CLASS(TLoaderExecutor)
    void BeforeWork() override;

protected:
    std::string DateValue(int column, std::string_view trimmed) override;
    const char* StrategyName() const override { return "LoaderExecutor"; }
};
