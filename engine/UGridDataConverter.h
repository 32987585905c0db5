// The record loop over one item's reader and writer, column by column.
#pragma once

#include "engine/UIterativeConverter.h"

class TConvertItem;
class TDataReader;
class TDataWriter;
class TBadFileCreator;

class TGridDataConverter : public TIterativeConverter {
public:
    void Init() override;
    void StartConvert() override;
    void EndConvert() override;
    void Cleanup() override;
    bool HasNext() override;
    void Next() override;
    void ConvertOneRecord() override;
    bool HasNoRowLimit() override;
    void CalcTotalRows() override;
    int64_t GetCurrentRowNo() override;
    // An item left by an exception still ends its own writer's transaction, so
    // the rows already written are committed and counted, as after Stop.
    void AbortConvert() override;

    void SetItem(TConvertItem* item) { Item = item; }
    TConvertItem* GetItem() const { return Item; }

    // Before the first item of a run.
    void BeginRun();
    // Ends a shared writer whose last item did not get to end it (a failure,
    // Stop or the error limit before the last item). Raises what AfterWork raises.
    void FinishPendingWork();
    bool HasPendingWork() const { return WorkWriter != nullptr; }
    // True when the item's writer failed to end its work, so its rows are lost.
    bool RowsLost() const { return FRowsLost; }

private:
    void EndWork(TDataWriter* writer);

    TConvertItem* Item = nullptr; // not owned
    int FieldCount = 0;
    TDataReader* Reader = nullptr;
    TDataWriter* Writer = nullptr;
    TBadFileCreator* BadFile = nullptr;
    TDataWriter* WorkWriter = nullptr; // BeforeWork done, AfterWork not yet
    bool FRowsLost = false;
    bool FWriteCountLogged = false;
    std::string FText; // error texts, reused
};
