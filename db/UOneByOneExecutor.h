// The write strategy of DB2: one prepared statement executed once per row,
// with a commit after every RowsPerBatch rows written.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/UFieldType.h"
#include "db/UDBWriteExecutor.h"

class TDBHelper;
class TUniParam;

class TOneByOneExecutor : public TDBWriteExecutor {
    SL2_CLASS(TOneByOneExecutor)
    TOneByOneExecutor();
    ~TOneByOneExecutor() override;

    void SetDataSet(TUniQuery* dataSet) override;
    void BeforeWork() override;
    void AfterWork() override;
    void Write(int64_t row) override;
    void SetValue(int64_t row, int column, std::string_view value) override;
    void CommitPending() override;
    bool TracksRows() const override { return true; }

    int64_t CurrentRow = -1;
    std::string ProviderName;
    bool UseUnicode = false;

private:
    void BindValue(int column, std::string_view value);
    void BindNumber(int column, TUniParam& p, TFieldType t, std::string_view text);
    void BindBoolean(TUniParam& p, std::string_view text);
    std::string AllDatesText() const;
    // Commits the unit; a failure sets Loss and raises the commit's message.
    void CommitUnit();

    std::unique_ptr<TDBHelper> Helper;
    std::vector<TUniParam*> Params;
    std::vector<TFieldType> ColumnTypes;
    // The current row's date texts by column, formatted into the "All Date"
    // line only when the row fails.
    std::vector<std::string> FDates;
    std::vector<bool> FHasDate;
    bool FStarted = false;
    bool FUseTransaction = false;
    std::string FText; // conversion buffer, reused
};
