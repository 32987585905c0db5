// The per-item progress of a several-item run on a second progress display:
// items done (all but the failed ones) over the item count, in the set's noun
// ("files"), and the total records at the end.
#pragma once

#include "engine/UBatchOutputer.h"

#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class TGUIProgressMonitor;

class TProgressBatchOutputer : public TBatchOutputer {
    SL2_CLASS(TProgressBatchOutputer)
    TProgressBatchOutputer();
    ~TProgressBatchOutputer() override;
    void BindControls(QProgressBar* bar, QLabel* messageLabel, const std::string& noun, QLabel* percentLabel,
                      QLabel* notifyLabel);
    void BeginItem(const std::string& itemName) override;
    // Every status but "Failed" counts as done.
    void SetItemStatus(const std::string& status) override;
    void SetItemRows(int64_t rows) override;
    void SetItemDest(const std::string& destName) override;
    void Reset() override;
    void SetItemCount(int64_t count) override;
    // "    Total Records: N" after the message.
    void Finish(int64_t totalRows) override;
    void ShowNotice(const std::string& text) override;

    TGUIProgressMonitor& GetMonitor() { return *Monitor; }
    std::string CurrentItem; // the inherited ItemName stays empty
    std::string DestName;
    int64_t Done = 0;
    int64_t Rows = 0;
    int64_t Items = 0;

private:
    // Shows the count once the item has both a name and a destination.
    void Update();
    std::unique_ptr<TGUIProgressMonitor> Monitor;
};
