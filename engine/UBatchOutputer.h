// The per-item result sink of a multi-item run. The executor calls Reset and
// SetItemCount before the first item; per item BeginItem, SetItemStatus,
// SetItemRows (not for "Failed") and SetItemDest; Finish after the last item.
#pragma once

#include <cstdint>
#include <string>

#include "engine/URttiUtil.h"

class TBatchOutputer : public TObject {
    SL2_CLASS(TBatchOutputer)
    virtual void BeginItem(const std::string& itemName) = 0;
    // "Success", "Partly" or "Failed".
    virtual void SetItemStatus(const std::string& status) = 0;
    virtual void SetItemRows(int64_t rows) = 0;
    virtual void SetItemDest(const std::string& destName) = 0;
    virtual void Reset() = 0;
    virtual void SetItemCount(int64_t count) = 0;
    virtual void Finish(int64_t totalRows) = 0;
    virtual void ShowNotice(const std::string& text) = 0;
    // The item ended before all its rows were read (the error limit); the
    // reason names the first row not read.
    virtual void SetItemIncomplete(const std::string& reason) {}
    // The source reader's warnings of the item, and how many of them left a
    // cell empty, dropped a cell or row, or changed a value.
    virtual void SetItemWarnings(int64_t warnings, int64_t lossy) {}
    // A step after the items did not do its work (a workbook was not moved):
    // the rows are imported, but the run is not complete.
    virtual void SetRunWarning(const std::string& text) {}
    // A failure of the run that ends no item (an earlier run's file that is
    // left as it is, since it does not check out): the run is a failure.
    virtual void SetRunFailure(const std::string& reason) {}

    std::string ItemName;
};
