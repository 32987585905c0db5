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
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

#include <climits>

namespace {

QLabel* AddLabel(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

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

// Counts never clamp at Qt's default 99.
QSpinBox* CountSpin(QWidget* parent, const char* name, int value) {
    auto* s = Named(new QSpinBox(parent), name);
    s->setRange(0, INT_MAX);
    s->setValue(value);
    s->setMinimumWidth(110);
    return s;
}

QPushButton* FindButton(QWidget* form, const char* name) { return FindControl<QPushButton>(form, name); }

// A button added to the form's bottom bar before Back/Next/Cancel's spacer end.
QPushButton* AddBarButton(QWidget* form, const char* name, const QString& text) {
    QWidget* bar = FindControl<QWidget>(form, "pnlBottom");
    auto* b = Named(new QPushButton(text, bar), name);
    b->setAutoDefault(false);
    static_cast<QHBoxLayout*>(bar->layout())->addWidget(b);
    return b;
}

} // namespace

QString QtFileFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString title = parts[i];
        if (!title.contains('(')) title += " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
        out << title;
    }
    out << "All files (*)";
    return out.join(";;");
}

TFileNameEdit::TFileNameEdit(QWidget* parent, const QString& name, const QString& filter, bool save)
    : QLineEdit(nullptr), Filter(filter), Save(save) {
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

void TFileNameEdit::Browse() {
    QString name = Save ? Services().SaveFileName(window(), "Save As", text(), QtFileFilter(Filter))
                        : Services().OpenFileName(window(), "Open", text(), QtFileFilter(Filter));
    if (name.isEmpty()) return;
    if (Save && !DefaultExt.isEmpty() && QString::fromStdString(ExtractFileExt(name.toStdString())).isEmpty())
        name += "." + DefaultExt;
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
    const size_t q = name.find('?');
    if (q != std::string::npos) name = name.substr(0, q);
    if (name.empty()) name = "a";
    return ExtractFileNameNoExt(name);
}

TOpenUrlDlg::TOpenUrlDlg(QWidget* parent)
    : TWizardDlg(parent), FMonitor(std::make_unique<TGUIProgressMonitor>()),
      FDownloader(std::make_unique<TFileDownloader>()) {
    setObjectName("OpenUrlDlg");
    QWidget* w = WorkArea();
    QGridLayout* g = WorkLayout();
    g->addWidget(AddLabel(w, "Label3", "Url:"), 0, 0);
    FUrl = Named(new QLineEdit(w), "edtUrl");
    g->addWidget(FUrl, 0, 1, 1, 2);
    g->addWidget(AddLabel(w, "Label1", "Save To: "), 1, 0);
    FSaveTo = new TFileNameEdit(w, "edtSaveToFileName", "Excel files (*.xls,*.xlsx)|*.xls;*.xlsx", true);
    g->addWidget(FSaveTo->Row(), 1, 1, 1, 2);
    auto* buttons = new QWidget(w);
    buttons->setObjectName("pnlSaveButtons");
    auto* bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    FSaveFile = Named(new QPushButton("Save File", buttons), "btnSaveFile");
    FSaveFile->setAutoDefault(false);
    FStop = Named(new QPushButton("Stop", buttons), "btnStopSave");
    FStop->setToolTip("Stop Save");
    FStop->setEnabled(false);
    FStop->setAutoDefault(false);
    bl->addWidget(FSaveFile);
    bl->addWidget(FStop);
    bl->addStretch(1);
    g->addWidget(buttons, 2, 1, 1, 2);
    FBar = Named(new QProgressBar(w), "pgSaveFile");
    FBar->setValue(0);
    FBar->setTextVisible(false);
    g->addWidget(FBar, 3, 0, 1, 3);
    auto* percent = AddLabel(w, "lblPercent", "");
    g->addWidget(percent, 4, 0, 1, 3);
    auto* message = AddLabel(w, "lblMessage", "");
    message->setWordWrap(true);
    g->addWidget(message, 5, 0, 1, 3);
    auto* notify = AddLabel(w, "lblNotify", "");
    notify->setWordWrap(true);
    g->addWidget(notify, 6, 0, 1, 3);
    g->setRowStretch(7, 1);
    g->setColumnStretch(1, 1);
    FMonitor->BindControls(FBar, message, percent, notify);
    FMonitor->Unit = "bytes";
    FDownloader->SetMonitor(FMonitor.get());
    connect(FUrl, &QLineEdit::textChanged, this, [this] { RunGuarded([this] { UrlChanged(); }); });
    connect(FSaveTo, &QLineEdit::textChanged, this, [this] { ResetDownload(); });
    connect(FSaveFile, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveFile(); }); });
    connect(FStop, &QPushButton::clicked, this, [this] { StopSave(); });
}

TOpenUrlDlg::~TOpenUrlDlg() = default;

std::string TOpenUrlDlg::GetUrl() const { return FUrl->text().toStdString(); }
void TOpenUrlDlg::SetUrl(const std::string& url) { FUrl->setText(QString::fromStdString(url)); }
std::string TOpenUrlDlg::GetSaveToFile() const { return FSaveTo->text().toStdString(); }
void TOpenUrlDlg::SetSaveToFile(const std::string& f) { FSaveTo->setText(QString::fromStdString(f)); }

void TOpenUrlDlg::ResetDownload() {
    if (FDownloading) return;
    FDoneUrl.clear();
    FDoneFile.clear();
    FMonitor->Reset();
}

void TOpenUrlDlg::UrlChanged() {
    ResetDownload();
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

void TOpenUrlDlg::SaveFile() {
    if (!CheckInputs()) return;
    FSaveFile->setEnabled(false);
    FStop->setEnabled(true);
    FDownloading = true;
    FDoneUrl.clear();
    FDoneFile.clear();
    FMonitor->Reset();
    FDownloader->Stopped = false;
    const std::string url = GetUrl();
    const std::string file = GetSaveToFile();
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
        FBar->setMaximum(std::max(1, FBar->maximum()));
        FBar->setValue(FBar->maximum());
    }
}

void TOpenUrlDlg::StopSave() { FDownloader->Stop(); }

bool TOpenUrlDlg::CheckDownloaded() {
    if (!CheckInputs()) return false;
    const std::string file = GetSaveToFile();
    if (FileExists(file)) {
        const bool done = FDoneUrl == GetUrl() && FDoneFile == file;
        if (!done) {
            try {
                SaveFile();
            } catch (const std::exception& e) {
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
    QWidget* w = WorkArea();
    QGridLayout* g = WorkLayout();
    g->addWidget(AddLabel(w, "lblDestSchema", "Schema"), 0, 0);
    g->addWidget(DropDown(w, "cbbDestSchema"), 0, 1, 1, 3);
    g->addWidget(AddLabel(w, "lbl3", "Table"), 1, 0);
    auto* table = DropDown(w, "cbbDestTable");
    g->addWidget(table, 1, 1, 1, 2);
    auto* tb = new QWidget(w);
    tb->setObjectName("pnlTableButtons");
    auto* tl = new QHBoxLayout(tb);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(2);
    auto* btnNew = Named(new QToolButton(tb), "btnNewTable");
    btnNew->setText("New");
    btnNew->setToolTip("Create New Table");
    auto* btnRefresh = Named(new QToolButton(tb), "btnRefreshTables");
    btnRefresh->setText("Refresh");
    btnRefresh->setToolTip("Refresh Tables");
    tl->addWidget(btnNew);
    tl->addWidget(btnRefresh);
    g->addWidget(tb, 1, 3);
    g->addWidget(AddLabel(w, "lbl1", "Load Type "), 2, 0);
    g->addWidget(DropDown(w, "cbbLoadType", {"Append", "Replace", "Update", "Upsert"}), 2, 1);
    auto* keyLabel = AddLabel(w, "lblUpdateKey", "Update Key");
    auto* key = DropDown(w, "cbbUpdateKey");
    keyLabel->setVisible(false);
    key->setVisible(false);
    g->addWidget(keyLabel, 2, 2, Qt::AlignRight);
    g->addWidget(key, 2, 3);
    g->addWidget(AddLabel(w, "lbl4", "Columns Map"), 3, 0, 1, 4);
    auto* grid = Named(new QTableWidget(0, 5, w), "grdFields");
    g->addWidget(grid, 4, 0, 1, 4);
    auto* bb = new QWidget(w);
    bb->setObjectName("pnlSelectButtons");
    auto* bl = new QHBoxLayout(bb);
    bl->setContentsMargins(0, 0, 0, 0);
    auto* all = Named(new QPushButton("Select All", bb), "btnSelectAll");
    auto* none = Named(new QPushButton("Select None", bb), "btnSelectNone");
    all->setAutoDefault(false);
    none->setAutoDefault(false);
    bl->addWidget(all);
    bl->addWidget(none);
    bl->addStretch(1);
    g->addWidget(bb, 5, 0, 1, 4);
    g->setRowStretch(4, 1);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
}

// ---------------------------------------------------------------------------

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent, bool withPreview) : TSummaryDlg(parent) {
    setObjectName(withPreview ? "PreviewSummaryDlg" : "SimpleSummaryDlg");
    QWidget* w = WorkArea();
    QGridLayout* g = WorkLayout();
    g->addWidget(AddLabel(w, "lbl1", "Summary"), 0, 0, 1, 4);
    auto* memo = Named(new QPlainTextEdit(w), "memSummary");
    memo->setReadOnly(true);
    memo->setMaximumHeight(withPreview ? 70 : 200);
    memo->setTabChangesFocus(true);
    g->addWidget(memo, 1, 0, 1, 4);
    g->addWidget(AddLabel(w, "lbl2", "Convert Rows "), 2, 0);
    g->addWidget(DropDown(w, "cbbConvertRows", {"All", "Part"}), 2, 1);
    auto* rows = CountSpin(w, "edtConvertRows", 0);
    rows->setVisible(false);
    g->addWidget(rows, 2, 2);
    // The skip count shows only with "Part", as the rows count does.
    auto* skipLabel = AddLabel(w, "lblSkipRows", "Skip Rows");
    skipLabel->setVisible(false);
    g->addWidget(skipLabel, 3, 0);
    auto* skip = CountSpin(w, "edtSkipRows", 0);
    skip->setVisible(false);
    g->addWidget(skip, 3, 1);
    g->addWidget(AddLabel(w, "lblErrorsToAllow", "Errors to allow"), 4, 0);
    g->addWidget(CountSpin(w, "edtErrorsToAllow", 50), 4, 1);
    g->addWidget(AddLabel(w, "Label1", "Log File"), 5, 0);
    auto* log = new TFileNameEdit(w, "edtLogFile", "Log files (*.log)|*.log", true);
    log->DefaultExt = "log";
    g->addWidget(log->Row(), 5, 1, 1, 3);
    if (withPreview) {
        g->addWidget(AddLabel(w, "Label2", "Preview"), 6, 0, 1, 4);
        auto* grid = Named(new QTableWidget(2, 2, w), "grdPreview");
        grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid->verticalHeader()->setVisible(false);
        grid->horizontalHeader()->setVisible(false);
        grid->verticalHeader()->setDefaultSectionSize(18);
        grid->horizontalHeader()->setDefaultSectionSize(64);
        g->addWidget(grid, 7, 0, 1, 4);
        g->setRowStretch(7, 1);
    } else {
        g->setRowStretch(6, 1);
    }
    g->setColumnStretch(3, 1);
}

void TPreviewSummaryDlg::ShowSession(TConvertSession* session) {
    FindControl<QPlainTextEdit>(this, "memSummary")->setPlainText(QString::fromStdString(session->GetDescription()));
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent) : TPreviewSummaryDlg(parent, false) {}

// ---------------------------------------------------------------------------

TOutputDlg::TOutputDlg(QWidget* parent) : TConvertDlg(parent) {
    setObjectName("OutputDlg");
    QWidget* w = WorkArea();
    QGridLayout* g = WorkLayout();
    auto* notify = AddLabel(w, "lblNotify", "");
    notify->setWordWrap(true);
    g->addWidget(notify, 0, 0, 1, 2);
    auto* bar = Named(new QProgressBar(w), "pbConvert");
    bar->setTextVisible(false); // the percent label beside it tells
    bar->setValue(0);
    g->addWidget(bar, 1, 0);
    auto* percent = AddLabel(w, "lblPercent", "");
    percent->setMinimumWidth(44);
    g->addWidget(percent, 1, 1);
    auto* message = AddLabel(w, "lblMessage", "");
    message->setWordWrap(true);
    g->addWidget(message, 2, 0, 1, 2);
    g->addWidget(AddLabel(w, "lbl1", "Output"), 3, 0, 1, 2);
    auto* memo = Named(new QPlainTextEdit(w), "memOutput");
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setTabChangesFocus(true);
    g->addWidget(memo, 4, 0, 1, 2);
    g->setRowStretch(4, 1);
    g->setColumnStretch(0, 1);
    // The run's buttons replace Next and Cancel.
    FindButton(this, "btnNext")->setVisible(false);
    FindButton(this, "btnNext")->setDefault(false);
    FindButton(this, "btnCancel")->setVisible(false);
    auto* stop = AddBarButton(this, "btnStop", "Stop");
    stop->setEnabled(false);
    auto* close = AddBarButton(this, "btnClose", "Close");
    close->setToolTip("Close wizard and see import results");
    close->setDefault(true);
    AddBarButton(this, "btnSaveConfig", "Save Session");
    AddBarButton(this, "btnView", "View")->setEnabled(false);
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

void TOutputDlg::BeforeConvert() {
    FConverting = true;
    for (const char* b : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) FindButton(this, b)->setEnabled(false);
    FindButton(this, "btnStop")->setEnabled(true);
    FindButton(this, "btnStop")->setFocus();
}

void TOutputDlg::AfterConvert() {
    FConverting = false;
    for (const char* b : {"btnBack", "btnClose", "btnSaveConfig", "btnView"}) FindButton(this, b)->setEnabled(true);
    FindButton(this, "btnStop")->setEnabled(false);
    FindButton(this, "btnClose")->setFocus();
}

void TOutputDlg::StopClicked() {
    if (OnStop) OnStop(this);
    FindControl<QPlainTextEdit>(this, "memOutput")->appendPlainText("Stopped");
    FindButton(this, "btnClose")->setEnabled(true);
}

void TOutputDlg::CloseClicked() {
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
    auto dlg = [](auto make) {
        return [make](const TBuildArgs&) -> std::unique_ptr<TObject> {
            return std::make_unique<TDialogHolder>(std::unique_ptr<TWizardDlg>(make()));
        };
    };
    TConvertSessionObjectFactory::RegisterBuilder("TOpenExcelDlg", dlg([] { return new TOpenExcelDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TSetTableDlg", dlg([] { return new TSetTableDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TPreviewSummaryDlg", dlg([] { return new TPreviewSummaryDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TSimpleSummaryDlg", dlg([] { return new TSimpleSummaryDlg; }));
    TConvertSessionObjectFactory::RegisterBuilder("TOutputDlg", dlg([] { return new TOutputDlg; }));
}
