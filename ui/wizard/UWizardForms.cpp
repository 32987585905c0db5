/*
 * Builds the wizard's step dialogs and the small amount of behaviour they carry themselves.
 * Constructors fill the work area with controls that have object names, and later code finds many
 * of them by those names, so renaming a control breaks lookups without a compile error. In the URL
 * dialog, SaveFile records the finished URL and file, edits clear that record, and CheckDownloaded
 * compares it with the current fields. In the output dialog, BeforeConvert and AfterConvert must
 * bracket a run, because they switch the buttons and the flag that closeEvent reads.
 * RegisterWizardForms has to run before the factory is asked for one of these dialogs by class
 * name.
 */
#include "ui/wizard/UWizardForms.h"

#include "ui/notify/UNotifyUpdateDlg.h"

#include "core/UFileUtil.h"
#include "core/USystemUtil.h"
#include "engine/UConvertSession.h"
#include "engine/UConvertSessionObjectFactory.h"
#include "engine/UFileDownloader.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"
#include "ui/wizard/UProgressConvertOutputer.h"
#include "ui/wizard/UWizardObjects.h"
#include "ui_UOpenUrlDlg.h"
#include "ui_UOutputDlg.h"
#include "ui_UPreviewSummaryDlg.h"
#include "ui_USetTableDlg.h"
#include "ui_USimpleSummaryDlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// Returns the widget with its own type, so a control can be created, named and passed to a layout
// in one expression.
template <class T>
T* Named(T* w, const char* name) {
    w->setObjectName(name);
    return w;
}

QComboBox* DropDown(QWidget* parent, const char* name, const QStringList& items = {}) {
    auto* c = Named(new QComboBox(parent), name);
    c->setEditable(false);
    c->addItems(items);
    return c;
}

QPushButton* FindButton(QWidget* form, const char* name) { return FindControl<QPushButton>(form, name); }

// The step's controls from its .ui form, on one panel that fills the work area.
// The panel keeps no name of its own: the pages find the controls by theirs.
template <class TUi>
void SetupWork(TWizardDlg* dlg, TUi& ui) {
    // The ui object may be a local of the caller: it only holds pointers, while the widgets belong
    // to this panel and through it to the dialog.
    auto* work = new QWidget(dlg->WorkArea());
    ui.setupUi(work);
    // Has to follow setupUi, which gives an unnamed panel the form's name.
    work->setObjectName(QString());
    dlg->WorkLayout()->addWidget(work, 0, 0);
}

// A button added to the form's bottom bar before Back/Next/Cancel's spacer end.
QPushButton* AddBarButton(QWidget* form, const char* name, const QString& text) {
    // The bar must have a QHBoxLayout, since the cast below is unchecked. Buttons are appended, so
    // the order of calls is their order from left to right.
    QWidget* bar = FindControl<QWidget>(form, "pnlBottom");
    auto* b = Named(new QPushButton(text, bar), name);
    // An auto-default button in a dialog becomes the default when it gets focus, and Enter would
    // then press it.
    b->setAutoDefault(false);
    static_cast<QHBoxLayout*>(bar->layout())->addWidget(b);
    return b;
}

} // namespace

// Walks the parts in pairs of title and patterns. "Log files (*.log)|*.log" splits into two parts
// and gives "Log files (*.log);;All files (*)".
QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    // The test on i + 1 drops a last title that has no patterns. An empty filter splits into one
    // empty part, so the loop is skipped and only "All files (*)" remains.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Qt reads the patterns from the title's last parentheses, split at blanks:
        // a title's own "(*.a,*.b)" would be one pattern that matches no file, so
        // the parentheses always hold the pattern part.
        QString title = parts[i].trimmed();
        // With "Excel files (*.xls,*.xlsx)" the title is cut to "Excel files", and the pattern
        // part "*.xls;*.xlsx" is added back as "(*.xls *.xlsx)". Requiring open > 0 keeps a title
        // that is nothing but parentheses from becoming empty.
        const int open = title.lastIndexOf('(');
        if (open > 0 && title.endsWith(')')) title = title.left(open).trimmed();
        out << title + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
    }
    out << "All files (*)";
    return out.join(";;");
}

TFileNameEdit::TFileNameEdit(QWidget* parent, const QString& name, const QString& filter, bool save)
    : QLineEdit(nullptr), Filter(filter), Save(save) {
    // The edit starts without a parent because its row does not exist yet; the row is made here
    // and then adopts it. Names swap the three-letter prefix: "edtDataFile" gives "pnlDataFile"
    // and "btnBrowseDataFile".
    FRow = new QWidget(parent);
    FRow->setObjectName("pnl" + name.mid(3));
    auto* lay = new QHBoxLayout(FRow);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    setParent(FRow);
    setObjectName(name);
    lay->addWidget(this, 1);
    FBrowse = new QPushButton("...", FRow);
    FBrowse->setObjectName("btnBrowse" + name.mid(3));
    FBrowse->setAutoDefault(false);
    FBrowse->setToolTip("Browse");
    FBrowse->setFixedWidth(32);
    lay->addWidget(FBrowse);
    connect(FBrowse, &QPushButton::clicked, this, [this] { RunGuarded([this] { Browse(); }); });
}

TFileNameEdit::TFileNameEdit(QWidget* parent) : QLineEdit(parent) {}

// Call it once per edit: a second call would connect Browse again, and one click would then ask
// for a file twice. The button's parent widget is taken as the row.
void TFileNameEdit::Attach(QPushButton* browse, const QString& filter, bool save) {
    Filter = filter;
    Save = save;
    FBrowse = browse;
    FRow = browse->parentWidget();
    connect(FBrowse, &QPushButton::clicked, this, [this] { RunGuarded([this] { Browse(); }); });
}

void TFileNameEdit::Browse() {
    QString name = Save ? Services().SaveFileName(window(), "Save As", text(), QtFileFilter(Filter))
                        : Services().OpenFileName(window(), "Open", text(), QtFileFilter(Filter));
    // An empty name means that no file was chosen; the text already entered stays.
    if (name.isEmpty()) return;
    // Only names to save are completed, and only without an extension of their own: with
    // DefaultExt "log", "run" becomes "run.log" while "run.txt" stays.
    if (Save && !DefaultExt.isEmpty() && QString::fromStdString(ExtractFileExt(name.toStdString())).isEmpty())
        name += "." + DefaultExt;
    // Emits textChanged when the name differs, so in TOpenUrlDlg browsing to another file also
    // discards the finished download.
    setText(name);
}

// ---------------------------------------------------------------------------

TOpenExcelDlg::TOpenExcelDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("OpenExcelDlg");
    QWidget* w = WorkArea();
    QGridLayout* g = WorkLayout();
    g->addWidget(AddLabel(w, "lblDataFile", "Open an Excel file"), 0, 0, 1, 3);
    auto* file = new TFileNameEdit(w, "edtDataFile", "Excel files (*.xls,*.xlsx,*.xlsb,*.xlsm)|*.xls;*.xlsx;*.xlsb;*.xlsm",
                                   false);
    g->addWidget(file->Row(), 1, 0, 1, 3);
    g->addWidget(AddLabel(w, "lblSheet", "Sheet"), 2, 0);
    auto* sheet = DropDown(w, "cbbSheet");
    sheet->setMinimumWidth(180);
    g->addWidget(sheet, 2, 1);
    g->addWidget(Named(new QCheckBox("Fieldname in Header", w), "chkHeader"), 2, 2);
    g->addWidget(AddLabel(w, "lblRows", ""), 3, 0, 1, 3);
    auto* grid = Named(new QTableWidget(2, 2, w), "grdSheet");
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(18);
    g->addWidget(grid, 4, 0, 1, 3);
    g->setRowStretch(4, 1);
    g->setColumnStretch(2, 1);
    setTabOrder(file, file->BrowseButton());
    setTabOrder(file->BrowseButton(), sheet);
}

// ---------------------------------------------------------------------------

// The download's suggested base name: the URL's last segment, cut before its
// query, "a" when nothing is left, without its extension.
std::string SuggestedDownloadName(const std::string& url) {
    std::string name = UrlFileName(url);
    // For a last segment "book.xlsx?v=2" the mark is at 9, which leaves "book.xlsx" and finally
    // "book". A segment that starts with "?" becomes empty, and the fallback name then applies.
    const size_t q = name.find('?');
    if (q != std::string::npos) name = name.substr(0, q);
    if (name.empty()) name = "a";
    return ExtractFileNameNoExt(name);
}

// The downloader keeps a raw pointer to the monitor. FMonitor is declared before FDownloader, so
// it is destroyed after it; swapping the two members would break that.
TOpenUrlDlg::TOpenUrlDlg(QWidget* parent)
    : TWizardDlg(parent), FMonitor(std::make_unique<TGUIProgressMonitor>()),
      FDownloader(std::make_unique<TFileDownloader>()) {
    setObjectName("OpenUrlDlg");
    Ui::OpenUrlWork ui;
    SetupWork(this, ui);
    FUrl = ui.edtUrl;
    FSaveTo = ui.edtSaveToFileName;
    FSaveTo->Attach(ui.btnBrowseSaveToFileName, "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx", true);
    FSaveFile = ui.btnSaveFile;
    FStop = ui.btnStopSave;
    FBar = ui.pgSaveFile;
    QLabel* percent = ui.lblPercent;
    QLabel* message = ui.lblMessage;
    QLabel* notify = ui.lblNotify;
    FMonitor->BindControls(FBar, message, percent, notify);
    FMonitor->Unit = "bytes";
    FDownloader->SetMonitor(FMonitor.get());
    // Both edits drop the finished download when changed, but the URL edit also proposes a new
    // target file.
    connect(FUrl, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { UrlChanged(); }); });
    connect(FSaveTo, &QLineEdit::textChanged, this, [this] { ResetDownload(); });
    connect(FSaveFile, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveFile(); }); });
    connect(FStop, &QPushButton::clicked, this, [this] { StopSave(); });
}

// Defined here because the unique_ptr members need the complete monitor and downloader types,
// which the header only declares.
TOpenUrlDlg::~TOpenUrlDlg() = default;

std::string TOpenUrlDlg::GetUrl() const { return FUrl->text().toStdString(); }
// A changed URL runs UrlChanged, which overwrites the target file. To set both, call SetUrl first
// and SetSaveToFile second.
void TOpenUrlDlg::SetUrl(const std::string& url) { FUrl->setText(QString::fromStdString(url)); }
std::string TOpenUrlDlg::GetSaveToFile() const { return FSaveTo->text().toStdString(); }
void TOpenUrlDlg::SetSaveToFile(const std::string& f) { FSaveTo->setText(QString::fromStdString(f)); }

void TOpenUrlDlg::ResetDownload() {
    // During a download the progress display belongs to SaveFile, which compares the fields itself
    // at the end.
    if (FDownloading) return;
    FDoneUrl.clear();
    FDoneFile.clear();
    FMonitor->Reset();
}

void TOpenUrlDlg::UrlChanged() {
    ResetDownload();
    // "Excel" maps to "xls"; another type is just put in lower case, so "CSV" gives "csv".
    std::string ext = SourceType == "Excel" ? "xls" : QString::fromStdString(SourceType).toLower().toStdString();
    SetSaveToFile(GetAppDataSubfolder("Sheetlane2") + SuggestedDownloadName(GetUrl()) + "." + ext);
}

bool TOpenUrlDlg::CheckInputs() {
    if (FUrl->text().trimmed().isEmpty()) {
        ShowMessage(this, "Please enter URL.");
        FUrl->setFocus();
        return false;
    }
    if (FSaveTo->text().trimmed().isEmpty()) {
        ShowMessage(this, "Please enter \"Save To\" filename.");
        FSaveTo->setFocus();
        return false;
    }
    return true;
}

// Runs one download from start to finish. It returns normally when inputs are missing or the user
// stopped it, and throws on other failures, so callers learn about success only from FDoneUrl and
// FDoneFile.
void TOpenUrlDlg::SaveFile() {
    if (!CheckInputs()) return;
    FSaveFile->setEnabled(false);
    FStop->setEnabled(true);
    FDownloading = true;
    FDoneUrl.clear();
    FDoneFile.clear();
    FMonitor->Reset();
    // A flag left over from an earlier stop would make a real failure of this download pass as a
    // stop.
    FDownloader->Stopped = false;
    // Copies of the fields, so that edits made meanwhile neither redirect the download nor go
    // unnoticed in the comparison after it.
    const std::string url = GetUrl();
    const std::string file = GetSaveToFile();
    // Puts the buttons and FDownloading back on every way out, including the rethrown exception.
    // Without it a failed download would leave Save disabled and ResetDownload blocked.
    struct TRestore {
        TOpenUrlDlg* D;
        ~TRestore() {
            D->FSaveFile->setEnabled(true);
            D->FStop->setEnabled(false);
            D->FDownloading = false;
        }
    } restore{this};
    TWaitCursor wait;
    try {
        FDownloader->Download(url, file);
    } catch (const std::exception&) {
        // Stop is the user's choice, not an error to report.
        if (!FDownloader->Stopped) throw;
        FMonitor->ShowNotify("Download Stopped.");
        return;
    }
    // Only a download that went through for the URL and file still entered counts.
    if (url == GetUrl() && file == GetSaveToFile()) {
        FDoneUrl = url;
        FDoneFile = file;
        // A maximum of 0 makes Qt show a busy bar instead of a full one, so it is raised to at
        // least 1 before the value is set to it.
        FBar->setMaximum(std::max(1, FBar->maximum()));
        FBar->setValue(FBar->maximum());
    }
}

void TOpenUrlDlg::StopSave() { FDownloader->Stop(); }

// Returns true only if the finished download matches both fields. A file that exists but was not
// fetched by this dialog for this URL is downloaded again; one that does not exist is reported
// without a download.
bool TOpenUrlDlg::CheckDownloaded() {
    if (!CheckInputs()) return false;
    const std::string file = GetSaveToFile();
    if (FileExists(file)) {
        // After a reset both records are empty and cannot match, because CheckInputs has already
        // refused empty fields.
        const bool done = FDoneUrl == GetUrl() && FDoneFile == file;
        if (!done) {
            try {
                SaveFile();
            } catch (const std::exception& e) {
                // The error is shown here and the flow goes on, so the comparison below also
                // handles failed and stopped downloads.
                HandleUiException(e.what());
            }
        }
        if (FDoneUrl == GetUrl() && FDoneFile == file) return true;
        ShowMessage(this, "Download not complete, please try again.");
        FSaveTo->setFocus();
        return false;
    }
    ShowMessage(this, QString::fromStdString("File " + file + " not exists."));
    FSaveTo->setFocus();
    return false;
}

// ---------------------------------------------------------------------------

TSetTableDlg::TSetTableDlg(QWidget* parent) : TWizardDlg(parent) {
    setObjectName("SetTableDlg");
    Ui::SetTableWork ui;
    SetupWork(this, ui);
}

// ---------------------------------------------------------------------------

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent, bool withPreview) : TSummaryDlg(parent) {
    setObjectName(withPreview ? "PreviewSummaryDlg" : "SimpleSummaryDlg");
    TFileNameEdit* log = nullptr;
    if (withPreview) {
        Ui::PreviewSummaryWork ui;
        SetupWork(this, ui);
        ui.edtLogFile->Attach(ui.btnBrowseLogFile, "Log files (*.log)|*.log", true);
        log = ui.edtLogFile;
    } else {
        Ui::SimpleSummaryWork ui;
        SetupWork(this, ui);
        ui.edtLogFile->Attach(ui.btnBrowseLogFile, "Log files (*.log)|*.log", true);
        log = ui.edtLogFile;
    }
    log->DefaultExt = "log";
}

void TPreviewSummaryDlg::ShowSession(TConvertSession* session) {
    FindControl<QPlainTextEdit>(this, "memSummary")->setPlainText(QString::fromStdString(session->GetDescription()));
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TPreviewSummaryDlg(parent, false) {}

// ---------------------------------------------------------------------------

TOutputDlg::TOutputDlg(QWidget* parent) : TConvertDlg(parent) {
    setObjectName("OutputDlg");
    Ui::OutputWork ui;
    SetupWork(this, ui);
    // The run's buttons replace Next and Cancel.
    FindButton(this, "btnNext")->setVisible(false);
    // Hiding Next does not stop it from being the default button, so the role is taken away here
    // and given to Close below.
    FindButton(this, "btnNext")->setDefault(false);
    FindButton(this, "btnCancel")->setVisible(false);
    auto* stop = AddBarButton(this, "btnStop", "Stop");
    stop->setEnabled(false);
    auto* close = AddBarButton(this, "btnClose", "Close");
    close->setToolTip("Close wizard and see import results");
    close->setDefault(true);
    AddBarButton(this, "btnSaveConfig", "Save Session");
    // Starts disabled, as there is no result to view yet; AfterConvert enables it.
    AddBarButton(this, "btnView", "View")->setEnabled(false);
    // Tab goes from the output to the bar's buttons from left to right.
    QWidget* previous = FindControl<QPlainTextEdit>(this, "memOutput");
    // setTabOrder links two widgets at a time, so each button is chained to the one before it,
    // starting from the output text.
    for (const char* b : {"btnBack", "btnStop", "btnClose", "btnSaveConfig", "btnView"}) {
        setTabOrder(previous, FindButton(this, b));
        previous = FindButton(this, b);
    }
    connect(stop, &QPushButton::clicked, this, [this] { RunGuarded([this] { StopClicked(); }); });
    connect(close, &QPushButton::clicked, this, [this] { RunGuarded([this] { CloseClicked(); }); });
    connect(FindButton(this, "btnSaveConfig"), &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (OnSaveSession) OnSaveSession(this);
        });
    });
    connect(FindButton(this, "btnView"), &QPushButton::clicked, this, [this] {
        RunGuarded([this] {
            if (OnView) OnView(this);
        });
    });
}

// Leaves Stop as the one enabled button of the bar and sets FConverting for closeEvent. Each call
// needs a matching AfterConvert, or the flag and the disabled buttons remain.
void TOutputDlg::BeforeConvert() {
    FConverting = true;
    for (const char* b : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) FindButton(this, b)->setEnabled(false);
    FindButton(this, "btnStop")->setEnabled(true);
    FindButton(this, "btnStop")->setFocus();
}

// Takes no result, so View and Save Session are enabled whether the run succeeded, failed or was
// stopped.
void TOutputDlg::AfterConvert() {
    FConverting = false;
    for (const char* b : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) FindButton(this, b)->setEnabled(true);
    FindButton(this, "btnStop")->setEnabled(false);
    FindButton(this, "btnClose")->setFocus();
}

void TOutputDlg::StopClicked() {
    if (OnStop) OnStop(this);
    FindControl<QPlainTextEdit>(this, "memOutput")->appendPlainText("Stopped");
    // Close is usable at once, but FConverting stays true until AfterConvert. Closing in between
    // calls OnStop a second time from closeEvent, so the handler must accept repeated calls.
    FindButton(this, "btnClose")->setEnabled(true);
}

void TOutputDlg::CloseClicked() {
    // Closing is allowed unless an OnCanClose handler sets this to false.
    bool mayClose = true;
    if (OnCanClose) OnCanClose(this, mayClose);
    if (mayClose) close();
}

void TOutputDlg::closeEvent(QCloseEvent* event) {
    // A window closed during a run stops the run: the import never goes on unseen.
    if (FConverting && OnStop) OnStop(this);
    TConvertDlg::closeEvent(event);
}

void RegisterWizardForms() {
    // Turns a function that makes a dialog into a factory builder. The build arguments are
    // ignored, the dialog has no parent, and TDialogHolder wraps it because the factory deals in
    // TObject. The unique_ptr takes the new dialog over immediately.
    auto dlg = [](auto make) {
        return [make](const TBuildArgs&) -> std::unique_ptr<TObject> {
            return std::make_unique<TDialogHolder>(std::unique_ptr<TWizardDlg>(make()));
        };
    };
    // The strings are the keys under which dialogs are requested and have to match the requested
    // names exactly; the compiler does not check them.
    TConvertSessionObjectFactory::RegisterBuilder("TOpenExcelDlg", dlg([] { return new TOpenExcelDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TSetTableDlg", dlg([] { return new TSetTableDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TPreviewSummaryDlg", dlg([] { return new TPreviewSummaryDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TSimpleSummaryDlg", dlg([] { return new TSimpleSummaryDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TOutputDlg", dlg([] { return new TOutputDlg; }));
}
