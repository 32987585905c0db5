/*
 * Leads the user through saving a wizard's session and, on request, creating a batch file that
 * runs it. The save/load agent moves options between form and session and calls the one shared
 * session manager, which repeats the save dialog until a save succeeds or the user cancels. When
 * the user chose to make a batch file, the manager's creator then opens the batch dialog with the
 * saved file's name. LastSaveFailed carries the outcome of the latest save back to the agent,
 * which reads it straight after the call to decide whether the wizard may close.
 */
#include "ui/wizard/USessionSaving.h"

#include "app/ULogonBatchOptions.h"
#include "core/UFileUtil.h"
#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "db/UDBLogon.h"
#include "db/UDBLogonOption.h"
#include "db/UDBObjectFactory.h"
#include "db/UTableDestOptions.h"
#include "engine/UConvertSession.h"
#include "ui/tasks/UTaskList.h"
#include "ui/framework/UEventGuard.h"
#include "ui/framework/UServices.h"
#include "ui/wizard/UConvertUIPackage.h"
#include "ui/wizard/UWizardForms.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }

QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would then press
    // whichever has the focus. Switching this off leaves Enter to the button marked with
    // setDefault.
    b->setAutoDefault(false);
    return b;
}

QLabel* Label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    // The object name is more than a label for debugging: the dialogs below find their labels
    // again with findChild, so a renamed one would come back as null.
    l->setObjectName(name);
    return l;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty, because an empty one matches at every
// position and the loop would not end.
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
    return s;
}
} // namespace

std::string SessionFolder() {
    std::string folder = GetDocumentsFolder() + "/Sheetlane2";
    // When the folder is already there mkdir fails and changes nothing, so the function can be
    // called for every save.
    mkdir(folder.c_str(), 0755);
    return folder;
}

// ---------------------------------------------------------------------------

TSessionSaveDlg::TSessionSaveDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("SessionSaveDlg");
    setWindowTitle("Save Session");
    auto* g = new QGridLayout(this);
    g->addWidget(Label(this, "lblSessionDesc", ""), 0, 0, 1, 2);
    g->addWidget(Label(this, "lblSessionFile", "Session File"), 1, 0);
    FEdit = new TFileNameEdit(this, "edtSessionFile", "", true);
    FEdit->setMinimumWidth(380);
    g->addWidget(FEdit->Row(), 1, 1);
    FDesc = findChild<QLabel*>("lblSessionDesc");
    FDesc->setWordWrap(true);
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    auto* ok = Button(this, "btnSave", "OK");
    ok->setDefault(true);
    auto* batch = Button(this, "btnBatch", "Save && Make Batch File");
    auto* cancel = Button(this, "btnCancel", "Cancel");
    bar->addWidget(ok);
    bar->addWidget(batch);
    bar->addWidget(cancel);
    g->addLayout(bar, 2, 0, 1, 2);
    g->setRowStretch(3, 1);
    connect(ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveClicked(false); }); });
    connect(batch, &QPushButton::clicked, this, [this] { RunGuarded([this] { SaveClicked(true); }); });
    // Closing the window another way does not pass here, but Result starts as false and only
    // SaveClicked sets it, so that counts as a cancel too.
    connect(cancel, &QPushButton::clicked, this, [this] {
        Result = false;
        reject();
    });
}

// Turns what was typed into a full file name and tests that it can be written. With the default
// extension "xlf", a bare "my load" becomes "my_load.xlf" in the session folder, while a name that
// has a folder keeps its folder and its spaces. On false the dialog stays open with the focus in
// the edit.
bool TSessionSaveDlg::CheckFileName() {
    QString name = FEdit->text().trimmed();
    if (name.isEmpty()) {
        ShowMessage(this, "Please choose/enter Sessoin file.");
        FEdit->setFocus();
        return false;
    }
    std::string n = FEdit->text().toStdString();
    if (n == ExtractFileName(n)) {
        n = ReplaceAll(n, " ", "_");
        n = SessionFolder() + "/" + n;
    }
    if (ExtractFileExt(n).empty() && !FEdit->DefaultExt.isEmpty()) n += "." + FEdit->DefaultExt.toStdString();
    // The resolved name goes back into the edit before the tests, because Save reads the edit
    // afterwards and the user should see which file an error is about.
    FEdit->setText(Q(n));
    // A file that exists is accepted without the write test below. If it cannot be written,
    // SaveToFile reports that later and Save offers the dialog again.
    if (FileExists(n)) return true;
    const std::string error = TryWriteTextFile(n);
    if (error.empty()) return true;
    ShowMessage(this, Q("Can not create Session file \"" + n + "\": " + error + ", please select another file."));
    FEdit->setFocus();
    return false;
}

// Both save buttons end here. Result and MakeBatch are set only after the name has passed, so a
// refused name leaves the dialog open and its results unchanged.
void TSessionSaveDlg::SaveClicked(bool batch) {
    if (!CheckFileName()) return;
    if (batch) MakeBatch = true;
    Result = true;
    accept();
}

// ---------------------------------------------------------------------------

TLogonBatchFileCreateDlg::TLogonBatchFileCreateDlg(TLogonOption* sourceLogon, TLogonOption* destLogon, QWidget* parent)
    : QDialog(parent), FOptions(std::make_unique<TLogonBatchOptions>()) {
    setObjectName("LogonBatchFileCreateDlg");
    setWindowTitle("Create Batch File");
    // Both logon options are borrowed: they must outlive the dialog, and either may be null.
    FOptions->SourceLogonOption = sourceLogon;
    FOptions->DestLogonOption = destLogon;
    auto* v = new QVBoxLayout(this);
    // Builds the two panels with names made from the side, such as pnlSourceDB and lblDestDBType.
    // Execute finds them by these names, so both places must change together.
    for (const char* side : {"Source", "Dest"}) {
        auto* panel = new QFrame(this);
        panel->setObjectName(QString("pnl") + side + "DB");
        panel->setFrameShape(QFrame::StyledPanel);
        auto* pl = new QVBoxLayout(panel);
        pl->addWidget(Label(panel, (std::string("lbl") + side + "DBType").c_str(), ""));
        auto* opt = Label(panel, (std::string("lbl") + side + "DBOptionString").c_str(), "");
        opt->setWordWrap(true);
        pl->addWidget(opt);
        v->addWidget(panel);
    }
    auto* g = new QGridLayout();
    g->addWidget(Label(this, "lblSessionFile", "Session File"), 0, 0);
    FSession = new TFileNameEdit(this, "edtSessionFile", "1 To 1 Excel Load Session (*.xlf)|*.xlf", false);
    g->addWidget(FSession->Row(), 0, 1);
    g->addWidget(Label(this, "lblLogFile", "Log File"), 1, 0);
    FLog = new TFileNameEdit(this, "edtLogFile", "Log files (*.log)|*.log", true);
    FLog->DefaultExt = "log";
    g->addWidget(FLog->Row(), 1, 1);
    g->addWidget(Label(this, "lblBatchFile", "Batch File"), 2, 0);
    FBatch = new TFileNameEdit(this, "edtBatchFile", "Shell scripts (*.sh)|*.sh", true);
    FBatch->DefaultExt = "sh";
    g->addWidget(FBatch->Row(), 2, 1);
    v->addLayout(g);
    auto* bar = new QHBoxLayout();
    bar->addStretch(1);
    auto* ok = Button(this, "btnOK", "OK");
    ok->setDefault(true);
    auto* task = Button(this, "btnScheduleTask", "Create && Schedule Task");
    auto* cancel = Button(this, "btnCancel", "Cancel");
    bar->addWidget(ok);
    bar->addWidget(task);
    bar->addWidget(cancel);
    v->addLayout(bar);
    for (TFileNameEdit* e : {FSession, FLog, FBatch}) e->setMinimumWidth(420);
    // The dialog follows its layout's size hint, so it shrinks when Execute hides the source
    // panel, and the user cannot resize it.
    v->setSizeConstraint(QLayout::SetFixedSize);
    connect(ok, &QPushButton::clicked, this, [this] { RunGuarded([this] { OkClicked(); }); });
    connect(task, &QPushButton::clicked, this, [this] { RunGuarded([this] { ScheduleClicked(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] {
        Result = false;
        reject();
    });
}

// Defined here because the header only forward-declares TLogonBatchOptions, and unique_ptr needs
// the complete type to delete it.
TLogonBatchFileCreateDlg::~TLogonBatchFileCreateDlg() = default;

// Overwrites all three edits, including a log or batch name the user has already entered.
void TLogonBatchFileCreateDlg::SetSessionFile(const std::string& sessionFile) {
    FSession->setText(Q(sessionFile));
    FLog->setText(Q(TBatchOptions::ProposeLogFile(sessionFile)));
    FBatch->setText(Q(TBatchOptions::ProposeBatchFile(sessionFile)));
}

// Shared by both closing buttons: copies the edits into the options, validates them and only then
// writes the script. On false nothing was written, and the callers leave the dialog open for a
// correction.
bool TLogonBatchFileCreateDlg::Collect() {
    FOptions->SessionFile = FSession->text().toStdString();
    FOptions->LogFile = FLog->text().toStdString();
    FOptions->BatchFile = FBatch->text().toStdString();
    if (!FOptions->Validate()) {
        ShowMessage(this, Q(FOptions->Message));
        return false;
    }
    FOptions->WriteBatchFile();
    return true;
}

// The script viewer is modal, so this dialog is accepted only after the user has closed the
// script's text.
void TLogonBatchFileCreateDlg::OkClicked() {
    if (!Collect()) return;
    ShowMessage(this, Q("File " + FOptions->BatchFile + " Created."));
    Result = true;
    ShowTextFile(this, FOptions->BatchFile);
    accept();
}

// The batch file is written, then handed to the task list's new-task wizard,
// and the task list is shown so that the user schedules it at once.
void TLogonBatchFileCreateDlg::ScheduleClicked() {
    if (!Collect()) return;
    ScheduleBatchFile(this, FOptions->BatchFile);
    Result = true;
    accept();
}

// Fills the labels from the logon options just before showing the dialog. A side without a kind
// name keeps an empty type label, and the source panel disappears when there is no source logon.
// Returns true only when a button other than Cancel got as far as a written script.
bool TLogonBatchFileCreateDlg::Execute() {
    auto kind = [](TLogonOption* o) { return o ? o->GetKindName() : std::string(); };
    if (!kind(FOptions->SourceLogonOption).empty())
        findChild<QLabel*>("lblSourceDBType")->setText(Q(kind(FOptions->SourceLogonOption) + " (Source DB)"));
    if (!kind(FOptions->DestLogonOption).empty())
        findChild<QLabel*>("lblDestDBType")->setText(Q(kind(FOptions->DestLogonOption) + " (Target DB)"));
    findChild<QLabel*>("lblSourceDBOptionString")->setText(Q(TLogonBatchOptions::DisplayText(FOptions->SourceLogonOption)));
    findChild<QLabel*>("lblDestDBOptionString")->setText(Q(TLogonBatchOptions::DisplayText(FOptions->DestLogonOption)));
    findChild<QWidget*>("pnlSourceDB")->setVisible(FOptions->SourceLogonOption != nullptr);
    exec();
    return Result;
}

void ShowTextFile(QWidget* parent, const std::string& fileName) {
    QDialog view(parent);
    view.setObjectName("TextFileViewDlg");
    view.setWindowTitle(Q(fileName));
    auto* lay = new QVBoxLayout(&view);
    auto* text = new QPlainTextEdit(&view);
    text->setObjectName("memText");
    text->setReadOnly(true);
    // Line ends are reduced to a plain newline for the display only; the file itself is not
    // changed.
    text->setPlainText(Q(LoadTextFile(fileName)).replace("\r\n", "\n"));
    lay->addWidget(text);
    auto* close = Button(&view, "btnClose", "Close");
    close->setDefault(true);
    lay->addWidget(close, 0, Qt::AlignRight);
    QObject::connect(close, &QPushButton::clicked, &view, &QDialog::accept);
    view.resize(640, 200);
    // The dialog lives on the stack, which works because exec returns only once it is closed.
    view.exec();
}

// ---------------------------------------------------------------------------

namespace {
// Null when there is no destination factory or the factory has no logon; the batch dialog accepts
// that.
TLogonOption* DestinationLogonOption() {
    TDBObjectFactory* f = TTableDestOptions::GetDestinationFactory();
    return f && f->GetLogon() ? f->GetLogon()->GetLogonOption() : nullptr;
}
} // namespace

// With an empty name the dialog opens without proposed file names, and the user picks the session
// file there.
void TLogonBatchFileCreator::Execute() { ExecuteFor(""); }

void TLogonBatchFileCreator::ExecuteFor(const std::string& sessionFile) {
    // An explicitly set destination logon wins; the current destination's is looked up at each
    // call and not stored.
    TLogonBatchFileCreateDlg dlg(SourceLogonOption, DestLogonOption ? DestLogonOption : DestinationLogonOption());
    // The mode is compared without regard to case, so "Task" works as well.
    if (QString::fromStdString(Mode).toLower() == "task") {
        dlg.findChild<QLabel*>("lblSessionFile")->setText("Task File");
        dlg.Options().Key = "task";
    }
    if (!sessionFile.empty()) dlg.SetSessionFile(sessionFile);
    dlg.Execute();
}

// False stands for an empty session, an unchanged one and a "No" alike, since in each case the
// caller has nothing to save.
bool TSessionManager::AskSaveChanged(TConvertSession& session) {
    if (session.IsEmpty()) return false;
    if (!session.IsModified()) return false;
    return Services().MessageBox(nullptr, TMsgKind::Confirmation, "Confirm",
                                 Q("Save changed session now?\r\n" + session.GetCaption()), mbYes | mbNo,
                                 TMsgResult::Yes) == TMsgResult::Yes;
}

bool TSessionManager::Save(TConvertSession& session) {
    bool makeBatch = false;
    LastSaveFailed = false;
    for (;;) {
        // Each round builds a new dialog, so Result and MakeBatch start as false again after a
        // failed attempt.
        TSessionSaveDlg dlg;
        dlg.SessionEdit()->setText(Q(session.GetFileName()));
        dlg.SessionEdit()->Filter = Q(session.GetFileFilter());
        dlg.SessionEdit()->DefaultExt = Q(session.GetDefaultExt());
        dlg.DescLabel()->setText(Q("Save Session (" + ReplaceAll(session.GetCaption(), "\r\n", "  ") + ")"));
        dlg.exec();
        // Leaves LastSaveFailed as it is: cancelling after a failed attempt keeps it true,
        // cancelling straight away keeps it false.
        if (!dlg.Result) break;
        try {
            session.SaveToFile(dlg.SessionEdit()->text().toStdString());
            makeBatch = dlg.MakeBatch;
            LastSaveFailed = false;
            break;
        } catch (const std::exception& e) {
            // Never lost silently: the user sees why and may pick another name.
            ShowError(nullptr, Q(std::string("Can not save session:\n") + e.what()));
            LastSaveFailed = true;
        }
    }
    // Tests the file and not the dialog's outcome, so cancelling for a session that was saved
    // earlier still gives true. A cancel never leads to a batch file, because makeBatch is set
    // only after a successful save.
    const bool exists = !session.GetFileName().empty() && FileExists(session.GetFileName());
    if (exists && makeBatch) BatchFileCreator.ExecuteFor(session.GetFileName());
    return exists;
}

// Created on the first call and then shared by every wizard, so LastSaveFailed holds the latest
// save of any of them.
TSessionManager& SessionManager() {
    static TSessionManager manager;
    return manager;
}

// ---------------------------------------------------------------------------

bool TConvertSessionSaveLoadAgent::QuerySaveOnClose() {
    // The flag is taken and cleared at once, so only two failures in a row let the wizard go. The
    // first exception sets it and returns false; if the next close throws too, failedBefore is
    // true and the wizard closes.
    const bool failedBefore = FCloseFailed;
    FCloseFailed = false;
    try {
        // The form's values must reach the session first, or AskSaveChanged would miss edits that
        // exist only in the controls.
        FMapper.SaveSessionOptions();
        if (!SessionManager().AskSaveChanged(*FSession)) return true;
        // Validated only after the user chose to save, so invalid input does not hold up someone
        // who wants to discard it.
        if (!FMapper.ValidateAll()) return false;
        SessionManager().Save(*FSession);
        // A save that was tried and failed keeps the wizard (and its work) open.
        return !SessionManager().LastSaveFailed;
    } catch (const std::exception& e) {
        // The first failure keeps the wizard open, so that the work in it can
        // still be saved another way; one that fails again never traps the
        // user in a wizard that cannot be closed.
        if (failedBefore) return true;
        FCloseFailed = true;
        ShowError(nullptr, Q(std::string(e.what()) +
                             "\n\nThe wizard stays open. Close it again to close it without saving."));
        return false;
    }
}

// Here validation comes first, so invalid form values are not written into the session.
bool TConvertSessionSaveLoadAgent::SaveSession() {
    if (!FMapper.ValidateAll()) return false;
    FMapper.SaveSessionOptions();
    return SessionManager().Save(*FSession);
}

// The session is read before the form is filled from it; if reading throws, the form keeps its
// values. SetSession must have been called before.
void TConvertSessionSaveLoadAgent::LoadSession(const std::string& fileName) {
    FSession->LoadFromFile(fileName);
    FMapper.LoadSessionOptions();
}
