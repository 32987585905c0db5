/*
 * Puts a grid of sample rows beside the page of a source type. The session object factory makes
 * the inner package and controller from the type's name, and form, model and file name are handed
 * on to them. A change on the inner page comes back through its OnChange, which refills the grid
 * and then tells this controller's own listener.
 */
#include "ui/wizard/UShowDataSource.h"

#include "engine/UConvertSessionObjectFactory.h"
#include "engine/USourceOptions.h"
#include "ui/framework/UFindComponent.h"

#include <QHeaderView>
#include <QTableWidget>

#include <algorithm>
#include <stdexcept>

namespace {

template <class T>
std::unique_ptr<T> TakeAs(std::unique_ptr<TObject> o, const char* expected) {
    // Ownership moves only after the cast: until release() the argument still owns the object, so
    // an exception from the cast would free it.
    T* t = CheckedCast<T>(o.get(), expected);
    o.release();
    return std::unique_ptr<T>(t);
}

TConvertSessionObjectFactory& Factory() {
    TConvertSessionObjectFactory* f = CurrentSessionObjectFactory();
    if (!f) throw std::runtime_error("No session object factory");
    return *f;
}

} // namespace

void TSourceDataGridMapper::Refresh() {
    if (!FGrid) return;
    const std::vector<std::string> names = FOptions ? FOptions->OriginNames : std::vector<std::string>();
    const std::vector<std::vector<std::string>> rows =
        FOptions ? FOptions->SampleRows : std::vector<std::vector<std::string>>();
    // One column more than there are names, for the row numbers, and one line more than there are
    // rows, for the names: 3 names and 5 rows give 4 by 6. An empty list counts as 2.
    const int cols = names.empty() ? 2 : static_cast<int>(names.size()) + 1;
    const int lines = rows.empty() ? 2 : static_cast<int>(rows.size()) + 1;
    FGrid->clear();
    // Widths follow the texts, also below the style's usual minimum.
    FGrid->horizontalHeader()->setMinimumSectionSize(1);
    FGrid->setColumnCount(cols);
    FGrid->setRowCount(lines);
    int points = FGrid->font().pointSize();
    // Qt gives -1 as the point size of a font set in pixels; its pixels are then converted at 96
    // per inch, so 16 pixels make 12 points.
    if (points <= 0) points = std::max(1, FGrid->font().pixelSize() * 72 / 96);
    for (size_t c = 0; c < names.size(); ++c) {
        FGrid->setItem(0, static_cast<int>(c) + 1, new QTableWidgetItem(QString::fromStdString(names[c])));
        FGrid->setColumnWidth(static_cast<int>(c) + 1, points * static_cast<int>(names[c].size()));
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const int row = static_cast<int>(r) + 1;
        FGrid->setItem(row, 0, new QTableWidgetItem(QString::number(row)));
        for (size_t c = 0; c < rows[r].size() && static_cast<int>(c) + 1 < cols; ++c) {
            const int col = static_cast<int>(c) + 1;
            FGrid->setItem(row, col, new QTableWidgetItem(QString::fromStdString(rows[r][c])));
            const int want = points * static_cast<int>(rows[r][c].size());
            // A column only grows until it passes 200 and is then cut back to 200: at 10 points a
            // text of length 15 asks for 150, one of length 30 for 300 and gets 200.
            if (FGrid->columnWidth(col) <= 200) FGrid->setColumnWidth(col, std::max(FGrid->columnWidth(col), want));
            if (FGrid->columnWidth(col) > 200) FGrid->setColumnWidth(col, 200);
        }
    }
}

// Wrapped is declared before SourceType, so the factory reads the parameter before it is moved
// from.
TShowDataSourceUIPackage::TShowDataSourceUIPackage(std::string sourceType)
    : Wrapped(TakeAs<TPartUIPackage>(Factory().NewSourceUIPackage(sourceType), "TObject")),
      SourceType(std::move(sourceType)) {}

TShowDataSourceUIPackage::~TShowDataSourceUIPackage() = default;

void TShowDataSourceUIPackage::Bind(QWidget* form) {
    Wrapped->Bind(form);
    grdData = qobject_cast<QTableWidget*>(FindComponentOrNil(form, "grdData"));
}

// The factory is given the member, since the parameter has been moved from by then; SourceType
// must stay declared before FWrapped.
TShowDataSourceController::TShowDataSourceController(std::string sourceType)
    : SourceType(std::move(sourceType)),
      FWrapped(TakeAs<TSourceController>(Factory().NewSourceController(SourceType), "TObject")) {
    FWrapped->OnChange = [this](QObject* sender) { GridRefresh(sender); };
    AddSubController(FWrapped.get());
}

TShowDataSourceController::~TShowDataSourceController() = default;

void TShowDataSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    FWrapped->SetModel(model);
    FMapper.SetSourceOptions(CheckedCast<TSourceOptions>(model, "TDataConvertModel"));
}

void TShowDataSourceController::InitUIForSubControllers() {
    auto* p = CastUIPackage<TShowDataSourceUIPackage>();
    FWrapped->SetUIPackage(p->Wrapped.get());
    // Without a grid on the form the mapper keeps its null pointer and Refresh returns at once.
    if (p->grdData) FMapper.SetGrid(p->grdData);
}

void TShowDataSourceController::SetSourceFile(const std::string& fileName) { FWrapped->SetSourceFile(fileName); }

void TShowDataSourceController::GridRefresh(QObject* sender) {
    FMapper.Refresh();
    // The wrapped page has saved and reloaded the source already: passing the
    // notice on is enough (reading the workbook a second time would add nothing).
    if (OnChange) OnChange(sender);
}
