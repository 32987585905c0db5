/*
 * Lets a user pick a folder of files to convert and shows how many match. A change of folder, mask
 * or recursion discards the scanner's result, and Preview scans again; Validate does so itself
 * when it has no files counted. A change to the move settings repeats a count already made. The
 * view raises DoChange after a scan that found files, not at each edit. The controller copies the
 * settings to and from the options, and on loading shows the count held there without scanning.
 */
#include "ui/wizard/UFolderChoicePage.h"

#include "core/UFileUtil.h"
#include "engine/UFolderChoiceOptions.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UFindComponent.h"
#include "ui/framework/UServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>

namespace {
// Mutes the view's events for a scope unless they already are.
struct TMuted {
    TDataConvertView& V;
    bool Was;
    // Was remembers the state on entry, so a scope inside an already muted one does not unmute the
    // view early. The destructor also restores events when a setter throws.
    explicit TMuted(TDataConvertView& v) : V(v), Was(v.IsEventsMuted()) {
        if (!Was) V.DisableEvents();
    }
    ~TMuted() {
        if (!Was) V.EnableEvents();
    }
};

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The page's folder texts as the scanner wants them: without a trailing "/".
std::string FolderOf(const QLineEdit* edit) {
    // The size test keeps a lone "/" intact: "/data//" becomes "/data", while "/" stays "/".
    std::string f = edit->text().toStdString();
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}
} // namespace

void TFolderChoiceUIPackage::Bind(QWidget* form) {
    edtDataFolder = FindControl<QLineEdit>(form, "edtDataFolder");
    cbbFilter = FindControl<QComboBox>(form, "cbbFilter");
    chkRecursive = FindControl<QCheckBox>(form, "chkRecursive");
    lblFileCount = FindControl<QLabel>(form, "lblFileCount");
    btnPreview = FindControl<QPushButton>(form, "btnPreview");
    hintPreview = FindControl<QWidget>(form, "hintPreview");
    chkMoveFiles = FindControl<QCheckBox>(form, "chkMoveFiles");
    edtMoveToFolder = FindControl<QLineEdit>(form, "edtMoveToFolder");
    lblMoveToFolder = FindControl<QLabel>(form, "lblMoveToFolder");
    // May stay null, so each use of this label tests it first.
    lblFirstFile = qobject_cast<QLabel*>(FindComponentOrNil(form, "lblFirstFile"));
    chkFileNameAsColumn = FindControl<QCheckBox>(form, "chkFileNameAsColumn");
    chkWithoutExt = FindControl<QCheckBox>(form, "chkWithoutExt");
}

void ShowBalloonHint(QWidget* hint, QWidget* at, const QString& text, int milliseconds) {
    hint->setProperty("hintText", text);
    // The tip is placed below the middle of the widget: at 80 by 24 pixels the point is (40, 24),
    // converted to screen coordinates.
    QToolTip::showText(at->mapToGlobal(QPoint(at->width() / 2, at->height())), text, at, QRect(), milliseconds);
}

void HideBalloonHint(QWidget* hint) {
    hint->setProperty("hintText", QString());
    QToolTip::hideText();
}

QString BalloonHintText(const QWidget* hint) { return hint->property("hintText").toString(); }

TFolderChoiceView::TFolderChoiceView(TFolderChoiceUIPackage* package) : P(package) {
    AddControlEvent(P->edtDataFolder, "OnChange", [this](QObject*) { Changed(); });
    AddControlEvent(P->cbbFilter, "OnChange", [this](QObject*) { Changed(); });
    AddControlEvent(P->chkRecursive, "OnClick", [this](QObject*) { Changed(); });
    // Not muted: they only follow their boxes.
    QObject::connect(P->btnPreview, &QPushButton::clicked, P->btnPreview, [this] { RunGuarded([this] { Preview(); }); });
    QObject::connect(P->chkFileNameAsColumn, &QCheckBox::toggled, P->chkWithoutExt,
                     [this](bool on) { P->chkWithoutExt->setEnabled(on); });
    // The toggled and textChanged connections bypass the view's muting, which is why MoveChanged
    // has to test for it.
    QObject::connect(P->chkMoveFiles, &QCheckBox::toggled, P->edtMoveToFolder, [this](bool on) {
        P->edtMoveToFolder->setEnabled(on);
        RunGuarded([this] { MoveChanged(); });
    });
    QObject::connect(P->edtMoveToFolder, &QLineEdit::textChanged, P->edtMoveToFolder,
                     [this] { RunGuarded([this] { MoveChanged(); }); });
}

// Discards the old result instead of scanning, so typing a path does not search the disk at each
// key. Clearing FCounted also keeps MoveChanged from starting a count nobody asked for.
void TFolderChoiceView::Changed() {
    FCounted = false;
    FScanner.Reset();
    P->lblFileCount->setText("Files :");
    if (P->lblFirstFile) P->lblFirstFile->setText("First File :");
    ShowBalloonHint(P->hintPreview, P->btnPreview, "Click \"Preview\" button to see the chanage", 5000);
}

// Count has already updated the labels when the message appears. An empty result ends here without
// DoChange.
void TFolderChoiceView::Preview() {
    HideBalloonHint(P->hintPreview);
    Count();
    if (FScanner.Count == 0) {
        ShowMessage(P->edtDataFolder->window(), Q("No " + GetFilter() + " file in this folder."));
        return;
    }
    DoChange(P->btnPreview);
}

void TFolderChoiceView::MoveChanged() {
    // A count the user asked for must not silently stay the one of another
    // move folder: a folder to move to inside the data folder is not counted.
    if (!FCounted || IsEventsMuted()) return;
    // Finding nothing gives no message here, because the user changed a setting and did not press
    // the preview button.
    Count();
    if (FScanner.Count > 0) DoChange(P->btnPreview);
}

void TFolderChoiceView::Count() {
    // Set before scanning, so a count that finds nothing is still a count and is repeated when the
    // move settings change.
    FCounted = true;
    FScanner.Reset();
    const std::string folder = FolderOf(P->edtDataFolder);
    // Gives the scanner exactly one trailing "/" for a named folder: "/data" and "/data//" both
    // become "/data/". An empty text stays empty, since adding the slash would turn it into the
    // root folder.
    FScanner.SetFolder(folder.empty() ? folder : folder + "/");
    FScanner.SetPattern(GetFilter());
    FScanner.SetRecursive(GetRecursive());
    // Counted as the run will take them: without the folder to move to.
    FScanner.SkipFolder = GetMoveFiles() ? GetMoveToFolder() : std::string();
    {
        // The inner braces end the wait object with the scan, before the labels change or a caller
        // opens a message box.
        TWaitCursor wait;
        FScanner.Scan();
    }
    P->lblFileCount->setText("Files : " + QString::number(FScanner.Count));
    if (P->lblFirstFile) P->lblFirstFile->setText(Q("First File : " + FScanner.FirstFile));
}

// The text and folder checks come before the scan, so a missing setting is reported without
// searching the disk. Each failure shows one message and moves the focus to the edit concerned.
bool TFolderChoiceView::Validate() {
    QWidget* form = P->edtDataFolder->window();
    const std::string folder = FolderOf(P->edtDataFolder);
    if (QString::fromStdString(folder).trimmed().isEmpty()) {
        ShowMessage(form, "Please select data folder.");
        P->edtDataFolder->setFocus();
        return false;
    }
    if (GetMoveFiles()) {
        // Both folders go through FolderOf, so "/in/" and "/in" compare as equal. The comparison
        // is of text only: "/in/done" is accepted under "/in", and Count passes it to the scanner
        // as the folder to skip.
        const std::string moveTo = FolderOf(P->edtMoveToFolder);
        QString message;
        if (QString::fromStdString(moveTo).trimmed().isEmpty())
            message = "Please select Move To Folder.";
        else if (!DirectoryExists(moveTo))
            message = Q("The Move To Folder \"" + moveTo + "\" not exists.");
        else if (moveTo == folder)
            message = "The Move To Folder can not same to Data Folder.";
        if (!message.isEmpty()) {
            ShowMessage(form, message);
            P->edtMoveToFolder->setFocus();
            return false;
        }
    }
    // A count above zero is reused without another scan. Otherwise Preview scans and shows its own
    // message when nothing is found, so only the focus is left to set below.
    if (FScanner.Count == 0) Preview();
    if (FScanner.Count > 0) return true;
    P->edtDataFolder->setFocus();
    return false;
}

std::string TFolderChoiceView::GetDataFolder() const { return FolderOf(P->edtDataFolder); }

void TFolderChoiceView::SetDataFolder(const std::string& folder) {
    if (QString::fromStdString(folder).trimmed().isEmpty()) {
        ShowMessage(P->edtDataFolder->window(), "Please select a data folder.");
        P->edtDataFolder->setFocus();
        return;
    }
    P->edtDataFolder->setText(Q(folder));
}

std::string TFolderChoiceView::GetFilter() const { return P->cbbFilter->currentText().trimmed().toStdString(); }

void TFolderChoiceView::SetFilter(const std::string& filter) {
    // Unlike the encoding lists, masks match with case: "*.CSV" does not select "*.csv" but goes
    // into the edit line as typed.
    const int i = P->cbbFilter->findText(Q(filter), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    if (i >= 0)
        P->cbbFilter->setCurrentIndex(i);
    else
        P->cbbFilter->setEditText(Q(filter));
}

bool TFolderChoiceView::GetRecursive() const { return P->chkRecursive->isChecked(); }
void TFolderChoiceView::SetRecursive(bool on) { P->chkRecursive->setChecked(on); }
bool TFolderChoiceView::GetFileNameAsColumn() const { return P->chkFileNameAsColumn->isChecked(); }
void TFolderChoiceView::SetFileNameAsColumn(bool on) {
    P->chkFileNameAsColumn->setChecked(on);
    // Set explicitly because toggled fires only when the state changes: turning off a box that is
    // already off would leave the dependent box as the form had it. SetMoveFiles does the same for
    // its edit.
    P->chkWithoutExt->setEnabled(on);
}
bool TFolderChoiceView::GetWithoutExt() const { return P->chkWithoutExt->isChecked(); }
void TFolderChoiceView::SetWithoutExt(bool on) { P->chkWithoutExt->setChecked(on); }
bool TFolderChoiceView::GetMoveFiles() const { return P->chkMoveFiles->isChecked(); }
void TFolderChoiceView::SetMoveFiles(bool on) {
    P->chkMoveFiles->setChecked(on);
    P->edtMoveToFolder->setEnabled(on);
}
std::string TFolderChoiceView::GetMoveToFolder() const { return FolderOf(P->edtMoveToFolder); }
void TFolderChoiceView::SetMoveToFolder(const std::string& folder) { P->edtMoveToFolder->setText(Q(folder)); }
void TFolderChoiceView::SetFileCountText(const std::string& text) {
    // Only the label and the flag change; the scanner is not filled. On a new view Validate
    // therefore still scans, while a change to the move settings replaces the loaded count at
    // once.
    P->lblFileCount->setText(Q(text));
    FCounted = true; // the loaded session's own count
}
void TFolderChoiceView::SetFirstFileText(const std::string& text) {
    if (P->lblFirstFile) P->lblFirstFile->setText(Q(text));
}

// ---------------------------------------------------------------------------

void TFolderChoiceController::SetModel(TDataConvertModel* model) {
    TDataConvertController::SetModel(model);
    FOptions = CheckedCast<TFolderChoiceOptions>(model, "TDataConvertModel");
}

void TFolderChoiceController::InitUI() {
    SetView(std::make_unique<TFolderChoiceView>(CastUIPackage<TFolderChoiceUIPackage>()));
}

void TFolderChoiceController::SaveToModel() {
    // The count and the first file are not copied back; they stay in the view's scanner.
    TFolderChoiceView* v = View();
    FOptions->DataFolder = v->GetDataFolder();
    FOptions->Filter = v->GetFilter();
    FOptions->Recursive = v->GetRecursive();
    FOptions->FileNameAsColumn = v->GetFileNameAsColumn();
    FOptions->WithoutExt = v->GetWithoutExt();
    FOptions->MoveFiles = v->GetMoveFiles();
    FOptions->MoveToFolder = v->GetMoveToFolder();
}

void TFolderChoiceController::LoadFromModel() {
    TFolderChoiceView* v = View();
    // Must come before the setters: unmuted, a changed folder or mask would run Changed and show
    // the preview hint for a session just loaded.
    TMuted m(*v);
    v->SetDataFolder(FOptions->DataFolder);
    v->SetFilter(FOptions->Filter);
    v->SetRecursive(FOptions->Recursive);
    v->SetFileNameAsColumn(FOptions->FileNameAsColumn);
    v->SetWithoutExt(FOptions->WithoutExt);
    v->SetMoveFiles(FOptions->MoveFiles);
    v->SetMoveToFolder(FOptions->MoveToFolder);
    v->SetFileCountText("Files : " + std::to_string(FOptions->Scanner.Count));
    v->SetFirstFileText(FOptions->GetFirstItem());
}
