/*
 * Chooses how a several-item run shows its progress over the items and connects that display to
 * the session executor. Bind looks for the grid and records the answer in UsesGrid; InitUI reads
 * it to build either the grid or the progress outputer, so the package must be bound before. The
 * controller owns the outputer, while the executor is handed a plain pointer to it.
 */
#include "ui/wizard/UNItemConvertExecute.h"

#include "engine/UConvertSession.h"
#include "engine/UConvertSessionExecutor.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UConvertTypeOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/wizard/UGridBatchOutputer.h"
#include "ui/wizard/UProgressBatchOutputer.h"

#include <QLabel>
#include <QProgressBar>
#include <QTableWidget>

void TGridBatchOutputUIPackage::Bind(QWidget* form) { grdTables = FindControl<QTableWidget>(form, "grdTables"); }

void TProgressBatchOutputUIPackage::Bind(QWidget* form) {
    pbBatch = FindControl<QProgressBar>(form, "pbBatch");
    lblBatchMessage = FindControl<QLabel>(form, "lblBatchMessage");
    lblBatchNotify = FindControl<QLabel>(form, "lblBatchNotify");
    lblBatchPercent = FindControl<QLabel>(form, "lblBatchPercent");
}

TNItemConvertExecuteUIPackage::TNItemConvertExecuteUIPackage()
    : GridBatch(std::make_unique<TGridBatchOutputUIPackage>()),
      ProgressBatch(std::make_unique<TProgressBatchOutputUIPackage>()) {}

TNItemConvertExecuteUIPackage::~TNItemConvertExecuteUIPackage() = default;

void TNItemConvertExecuteUIPackage::Bind(QWidget* form) {
    TConvertExecuteUIPackage::Bind(form);
    // A form without the grid is a valid case here, and a component of that name but of another
    // class counts as no grid too.
    UsesGrid = qobject_cast<QTableWidget*>(FindComponentOrNil(form, "grdTables")) != nullptr;
    if (UsesGrid)
        GridBatch->Bind(form);
    else
        ProgressBatch->Bind(form);
}

TNItemConvertSessionExecuteController::TNItemConvertSessionExecuteController() = default;

TNItemConvertSessionExecuteController::~TNItemConvertSessionExecuteController() {
    // The executor has to drop its pointer before the outputer is destroyed, else it would be left
    // dangling.
    Executor().SetBatchOutputer(nullptr);
    FBatch.reset();
}

void TNItemConvertSessionExecuteController::InitUI() {
    auto* p = CastUIPackage<TNItemConvertExecuteUIPackage>();
    if (p->UsesGrid) {
        // The outputer takes the column numbers in its constructor, so ColumnConfig needs its
        // final values before InitUI runs; later changes don't reach it.
        const TItemMapColumnConfig& c = p->GridBatch->ColumnConfig;
        auto grid = std::make_unique<TGridBatchOutputer>(c.NameColumn, c.StatusColumn, c.RowsColumn, c.DestColumn);
        grid->BindGrid(p->GridBatch->grdTables);
        FBatch = std::move(grid);
    } else {
        auto progress = std::make_unique<TProgressBatchOutputer>();
        // The noun becomes the unit of the progress display; without a session it falls back to
        // "files".
        const std::string noun =
            Session() ? TConvertSessionObjectFactory::ItemNoun(Session()->GetConvertType().SourceType) : "files";
        progress->BindControls(p->ProgressBatch->pbBatch, p->ProgressBatch->lblBatchMessage, noun,
                               p->ProgressBatch->lblBatchPercent, p->ProgressBatch->lblBatchNotify);
        FBatch = std::move(progress);
    }
    // FBatch owns the outputer by now, and the base's InitUI then runs with the executor already
    // holding it.
    Executor().SetBatchOutputer(FBatch.get());
    TConvertSessionExecuteController::InitUI();
}
