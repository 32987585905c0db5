/*
 * Drives the controls of the summary step and checks the files a run would write before it starts.
 * The controllers for rows and for the log copy values between their options and their controls,
 * so the model and the controls must both be set before loading or saving. The log check gathers
 * the outputs and inputs of the session, looks for a clash among them, and then tests the log file
 * itself. The preview works on one grid in which column 0 holds row numbers and source column c
 * stands at c + 1.
 */
#include "ui/wizard/USummaryPages.h"

#include "core/USystemUtil.h"
#include "platform/UOutputFile.h"
#include "engine/UConvertMiscOptions.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertTypeOptions.h"
#include "engine/UConvertRowsSelectOptions.h"
#include "engine/UDestOptions.h"
#include "engine/USourceOptions.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"
#include "ui/wizard/UExcelSourcePage.h"

#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void TConvertRowsSelectUIPackage::Bind(QWidget* form) {
    cbbConvertRows = FindControl<QComboBox>(form, "cbbConvertRows");
    edtConvertRows = FindControl<QSpinBox>(form, "edtConvertRows");
    edtSkipRows = FindControl<QSpinBox>(form, "edtSkipRows");
    lblSkipRows = FindControl<QLabel>(form, "lblSkipRows");
}

TConvertRowsSelectView::TConvertRowsSelectView(TConvertRowsSelectUIPackage* package) : P(package) {
    AddControlEvent(P->cbbConvertRows, "OnChange", [this](QObject* s) { TypeChanged(s); });
    AddControlEvent(P->edtConvertRows, "OnChange", [this](QObject* s) { DoChange(s); });
    // This direct connection asks for the mute state itself, so a value set between DisableEvents
    // and EnableEvents is not reported as a change.
    QObject::connect(P->edtSkipRows, &QSpinBox::valueChanged, P->edtSkipRows, [this] {
        if (!IsEventsMuted()) DoChange(P->edtSkipRows);
    });
    Reset();
}

// Returns to the first entry of the list, which needs neither number field, with events muted so
// that the setup does not count as a change by the user.
void TConvertRowsSelectView::Reset() {
    DisableEvents();
    P->cbbConvertRows->setCurrentIndex(0);
    P->edtConvertRows->setVisible(false);
    P->edtSkipRows->setVisible(false);
    P->lblSkipRows->setVisible(false);
    EnableEvents();
}

// Any entry but the first counts as a partial conversion and shows the number fields. They are
// switched before the change is reported, so a listener finds the page in its new state.
void TConvertRowsSelectView::TypeChanged(QObject* sender) {
    const bool part = P->cbbConvertRows->currentIndex() != 0;
    P->edtConvertRows->setVisible(part);
    P->edtSkipRows->setVisible(part);
    P->lblSkipRows->setVisible(part);
    DoChange(sender);
}

void TConvertRowsSelectController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = CheckedCast<TConvertRowsSelectOptions>(model, "TDataConvertModel");
}

void TConvertRowsSelectController::InitUI() {
    // The static casts of GetView() in the methods below rely on the view being made here with
    // exactly this type.
    SetView(std::make_unique<TConvertRowsSelectView>(CastUIPackage<TConvertRowsSelectUIPackage>()));
}

void TConvertRowsSelectController::SaveToModel() {
    auto* P = static_cast<TConvertRowsSelectView*>(GetView())->P;
    Options->LoadRowsType = P->cbbConvertRows->currentText().toStdString();
    // The number field keeps its value while hidden, so "All" stores 0 whatever it holds: with 500
    // left in the field, LoadRows still becomes 0.
    Options->LoadRows = Options->LoadRowsType != "All" ? P->edtConvertRows->value() : 0;
    Options->SkipRows = P->edtSkipRows->value();
}

void TConvertRowsSelectController::LoadFromModel() {
    auto* v = static_cast<TConvertRowsSelectView*>(GetView());
    auto* P = v->P;
    v->DisableEvents();
    // The skip field has a connection of its own, so its signals are blocked as well; the earlier
    // state is put back at the end instead of a plain false.
    const bool wasBlocked = P->edtSkipRows->blockSignals(true);
    // MatchFixedString ignores case, so a stored "part" finds the entry "Part". A type that is not
    // in the list leaves the selection and the visible fields as they were, and only the numbers
    // are loaded.
    const int i = P->cbbConvertRows->findText(QString::fromStdString(Options->LoadRowsType), Qt::MatchFixedString);
    if (i >= 0) {
        P->cbbConvertRows->setCurrentIndex(i);
        const bool part = QString::fromStdString(Options->LoadRowsType).toLower() == "part";
        P->edtConvertRows->setVisible(part);
        P->edtSkipRows->setVisible(part);
        P->lblSkipRows->setVisible(part);
    }
    P->edtConvertRows->setValue(Options->LoadRows);
    P->edtSkipRows->setValue(Options->SkipRows);
    P->edtSkipRows->blockSignals(wasBlocked);
    v->EnableEvents();
}

// ---------------------------------------------------------------------------

void TConvertMiscUIPackage::Bind(QWidget* form) {
    edtErrorsToAllow = FindControl<QSpinBox>(form, "edtErrorsToAllow");
    edtLogFile = FindControl<QLineEdit>(form, "edtLogFile");
}

std::string TryAppendFile(const std::string& fileName) {
    // Makes and changes nothing; a link at the name is not followed, and a
    // log named /dev/stderr is the program's own stream.
    const std::string kind = NotAnOutputFile(fileName, true);
    if (!kind.empty()) return kind;
    struct stat st {};
    // lstat looks at the name itself and not at the target of a link. It fails for a file that
    // does not exist yet, which then goes on to OutputRefusal like a regular file.
    if (::lstat(fileName.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return ""; // the program's own stream
    return OutputRefusal(fileName);
}

// The name holds only the day, so pages opened on the same day propose the same file.
std::string TConvertMiscController::DefaultLogFile() {
    return GetAppDataSubfolder("Sheetlane2") + Services().Now().date().toString("yyyyMMdd").toStdString() + ".log";
}

void TConvertMiscController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    Options = CheckedCast<TConvertMiscOptions>(model, "TDataConvertModel");
}

void TConvertMiscController::InitUI() {
    auto* package = CastUIPackage<TConvertMiscUIPackage>();
    ErrorsEdit = package->edtErrorsToAllow;
    LogFileEdit = package->edtLogFile;
    LogFileEdit->setReadOnly(true); // chosen through its browse button
    // A name picked by the user is checked as soon as it enters the field. FLoading keeps this
    // handler quiet while LoadFromModel sets the text, because that method runs its own, wider
    // check.
    QObject::connect(LogFileEdit, &QLineEdit::textChanged, LogFileEdit, [this] {
        if (!FLoading) CheckLogFile();
    });
    // The handler is connected by now, so setting the default name checks it too. If Session is
    // set at this point, Options must be as well, since CheckRunLog writes to it.
    LogFileEdit->setText(QString::fromStdString(DefaultLogFile()));
}

// The key of the SQL file is tested before the group, so it wins whatever group the output has.
// For "bad-rows" and "commit" the session kind decides: set-to-item points to the Filter,
// otherwise the store type, compared without case, picks "Open Url" or "Open Source". Any other
// group gets the general sentence at the end.
std::string WhereToChange(const TRunOutput& output, const std::string& sessionFile, const TConvertTypeOptions& type) {
    if (output.Names.starts_with("SaveToSqlFile="))
        return "The SQL file is named by the key SaveToSqlFile " +
               (sessionFile.empty() ? std::string("of the session") : "in the session file " + sessionFile) +
               ", which no step of this wizard shows: change it in that file and open the session again.";
    if (output.Group == "moved" || output.Group == "moving")
        return "Please choose another Move To Folder on the step \"Open Source Set\".";
    if (output.Group == "bad-rows" || output.Group == "commit") {
        if (type.IsSetToItem())
            return "Its name is made from a workbook's: please choose a Filter on the step \"Open Source Set\" that "
                   "leaves out the file it names.";
        const bool url = QString::fromStdString(type.SourceStoreType).compare("Url", Qt::CaseInsensitive) == 0;
        return std::string("Its name is made from the workbook's: please choose another workbook on the step \"") +
               (url ? "Open Url" : "Open Source") + "\".";
    }
    return "Please go Back to the step that names it.";
}

bool TConvertMiscController::CheckRunLog(bool logOnly) {
    if (!Session) return true;
    const std::string name = LogFileEdit->text().toStdString();
    // The run writes the Log File on the page, whatever name the session
    // held before: the session's own log is never another file here.
    struct TPageLog {
        // The page's name stands in the options only for the length of this call. The destructor
        // puts the kept name back on every return, so checking never saves the page.
        TConvertMiscOptions* Options;
        std::string Kept;
        ~TPageLog() { Options->LogFile = Kept; }
    } pageLog{Options, Options->LogFile};
    Options->LogFile = name;
    std::vector<TRunOutput> outputs;
    std::vector<TRunFile> inputs;
    // The Log File goes in first, and the test for index 0 below counts on it staying there. An
    // empty name adds nothing, and index 0 then belongs to some other output, which is why that
    // test also asks for a name.
    if (!name.empty()) outputs.push_back(RunLogOutput("The Log File " + name, name));
    Session->AddRunFiles(name, outputs, inputs);
    // Starts one past the last output, so an index still out of range afterwards means that no
    // output is blamed, and the check passes.
    size_t at = outputs.size();
    const std::string refusal = RefuseRunOutputs(outputs, inputs, &at);
    if (refusal.empty() || at >= outputs.size()) return true;
    // The Log File is refused itself, or it is what another output names.
    if (at == 0 && !name.empty()) {
        ShowMessage(LogFileEdit->window(), QString::fromStdString(refusal + " Please select another file."));
        LogFileEdit->setFocus();
        return false;
    }
    // Here another output is blamed, but it has the same path as the log, so choosing a different
    // log ends the clash too.
    if (!name.empty() && IsSameFilePath(outputs[at].Path, name)) {
        ShowMessage(LogFileEdit->window(), QString::fromStdString(refusal + " Please select another Log File."));
        LogFileEdit->setFocus();
        return false;
    }
    // What remains cannot be ended by another log, so a user who is just choosing one is not
    // stopped by it.
    if (logOnly) return true;
    const std::string where = WhereToChange(outputs[at], Session->GetFileName(), Session->GetConvertType());
    ShowMessage(LogFileEdit->window(), QString::fromStdString(refusal + " " + where));
    return false;
}

// The clash with other files of the run is looked for first and leaves the name in the field. Only
// a name that fails the write test is cleared. An empty name means no log and passes.
bool TConvertMiscController::CheckLogFile(bool logOnly) {
    if (!CheckRunLog(logOnly)) return false;
    const std::string name = LogFileEdit->text().toStdString();
    if (name.empty()) return true;
    const std::string error = TryAppendFile(name);
    if (error.empty()) return true;
    ShowMessage(LogFileEdit->window(), QString::fromStdString("Can not create log file \"" + name + "\": " + error +
                                                              ", please select another file."));
    // Clearing fires textChanged and so enters this method once more; with the empty name it shows
    // no message and returns true.
    LogFileEdit->clear();
    return false;
}

void TConvertMiscController::SaveToModel() {
    Options->ErrorsToAllow = ErrorsEdit->value();
    Options->LogFile = LogFileEdit->text().toStdString();
}

void TConvertMiscController::LoadFromModel() {
    ErrorsEdit->setValue(Options->ErrorsToAllow);
    // Without the flag, setText would start the check for the log alone, and a refused log would
    // be reported twice.
    FLoading = true;
    LogFileEdit->setText(QString::fromStdString(Options->LogFile));
    FLoading = false;
    // A loaded session is checked whole: a file it names elsewhere that the
    // run may not write is said before its summary shows.
    CheckLogFile(false);
}

// ---------------------------------------------------------------------------

void TGridPreviewUIPackage::Bind(QWidget* form) { grdPreview = FindControl<QTableWidget>(form, "grdPreview"); }

void TGridPreviewController::InitUI() { Grid = CastUIPackage<TGridPreviewUIPackage>()->grdPreview; }

namespace {
void SetCell(QTableWidget* grid, int row, int col, const QString& text) {
    // An existing item is reused, so only its text changes; a new item becomes the property of the
    // grid.
    if (QTableWidgetItem* it = grid->item(row, col))
        it->setText(text);
    else
        grid->setItem(row, col, new QTableWidgetItem(text));
}
QString CellText(QTableWidget* grid, int row, int col) {
    // A cell that was never filled has no item and reads as empty text.
    QTableWidgetItem* it = grid->item(row, col);
    return it ? it->text() : QString();
}
} // namespace

void TGridPreviewController::FillSampleRows() {
    if (!Grid || !SourceOptions) return;
    // Shrinking to 2 by 2 throws away the cells and widths of an earlier, larger source before the
    // grid grows to fit the new one.
    Grid->setColumnCount(2);
    Grid->setRowCount(2);
    // Column 1 outlives the shrinking, so a width of 0 left by HideUnselected would stay without
    // this line.
    Grid->setColumnWidth(1, 64);
    const int cols = SourceOptions->OriginColumnCount();
    if (cols == 0) return;
    Grid->setColumnCount(cols + 1);
    for (int c = 1; c <= cols; ++c) {
        const QString header = CellText(Grid, 0, c);
        if (!header.isEmpty()) AutoWidth(Grid, c, header);
        SetCell(Grid, 1, c, QString());
    }
    const auto& rows = SourceOptions->SampleRows;
    for (int r = 0; r < static_cast<int>(rows.size()) && r < TSourceOptions::kSampleRows; ++r) {
        // Sample row r stands on line r + 1 below the header, so r = 2 needs 4 lines and shows the
        // number 3.
        Grid->setRowCount(r + 2);
        Grid->setColumnWidth(0, 20);
        SetCell(Grid, r + 1, 0, QString::number(r + 1));
        for (int c = 0; c < static_cast<int>(rows[r].size()) && c < cols; ++c) {
            const QString t = QString::fromStdString(rows[r][c]);
            SetCell(Grid, r + 1, c + 1, t);
            AutoWidth(Grid, c + 1, t);
        }
    }
}

void TGridPreviewController::ShowHeader() {
    if (!Grid || !SourceOptions || !DestOptions) return;
    const int cols = SourceOptions->OriginColumnCount();
    const int entries = DestOptions->FieldCount();
    if (Grid->columnCount() < cols + 1) Grid->setColumnCount(cols + 1);
    if (cols == 0 || entries == 0) return;
    // With no column selected, each source column takes the field of the same index. Otherwise its
    // place among the selected ones counts: if column 2 is at place 1, grid column 3 shows field
    // 1.
    const bool anySelected = SourceOptions->SelectedColumnCount() > 0;
    for (int c = 0; c < cols; ++c) {
        // An unselected column gets an empty header, never an entry at -1.
        const int e = anySelected ? SourceOptions->IndexOfSelectedColumn(c) : c;
        const QString name = e >= 0 && e < entries ? QString::fromStdString(DestOptions->GetFieldName(e)) : QString();
        SetCell(Grid, 0, c + 1, name);
        if (!name.isEmpty()) AutoWidth(Grid, c + 1, name);
    }
}

// A width of 0 hides a column without moving the others, so source column c stays at c + 1. When
// nothing is selected, nothing is hidden, in line with ShowHeader.
void TGridPreviewController::HideUnselected() {
    if (!Grid || !SourceOptions || SourceOptions->SelectedColumnCount() == 0) return;
    for (int i = 0; i < SourceOptions->OriginColumnCount(); ++i)
        if (!SourceOptions->IsColumnSelected(i) && i + 1 < Grid->columnCount()) Grid->setColumnWidth(i + 1, 0);
}

// The order matters: filling rebuilds the columns and fits their widths, so headers come after it
// and hiding comes last, or a hidden column would be widened again.
void TGridPreviewController::LoadFromModel() {
    FillSampleRows();
    ShowHeader();
    HideUnselected();
}

// Only the rows are renewed; headers and hidden columns are set by FieldMapChanged or the next
// load.
void TGridPreviewController::SourceChanged() { FillSampleRows(); }

void TGridPreviewController::FieldMapChanged() {
    // Columns shown again after an earlier map keep a usable width.
    for (int c = 1; c < Grid->columnCount(); ++c)
        if (Grid->columnWidth(c) == 0) Grid->setColumnWidth(c, 64);
    ShowHeader();
    HideUnselected();
}

void TGridPreviewController::SelectColumn(int column) {
    // Counts grid columns, with the row numbers at 0, so the first source column is 1.
    if (!Grid || Grid->columnCount() < column) return;
    Grid->setRangeSelected(QTableWidgetSelectionRange(0, column, Grid->rowCount() - 1, column), true);
    Grid->scrollToItem(Grid->item(0, column), QAbstractItemView::PositionAtTop);
}
