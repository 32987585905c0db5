/*
 * Builds the convert step for several items by putting a progress panel on top of the work area
 * inherited from the one-item form, and registers the set wizard's two dialogs with the session
 * object factory. The work area's layout is made elsewhere, so a box layout simply gets the panel
 * in front, while a grid is emptied and refilled one row lower. The registered builders wrap each
 * dialog in a TDialogHolder because they must return a TObject.
 */
#include "ui/wizard/UOutputAllDlg.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "ui/wizard/UOpenFolderDlg.h"
#include "ui/wizard/UWizardObjects.h"
#include "ui_UOutputAllDlg.h"

#include <QBoxLayout>
#include <algorithm>
#include <QGridLayout>

#include <vector>

namespace {
// Puts the widget above everything the layout holds, whatever kind of layout
// the one-item form's work area has.
void InsertOnTop(QWidget* area, QWidget* w) {
    QLayout* layout = area->layout();
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        box->insertWidget(0, w);
        return;
    }
    auto* grid = qobject_cast<QGridLayout*>(layout);
    if (!grid) {
        w->setParent(area);
        return;
    }
    struct TCell {
        QLayoutItem* Item;
        int Row, Col, RowSpan, ColSpan;
    };
    std::vector<TCell> cells;
    while (grid->count() > 0) {
        int r, c, rs, cs;
        // The position must be read before takeAt removes the item. Index 0 is right each time,
        // since the remaining items move up; the taken items belong to this function until addItem
        // gives them back.
        grid->getItemPosition(0, &r, &c, &rs, &cs);
        cells.push_back({grid->takeAt(0), r, c, rs, cs});
    }
    // Taking the items out doesn't shrink the grid's row count, so the stretches can still be read
    // here.
    std::vector<int> stretch;
    for (int r = 0; r < grid->rowCount(); ++r) stretch.push_back(grid->rowStretch(r));
    // Cleared so that the panel in row 0 doesn't inherit the old first row's stretch. The values
    // return one row lower: 0, 1 becomes 0, 0, 1.
    for (int r = 0; r < grid->rowCount(); ++r) grid->setRowStretch(r, 0);
    const int columns = std::max(1, grid->columnCount());
    grid->addWidget(w, 0, 0, 1, columns);
    for (const TCell& c : cells) grid->addItem(c.Item, c.Row + 1, c.Col, c.RowSpan, c.ColSpan);
    for (size_t r = 0; r < stretch.size(); ++r) grid->setRowStretch(static_cast<int>(r) + 1, stretch[r]);
}
} // namespace

TOutputAllDlg::TOutputAllDlg(QWidget* parent) : TOutputDlg(parent), FUi(std::make_unique<Ui::OutputAllWork>()) {
    setObjectName("OutputAllDlg");
    auto* batch = new QWidget(WorkArea());
    FUi->setupUi(batch);
    InsertOnTop(WorkArea(), batch);
}

TOutputAllDlg::~TOutputAllDlg() = default;

void RegisterSetWizardForms() {
    TConvertSessionObjectFactory::RegisterBuilder("TOpenFolderDlg", [](const TBuildArgs& a) -> std::unique_ptr<TObject> {
        auto dlg = std::make_unique<TOpenFolderDlg>();
        // The first text, when given, is the filter list that SetFileFilters splits at semicolons.
        if (!a.Texts.empty()) dlg->SetFileFilters(a.Texts[0]);
        return std::make_unique<TDialogHolder>(std::move(dlg));
    });
    TConvertSessionObjectFactory::RegisterBuilder("TOutputAllDlg", [](const TBuildArgs&) -> std::unique_ptr<TObject> {
        return std::make_unique<TDialogHolder>(std::make_unique<TOutputAllDlg>());
    });
}
