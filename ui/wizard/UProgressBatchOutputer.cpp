/*
 * Shows a run over several items on one progress bar and its labels, counting items rather than
 * rows. Reset and SetItemCount prepare the monitor, each item then goes through BeginItem and the
 * SetItem calls, and Finish appends the total of records.
 */
#include "ui/wizard/UProgressBatchOutputer.h"

#include "ui/wizard/UProgressConvertOutputer.h"

#include <chrono>

TProgressBatchOutputer::TProgressBatchOutputer() : Monitor(std::make_unique<TGUIProgressMonitor>()) {}
TProgressBatchOutputer::~TProgressBatchOutputer() = default;

void TProgressBatchOutputer::BindControls(QProgressBar* bar, QLabel* messageLabel, const std::string& noun,
                                          QLabel* percentLabel, QLabel* notifyLabel) {
    Monitor->BindControls(bar, messageLabel, percentLabel, notifyLabel);
    Monitor->Unit = noun;
    Monitor->SetStep(1);
}

void TProgressBatchOutputer::BeginItem(const std::string& itemName) {
    CurrentItem = itemName;
    DestName.clear();
    Rows = 0;
}

void TProgressBatchOutputer::SetItemStatus(const std::string& status) {
    // "Partly" counts as done, "Failed" doesn't: three items with one failure end at 2. Each call
    // counts, so the status is to be set once per item.
    if (status != "Failed") ++Done;
    Update();
}

void TProgressBatchOutputer::SetItemRows(int64_t rows) {
    Rows = rows;
    Update();
}

void TProgressBatchOutputer::SetItemDest(const std::string& destName) {
    DestName = destName;
    Update();
}

void TProgressBatchOutputer::Reset() {
    Monitor->Reset();
    using namespace std::chrono;
    // Milliseconds of the steady clock, which a change of the system time doesn't shift. Set after
    // the monitor's Reset, so that the new start time stands.
    Monitor->StartTick = duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
    CurrentItem.clear();
    DestName.clear();
    Done = 0;
    Rows = 0;
}

void TProgressBatchOutputer::SetItemCount(int64_t count) {
    Monitor->SetMax(count);
    Items = count;
}

void TProgressBatchOutputer::Finish(int64_t totalRows) { Monitor->AppendMessage("Total Records: " + std::to_string(totalRows)); }

void TProgressBatchOutputer::ShowNotice(const std::string& text) { Monitor->ShowNotify(text); }

void TProgressBatchOutputer::Update() {
    // BeginItem empties DestName, so an item's progress waits for SetItemDest; a status set
    // earlier has already raised Done and shows up then.
    if (!CurrentItem.empty() && !DestName.empty()) Monitor->Progress(Done);
}
