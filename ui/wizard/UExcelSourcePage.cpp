/*
 * Runs the spreadsheet source page, from the controls on the form to the source options. The
 * package finds the controls, the view fills them through one reader, and the controller copies
 * between view and model. A file name leads to the sheet list, a sheet to a guess at the header,
 * and the header to a new preview. Changes made by code are muted where the handlers would
 * otherwise load or report twice, so code that mutes an event must do the needed refresh itself.
 */
#include "ui/wizard/UExcelSourcePage.h"

#include "core/UFileUtil.h"
#include "sheet/model/UAdaptiveExcelReader.h"
#include "sheet/model/UExcelSourceOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

#include <algorithm>

void TExcelSourceUIPackage::Bind(QWidget* form) {
    if (SetType == "SetType1To1") {
        lblDataFile = qobject_cast<QLabel*>(FindComponentOrNil(form, "lblDataFile"));
        edtDataFile = FindControl<QLineEdit>(form, "edtDataFile");
    } else {
        // Outside a 1-to-1 set the form may lack the file edit, so edtDataFile can stay null and
        // the view tests it. When present it is disabled, which also makes Validate pass.
        lblDataFile = qobject_cast<QLabel*>(FindComponentOrNil(form, "lblDataFile"));
        edtDataFile = qobject_cast<QLineEdit*>(FindComponentOrNil(form, "edtDataFile"));
        if (edtDataFile) edtDataFile->setEnabled(false);
    }
    cbbSheet = FindControl<QComboBox>(form, "cbbSheet");
    lblRows = FindControl<QLabel>(form, "lblRows");
    chkHeader = FindControl<QCheckBox>(form, "chkHeader");
    grdSheet = FindControl<QTableWidget>(form, "grdSheet");
}

void AutoWidth(QTableWidget* grid, int column, const QString& text) {
    const int w = grid->columnWidth(column);
    if (w <= 200) {
        // The point size is -1 for a font sized in pixels, so at least 1 is used. At 9 points, 10
        // characters want 90 and widen a 64 pixel column to 90. With 30 characters it grows to
        // 270, and the next call for that column cuts it to 200.
        const int want = std::max(1, grid->font().pointSize()) * static_cast<int>(text.size());
        if (want > w) grid->setColumnWidth(column, want);
    } else {
        grid->setColumnWidth(column, 200);
    }
}

// Reuses the cell's item when there is one; a new item belongs to the grid once it is set.
static void SetCell(QTableWidget* grid, int row, int col, const QString& text) {
    QTableWidgetItem* item = grid->item(row, col);
    if (!item) {
        grid->setItem(row, col, new QTableWidgetItem(text));
    } else {
        item->setText(text);
    }
}

// Expects an open reader standing on its first row, and leaves it on the last row shown.
void FillPreviewGrid(QTableWidget* grid, TDataReader& reader, int maxRows, bool header) {
    // The minimum is taken in 64 bits before narrowing, so a huge row count can't overflow:
    // 1,000,000 rows with maxRows 10 give 10, and a grid of 11 rows with the name row.
    const int rows = static_cast<int>(std::min<int64_t>(reader.GetRowCount(), maxRows));
    const int fields = reader.GetFieldCount();
    grid->clear();
    grid->setColumnCount(fields + 1);
    grid->setRowCount(rows + 1);
    grid->setColumnWidth(0, 30);
    for (int i = 1; i <= fields; ++i) {
        // Widths are put back to a start value because AutoWidth grows narrow columns and would
        // otherwise keep the widths of the sheet shown before.
        grid->setColumnWidth(i, 64);
        const QString name = header ? QString::fromStdString(reader.GetFieldName(i - 1)) : QString();
        SetCell(grid, 0, i, name);
        if (!name.isEmpty()) AutoWidth(grid, i, name);
    }
    for (int r = 1; r <= rows; ++r) {
        SetCell(grid, r, 0, QString::number(r));
        for (int i = 1; i <= fields; ++i) {
            const std::string_view v = reader.GetFieldValue(i - 1);
            // The view carries its own length and need not end in a zero, so the size is passed
            // along. The text is copied before Next moves the reader.
            const QString text = QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
            SetCell(grid, r, i, text);
            AutoWidth(grid, i, text);
        }
        // No step after the last row shown: 10 rows take 9 calls.
        if (r < rows) reader.Next();
    }
}

namespace {
// Mutes the view's events for a scope unless they already are.
struct TMuted {
    TDataConvertView& V;
    // Lets scopes nest: an inner one finds the events muted already and leaves it to the outer one
    // to enable them. LoadFromModel relies on this when it calls SetFileName and SetHeader.
    bool Was;
    explicit TMuted(TDataConvertView& v) : V(v), Was(v.IsEventsMuted()) {
        if (!Was) V.DisableEvents();
    }
    ~TMuted() {
        if (!Was) V.EnableEvents();
    }
};
} // namespace

// The package must be bound already, since the handlers attach to its controls here.
TExcelSourceView::TExcelSourceView(TExcelSourceUIPackage* package)
    : P(package), FReader(std::make_unique<TAdaptiveExcelReader>()) {
    AddControlEvent(P->cbbSheet, "OnChange", [this](QObject* s) { SheetChanged(s); });
    AddControlEvent(P->chkHeader, "OnClick", [this](QObject* s) { HeaderClicked(s); });
    if (P->edtDataFile) AddControlEvent(P->edtDataFile, "OnChange", [this](QObject* s) { FileChanged(s); });
}

// Defined here because the header only declares the reader class, and deleting the reader needs
// its full type.
TExcelSourceView::~TExcelSourceView() = default;

std::string TExcelSourceView::GetFileName() const {
    // A form without the edit gives an empty name, which LoadSheetList takes as nothing to load.
    return P->edtDataFile ? P->edtDataFile->text().toStdString() : std::string();
}

void TExcelSourceView::ClearPage() {
    // Emptying the list and unchecking the box would otherwise run their handlers on a
    // half-cleared page.
    TMuted m(*this);
    P->cbbSheet->clear();
    P->chkHeader->setChecked(false);
    P->lblRows->clear();
    P->grdSheet->setRowCount(0);
    P->grdSheet->setColumnCount(0);
}

void TExcelSourceView::SetFileName(const std::string& name) {
    ClearPage();
    if (P->edtDataFile) {
        TMuted m(*this); // the edit's own handler would load the list a second time
        P->edtDataFile->setText(QString::fromStdString(name));
    }
    LoadSheetList();
}

// Typing goes through partial names: only a name that reaches an existing file
// loads; a missing one is reported when the step is left (Validate).
void TExcelSourceView::FileChanged(QObject* sender) {
    const std::string name = QString::fromStdString(GetFileName()).trimmed().toStdString();
    if (name.empty()) return;
    // Cleared before the existence test, so the old file's sheets and preview don't stay beside a
    // name that no longer matches them.
    ClearPage();
    if (FileExists(name)) LoadSheetList();
}

void TExcelSourceView::LoadSheetList() {
    const std::string name = QString::fromStdString(GetFileName()).trimmed().toStdString();
    if (name.empty()) return;
    if (!FileExists(name)) {
        ShowMessage(P->cbbSheet->window(), QString::fromStdString("Excel File: \"" + name + "\" not exists."));
        return;
    }
    TWaitCursor wait;
    FReader->LoadFile(name);
    const std::vector<std::string>& sheets = FReader->GetSheetNames();
    {
        TMuted m(*this);
        for (const std::string& s : sheets) P->cbbSheet->addItem(QString::fromStdString(s));
        if (!sheets.empty()) {
            // "All" goes in front after the sheets are added, so index 1 is the first real sheet:
            // Jan and Feb become All, Jan, Feb with Jan selected.
            P->cbbSheet->insertItem(0, "All");
            P->cbbSheet->setCurrentIndex(1);
        }
    }
    // Called once, after the muted fill, instead of for each change to the list. Whether it
    // reports depends on the caller's own muting; a workbook without sheets leaves the page empty.
    if (!sheets.empty()) SheetChanged(P->cbbSheet);
}

// Shows the sheet with a freshly guessed header flag, replacing what the user had checked.
void TExcelSourceView::SheetChanged(QObject* sender) {
    P->lblRows->clear();
    P->grdSheet->setRowCount(0);
    P->grdSheet->setColumnCount(0);
    if (P->cbbSheet->currentIndex() < 0) return;
    bool guess = false;
    {
        TWaitCursor wait;
        FReader->SelectSheetByName(P->cbbSheet->currentText().toStdString());
        guess = FReader->GuessHeader();
    }
    // Setting a box to the value it already has raises no event, and a muted one runs no handler,
    // so in both cases the preview is refreshed here. Otherwise the click handler does it, and the
    // sheet is read only once for the preview.
    if (P->chkHeader->isChecked() == guess || IsEventsMuted()) {
        P->chkHeader->setChecked(guess);
        RefreshPreview();
        if (!IsEventsMuted()) DoChange(sender);
    } else {
        P->chkHeader->setChecked(guess); // its click handler refreshes and reports
    }
}

void TExcelSourceView::HeaderClicked(QObject* sender) {
    RefreshPreview();
    DoChange(sender);
}

void TExcelSourceView::SetHeader(bool flag) {
    {
        TMuted m(*this);
        P->chkHeader->setChecked(flag);
    }
    // The muted change ran no handler, so the preview is redrawn explicitly.
    RefreshPreview();
}

bool TExcelSourceView::GetHeader() const { return P->chkHeader->isChecked(); }
std::string TExcelSourceView::GetSheetName() const { return P->cbbSheet->currentText().toStdString(); }

void TExcelSourceView::SelectSheet(const std::string& name) {
    // MatchFixedString ignores case, so "sheet1" finds "Sheet1".
    auto find = [this](const QString& n) { return P->cbbSheet->findText(n, Qt::MatchFixedString); };
    QString q = QString::fromStdString(name);
    int i = find(q);
    // Names may be stored with or without a "$": "Sheet1" is also tried as "Sheet1$", and
    // "Sheet1$" as "Sheet1".
    if (i < 0 && !q.contains('$')) i = find(q + "$");
    if (i < 0 && q.contains('$')) i = find(QString(q).remove(q.indexOf('$'), 1));
    if (i < 0) {
        ShowMessage(P->cbbSheet->window(), QString::fromStdString("Sheet: \"" + name + "\" not exists."));
        P->cbbSheet->setFocus();
        return;
    }
    // Muted, so neither the header guess nor the preview follows; the caller has to refresh, as
    // LoadFromModel does through SetHeader.
    TMuted m(*this);
    P->cbbSheet->setCurrentIndex(i);
    FReader->SelectSheetByName(P->cbbSheet->currentText().toStdString());
}

void TExcelSourceView::RefreshPreview() {
    if (P->cbbSheet->count() == 0) return;
    TWaitCursor wait;
    FReader->SetFileName(GetFileName());
    FReader->SetSheetName(P->cbbSheet->currentText().toStdString());
    FReader->SetHeader(P->chkHeader->isChecked());
    FReader->Open();
    // Declared after Open, so the reader is closed on each way out once it has opened, also when
    // filling the grid throws.
    struct TClose {
        TAdaptiveExcelReader& R;
        ~TClose() { R.Close(); }
    } close{*FReader};
    // The label counts all the rows the reader reports, while the grid below shows at most 10.
    P->lblRows->setText(QString::number(FReader->GetRowCount()) + " Rows");
    FillPreviewGrid(P->grdSheet, *FReader, 10, P->chkHeader->isChecked());
}

bool TExcelSourceView::Validate() {
    // A missing or disabled edit is not the user's to fill in on this page, so there is nothing to
    // check.
    if (!P->edtDataFile || !P->edtDataFile->isEnabled()) return true;
    const std::string name = GetFileName();
    if (QString::fromStdString(name).trimmed().isEmpty()) {
        ShowMessage(P->edtDataFile->window(), "Please select data file.");
        P->edtDataFile->setFocus();
        return false;
    }
    if (!FileExists(name)) {
        ShowMessage(P->edtDataFile->window(), QString::fromStdString("Excel File: \"" + name + "\" not exists."));
        P->edtDataFile->setFocus();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------

void TExcelSourceController::SetModel(TDataConvertModel* model) {
    TSourceController::SetModel(model);
    // A typed pointer to the model for the save and load methods, which therefore need SetModel to
    // have run first.
    FOptions = CheckedCast<TExcelSourceOptions>(model, "TDataConvertModel");
}

void TExcelSourceController::InitUI() {
    auto* package = CastUIPackage<TExcelSourceUIPackage>();
    SetView(std::make_unique<TExcelSourceView>(package));
}

void TExcelSourceController::SaveToModel() {
    FOptions->SetFileName(View()->GetFileName());
    FOptions->SetSheet(View()->GetSheetName());
    FOptions->Header = View()->GetHeader();
}

void TExcelSourceController::LoadFromModel() {
    // Loading is not a user's change, so it must not be reported as one. The guard below enables
    // the events again even when a load step throws.
    View()->DisableEvents();
    struct TOn {
        TDataConvertView* V;
        ~TOn() { V->EnableEvents(); }
    } on{View()};
    // The order matters: the file name fills the sheet list, SelectSheet needs that list, and the
    // stored header comes last because loading the list sets a guessed one. SetHeader also draws
    // the preview for the final choice.
    View()->SetFileName(FOptions->GetFileName());
    // Without a stored sheet, the first one picked by LoadSheetList stays selected.
    if (!FOptions->Sheet.empty()) View()->SelectSheet(FOptions->Sheet);
    View()->SetHeader(FOptions->Header);
}

// Unlike LoadFromModel this leaves the events as they are, so when they are on, a new file gets
// its first sheet and a guessed header and the change is reported.
void TExcelSourceController::SetSourceFile(const std::string& fileName) { View()->SetFileName(fileName); }
