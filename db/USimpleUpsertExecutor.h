// Write strategy "simple_upsert": per row an UPDATE with literal values, and
// an INSERT when the update touched no row.
#pragma once

#include <string>

#include "db/UDBWriteExecutor.h"
#include "db/USqlCreator.h"

class TSimpleUpsertExecutor : public TDBWriteExecutor {
    SL2_CLASS(TSimpleUpsertExecutor)
    void BeforeWork() override;
    void AfterWork() override;
    void Write(int64_t row) override;
    void SetValue(int64_t row, int column, std::string_view value) override;

    TLiteralStatement Update;
    TLiteralStatement Insert;

private:
    bool FStarted = false;
};
