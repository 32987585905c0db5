// The convert step of a several-item session: besides the run's own output, a
// per-item outputer shows the progress over the items, as one grid row per
// item where the form has the grid "grdTables", else on "pbBatch" and its labels.
#pragma once

#include "ui/wizard/UConvertExecute.h"
#include "ui/wizard/UItemMap.h"

#include <memory>

class QTableWidget;
class TBatchOutputer;

class TGridBatchOutputUIPackage : public TPartUIPackage {
    SL2_CLASS(TGridBatchOutputUIPackage)
    void Bind(QWidget* form) override;
    QTableWidget* grdTables = nullptr;
    // The item map's column indexes (set by the convert UI package).
    TItemMapColumnConfig ColumnConfig;
};

class TProgressBatchOutputUIPackage : public TPartUIPackage {
    SL2_CLASS(TProgressBatchOutputUIPackage)
    void Bind(QWidget* form) override;
    QProgressBar* pbBatch = nullptr;
    QLabel* lblBatchMessage = nullptr;
    QLabel* lblBatchNotify = nullptr;
    QLabel* lblBatchPercent = nullptr;
};

class TNItemConvertExecuteUIPackage : public TConvertExecuteUIPackage {
    SL2_CLASS(TNItemConvertExecuteUIPackage)
    TNItemConvertExecuteUIPackage();
    ~TNItemConvertExecuteUIPackage() override;
    // The base's controls, then the grid package when the form has "grdTables",
    // else the progress package.
    void Bind(QWidget* form) override;
    std::unique_ptr<TGridBatchOutputUIPackage> GridBatch;
    std::unique_ptr<TProgressBatchOutputUIPackage> ProgressBatch;
    bool UsesGrid = false;
};

class TNItemConvertSessionExecuteController : public TConvertSessionExecuteController {
    SL2_CLASS(TNItemConvertSessionExecuteController)
    TNItemConvertSessionExecuteController();
    ~TNItemConvertSessionExecuteController() override;
    // Makes the batch outputer for the form and hands it to the executor, then
    // binds the run's outputer.
    void InitUI() override;
    TBatchOutputer* BatchOutputer() const { return FBatch.get(); }

private:
    std::unique_ptr<TBatchOutputer> FBatch;
};
